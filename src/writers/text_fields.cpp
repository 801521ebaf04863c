#include "writers/fields.h"
#include "writers/writers.h"

#include <algorithm>

namespace kobu {
namespace {

// Windows-1255 bytes 0x80 to 0xFF as Unicode code points; 0 marks a byte the code page leaves undefined.
constexpr char16_t windows_1255_upper_half[128] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0,      0x2039, 0,      0,      0,      0,      // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, 0,      0x203A, 0,      0,      0,      0,      // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x20AA, 0x00A5, 0x00A6, 0x00A7, // A0: A4 is the new sheqel sign
    0x00A8, 0x00A9, 0x00D7, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // B0
    0x00B8, 0x00B9, 0x00F7, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, // B8
    0x05B0, 0x05B1, 0x05B2, 0x05B3, 0x05B4, 0x05B5, 0x05B6, 0x05B7, // C0: Hebrew points
    0x05B8, 0x05B9, 0,      0x05BB, 0x05BC, 0x05BD, 0x05BE, 0x05BF, // C8
    0x05C0, 0x05C1, 0x05C2, 0x05C3, 0x05F0, 0x05F1, 0x05F2, 0x05F3, // D0
    0x05F4, 0,      0,      0,      0,      0,      0,      0,      // D8
    0x05D0, 0x05D1, 0x05D2, 0x05D3, 0x05D4, 0x05D5, 0x05D6, 0x05D7, // E0: the letters alef to tav
    0x05D8, 0x05D9, 0x05DA, 0x05DB, 0x05DC, 0x05DD, 0x05DE, 0x05DF, // E8
    0x05E0, 0x05E1, 0x05E2, 0x05E3, 0x05E4, 0x05E5, 0x05E6, 0x05E7, // F0
    0x05E8, 0x05E9, 0x05EA, 0,      0,      0x200E, 0x200F, 0,      // F8: FD and FE are the direction marks
};

constexpr char32_t replacement_character = 0xFFFD;

// Decodes the UTF-8 sequence at the start of text, giving its code point and length, or a length of 0 when the
// bytes there are not well-formed UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
struct Decoded {
  char32_t code_point;
  std::size_t length;
};
Decoded decode_utf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return {lead, 1};
  }
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code_point = lead & 0x1Fu, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code_point = lead & 0x0Fu, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code_point = lead & 0x07u, smallest = 0x10000;
  } else {
    return {0, 0};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!continuation(i)) {
      return {0, 0};
    }
    code_point = code_point << 6 | (byte(i) & 0x3Fu);
  }
  if (code_point < smallest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return {0, 0};
  }
  return {code_point, length};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = decode_utf8(text.substr(i)).length;
    if (length == 0) {
      return false;
    }
    i += length;
  }
  return true;
}

// Where a text goes: an XML element that readers take as plain text, a KML description, which Google Earth shows
// as HTML, or a caller that shows the text itself, without markup.
enum class TextUse { plain, html, unescaped };

// What a character becomes in the document: itself (null), an entity, a line end, or nothing at all (""). A carriage
// return before a line feed is nothing: the line feed is the line end. In HTML a "<" would open an element (an image
// fetched from anywhere when the balloon opens, or a text cut short), so it is the HTML entity, escaped once more for
// XML.
const char* xml_replacement(char32_t c, bool line_feed_follows, TextUse use) {
  if (use == TextUse::unescaped && (c == '&' || c == '<' || c == '>')) {
    return nullptr;
  }
  switch (c) {
  case '&':
    return "&amp;";
  case '<':
    return use == TextUse::html ? "&amp;lt;" : "&lt;";
  case '>':
    return "&gt;";
  case '\t':
    return nullptr;
  case '\n':
    return "\r\n";
  case '\r':
    return line_feed_follows ? "" : "\r\n";
  default:
    break;
  }
  const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
  return control || c == 0xFFFE || c == 0xFFFF ? "" : nullptr;
}

bool line_feed_at(std::string_view text, std::size_t at) { return at < text.size() && text[at] == '\n'; }

void write_utf8(TextSink& out, char32_t c) {
  char bytes[4];
  std::size_t length = 0;
  if (c < 0x80) {
    bytes[length++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[length++] = static_cast<char>(0xC0 | c >> 6);
    bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Windows-1255 reaches no further than the basic plane.
    bytes[length++] = static_cast<char>(0xE0 | c >> 12);
    bytes[length++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  out.write({bytes, length});
}

// Valid UTF-8: runs of characters that need nothing go out as they stand.
void write_escaped_utf8(TextSink& out, std::string_view text, TextUse use) {
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode_utf8(text.substr(i));
    if (const char* replacement = xml_replacement(d.code_point, line_feed_at(text, i + 1), use)) {
      out.write(text.substr(run_start, i - run_start));
      out.write(replacement);
      run_start = i + d.length;
    }
    i += d.length;
  }
  out.write(text.substr(run_start));
}

void write_windows_1255_as_utf8(TextSink& out, std::string_view text, TextUse use) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    char32_t c = b;
    if (b >= 0x80) {
      c = windows_1255_upper_half[b - 0x80];
      if (c == 0) {
        c = replacement_character;
      }
    }
    if (const char* replacement = xml_replacement(c, line_feed_at(text, i + 1), use)) {
      out.write(replacement);
    } else {
      write_utf8(out, c);
    }
  }
}

// Whether a text has a byte that needs a closer look: markup, a control character, or anything beyond ASCII, which
// must be checked as UTF-8. Most texts have none and go out as they stand. Every byte is looked at, with no early
// way out and no branch, so that the compiler takes sixteen at a time.
bool needs_care(std::string_view text) {
  unsigned care = 0;
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    care |= static_cast<unsigned>((c < 0x20) | (c >= 0x7F) | (c == '&') | (c == '<') | (c == '>'));
  }
  return care != 0;
}

} // namespace

void write_decimal(TextSink& out, std::int32_t value) {
  char digits[decimal_capacity];
  out.write({digits, format_decimal(value, digits)});
}

void write_ozi_text(TextSink& out, std::string_view text) {
  char form[256];
  while (!text.empty()) {
    const std::size_t count = std::min(text.size(), sizeof form);
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text[i];
      form[i] = c == ',' ? '\xD1' : c == '\r' || c == '\n' ? ' ' : c;
    }
    out.write({form, count});
    text.remove_prefix(count);
  }
}

namespace {

void write_text_for(TextSink& out, std::string_view text, TextUse use) {
  if (!needs_care(text)) {
    out.write(text);
  } else if (is_valid_utf8(text)) {
    write_escaped_utf8(out, text, use);
  } else {
    write_windows_1255_as_utf8(out, text, use);
  }
}

} // namespace

void write_ozi_name_and_position(TextSink& out, const PrintedWaypoint& waypoint) {
  write_ozi_text(out, waypoint.name);
  out.write(", ");
  out.write(waypoint.latitude_text.text());
  out.write(", ");
  out.write(waypoint.longitude_text.text());
}

void write_xml_text(TextSink& out, std::string_view text) { write_text_for(out, text, TextUse::plain); }

void write_kml_description(TextSink& out, std::string_view text) { write_text_for(out, text, TextUse::html); }

void write_utf8_text(TextSink& out, std::string_view text) { write_text_for(out, text, TextUse::unescaped); }

std::string utf8_text(std::string_view text) {
  std::string utf8;
  StringSink out(utf8, {}, 256);
  write_text_for(out, text, TextUse::unescaped);
  out.finish();
  return utf8;
}

bool is_empty_as_xml_text(std::string_view text) {
  if (!needs_care(text)) { // most texts: plain ASCII, kept as they are (a tenth of a +G run without this)
    return text.empty();
  }
  // A text that is not UTF-8 has a byte above 0x7F, which Windows-1255 makes a character that is kept.
  if (!is_valid_utf8(text)) {
    return false;
  }
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode_utf8(text.substr(i));
    const char* replacement = xml_replacement(d.code_point, line_feed_at(text, i + 1), TextUse::plain);
    if (replacement == nullptr || *replacement != '\0') {
      return false;
    }
    i += d.length;
  }
  return true;
}

} // namespace kobu
