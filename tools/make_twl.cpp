// make_twl: writes a TWL file from a readable list of waypoints, one per line:
//
//   name | easting | northing | altitude | description
//
// Easting and northing are whole metres on the Palestine Belt grid, the altitude whole metres (0 for none). Blank
// lines and lines that start with "#" are skipped. Blanks and tabs around a field are not part of it. In names and
// descriptions, \xHH stands for the byte HH, so that texts in a code page such as Windows-1255 can be written down
// (a tab that begins a name as \x09); \\ stands for a backslash. A line that is none of these, a figure out of its
// range and a text longer than the 255 bytes a record holds are refused, each with its line and why.

#include "twl_builder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The value of a hexadecimal digit, or -1 for any other character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
    return (c | 0x20) - 'a' + 10;
  }
  return -1;
}

// The bytes of a field's text, or why it holds none: an escape is "\\" or "\x" and two hexadecimal digits.
std::string unescape(const std::string& text, std::string& bytes) {
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == '\\') {
      bytes.push_back('\\');
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' && hex_digit(text[i + 2]) >= 0 &&
               hex_digit(text[i + 3]) >= 0) {
      bytes.push_back(static_cast<char>(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3])));
      i += 3;
    } else {
      return "an escape is \\\\ or \\x and two hexadecimal digits: " + text.substr(i, 4);
    }
  }
  return bytes.size() > 255 ? "a text is at most 255 bytes, not " + std::to_string(bytes.size()) : "";
}

// A whole number from low to high, in decimal digits after an optional sign, and nothing else.
bool parse_number(const std::string& text, long long low, long long high, long long& value) {
  const std::size_t digits = text.find_first_not_of("+-") == 1 ? 1 : 0;
  if (text.size() <= digits || text.find_first_not_of("0123456789", digits) != std::string::npos) {
    return false;
  }
  errno = 0;
  value = std::strtoll(text.c_str(), nullptr, 10);
  return errno == 0 && value >= low && value <= high;
}

// A line's record, or why it holds none.
std::string parse_line(const std::string& line, kobu::twl_builder::Record& record) {
  // Every "|" divides two fields, so that a line ending in "| " has an empty description.
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    const std::size_t bar = line.find('|', start);
    fields.push_back(trimmed(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
    if (bar == std::string::npos) {
      break;
    }
    start = bar + 1;
  }
  if (fields.size() != 5) {
    return "expected name | easting | northing | altitude | description";
  }
  long long easting = 0;
  long long northing = 0;
  long long altitude = 0;
  if (!parse_number(fields[1], 0, 4294967295LL, easting) || !parse_number(fields[2], 0, 4294967295LL, northing) ||
      !parse_number(fields[3], -2147483648LL, 2147483647LL, altitude)) {
    return "easting and northing are whole metres from 0 to 4294967295, the altitude whole metres of 32 bits";
  }
  for (const auto& [text, bytes] : {std::pair{&fields[0], &record.name}, {&fields[4], &record.description}}) {
    std::string why = unescape(*text, *bytes);
    if (!why.empty()) {
      return why;
    }
  }
  record.easting = static_cast<std::uint32_t>(easting);
  record.northing = static_cast<std::uint32_t>(northing);
  record.altitude = static_cast<std::int32_t>(altitude);
  return "";
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_twl <waypoints.txt> <output.twl>\n";
    return 2;
  }
  std::ifstream input(argv[1]);
  if (!input) {
    std::cerr << "make_twl: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<kobu::twl_builder::Record> records;
  int line_number = 0;
  for (std::string line; std::getline(input, line);) {
    ++line_number;
    const std::string content = trimmed(line);
    if (content.empty() || content[0] == '#') {
      continue;
    }
    kobu::twl_builder::Record record;
    const std::string why = parse_line(content, record);
    if (!why.empty()) {
      std::cerr << argv[1] << ":" << line_number << ": " << why << "\n";
      return 1;
    }
    records.push_back(record);
  }
  if (records.size() > 255) {
    std::cerr << "make_twl: a TWL file holds at most 255 waypoints, not " << records.size() << "\n";
    return 1;
  }
  const std::string bytes = kobu::twl_builder::file_bytes(records);
  std::ofstream output(argv[2], std::ios::binary);
  output.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!output.flush()) {
    std::cerr << "make_twl: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
