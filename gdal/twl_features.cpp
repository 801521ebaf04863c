#include "twl_driver.h"

#include "writers/writers.h"

#include <cpl_conv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kobu {
namespace {

// WGS 84 as GIS programs take positions: longitude first.
OGRSpatialReference* new_wgs84() {
  auto* wgs84 = new OGRSpatialReference();
  wgs84->importFromEPSG(4326);
  wgs84->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return wgs84;
}

OGRFeatureDefn* new_definition(const char* layer_name, OGRwkbGeometryType geometry) {
  auto* definition = new OGRFeatureDefn(layer_name);
  definition->SetGeomType(geometry);
  if (geometry != wkbNone) {
    OGRSpatialReference* wgs84 = new_wgs84();
    definition->GetGeomFieldDefn(0)->SetSpatialRef(wgs84);
    wgs84->Release();
  }
  definition->Reference();
  return definition;
}

void add_field(OGRFeatureDefn* definition, const char* name, OGRFieldType type) {
  OGRFieldDefn field(name, type);
  definition->AddFieldDefn(&field);
}

// The position as every file of the run prints it, so that a GIS shows the digits the tool writes; with `with_z`,
// the altitude in metres as its height where the files give one, and no height where they give none, as GDAL's GPX
// driver gives ele.
OGRPoint point_of(const ConvertedWaypoint& waypoint, bool with_z) {
  const double longitude = waypoint.printed_longitude;
  const double latitude = waypoint.printed_latitude;
  return with_z && waypoint.has_altitude ? OGRPoint(longitude, latitude, waypoint.altitude)
                                         : OGRPoint(longitude, latitude);
}

// How a program that reads OGR's feature styles (QGIS, with its embedded symbols; ogr2ogr to KML) draws the walk
// with nothing set, in the page's colours: the waypoints yellow dots, the start a larger green one, the end a dark
// square, the route a red line.
const char* waypoint_style(WaypointEnd end) {
  switch (end) {
  case WaypointEnd::start:
    return "SYMBOL(id:\"ogr-sym-3\",c:#1D7A3A,s:5mm,o:#FFFFFF)";
  case WaypointEnd::end:
    return "SYMBOL(id:\"ogr-sym-5\",c:#1D2A22,s:4.5mm,o:#FFFFFF)";
  case WaypointEnd::none:
    break;
  }
  return "SYMBOL(id:\"ogr-sym-3\",c:#F1C40F,s:3.5mm,o:#5D4A00)";
}
constexpr const char* route_style = "PEN(c:#C0392B,w:0.8mm)";

// The trouble of a file, said so that one who does not know the format understands it.
std::string plainly(const TwlShape& shape, const TwlLayers& layers) {
  const auto waypoints = [](int n) { return n == 1 ? std::string("1 waypoint") : std::to_string(n) + " waypoints"; };
  if (layers.tally.cut && shape.cut) {
    return shape.ends_inside == 0 ? "The file ends inside its header: no waypoint read"
                                  : "The file ends inside waypoint " + std::to_string(shape.ends_inside) + ": " +
                                        waypoints(shape.whole) + " read";
  }
  if (layers.tally.cut) {
    return "The file could not be read to its end: " + waypoints(static_cast<int>(layers.waypoints.size())) + " read";
  }
  if (layers.tally.goes_on) {
    return "The file goes on after its " + waypoints(shape.count) + ": what follows them was not read";
  }
  if (layers.tally.off_grid > 0) {
    return std::to_string(layers.tally.off_grid) + (layers.tally.off_grid == 1 ? " waypoint lies" : " waypoints lie") +
           " off the grid and was left out";
  }
  return "";
}

// The same in a few words, for a title.
std::string briefly(const TwlLayers& layers) {
  if (layers.tally.cut) {
    return "cut short";
  }
  if (layers.tally.goes_on) {
    return "goes on after its waypoints";
  }
  if (layers.tally.off_grid > 0) {
    return std::to_string(layers.tally.off_grid) + (layers.tally.off_grid == 1 ? " waypoint" : " waypoints") +
           " off the grid";
  }
  return "";
}

// A text field; NULL for an empty text, as GDAL's drivers give a missing one.
void set_text(OGRFeature& feature, const char* field, const std::string& text) {
  if (text.empty()) {
    feature.SetFieldNull(feature.GetFieldIndex(field));
  } else {
    feature.SetField(field, text.c_str());
  }
}

} // namespace

TwlLayers twl_layers_of(const TwlInput& input, const ConversionOptions& options) {
  ConversionOptions no_files = options;
  no_files.outputs.reset();
  TwlLayers layers;
  const RunListener listener{[&](Problem problem, std::string_view message) {
                               if (!message.empty() && message.back() == '\n') {
                                 message.remove_suffix(1);
                               }
                               layers.reports.emplace_back(message);
                               layers.kinds.push_back(problem);
                               count_problem(layers.tally, problem);
                             },
                             &layers.waypoints};
  convert_twl("", input, Outputs{}, no_files, listener);
  if (!layers.reports.empty()) {
    layers.plainly = plainly(twl_shape_of(input), layers);
    layers.briefly = briefly(layers);
  }
  return layers;
}

bool is_twl(const TwlLayers& layers) { return is_twl_file(layers.tally, layers.waypoints.size()); }

bool is_twl_by_its_bytes(const TwlLayers& layers) {
  return !layers.tally.cut && !layers.tally.goes_on && !layers.waypoints.empty() &&
         layers.tally.off_grid <= layers.waypoints.size();
}

OGRFeatureDefn* new_waypoint_definition(const TwlLayers& layers, bool altitude_as_z, WaypointFields fields) {
  OGRFeatureDefn* definition = new_definition("waypoints", altitude_as_z ? wkbPoint25D : wkbPoint);
  if (fields == WaypointFields::gpx) {
    // GPX's own names and types, as GDAL's GPX driver gives them: its writer refuses any other field unless told to
    // put it in extensions, which QGIS's Save As does not.
    add_field(definition, "name", OFTString);
    add_field(definition, "desc", OFTString);
    add_field(definition, "ele", OFTReal);
    add_field(definition, "cmt", OFTString);
    add_field(definition, "src", OFTString);
    return definition;
  }
  // Named as GDAL's GPX driver names them, so that ogr2ogr writes them to GPX as desc and ele.
  add_field(definition, "number", OFTInteger);
  add_field(definition, "name", OFTString);
  add_field(definition, "desc", OFTString);
  add_field(definition, "ele", OFTReal); // Real, as the GPX driver has it, so that the two merge
  // Grid metres are unsigned 32-bit: Integer where every one of the file fits GDAL's 32 signed bits, which every
  // format takes, and Integer64 only where one does not.
  const bool fit = std::all_of(layers.waypoints.begin(), layers.waypoints.end(), [](const ConvertedWaypoint& w) {
    return w.easting <= 2147483647u && w.northing <= 2147483647u;
  });
  add_field(definition, "easting", fit ? OFTInteger : OFTInteger64);
  add_field(definition, "northing", fit ? OFTInteger : OFTInteger64);
  add_field(definition, "record", OFTInteger);
  add_field(definition, "itm_easting", OFTReal); // the Israeli TM Grid, metres, unrounded
  add_field(definition, "itm_northing", OFTReal);
  return definition;
}

OGRFeatureDefn* new_route_definition(bool altitude_as_z) {
  OGRFeatureDefn* definition = new_definition("route", altitude_as_z ? wkbLineString25D : wkbLineString);
  add_field(definition, "name", OFTString);
  return definition;
}

OGRFeatureDefn* new_problem_definition() {
  OGRFeatureDefn* definition = new_definition("problems", wkbNone);
  add_field(definition, "report", OFTString);
  add_field(definition, "meaning", OFTString);
  return definition;
}

std::vector<std::unique_ptr<OGRFeature>> problem_features(OGRFeatureDefn* definition, const TwlLayers& layers) {
  std::vector<std::unique_ptr<OGRFeature>> features;
  for (std::size_t i = 0; i < layers.reports.size(); ++i) {
    auto feature = std::make_unique<OGRFeature>(definition);
    feature->SetFID(static_cast<GIntBig>(i) + 1);
    feature->SetField("report", layers.reports[i].c_str());
    // A waypoint left out is said plainly already; the file's own trouble is said in a sentence.
    feature->SetField("meaning",
                      layers.kinds[i] == Problem::off_grid ? layers.reports[i].c_str() : layers.plainly.c_str());
    features.push_back(std::move(feature));
  }
  return features;
}

std::string waypoint_comment(const ConvertedWaypoint& waypoint) {
  std::string line = "Palestine grid " + std::to_string(waypoint.easting) + "/" + std::to_string(waypoint.northing);
  const auto itm_easting = whole_metres(waypoint.itm_easting);
  const auto itm_northing = whole_metres(waypoint.itm_northing);
  if (itm_easting && itm_northing) {
    line += ", Israeli TM " + std::to_string(*itm_easting) + "/" + std::to_string(*itm_northing);
  }
  return line + ", record " + std::to_string(waypoint.record);
}

std::unique_ptr<OGRFeature> waypoint_feature(OGRFeatureDefn* definition, const ConvertedWaypoint& waypoint,
                                             WaypointEnd end, const std::string& source) {
  auto feature = std::make_unique<OGRFeature>(definition);
  feature->SetFID(waypoint.number);
  set_text(*feature, "name", waypoint.name);
  set_text(*feature, "desc", waypoint.description);
  if (waypoint.has_altitude) {
    feature->SetField("ele", waypoint.altitude);
  } else {
    feature->SetFieldNull(feature->GetFieldIndex("ele"));
  }
  if (definition->GetFieldIndex("number") < 0) { // GPX's fields
    feature->SetField("cmt", waypoint_comment(waypoint).c_str());
    set_text(*feature, "src", source);
  } else {
    feature->SetField("number", waypoint.number);
    feature->SetField("easting", static_cast<GIntBig>(waypoint.easting));
    feature->SetField("northing", static_cast<GIntBig>(waypoint.northing));
    feature->SetField("record", waypoint.record);
    for (const auto& [field, metres] :
         {std::pair{"itm_easting", waypoint.itm_easting}, {"itm_northing", waypoint.itm_northing}}) {
      if (std::isfinite(metres)) {
        feature->SetField(field, metres);
      } else {
        feature->SetFieldNull(feature->GetFieldIndex(field)); // far from the grid's meridian, where it has no figure
      }
    }
  }
  feature->SetStyleString(waypoint_style(end));
  auto point = std::make_unique<OGRPoint>(point_of(waypoint, definition->GetGeomType() == wkbPoint25D));
  point->assignSpatialReference(definition->GetGeomFieldDefn(0)->GetSpatialRef());
  feature->SetGeometryDirectly(point.release());
  return feature;
}

std::unique_ptr<OGRFeature> route_feature(OGRFeatureDefn* definition, const std::vector<ConvertedWaypoint>& waypoints,
                                          const std::string& base_name) {
  if (waypoints.size() < 2) { // a line needs two points, as in the KML and GPX documents
    return nullptr;
  }
  auto feature = std::make_unique<OGRFeature>(definition);
  feature->SetFID(1);
  set_text(*feature, "name", utf8_text(base_name)); // a Windows-1255 file name as the KML and GPX documents take it
  feature->SetStyleString(route_style);
  auto line = std::make_unique<OGRLineString>();
  const bool with_z = definition->GetGeomType() == wkbLineString25D;
  for (const ConvertedWaypoint& waypoint : waypoints) {
    const OGRPoint point = point_of(waypoint, with_z);
    line->addPoint(&point);
  }
  line->assignSpatialReference(definition->GetGeomFieldDefn(0)->GetSpatialRef());
  feature->SetGeometryDirectly(line.release());
  return feature;
}

} // namespace kobu
