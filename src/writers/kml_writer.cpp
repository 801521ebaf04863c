// The KML 2.0 document: a header, then with the first waypoint the camera over it, the placemark style and the
// opening of the Waypoints folder, one placemark per waypoint, and a trailer that closes the folder and draws the
// path through all waypoints. Positions are written longitude first, as KML has them.

#include "kobu/version.h"
#include "writers/fields.h"
#include "writers/writers.h"

namespace kobu {
namespace {

// Room for the path of a file of 255 waypoints, each with two-digit degrees and an altitude of up to six digits, so
// that the path never grows while waypoints are read: the waypoint loop makes no allocation, and a run's memory is
// known before it starts.
constexpr std::size_t path_room = std::size_t{255} * 40;

} // namespace

void KmlWriter::start(std::string_view base_name) {
  out_.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  out_.write("<kml xmlns=\"http://earth.google.com/kml/2.0\">\r\n");
  out_.write("<!--  Comment: see http://earth.google.com/kml/kml_doc.html for file definition...  -->\r\n");
  out_.write("<Document>\r\n");
  out_.write("<name>KML generated From ");
  write_xml_text(out_, base_name);
  out_.write(".TWL (utility by Tavrin, Ver: ");
  out_.write(tool_version);
  out_.write(")</name>\r\n");
  out_.write("<visibility>1</visibility>\r\n");
  path_.clear();
  path_.reserve(path_room);
  waypoints_ = 0;
}

void KmlWriter::add(const PrintedWaypoint& waypoint) {
  const std::string_view longitude = waypoint.longitude_text.text();
  const std::string_view latitude = waypoint.latitude_text.text();
  if (waypoints_++ == 0) {
    out_.write("<LookAt><longitude>");
    out_.write(longitude);
    out_.write("</longitude><latitude>");
    out_.write(latitude);
    out_.write("</latitude><range>10000</range> </LookAt>\r\n");
    out_.write("<Style id=\"waypoint\">\r\n");
    out_.write("    <icon><href>root://icons/palette-3.png?x=192&amp;y=96&amp;w=32&amp;h=32</href></icon>\r\n");
    out_.write("</Style>\r\n");
    out_.write("<Folder>\r\n");
    out_.write("      <name>Waypoints</name>\r\n");
  }

  // The path item: one coordinate tuple and a blank, which separates it from the next. The placemark shows the
  // same tuple, without the 0 that stands in the path for no altitude.
  const std::size_t item_start = path_.size();
  path_.append(longitude);
  path_.push_back(',');
  path_.append(latitude);
  std::size_t placemark_end = path_.size();
  path_.push_back(',');
  if (waypoint.has_altitude) {
    path_.append(fixed6(waypoint.altitude).text());
    placemark_end = path_.size();
  } else {
    path_.push_back('0');
  }
  path_.push_back(' ');
  const std::string_view coordinates = std::string_view(path_).substr(item_start, placemark_end - item_start);

  out_.write("<Placemark>\r\n");
  out_.write("       <name>");
  write_xml_text(out_, waypoint.name);
  out_.write("</name><description>");
  write_kml_description(out_, waypoint.description);
  out_.write("</description><styleUrl>#waypoint</styleUrl>\r\n");
  if (waypoint.has_altitude) {
    out_.write("       <Point><altitudeMode>clampedToGround </altitudeMode> <coordinates>");
  } else {
    out_.write("       <Point><coordinates>");
  }
  out_.write(coordinates);
  out_.write("</coordinates></Point>\r\n");
  out_.write("        <end><TimeInstant><timePosition><time>1992-01-01T22:00:00Z</time></timePosition>"
             "</TimeInstant></end>\r\n");
  out_.write("</Placemark>\r\n");
}

void KmlWriter::finish() {
  if (waypoints_ == 0) {
    // No waypoint, so no folder and no path: a line string without coordinates is malformed for its readers.
    out_.write("</Document>\r\n");
    out_.write("</kml>\r\n");
    return;
  }
  out_.write("</Folder>\r\n");
  if (waypoints_ == 1) {
    // A line needs two positions: readers drop a path of one point, or fail on it.
    out_.write("</Document>\r\n");
    out_.write("</kml>\r\n");
    return;
  }
  out_.write("<Placemark>  \t<name>Path</name>\r\n");
  out_.write("\t<Style>  \r\n");
  out_.write("\t\t<IconStyle> <scale>1.1</scale>\r\n");
  out_.write("\t\t\t<Icon> <href> http://maps.google.com/mapfiles/kml/pushpin/ylw-pushpin.png</href>  </Icon>\r\n");
  out_.write("\t\t\t<hotSpot x=\"20\" y=\"2\" xunits=\"pixels\" yunits=\"pixels\"/>\r\n");
  out_.write("\t\t</IconStyle>\r\n");
  out_.write("\t\t<LineStyle>  <color>f200ffff</color>   <width>1.5</width>  </LineStyle>\r\n");
  out_.write("\t</Style>\r\n");
  out_.write("\t<LineString>  <tessellate>1</tessellate>\r\n");
  out_.write("\t\t<coordinates>\r\n");
  out_.write(path_); // coordinates only, no line end
  out_.write("\t</coordinates>\r\n");
  out_.write("\t</LineString>\r\n");
  out_.write("</Placemark>\r\n");
  out_.write("</Document>\r\n");
  out_.write("</kml>\r\n");
}

} // namespace kobu
