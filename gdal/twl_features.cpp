#include "twl_driver.h"

#include <cpl_conv.h>
#include <ogr_spatialref.h>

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
  OGRSpatialReference* wgs84 = new_wgs84();
  definition->GetGeomFieldDefn(0)->SetSpatialRef(wgs84);
  wgs84->Release();
  definition->Reference();
  return definition;
}

void add_field(OGRFeatureDefn* definition, const char* name, OGRFieldType type) {
  OGRFieldDefn field(name, type);
  definition->AddFieldDefn(&field);
}

// The position as every file of the run prints it, so that a GIS shows the digits the tool writes.
OGRPoint point_of(const ConvertedWaypoint& waypoint) {
  return {CPLAtof(waypoint.longitude_text.c_str()), CPLAtof(waypoint.latitude_text.c_str())};
}

} // namespace

TwlLayers twl_layers_of(const TwlInput& input, const ConversionOptions& options) {
  ConversionOptions no_files = options;
  no_files.write_waypoints = no_files.write_route = no_files.write_kml = no_files.write_gpx = false;
  TwlLayers layers;
  const RunListener listener{[&](std::string_view message) {
                               if (!message.empty() && message.back() == '\n') {
                                 message.remove_suffix(1);
                               }
                               layers.reports.emplace_back(message);
                             },
                             &layers.waypoints};
  convert_twl("", input, Outputs{}, no_files, listener);
  return layers;
}

OGRFeatureDefn* new_waypoint_definition() {
  OGRFeatureDefn* definition = new_definition("waypoints", wkbPoint);
  add_field(definition, "number", OFTInteger);
  add_field(definition, "name", OFTString);
  add_field(definition, "description", OFTString);
  add_field(definition, "altitude", OFTInteger);
  add_field(definition, "easting", OFTInteger64); // unsigned 32-bit metres do not all fit an OFTInteger
  add_field(definition, "northing", OFTInteger64);
  add_field(definition, "record", OFTInteger);
  add_field(definition, "itm_easting", OFTReal); // the Israeli TM Grid, metres, unrounded
  add_field(definition, "itm_northing", OFTReal);
  return definition;
}

OGRFeatureDefn* new_route_definition() {
  OGRFeatureDefn* definition = new_definition("route", wkbLineString);
  add_field(definition, "name", OFTString);
  return definition;
}

std::unique_ptr<OGRFeature> waypoint_feature(OGRFeatureDefn* definition, const ConvertedWaypoint& waypoint) {
  auto feature = std::make_unique<OGRFeature>(definition);
  feature->SetFID(waypoint.number);
  feature->SetField("number", waypoint.number);
  feature->SetField("name", waypoint.name.c_str());
  feature->SetField("description", waypoint.description.c_str());
  if (waypoint.has_altitude) {
    feature->SetField("altitude", waypoint.altitude);
  } else {
    feature->SetFieldNull(feature->GetFieldIndex("altitude"));
  }
  feature->SetField("easting", static_cast<GIntBig>(waypoint.easting));
  feature->SetField("northing", static_cast<GIntBig>(waypoint.northing));
  feature->SetField("record", waypoint.record);
  feature->SetField("itm_easting", waypoint.itm_easting);
  feature->SetField("itm_northing", waypoint.itm_northing);
  auto point = std::make_unique<OGRPoint>(point_of(waypoint));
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
  feature->SetField("name", base_name.c_str());
  auto line = std::make_unique<OGRLineString>();
  for (const ConvertedWaypoint& waypoint : waypoints) {
    const OGRPoint point = point_of(waypoint);
    line->addPoint(&point);
  }
  line->assignSpatialReference(definition->GetGeomFieldDefn(0)->GetSpatialRef());
  feature->SetGeometryDirectly(line.release());
  return feature;
}

} // namespace kobu
