#include "twl/twl.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kobu {
namespace {

// The value that a failing stream's error indicator carries in the message, as the tool has always printed it.
constexpr unsigned stream_error_indicator = 0x200;

bool stopped(const TwlReader& reader) { return !reader.problem.empty(); }

// Reads a count or length byte. One that is not there counts as 0, so that the fixed-size read after it is the one
// that reports the end of the file.
std::size_t read_length_byte(TwlReader& reader) {
  if (stopped(reader) || reader.at == reader.bytes.size()) {
    return 0;
  }
  return static_cast<unsigned char>(reader.bytes[reader.at++]);
}

std::uint32_t little_endian_u32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Reads exactly `count` bytes into `destination`. A short read (the end of the file, or a failing stream) is kept
// as the reader's problem and makes every later read do nothing. True when all the bytes arrived.
bool read_exact(TwlReader& reader, void* destination, std::size_t count) {
  if (stopped(reader)) {
    return false;
  }
  const std::size_t arrived = std::min(count, reader.bytes.size() - reader.at);
  std::memcpy(destination, reader.bytes.data() + reader.at, arrived);
  reader.at += arrived;
  if (arrived == count) {
    return true;
  }
  if (!reader.read_failed) {
    reader.problem = "unexpected EOF found. " + std::to_string(arrived) + " bytes read, " + std::to_string(count) +
                     " bytes requested";
  } else {
    char message[64];
    std::snprintf(message, sizeof message, "Error %x while reading input stream", stream_error_indicator);
    reader.problem = message;
  }
  return false;
}

// Reads a text of `length` bytes into its field and ends it with a zero byte.
void read_text(TwlReader& reader, char (&field)[256], std::size_t length) {
  read_exact(reader, field, length);
  field[length] = '\0';
}

} // namespace

int read_twl_header(TwlReader& reader) {
  const std::size_t count = read_length_byte(reader);
  read_exact(reader, reader.block, 20);
  return static_cast<int>(count);
}

bool read_twl_waypoint(TwlReader& reader, TwlWaypoint& waypoint) {
  read_text(reader, waypoint.name, read_length_byte(reader));
  read_exact(reader, reader.block, 8); // not interpreted
  if (read_exact(reader, reader.block, 8)) {
    waypoint.easting = little_endian_u32(reader.block);
    waypoint.northing = little_endian_u32(reader.block + 4);
  }
  if (read_exact(reader, reader.block, 6)) { // two bytes not interpreted, then the altitude
    const std::uint32_t bits = little_endian_u32(reader.block + 2);
    std::memcpy(&waypoint.altitude, &bits, sizeof bits); // two's complement
  }
  read_text(reader, waypoint.description, read_length_byte(reader));
  const bool whole = !stopped(reader);
  read_exact(reader, reader.block, 50); // not interpreted; the waypoint is complete without it
  return whole;
}

bool twl_bytes_remain(const TwlReader& reader) { return !stopped(reader) && reader.at < reader.bytes.size(); }

TwlShape twl_shape_of(const TwlInput& input) {
  TwlReader reader(input);
  TwlShape shape;
  shape.count = read_twl_header(reader);
  TwlWaypoint waypoint;
  shape.cut = !reader.problem.empty();
  for (int record = 1; record <= shape.count && !shape.cut; ++record) {
    shape.whole += read_twl_waypoint(reader, waypoint) ? 1 : 0;
    shape.cut = !reader.problem.empty();
    shape.ends_inside = shape.cut ? record : 0;
  }
  shape.goes_on = twl_bytes_remain(reader);
  return shape;
}

std::string_view twl_text(const char (&field)[256]) {
  const void* end = std::memchr(field, '\0', sizeof field);
  return {field, end == nullptr ? sizeof field : static_cast<std::size_t>(static_cast<const char*>(end) - field)};
}

} // namespace kobu
