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

void append_fixed6(std::string& text, double value) {
  char digits[fixed6_capacity];
  text.append(digits, format_fixed6(value, digits));
}

void write_position(TextFile& out, double longitude, double latitude) {
  write_fixed6(out, longitude);
  write_text(out, ",");
  write_fixed6(out, latitude);
}

} // namespace

void empty_path_text(PathText& path) {
  path.text.clear();
  path.text.reserve(path_room);
}

void write_kml_header(TextFile& out, std::string_view base_name) {
  write_text(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  write_text(out, "<kml xmlns=\"http://earth.google.com/kml/2.0\">\n");
  write_text(out, "<!--  Comment: see http://earth.google.com/kml/kml_doc.html for file definition...  -->\n");
  write_text(out, "<Document>\n");
  write_text(out, "<name>KML generated From ");
  write_kml_text(out, base_name);
  write_text(out, ".TWL (utility by Tavrin, Ver: ");
  write_text(out, tool_version);
  write_text(out, ")</name>\n");
  write_text(out, "<visibility>1</visibility>\n");
}

void write_kml_waypoint(TextFile& out, bool first_waypoint, std::string_view name, std::string_view description,
                        double latitude, double longitude, bool has_altitude, double altitude, PathText& path) {
  if (first_waypoint) {
    write_text(out, "<LookAt><longitude>");
    write_fixed6(out, longitude);
    write_text(out, "</longitude><latitude>");
    write_fixed6(out, latitude);
    write_text(out, "</latitude><range>10000</range> </LookAt>\n");
    write_text(out, "<Style id=\"waypoint\">\n");
    write_text(out, "    <icon><href>root://icons/palette-3.png?x=192&amp;y=96&amp;w=32&amp;h=32</href></icon>\n");
    write_text(out, "</Style>\n");
    write_text(out, "<Folder>\n");
    write_text(out, "      <name>Waypoints</name>\n");
  }

  write_text(out, "<Placemark>\n");
  write_text(out, "       <name>");
  write_kml_text(out, name);
  write_text(out, "</name><description>");
  write_kml_text(out, description);
  write_text(out, "</description><styleUrl>#waypoint</styleUrl>\n");
  if (has_altitude) {
    write_text(out, "       <Point><altitudeMode>clampedToGround </altitudeMode> <coordinates>");
    write_position(out, longitude, latitude);
    write_text(out, ",");
    write_fixed6(out, altitude);
  } else {
    write_text(out, "       <Point><coordinates>");
    write_position(out, longitude, latitude);
  }
  write_text(out, "</coordinates></Point>\n");
  write_text(out, "        <end><TimeInstant><timePosition><time>1992-01-01T22:00:00Z</time></timePosition>"
                  "</TimeInstant></end>\n");
  write_text(out, "</Placemark>\n");

  // The path item: one coordinate tuple and a blank, which separates it from the next.
  append_fixed6(path.text, longitude);
  path.text.push_back(',');
  append_fixed6(path.text, latitude);
  if (has_altitude) {
    path.text.push_back(',');
    append_fixed6(path.text, altitude);
    path.text.push_back(' ');
  } else {
    path.text.append(",0 ");
  }
}

void write_kml_trailer(TextFile& out, const PathText& path, bool first_waypoint) {
  if (!first_waypoint) {
    write_text(out, "</Folder>\n");
  }
  write_text(out, "<Placemark>  \t<name>Path</name>\n");
  write_text(out, "\t<Style>  \n");
  write_text(out, "\t\t<IconStyle> <scale>1.1</scale>\n");
  write_text(out, "\t\t\t<Icon> <href> http://maps.google.com/mapfiles/kml/pushpin/ylw-pushpin.png</href>  </Icon>\n");
  write_text(out, "\t\t\t<hotSpot x=\"20\" y=\"2\" xunits=\"pixels\" yunits=\"pixels\"/>\n");
  write_text(out, "\t\t</IconStyle>\n");
  write_text(out, "\t\t<LineStyle>  <color>f200ffff</color>   <width>1.5</width>  </LineStyle>\n");
  write_text(out, "\t</Style>\n");
  write_text(out, "\t<LineString>  <tessellate>1</tessellate>\n");
  write_text(out, "\t\t<coordinates>\n");
  write_text(out, path.text);
  write_text(out, "\t</coordinates>\n");
  write_text(out, "\t</LineString>\n");
  write_text(out, "</Placemark>\n");
  write_text(out, "</Document>\n");
  write_text(out, "</kml>\n");
}

} // namespace kobu
