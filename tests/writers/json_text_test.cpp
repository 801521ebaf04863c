/*
 * Checks how append_json_string quotes and escapes a text, first for each single control byte and
 * then for texts that should pass through nearly unchanged. Both tests go through a helper that
 * starts from an empty string; the last check calls the function directly on a string that already
 * has content.
 */
#include "writers/fields.h"

#include <gtest/gtest.h>

#include <string>

namespace kobu {
namespace {

std::string json_of(std::string_view text) {
  std::string json;
  append_json_string(json, text);
  return json;
}

TEST(JsonText, EscapesEveryControlCharacterAsJsonAsksAndNothingElse) {
  // JSON's grammar: a string holds any character but the quotation mark, the backslash and U+0000 to U+001F as it is.
  const char* const escapes[0x20] = {"\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006",
                                     "\\u0007", "\\u0008", "\\u0009", "\\u000a", "\\u000b", "\\u000c", "\\u000d",
                                     "\\u000e", "\\u000f", "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014",
                                     "\\u0015", "\\u0016", "\\u0017", "\\u0018", "\\u0019", "\\u001a", "\\u001b",
                                     "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  for (int byte = 0; byte < 0x20; ++byte) {
    // Built by length and character, because byte 0 would end a C string and leave the text empty.
    EXPECT_EQ(json_of(std::string(1, static_cast<char>(byte))), std::string("\"") + escapes[byte] + "\"")
        << "byte " << byte;
  }
}

TEST(JsonText, KeepsTheRestAsItIs) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"Jaffa Gate", "\"Jaffa Gate\""},
      {"say \"when\"", "\"say \\\"when\\\"\""},
      {"C:\\maps", "\"C:\\\\maps\""},
      {"Unit\x1Fsep", "\"Unit\\u001fsep\""},
      {" ~\x7F", "\" ~\x7F\""},                                                     // DEL needs no escape
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\""}, // Hebrew, UTF-8 as it is
      {"</script>", "\"</script>\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_of(c.text), c.json) << c.text;
  }
  // An opening bracket stands for JSON already under way: it must survive in front of the quoted
  // text.
  std::string json = "[";
  append_json_string(json, "a");
  EXPECT_EQ(json, "[\"a\"") << "appended after what was there";
}

} // namespace
} // namespace kobu
