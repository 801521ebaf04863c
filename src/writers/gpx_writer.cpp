// The GPX 1.1 document (www.topografix.com/GPX/1/1): metadata with the document's name and the bounds of its
// waypoints, one wpt element per waypoint, then one route through all of them, every child in the order the
// schema gives. Two blanks of indent per level. Texts are those of the KML document: UTF-8, markup escaped.

#include "kobu/version.h"
#include "writers/fields.h"
#include "writers/writers.h"

#include <algorithm>

namespace kobu {
namespace {

// A text element at the given indent, left out when the text comes to nothing.
void write_text_element(TextFile& out, std::string_view indent, std::string_view tag, std::string_view text) {
  if (is_empty_as_xml_text(text)) {
    return;
  }
  write_file_form(out, indent);
  write_file_form(out, "<");
  write_file_form(out, tag);
  write_file_form(out, ">");
  write_kml_text(out, text);
  write_file_form(out, "</");
  write_file_form(out, tag);
  write_file_form(out, FILE_TEXT(">\n"));
}

// A wpt or rtept element: its position, then altitude (ele), name and description.
void write_point(TextFile& out, std::string_view indent, std::string_view tag, std::string_view name,
                 std::string_view description, double latitude, double longitude, bool has_altitude,
                 std::int32_t altitude) {
  write_file_form(out, indent);
  write_file_form(out, "<");
  write_file_form(out, tag);
  write_file_form(out, " lat=\"");
  write_fixed6(out, latitude);
  write_file_form(out, "\" lon=\"");
  write_fixed6(out, longitude);
  write_file_form(out, FILE_TEXT("\">\n"));
  const std::string child_indent = std::string(indent) + "  ";
  if (has_altitude) {
    write_file_form(out, child_indent);
    write_file_form(out, "<ele>");
    write_decimal(out, altitude); // metres
    write_file_form(out, FILE_TEXT("</ele>\n"));
  }
  write_text_element(out, child_indent, "name", name);
  write_text_element(out, child_indent, "desc", description);
  write_file_form(out, indent);
  write_file_form(out, "</");
  write_file_form(out, tag);
  write_file_form(out, FILE_TEXT(">\n"));
}

} // namespace

void start_gpx_document(GpxDocument& document) {
  document.waypoints.clear();
  document.route_points.clear();
  attach_text_memory(document.waypoints, document.waypoint_text);
  attach_text_memory(document.route_points, document.route_text);
  document.count = 0;
}

void add_gpx_waypoint(GpxDocument& document, std::string_view name, std::string_view description, double latitude,
                      double longitude, bool has_altitude, std::int32_t altitude) {
  if (document.count == 0) {
    document.min_latitude = document.max_latitude = latitude;
    document.min_longitude = document.max_longitude = longitude;
  } else {
    document.min_latitude = std::min(document.min_latitude, latitude);
    document.max_latitude = std::max(document.max_latitude, latitude);
    document.min_longitude = std::min(document.min_longitude, longitude);
    document.max_longitude = std::max(document.max_longitude, longitude);
  }
  ++document.count;
  write_point(document.waypoint_text, "  ", "wpt", name, description, latitude, longitude, has_altitude, altitude);
  write_point(document.route_text, "    ", "rtept", name, description, latitude, longitude, has_altitude, altitude);
}

void write_gpx_document(TextFile& out, std::string_view base_name, GpxDocument& document) {
  close_text_file(document.waypoint_text);
  close_text_file(document.route_text);
  write_file_form(out, FILE_TEXT("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
  write_file_form(out, "<gpx version=\"1.1\" creator=\"Kobu ");
  write_file_form(out, tool_version);
  write_file_form(out, FILE_TEXT("\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
                                 "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                 "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
                                 "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n"));
  write_file_form(out, FILE_TEXT("  <metadata>\n"));
  write_text_element(out, "    ", "name", base_name);
  if (document.count != 0) {
    write_file_form(out, "    <bounds minlat=\"");
    write_fixed6(out, document.min_latitude);
    write_file_form(out, "\" minlon=\"");
    write_fixed6(out, document.min_longitude);
    write_file_form(out, "\" maxlat=\"");
    write_fixed6(out, document.max_latitude);
    write_file_form(out, "\" maxlon=\"");
    write_fixed6(out, document.max_longitude);
    write_file_form(out, FILE_TEXT("\"/>\n"));
  }
  write_file_form(out, FILE_TEXT("  </metadata>\n"));
  write_file_form(out, document.waypoints);
  if (document.count != 0) {
    write_file_form(out, FILE_TEXT("  <rte>\n"));
    write_text_element(out, "    ", "name", base_name);
    write_file_form(out, document.route_points);
    write_file_form(out, FILE_TEXT("  </rte>\n"));
  }
  write_file_form(out, FILE_TEXT("</gpx>\n"));
}

} // namespace kobu
