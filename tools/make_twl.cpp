// make_twl: writes a TWL file from a readable list of waypoints, one per line:
//
//   name | easting | northing | altitude | description
//
// Easting and northing are whole metres on the Palestine Belt grid, the altitude whole metres (0 for none). Blank
// lines and lines that start with "#" are skipped. In names and descriptions, \xHH stands for the byte HH, so that
// texts in a code page such as Windows-1255 can be written down; \\ stands for a backslash.

#include "twl_builder.h"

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

bool unescape(const std::string& text, std::string& bytes) {
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == '\\') {
      bytes.push_back('\\');
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == 'x') {
      char* end = nullptr;
      const std::string hex = text.substr(i + 2, 2);
      const long value = std::strtol(hex.c_str(), &end, 16);
      if (end != hex.c_str() + 2) {
        return false;
      }
      bytes.push_back(static_cast<char>(value));
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

bool parse_number(const std::string& text, long long low, long long high, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && value >= low && value <= high;
}

bool parse_line(const std::string& line, kobu::twl_builder::Record& record) {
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
  long long easting = 0;
  long long northing = 0;
  long long altitude = 0;
  if (fields.size() != 5 || !unescape(fields[0], record.name) || !unescape(fields[4], record.description) ||
      !parse_number(fields[1], 0, 4294967295LL, easting) || !parse_number(fields[2], 0, 4294967295LL, northing) ||
      !parse_number(fields[3], -2147483648LL, 2147483647LL, altitude) || record.name.size() > 255 ||
      record.description.size() > 255) {
    return false;
  }
  record.easting = static_cast<std::uint32_t>(easting);
  record.northing = static_cast<std::uint32_t>(northing);
  record.altitude = static_cast<std::int32_t>(altitude);
  return true;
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
    if (!parse_line(content, record)) {
      std::cerr << argv[1] << ":" << line_number << ": expected name | easting | northing | altitude | description\n";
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
