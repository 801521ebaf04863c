#pragma once

// Builds TWL files byte by byte: for the tests, which show the bytes they feed in, and for the example's maker.

#include <cstdint>
#include <string>
#include <vector>

namespace kobu::twl_builder {

struct Record {
  std::string name;
  std::uint32_t easting = 0;  // metres
  std::uint32_t northing = 0; // metres
  std::int32_t altitude = 0;  // metres
  std::string description;
};

// The bytes of one record. Name and description longer than 255 bytes cannot be stored and are cut there.
std::string record_bytes(const Record& record);

// The 21 header bytes, with the given count byte.
std::string header_bytes(std::uint8_t count);

// A whole file: the header, with the number of records as its count, then the records.
std::string file_bytes(const std::vector<Record>& records);

} // namespace kobu::twl_builder
