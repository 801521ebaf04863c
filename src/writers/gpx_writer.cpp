// The GPX 1.1 document (www.topografix.com/GPX/1/1): metadata with the document's name and the bounds of its
// waypoints, one wpt element per waypoint, then one route through all of them where there are two or more, every child
// in the order the schema gives. Two blanks of indent per level. Texts take the form of the KML document's: UTF-8,
// markup escaped.

#include "kobu/version.h"
#include "writers/fields.h"
#include "writers/writers.h"

#include <algorithm>

namespace kobu {
namespace {

// A text element, left out when the text comes to nothing.
void write_text_element(TextSink& out, std::string_view indent, std::string_view tag, std::string_view text) {
  if (is_empty_as_xml_text(text)) {
    return;
  }
  out.write(indent);
  out.write("<");
  out.write(tag);
  out.write(">");
  write_xml_text(out, text);
  out.write("</");
  out.write(tag);
  out.write(">\r\n");
}

// A wpt or rtept element: its position, then altitude (ele, metres), name and description. `indent` holds the
// element's indent and two blanks more, its children's.
void write_point(TextSink& out, std::string_view indent, std::string_view tag, const PrintedWaypoint& waypoint) {
  const std::string_view own_indent = indent.substr(2);
  out.write(own_indent);
  out.write("<");
  out.write(tag);
  out.write(" lat=\"");
  out.write(waypoint.latitude_text.text());
  out.write("\" lon=\"");
  out.write(waypoint.longitude_text.text());
  out.write("\">\r\n");
  if (waypoint.has_altitude) {
    out.write(indent);
    out.write("<ele>");
    write_decimal(out, waypoint.altitude);
    out.write("</ele>\r\n");
  }
  write_text_element(out, indent, "name", waypoint.name);
  write_text_element(out, indent, "desc", waypoint.description);
  out.write(own_indent);
  out.write("</");
  out.write(tag);
  out.write(">\r\n");
}

} // namespace

void GpxWriter::start(std::string_view base_name) {
  base_name_ = base_name;
  waypoints_.clear();
  route_points_.clear();
  waypoint_text_.emplace(waypoints_);
  route_text_.emplace(route_points_);
  count_ = 0;
}

void GpxWriter::add(const PrintedWaypoint& waypoint) {
  if (count_ == 0) {
    min_latitude_ = max_latitude_ = waypoint.latitude;
    min_longitude_ = max_longitude_ = waypoint.longitude;
  } else {
    min_latitude_ = std::min(min_latitude_, waypoint.latitude);
    max_latitude_ = std::max(max_latitude_, waypoint.latitude);
    min_longitude_ = std::min(min_longitude_, waypoint.longitude);
    max_longitude_ = std::max(max_longitude_, waypoint.longitude);
  }
  ++count_;
  write_point(*waypoint_text_, "    ", "wpt", waypoint);
  write_point(*route_text_, "      ", "rtept", waypoint);
}

void GpxWriter::finish() {
  waypoint_text_->finish(); // every element handed on
  route_text_->finish();
  waypoint_text_.reset();
  route_text_.reset();
  out_.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  out_.write("<gpx version=\"1.1\" creator=\"Kobu ");
  out_.write(tool_version);
  out_.write("\" xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
             "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\r\n");
  out_.write("  <metadata>\r\n");
  write_text_element(out_, "    ", "name", base_name_);
  if (count_ != 0) {
    out_.write("    <bounds minlat=\"");
    out_.write(fixed6(min_latitude_).text());
    out_.write("\" minlon=\"");
    out_.write(fixed6(min_longitude_).text());
    out_.write("\" maxlat=\"");
    out_.write(fixed6(max_latitude_).text());
    out_.write("\" maxlon=\"");
    out_.write(fixed6(max_longitude_).text());
    out_.write("\"/>\r\n");
  }
  out_.write("  </metadata>\r\n");
  out_.write(waypoints_);
  if (count_ >= 2) { // a route of one point is no route: readers drop it, or fail on it
    out_.write("  <rte>\r\n");
    write_text_element(out_, "    ", "name", base_name_);
    out_.write(route_points_);
    out_.write("  </rte>\r\n");
  }
  out_.write("</gpx>\r\n");
}

} // namespace kobu
