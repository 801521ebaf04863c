#include "twl_builder.h"

namespace kobu::twl_builder {
namespace {

// Bytes the reader does not interpret are filled with a pattern, never zeros, so that a reader that takes a number
// or a text from the wrong place is caught.
void append_filler(std::string& bytes, std::size_t count) { bytes.append(count, '\xA5'); }

void append_u32(std::string& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<char>(value >> shift & 0xFF));
  }
}

void append_text(std::string& bytes, const std::string& text) {
  const std::size_t length = text.size() < 255 ? text.size() : 255;
  bytes.push_back(static_cast<char>(length));
  bytes.append(text, 0, length);
}

} // namespace

std::string record_bytes(const Record& record) {
  std::string bytes;
  append_text(bytes, record.name);
  append_filler(bytes, 8);
  append_u32(bytes, record.easting);
  append_u32(bytes, record.northing);
  append_filler(bytes, 2);
  append_u32(bytes, static_cast<std::uint32_t>(record.altitude));
  append_text(bytes, record.description);
  append_filler(bytes, 50);
  return bytes;
}

std::string header_bytes(std::uint8_t count) {
  std::string bytes(1, static_cast<char>(count));
  append_filler(bytes, 20);
  return bytes;
}

std::string file_bytes(const std::vector<Record>& records) {
  std::string bytes = header_bytes(static_cast<std::uint8_t>(records.size()));
  for (const Record& record : records) {
    bytes += record_bytes(record);
  }
  return bytes;
}

} // namespace kobu::twl_builder
