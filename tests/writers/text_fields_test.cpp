/*
 * Checks byte for byte how write_ozi_text and write_xml_text turn a text into field content,
 * running each on a TextSink through written_text and comparing what comes out. Two parameterised
 * suites share the Case type for chosen texts. A sweep then puts single special bytes at every
 * position of texts of several lengths, and a last test compares the upper half of Windows-1255
 * with iconv. The XML expectations rest on a decision about the whole text: valid UTF-8 keeps its
 * encoding, and anything else is read byte by byte as Windows-1255.
 */
#include "writers/fields.h"

#include "writer_support.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <iconv.h>
#endif

namespace kobu {
namespace {

using testing::written_text;

// Both strings are built from plain literals, so a zero byte inside one would end it early; a case
// that needs one must give its length.
struct Case {
  const char* what;
  std::string text;
  std::string written;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case. It
// shows the label in place of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class OziText : public ::testing::TestWithParam<Case> {};

TEST_P(OziText, KeepsEveryFieldInItsPlace) {
  EXPECT_EQ(written_text([&](TextSink& f) { write_ozi_text(f, GetParam().text); }), GetParam().written);
}

// A comma, a CR and an LF each become exactly one byte, so the length never changes here: the six
// bytes of "a\r\nb\nc" give six, with two blanks for the CR LF.
INSTANTIATE_TEST_SUITE_P(
    Cases, OziText,
    ::testing::Values(Case{"plain", "Spring", "Spring"},
                      Case{"comma", "Tower of David, Citadel", "Tower of David\xD1 Citadel"},
                      Case{"commas only", ",,", "\xD1\xD1"}, Case{"line ends", "a\r\nb\nc", "a  b c"},
                      Case{"other bytes as they are", "\xF9\xF2\xF8 & <x>;\t", "\xF9\xF2\xF8 & <x>;\t"},
                      Case{"empty", "", ""}));

class KmlText : public ::testing::TestWithParam<Case> {};

TEST_P(KmlText, IsUtf8ThatEveryXmlReaderTakes) {
  EXPECT_EQ(written_text([&](TextSink& f) { write_xml_text(f, GetParam().text); }), GetParam().written);
}

// One malformed sequence sends the whole text to Windows-1255. C0 AF, an overlong form of "/", is
// therefore read as two characters: C0 gives U+05B0 (D6 B0) and AF gives U+00AF (C2 AF). Some
// literals are split before "b" because a \x escape takes in every hexadecimal digit that follows
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, KmlText,
    ::testing::Values(
        Case{"plain", "Spring", "Spring"}, Case{"markup characters", "Tom & Jerry <3>", "Tom &amp; Jerry &lt;3&gt;"},
        Case{"quotes need nothing in element content", "Lions' Gate \"east\"", "Lions' Gate \"east\""},
        Case{"UTF-8 Hebrew kept", "\xD7\xA9\xD7\xA2\xD7\xA8", "\xD7\xA9\xD7\xA2\xD7\xA8"},
        Case{"UTF-8 of four bytes kept", "\xF0\x9F\x97\xBA map", "\xF0\x9F\x97\xBA map"},
        Case{"Windows-1255 Hebrew", "\xF9\xF2\xF8 \xE9\xF4\xE5", "\xD7\xA9\xD7\xA2\xD7\xA8 \xD7\x99\xD7\xA4\xD7\x95"},
        Case{"Windows-1255 signs", "\x80 \xA4 \xAA", "\xE2\x82\xAC \xE2\x82\xAA \xC3\x97"},
        Case{"Windows-1255 with markup", "\xF9&<", "\xD7\xA9&amp;&lt;"},
        // Bytes that look like the lead of a four-byte UTF-8 form (F8 to FF) or like an overlong three-byte form:
        // shin and quotation marks, alef and quotation marks, read as Windows-1255.
        Case{"shin, quotation marks, ellipsis", "\xF9\x93\x94\x85", "\xD7\xA9\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA6"},
        Case{"alef and quotation marks", "\xE0\x91\x93", "\xD7\x90\xE2\x80\x98\xE2\x80\x9C"},
        Case{"bytes Windows-1255 leaves undefined", "\x81\xCA\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        Case{"an overlong form is not UTF-8", "\xC0\xAF", "\xD6\xB0\xC2\xAF"},
        Case{"an encoded surrogate is not UTF-8", "\xED\xA0\x80", "\xD7\x9D\xC2\xA0\xE2\x82\xAC"},
        Case{"nor is the last surrogate, U+DFFF", "\xED\xBF\xBF", "\xD7\x9D\xC2\xBF\xC2\xBF"},
        Case{"a cut sequence is not UTF-8", "ab\xD7", "ab\xD7\xB3"},
        Case{"nothing past U+10FFFF is UTF-8", "\xF4\x90\x80\x80", "\xD7\xA4\xEF\xBF\xBD\xE2\x82\xAC\xE2\x82\xAC"},
        Case{"control characters left out",
             "a\x01\x1F\x7F"
             "b",
             "ab"},
        Case{"C1 controls and non-characters left out",
             "a\xC2\x80\xC2\x85\xC2\x9F\xEF\xBF\xBE\xEF\xBF\xBF"
             "b",
             "ab"},
        Case{"tab kept", "a\tb", "a\tb"}, Case{"a line feed reaches the file as CR LF", "a\nb", "a\r\nb"},
        Case{"CR LF is one line end, not two", "line1\r\nline2", "line1\r\nline2"},
        Case{"a carriage return alone is a line end", "a\rb\r", "a\r\nb\r\n"},
        Case{"CR CR LF is two line ends", "a\r\r\nb", "a\r\n\r\nb"},
        Case{"Windows-1255 with CR LF and a CR alone", "\xF9\r\n\xF2\r", "\xD7\xA9\r\n\xD7\xA2\r\n"}));

} // namespace
} // namespace kobu

namespace kobu {
namespace {

// A byte that needs care must be found wherever it stands, in short texts and around the 256 bytes that an
// OziExplorer text is put in form at a time.
TEST(TextFields, FindEveryByteThatNeedsCareWhereverItStands) {
  const std::pair<char, std::string> ozi[] = {{',', "\xD1"}, {'\r', " "}, {'\n', " "}, {'\t', "\t"}, {'\x01', "\x01"}};
  // "=" and "?" are the ASCII neighbours of "<" and ">", so a range test that reaches one
  // character too far fails here.
  const std::pair<char, std::string> kml[] = {{'&', "&amp;"}, {'<', "&lt;"},  {'>', "&gt;"}, {'\x01', ""}, {'\x7F', ""},
                                              {'\t', "\t"},   {'\n', "\r\n"}, {'=', "="},    {'?', "?"}};
  for (const std::size_t length : {1u, 2u, 7u, 8u, 9u, 16u, 17u, 25u, 255u, 256u, 257u, 300u}) {
    for (std::size_t at = 0; at < length; ++at) {
      const std::string before(at, 'a');
      // Stays within range because at < length; for length 8 and at 3 the text is three "a", the
      // byte, then four "b".
      const std::string after(length - at - 1, 'b');
      for (const auto& care : ozi) {
        const std::string text = before + care.first + after;
        const std::string& written = care.second;
        EXPECT_EQ(testing::written_text([&](TextSink& f) { write_ozi_text(f, text); }), before + written + after)
            << "OziExplorer text of " << length << " with byte " << int(care.first) << " at " << at;
      }
      for (const auto& care : kml) {
        const std::string text = before + care.first + after;
        const std::string& written = care.second;
        EXPECT_EQ(testing::written_text([&](TextSink& f) { write_xml_text(f, text); }), before + written + after)
            << "XML text of " << length << " with byte " << int(care.first) << " at " << at;
      }
      // A byte beyond ASCII makes the whole text Windows-1255 when it is not UTF-8.
      EXPECT_EQ(testing::written_text([&](TextSink& f) { write_xml_text(f, before + "\xE0" + after); }),
                before + "\xD7\x90" + after);
    }
  }
}

// Every byte of the upper half, alone, as the C library's Windows-1255 converter reads it; a byte it refuses is one
// the code page leaves undefined, and becomes U+FFFD.
TEST(TextFields, ReadsEveryUpperHalfByteAsTheCLibraryReadsWindows1255) {
#ifdef _WIN32
  GTEST_SKIP() << "the reference converter is the C library's iconv, checked in the Linux build";
#else
  // iconv_open takes the target encoding first and the source second.
  iconv_t converter = iconv_open("UTF-8", "WINDOWS-1255");
  // An assertion that ends the test, since the handle of a failed iconv_open must not be used.
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
  // The counter is an int because an unsigned char could never exceed 0xFF, and the loop would not
  // end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[16] = {};
    char* in_at = in;
    char* out_at = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    // Puts the converter back in its initial state, so that nothing from a refused byte carries
    // over to the next one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // The second call, without input, flushes the converter: it may hold back a Hebrew letter that
    // a following point could combine with, and without the flush that letter would be missing
    // from the output.
    const bool taken = iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1) &&
                       iconv(converter, nullptr, nullptr, &out_at, &out_left) != static_cast<std::size_t>(-1);
    // iconv moves out_at past what it wrote, so the range holds just those bytes: two for E0,
    // which gives D7 90.
    const std::string expected = taken ? std::string(out, out_at) : "\xEF\xBF\xBD";
    // The length is given because the one-byte array has no terminator. A mismatch does not leave
    // the loop, so the remaining bytes are still compared and the converter is closed.
    EXPECT_EQ(testing::written_text([&](TextSink& f) { write_xml_text(f, std::string(in, 1)); }), expected)
        << "byte 0x" << std::hex << byte;
  }
  iconv_close(converter);
#endif
}

} // namespace
} // namespace kobu
