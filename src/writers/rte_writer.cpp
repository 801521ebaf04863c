// The OziExplorer route file, format version 1.0: six header lines that open an empty route 0 and route 1, then one
// line of 16 comma-separated fields per point of route 1, in the order of the TWL file.

#include "kobu/version.h"
#include "writers/fields.h"
#include "writers/writers.h"

namespace kobu {

void RteWriter::start(std::string_view base_name) {
  out_.write("OziExplorer Route File Version 1.0\r\n");
  // The datum of the positions below. (The tool once wrote "Israel" here, for the same WGS 84 positions, which
  // made readers refuse the file or shift every point a second time.)
  out_.write("WGS 84\r\n");
  out_.write("Reserved 2\r\n");
  out_.write("Reserved 3\r\n");
  out_.write("R, 0 ,Not Used\r\n"); // route 0, with no points
  // Route 1, to which every point belongs: number, name, and in the places of description and colour the rest.
  write_generated_from("R, 1 ,Route generated from ", base_name, "Ver:");
}

void RteWriter::add(const PrintedWaypoint& waypoint) {
  out_.write("W, 1, ");                 // 1: route point record; 2: route number
  write_decimal(out_, waypoint.number); // 3: waypoint number
  out_.write(", ");
  write_decimal(out_, waypoint.number); // 4: waypoint number again
  out_.write(",");
  write_ozi_name_and_position(out_, waypoint); // 5: name; 6: latitude; 7: longitude
  // 8: date, a blank; 9: symbol; 10: status; 11: map display format; 12: foreground colour; 13: background colour
  out_.write(", ,   0, 0, 3, 0, 65535,");
  write_ozi_text(out_, waypoint.description); // 14: description
  out_.write(", 0, 0\r\n");                   // 15: pointer direction; 16: display format on the receiver
}

} // namespace kobu
