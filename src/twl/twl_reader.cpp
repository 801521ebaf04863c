#include "twl/twl.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kobu {
namespace {

// The value that a failing stream's error indicator carries in the message, as the tool has always printed it.
constexpr unsigned stream_error_indicator = 0x200;

bool stopped(const TwlReader& reader) { return !reader.problem.empty(); }

// Reads the next piece of the stream once the last one is used up. False at the end of the stream or on a failure.
bool next_piece(TwlReader& reader) {
  reader.piece_at = 0;
  reader.piece_size = std::fread(reader.piece, 1, sizeof reader.piece, reader.input);
  return reader.piece_size != 0;
}

// Reads a count or length byte. One that is not there counts as 0, so that the fixed-size read after it is the one
// that reports the end of the file.
std::size_t read_length_byte(TwlReader& reader) {
  if (stopped(reader)) {
    return 0;
  }
  if (reader.piece_at == reader.piece_size && !next_piece(reader)) {
    return 0;
  }
  return reader.piece[reader.piece_at++];
}

std::uint32_t little_endian_u32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Reads a text of `length` bytes into its field and ends it with a zero byte.
void read_text(TwlReader& reader, char (&field)[256], std::size_t length) {
  read_exact(reader, field, length);
  field[length] = '\0';
}

} // namespace

bool read_exact(TwlReader& reader, void* destination, std::size_t count) {
  if (count <= reader.piece_size - reader.piece_at) { // the common case: all of it in the piece at hand
    std::memcpy(destination, reader.piece + reader.piece_at, count);
    reader.piece_at += count;
    return true;
  }
  if (stopped(reader)) {
    return false;
  }
  auto* to = static_cast<unsigned char*>(destination);
  std::size_t arrived = 0;
  while (arrived < count && (reader.piece_at < reader.piece_size || next_piece(reader))) {
    const std::size_t taken = std::min(count - arrived, reader.piece_size - reader.piece_at);
    std::memcpy(to + arrived, reader.piece + reader.piece_at, taken);
    reader.piece_at += taken;
    arrived += taken;
  }
  if (arrived == count) {
    return true;
  }
  if (std::feof(reader.input) != 0) {
    reader.problem = "unexpected EOF found. " + std::to_string(arrived) + " bytes read, " + std::to_string(count) +
                     " bytes requested";
  } else {
    char message[64];
    std::snprintf(message, sizeof message, "Error %x while reading input stream", stream_error_indicator);
    reader.problem = message;
  }
  return false;
}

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

std::string_view twl_text(const char (&field)[256]) {
  const void* end = std::memchr(field, '\0', sizeof field);
  return {field, end == nullptr ? sizeof field : static_cast<std::size_t>(static_cast<const char*>(end) - field)};
}

} // namespace kobu
