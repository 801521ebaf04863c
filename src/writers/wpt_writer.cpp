// The OziExplorer waypoint file, format version 1.1: four header lines, then one line of 24 comma-separated fields
// per waypoint.

#include "kobu/version.h"
#include "writers/fields.h"
#include "writers/writers.h"

namespace kobu {

void write_wpt_header(TextFile& out, std::string_view base_name) {
  write_file_form(out, FILE_TEXT("OziExplorer Waypoint File Version 1.1\n"));
  write_file_form(out, FILE_TEXT("WGS 84\n")); // the datum of every position below
  write_file_form(out, FILE_TEXT("Reserved 2\n"));
  write_file_form(out, FILE_TEXT("Reserved 3 - Generated from "));
  write_ozi_text(out, base_name); // a line break or comma in a file name must not make a line or field
  write_file_form(out, FILE_TEXT(".TWL, (utility by Tavrin, Ver. "));
  write_file_form(out, tool_version);
  write_file_form(out, FILE_TEXT(")\n"));
}

void write_wpt_waypoint(TextFile& out, int n, std::string_view name, double latitude, double longitude,
                        std::string_view description, std::int32_t altitude_feet) {
  write_decimal(out, n); // 1: waypoint number
  write_file_form(out, FILE_TEXT(", "));
  write_ozi_text(out, name); // 2: name
  write_file_form(out, FILE_TEXT(", "));
  write_fixed6(out, latitude); // 3: latitude, decimal degrees
  write_file_form(out, FILE_TEXT(", "));
  write_fixed6(out, longitude); // 4: longitude, decimal degrees
  // 5: date, empty; 6: symbol; 7: status; 8: map display format; 9: foreground colour; 10: background colour
  write_file_form(out, FILE_TEXT(",,   0, 0, 3, 0, 65535,"));
  write_ozi_text(out, description); // 11: description
  // 12: pointer direction; 13: display format on the receiver; 14: proximity distance, 0 for off
  write_file_form(out, FILE_TEXT(", 0, 0, 0, "));
  write_decimal(out, altitude_feet); // 15: altitude in feet, -777 for none
  // 16: font size; 17: font style, normal; 18: symbol size, normal; 19 to 24: further fields of the format
  write_file_form(out, FILE_TEXT(", 6, 0, 17, 0, 10.0 ,2,,,\n"));
}

} // namespace kobu
