// The OziExplorer waypoint file, format version 1.1: four header lines, then one line of 24 comma-separated fields
// per waypoint.

#include "kobu/version.h"
#include "writers/fields.h"
#include "writers/writers.h"

namespace kobu {

void WptWriter::start(std::string_view base_name) {
  out_.write("OziExplorer Waypoint File Version 1.1\r\n");
  out_.write("WGS 84\r\n"); // the datum of every position below
  out_.write("Reserved 2\r\n");
  write_generated_from("Reserved 3 - Generated from ", base_name, "Ver.");
}

void OziWriter::write_generated_from(std::string_view opening, std::string_view base_name,
                                     std::string_view version_label) {
  out_.write(opening);
  write_ozi_text(out_, base_name); // a line break or comma in a file name must not make a line or field
  out_.write(".TWL, (utility by Tavrin, ");
  out_.write(version_label);
  out_.write(" ");
  out_.write(tool_version);
  out_.write(")\r\n");
}

void WptWriter::add(const PrintedWaypoint& waypoint) {
  write_decimal(out_, waypoint.number); // 1: waypoint number
  out_.write(", ");
  write_ozi_name_and_position(out_, waypoint); // 2: name; 3: latitude; 4: longitude
  // 5: date, empty; 6: symbol; 7: status; 8: map display format; 9: foreground colour; 10: background colour
  out_.write(",,   0, 0, 3, 0, 65535,");
  write_ozi_text(out_, waypoint.description); // 11: description
  // 12: pointer direction; 13: display format on the receiver; 14: proximity distance, 0 for off
  out_.write(", 0, 0, 0, ");
  write_decimal(out_, waypoint.altitude_feet); // 15: altitude in feet, -777 for none
  // 16: font size; 17: font style, normal; 18: symbol size, normal; 19 to 24: further fields of the format
  out_.write(", 6, 0, 17, 0, 10.0 ,2,,,\r\n");
}

} // namespace kobu
