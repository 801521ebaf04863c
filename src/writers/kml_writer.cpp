// The KML 2.0 document: a header, then with the first waypoint the camera over it, the placemark style and the
// opening of the Waypoints folder, one placemark per waypoint, and a trailer that closes the folder and draws the
// path through all waypoints. Positions are written longitude first, as KML has them.

#include "kobu/version.h"
#include "writers/fields.h"
#include "writers/writers.h"

namespace kobu {
namespace {

// A file of 255 waypoints, each with two-digit degrees and an altitude of up to six digits, fits without growing.
constexpr std::size_t path_room = std::size_t{255} * 40;

void append_fixed6(std::string& text, double value) { text.append(fixed6_text(value)); }

} // namespace

void empty_path_text(PathText& path) {
  path.text.clear();
  path.text.reserve(path_room);
}

void write_kml_header(TextFile& out, std::string_view base_name) {
  write_file_form(out, FILE_TEXT("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
  write_file_form(out, FILE_TEXT("<kml xmlns=\"http://earth.google.com/kml/2.0\">\n"));
  write_file_form(
      out, FILE_TEXT("<!--  Comment: see http://earth.google.com/kml/kml_doc.html for file definition...  -->\n"));
  write_file_form(out, FILE_TEXT("<Document>\n"));
  write_file_form(out, FILE_TEXT("<name>KML generated From "));
  write_kml_text(out, base_name);
  write_file_form(out, FILE_TEXT(".TWL (utility by Tavrin, Ver: "));
  write_file_form(out, tool_version);
  write_file_form(out, FILE_TEXT(")</name>\n"));
  write_file_form(out, FILE_TEXT("<visibility>1</visibility>\n"));
}

void write_kml_waypoint(TextFile& out, bool first_waypoint, std::string_view name, std::string_view description,
                        double latitude, double longitude, bool has_altitude, double altitude, PathText& path) {
  if (first_waypoint) {
    write_file_form(out, FILE_TEXT("<LookAt><longitude>"));
    write_fixed6(out, longitude);
    write_file_form(out, FILE_TEXT("</longitude><latitude>"));
    write_fixed6(out, latitude);
    write_file_form(out, FILE_TEXT("</latitude><range>10000</range> </LookAt>\n"));
    write_file_form(out, FILE_TEXT("<Style id=\"waypoint\">\n"));
    write_file_form(
        out, FILE_TEXT("    <icon><href>root://icons/palette-3.png?x=192&amp;y=96&amp;w=32&amp;h=32</href></icon>\n"));
    write_file_form(out, FILE_TEXT("</Style>\n"));
    write_file_form(out, FILE_TEXT("<Folder>\n"));
    write_file_form(out, FILE_TEXT("      <name>Waypoints</name>\n"));
  }

  // The path item: one coordinate tuple and a blank, which separates it from the next. The placemark shows the
  // same tuple, printed once for both, and without the 0 that stands in the path for no altitude.
  const std::size_t item_start = path.text.size();
  append_fixed6(path.text, longitude);
  path.text.push_back(',');
  append_fixed6(path.text, latitude);
  std::size_t placemark_end = path.text.size();
  if (has_altitude) {
    path.text.push_back(',');
    append_fixed6(path.text, altitude);
    placemark_end = path.text.size();
    path.text.push_back(' ');
  } else {
    path.text.append(",0 ");
  }
  const std::string_view coordinates = std::string_view(path.text).substr(item_start, placemark_end - item_start);

  write_file_form(out, FILE_TEXT("<Placemark>\n"));
  write_file_form(out, FILE_TEXT("       <name>"));
  write_kml_text(out, name);
  write_file_form(out, FILE_TEXT("</name><description>"));
  write_kml_text(out, description);
  write_file_form(out, FILE_TEXT("</description><styleUrl>#waypoint</styleUrl>\n"));
  if (has_altitude) {
    write_file_form(out, FILE_TEXT("       <Point><altitudeMode>clampedToGround </altitudeMode> <coordinates>"));
  } else {
    write_file_form(out, FILE_TEXT("       <Point><coordinates>"));
  }
  write_file_form(out, coordinates);
  write_file_form(out, FILE_TEXT("</coordinates></Point>\n"));
  write_file_form(out,
                  FILE_TEXT("        <end><TimeInstant><timePosition><time>1992-01-01T22:00:00Z</time></timePosition>"
                            "</TimeInstant></end>\n"));
  write_file_form(out, FILE_TEXT("</Placemark>\n"));
}

void write_kml_trailer(TextFile& out, const PathText& path, bool first_waypoint) {
  if (first_waypoint) {
    // No waypoint, so no folder and no path: a line string without coordinates is malformed for its readers.
    write_file_form(out, FILE_TEXT("</Document>\n"));
    write_file_form(out, FILE_TEXT("</kml>\n"));
    return;
  }
  write_file_form(out, FILE_TEXT("</Folder>\n"));
  write_file_form(out, FILE_TEXT("<Placemark>  \t<name>Path</name>\n"));
  write_file_form(out, FILE_TEXT("\t<Style>  \n"));
  write_file_form(out, FILE_TEXT("\t\t<IconStyle> <scale>1.1</scale>\n"));
  write_file_form(
      out,
      FILE_TEXT("\t\t\t<Icon> <href> http://maps.google.com/mapfiles/kml/pushpin/ylw-pushpin.png</href>  </Icon>\n"));
  write_file_form(out, FILE_TEXT("\t\t\t<hotSpot x=\"20\" y=\"2\" xunits=\"pixels\" yunits=\"pixels\"/>\n"));
  write_file_form(out, FILE_TEXT("\t\t</IconStyle>\n"));
  write_file_form(out, FILE_TEXT("\t\t<LineStyle>  <color>f200ffff</color>   <width>1.5</width>  </LineStyle>\n"));
  write_file_form(out, FILE_TEXT("\t</Style>\n"));
  write_file_form(out, FILE_TEXT("\t<LineString>  <tessellate>1</tessellate>\n"));
  write_file_form(out, FILE_TEXT("\t\t<coordinates>\n"));
  write_file_form(out, path.text); // coordinates only, no line end
  write_file_form(out, FILE_TEXT("\t</coordinates>\n"));
  write_file_form(out, FILE_TEXT("\t</LineString>\n"));
  write_file_form(out, FILE_TEXT("</Placemark>\n"));
  write_file_form(out, FILE_TEXT("</Document>\n"));
  write_file_form(out, FILE_TEXT("</kml>\n"));
}

} // namespace kobu
