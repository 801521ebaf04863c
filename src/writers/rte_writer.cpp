// The OziExplorer route file, format version 1.0: six header lines that open an empty route 0 and route 1, then one
// line of 16 comma-separated fields per point of route 1, in the order of the TWL file.

#include "kobu/version.h"
#include "writers/fields.h"
#include "writers/writers.h"

namespace kobu {

void write_rte_header(TextFile& out, std::string_view base_name) {
  write_file_form(out, FILE_TEXT("OziExplorer Route File Version 1.0\n"));
  // The datum of the positions below. (The tool once wrote "Israel" here, for the same WGS 84 positions, which
  // made readers refuse the file or shift every point a second time.)
  write_file_form(out, FILE_TEXT("WGS 84\n"));
  write_file_form(out, FILE_TEXT("Reserved 2\n"));
  write_file_form(out, FILE_TEXT("Reserved 3\n"));
  write_file_form(out, FILE_TEXT("R, 0 ,Not Used\n")); // route 0, with no points
  // Route 1, to which every point belongs: number, name, and in the places of description and colour the rest.
  write_file_form(out, FILE_TEXT("R, 1 ,Route generated from "));
  write_ozi_text(out, base_name); // a line break or comma in a file name must not make a line or field
  write_file_form(out, FILE_TEXT(".TWL, (utility by Tavrin, Ver: "));
  write_file_form(out, tool_version);
  write_file_form(out, FILE_TEXT(")\n"));
}

void write_rte_waypoint(TextFile& out, int n, std::string_view name, double latitude, double longitude,
                        std::string_view description) {
  write_file_form(out, FILE_TEXT("W, 1, ")); // 1: route point record; 2: route number
  write_decimal(out, n);                     // 3: waypoint number
  write_file_form(out, FILE_TEXT(", "));
  write_decimal(out, n); // 4: waypoint number again
  write_file_form(out, FILE_TEXT(","));
  write_ozi_text(out, name); // 5: name
  write_file_form(out, FILE_TEXT(", "));
  write_fixed6(out, latitude); // 6: latitude, decimal degrees
  write_file_form(out, FILE_TEXT(", "));
  write_fixed6(out, longitude); // 7: longitude, decimal degrees
  // 8: date, a blank; 9: symbol; 10: status; 11: map display format; 12: foreground colour; 13: background colour
  write_file_form(out, FILE_TEXT(", ,   0, 0, 3, 0, 65535,"));
  write_ozi_text(out, description);            // 14: description
  write_file_form(out, FILE_TEXT(", 0, 0\n")); // 15: pointer direction; 16: display format on the receiver
}

} // namespace kobu
