#pragma once

// Reading TWL waypoint files.
//
// A TWL file is little-endian binary: a 21-byte header whose first byte is the waypoint count (0 to 255), then that
// many records back to back. A record is 74 + L + D bytes:
//
//   offset      size  content
//   0           1     L, the name length
//   1           L     name bytes
//   1 + L       8     not interpreted
//   9 + L       4     easting, unsigned, whole metres on the Palestine Belt grid
//   13 + L      4     northing, unsigned, whole metres
//   17 + L      2     not interpreted
//   19 + L      4     altitude, signed, whole metres
//   23 + L      1     D, the description length
//   24 + L      D     description bytes
//   24 + L + D  50    not interpreted
//
// The reader only moves forward. The first read that comes up short is the only reading problem: it is kept in
// `TwlReader::problem`, and after it nothing more is read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kobu {

// One waypoint as read. The texts are taken byte for byte and end at their first zero byte; a length byte gives at
// most 255 bytes, so each field holds every text a record can carry, with its terminating zero.
struct TwlWaypoint {
  char name[256] = {};
  char description[256] = {};
  std::uint32_t easting = 0;  // metres
  std::uint32_t northing = 0; // metres
  std::int32_t altitude = 0;  // metres; 0 stands for no altitude
};

// The largest TWL file there can be: the header and 255 records with names and descriptions of 255 bytes. No read
// ever goes past it.
inline constexpr std::size_t largest_twl_file = 21 + std::size_t{255} * (74 + 255 + 255);

// A file read past the largest list there can be tells a file that goes on from one that ends where it should.
inline constexpr std::size_t twl_read_limit = largest_twl_file + 1;

// A TWL file as read: its first bytes, at most twl_read_limit of them, held by the caller for the conversion, and
// whether the read ended on a failure of the device rather than at the file's end.
struct TwlInput {
  std::string_view bytes;
  bool read_failed = false;
};

// The reading state of one file: the exact reads take its bytes apart.
struct TwlReader {
  explicit TwlReader(const TwlInput& input) : bytes(input.bytes), read_failed(input.read_failed) {}
  std::string_view bytes;
  bool read_failed;
  std::string problem;          // the message of the first short read; empty while every read was whole
  std::size_t at = 0;           // bytes already taken
  unsigned char block[50] = {}; // the fixed-size blocks of header and records land here (50 the largest)
};

// Reads the header and gives the waypoint count. A file that ends before its count byte counts as 0 waypoints.
int read_twl_header(TwlReader& reader);

// Reads the next record into `waypoint`. True when the record was read in full up to and including its description,
// so that every field of `waypoint` belongs to this record; a record whose trailing block alone came up short is
// still whole in that sense. A missing length byte counts as 0.
bool read_twl_waypoint(TwlReader& reader, TwlWaypoint& waypoint);

// True when every read so far was whole and bytes are left behind them: after the last counted record, a file
// that goes on was not what its count says (a corrupt count byte, or two files run together).
bool twl_bytes_remain(const TwlReader& reader);

// Whether a file's counted records fit its bytes, walked as the conversion reads them without converting anything:
// for telling a TWL file from another before it is opened.
struct TwlShape {
  int count = 0;        // the count byte
  int whole = 0;        // the records read in full
  bool cut = false;     // a read came up short: the file ends inside its header or a record
  int ends_inside = 0;  // where cut: the record it ends inside, from 1; 0 for the header
  bool goes_on = false; // bytes remain after the counted records
};
TwlShape twl_shape_of(const TwlInput& input);

// The text of a name or description field: its bytes up to the first zero byte.
std::string_view twl_text(const char (&field)[256]);

} // namespace kobu
