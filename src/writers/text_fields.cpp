#include "writers/fields.h"
#include "writers/writers.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kobu {
namespace {

// Looking at eight bytes at a time: most texts need no change at all, and are then copied as they stand.
constexpr std::uint64_t every_byte = 0x0101010101010101;
constexpr std::uint64_t high_bits = 0x8080808080808080;

std::uint64_t eight_bytes(const char* at) {
  std::uint64_t bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}
// Nonzero when one of the eight bytes is below `limit` (at most 0x80).
constexpr std::uint64_t any_below(std::uint64_t bytes, std::uint64_t limit) {
  return (bytes - every_byte * limit) & ~bytes & high_bits;
}
// Nonzero when one of the eight bytes is `value`.
constexpr std::uint64_t any_equal(std::uint64_t bytes, std::uint64_t value) {
  return any_below(bytes ^ (every_byte * value), 1);
}

// Each byte of the eight that is `value` marked by its high bit, and no other.
constexpr std::uint64_t bytes_equal(std::uint64_t bytes, std::uint64_t value) {
  constexpr std::uint64_t low_bits = ~high_bits;
  const std::uint64_t x = bytes ^ (every_byte * value);
  return ~(((x & low_bits) + low_bits) | x) & high_bits;
}

// The bytes of an OziExplorer text that need care: the comma, carriage return and line feed. The word-wide test
// takes every control character below 0x0E with them, and form leaves those as they are.
struct OziCare {
  static bool byte(unsigned char c) { return c == ',' || c == '\r' || c == '\n'; }
  static std::uint64_t word(std::uint64_t w) { return any_below(w, 0x0E) | any_equal(w, ','); }
  // Eight bytes in the form OziExplorer takes: a comma becomes 0xD1, carriage return and line feed a blank.
  static std::uint64_t form(std::uint64_t w) {
    w ^= (bytes_equal(w, ',') >> 7) * (',' ^ 0xD1);
    if (any_below(w, 0x0E) != 0) { // rarely: a line break
      w ^= (bytes_equal(w, '\r') >> 7) * ('\r' ^ ' ') ^ (bytes_equal(w, '\n') >> 7) * ('\n' ^ ' ');
    }
    return w;
  }
};

// The bytes of a KML text that need care: markup, control characters and anything beyond ASCII, which must be
// checked as UTF-8. The word-wide test may take some other bytes with them, which the careful path then keeps.
struct KmlCare {
  static bool byte(unsigned char c) { return c < 0x20 || c >= 0x7F || c == '&' || c == '<' || c == '>'; }
  static std::uint64_t word(std::uint64_t w) {
    const std::uint64_t amp = w ^ (every_byte * '&');
    const std::uint64_t angle = (w | every_byte * 0x02) ^ (every_byte * '>'); // both "<" and ">"
    // Each term has its high bit set in a byte that needs care; borrows and carries may mark a few more.
    return (((w - every_byte * 0x20) & ~w) | w | (w + every_byte) | ((amp - every_byte) & ~amp) |
            ((angle - every_byte) & ~angle)) &
           high_bits;
  }
};

// Copies the text while its bytes need no care, eight at a time, and gives how many were copied: all of them, or
// fewer when some eight may hold one that needs care.
template <typename Care> std::size_t copy_while_clean(const char* from, std::size_t size, char* to) {
  if (size < 8) {
    std::size_t i = 0;
    for (; i < size && !Care::byte(static_cast<unsigned char>(from[i])); ++i) {
      to[i] = from[i];
    }
    return i;
  }
  std::size_t i = 0;
  for (; i + 8 < size; i += 8) {
    const std::uint64_t word = eight_bytes(from + i);
    if (Care::word(word) != 0) {
      return i;
    }
    std::memcpy(to + i, &word, sizeof word);
  }
  // The last eight, which may overlap those before them.
  const std::uint64_t last = eight_bytes(from + size - 8);
  if (Care::word(last) != 0) {
    return i;
  }
  std::memcpy(to + size - 8, &last, sizeof last);
  return size;
}

// Writes the text in the form OziExplorer takes to `to`, which has room for all of it.
void put_in_ozi_form(std::string_view text, char* to) {
  if (text.size() < 8) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      to[i] = static_cast<char>(OziCare::byte(c) ? (c == ',' ? 0xD1 : ' ') : c);
    }
    return;
  }
  // Eight bytes at a time; the last eight may overlap those before them, which they write again the same.
  const auto put_word = [&](std::size_t at) {
    std::uint64_t word = eight_bytes(text.data() + at);
    if (OziCare::word(word) != 0) {
      word = OziCare::form(word);
    }
    std::memcpy(to + at, &word, sizeof word);
  };
  for (std::size_t i = 0; i + 8 < text.size(); i += 8) {
    put_word(i);
  }
  put_word(text.size() - 8);
}

// The three writers print the same numbers and texts of a waypoint one file after the other. The last few are kept
// in their printed form, so that each is worked out once; every thread has its own.
struct RecentNumber {
  std::uint64_t bits = 0; // of the double
  std::size_t size = 0;   // 0 while unused
  char digits[fixed6_capacity];
};
thread_local RecentNumber recent_numbers[8]; // each number has one place, chosen by its bits

struct RecentText {
  std::size_t size = 0; // unused while no text was kept; an empty text needs no keeping
  char source[256];
  char form[256];
};
thread_local RecentText recent_ozi_texts[2];
thread_local unsigned next_ozi_text = 0;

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

// What a character becomes in the document: itself (null), an entity, or nothing at all ("").
const char* kml_replacement(char32_t c) {
  switch (c) {
  case '&':
    return "&amp;";
  case '<':
    return "&lt;";
  case '>':
    return "&gt;";
  case '\t':
  case '\n':
    return nullptr;
  default:
    break;
  }
  const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
  return control || c == 0xFFFE || c == 0xFFFF ? "" : nullptr;
}

void write_utf8(TextFile& out, char32_t c) {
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
  write_text(out, {bytes, length});
}

// A carriage return in a text, alone or before a line feed, is one line end, which the file then gets as carriage
// return and line feed: nothing when the line feed follows (it is the line end), else a line feed.
const char* line_end_for_carriage_return(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && text[at + 1] == '\n' ? "" : "\n";
}

// Valid UTF-8: runs of characters that need nothing go out as they stand.
void write_escaped_utf8(TextFile& out, std::string_view text) {
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode_utf8(text.substr(i));
    if (d.code_point == '\r') {
      write_text(out, text.substr(run_start, i - run_start));
      write_text(out, line_end_for_carriage_return(text, i));
      run_start = i + 1;
    } else if (const char* replacement = kml_replacement(d.code_point)) {
      write_text(out, text.substr(run_start, i - run_start));
      write_text(out, replacement);
      run_start = i + d.length;
    }
    i += d.length;
  }
  write_text(out, text.substr(run_start));
}

void write_windows_1255_as_utf8(TextFile& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\r') {
      write_text(out, line_end_for_carriage_return(text, i));
      continue;
    }
    char32_t c = b;
    if (b >= 0x80) {
      c = windows_1255_upper_half[b - 0x80];
      if (c == 0) {
        c = replacement_character;
      }
    }
    if (const char* replacement = kml_replacement(c)) {
      write_text(out, replacement);
    } else {
      write_utf8(out, c);
    }
  }
}

} // namespace

std::string_view fixed6_text(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  RecentNumber& slot = recent_numbers[(bits * 0x9E3779B97F4A7C15) >> 61];
  if (slot.size != 0 && slot.bits == bits) {
    return {slot.digits, slot.size};
  }
  slot.bits = bits;
  slot.size = format_fixed6(value, slot.digits);
  return {slot.digits, slot.size};
}

void write_fixed6(TextFile& out, double value) {
  // A number kept above has fixed6_capacity bytes behind it, so a short one goes over in one move of fixed size.
  constexpr std::size_t short_number = 24;
  const std::string_view digits = fixed6_text(value);
  if (digits.size() > short_number) {
    write_file_form(out, digits);
    return;
  }
  char* at = room_for(out, short_number);
  std::memcpy(at, digits.data(), short_number);
  commit_room(out, at + digits.size());
}

void write_decimal(TextFile& out, std::int32_t value) {
  char* at = room_for(out, decimal_capacity);
  commit_room(out, at + format_decimal(value, at));
}

void write_ozi_text(TextFile& out, std::string_view text) {
  if (text.size() > sizeof(RecentText::source)) {
    while (!text.empty()) {
      const std::size_t count = std::min(text.size(), text_file_buffer_size);
      char* at = room_for(out, count);
      put_in_ozi_form(text.substr(0, count), at);
      commit_room(out, at + count);
      text.remove_prefix(count);
    }
    return;
  }
  RecentText* slot = nullptr;
  for (RecentText& recent : recent_ozi_texts) {
    if (recent.size == text.size() && std::memcmp(recent.source, text.data(), text.size()) == 0) {
      slot = &recent;
      break;
    }
  }
  if (slot == nullptr) {
    slot = &recent_ozi_texts[next_ozi_text++ % std::size(recent_ozi_texts)];
    std::memcpy(slot->source, text.data(), text.size());
    put_in_ozi_form(text, slot->form);
    slot->size = text.size();
  }
  write_file_form(out, {slot->form, slot->size});
}

bool is_empty_as_xml_text(std::string_view text) {
  // A text that is not UTF-8 has a byte above 0x7F, which Windows-1255 makes a character that is kept.
  if (!is_valid_utf8(text)) {
    return false;
  }
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode_utf8(text.substr(i));
    const char* replacement = d.code_point == '\r' ? "\n" : kml_replacement(d.code_point);
    if (replacement == nullptr || *replacement != '\0') {
      return false;
    }
    i += d.length;
  }
  return true;
}

void write_kml_text(TextFile& out, std::string_view text) {
  if (text.size() <= text_file_buffer_size) {
    char* at = room_for(out, text.size());
    if (copy_while_clean<KmlCare>(text.data(), text.size(), at) == text.size()) {
      commit_room(out, at + text.size());
      return;
    }
  }
  if (is_valid_utf8(text)) {
    write_escaped_utf8(out, text);
  } else {
    write_windows_1255_as_utf8(out, text);
  }
}

} // namespace kobu
