#pragma once

// TWL files for GDAL: a read-only vector driver, short name "TWL", that shows a TWL file as two layers, its
// waypoints as points and the route through them as one line, converted by the tool's own run.
//
//   layer "waypoints": one point per waypoint the tool writes, in file order, in WGS 84 (longitude, latitude), its
//     feature id its number, with the fields GPX has a place for, named as GDAL's GPX driver names them, so that
//     every GIS writes them to GPX as they are: name and desc (null where empty), ele (metres; null where the tool
//     writes none), cmt (the grid figures, the Israeli TM Grid's and the record's place in one line) and src (the
//     file's name). With the open option GRID_FIELDS=YES the fields are typed for scripts and databases instead:
//     number, name, desc, ele, easting and northing (the grid metres as stored), record (the record's place in the
//     file), itm_easting and itm_northing (the Israeli TM Grid, metres);
//   layer "route": one line string through those points, when there are two or more;
//   layer "problems", only where the tool would report something: one row per report, its field report the tool's
//     words. A GIS that shows no GDAL warning (QGIS lists a file's layers as it opens, and nothing of the warnings
//     raised meanwhile) shows that the file is cut, goes on after its records or has a waypoint left out; each
//     layer of such a file says it too in its metadata, DESCRIPTION in a sentence and IDENTIFIER in a few words,
//     which QGIS shows as the layer's abstract and identifier.
//
// Open options DATUM=BUILTIN|SURVEY_OF_ISRAEL and ALTITUDES=YES|NO are the tool's switches D and h; ELE_AS_25D=YES
// gives the geometries the altitude as their height. Every report the tool would print is a GDAL warning in the
// tool's words.

#include "run/conversion.h"
#include "run/problem_tally.h"
#include "twl/twl.h"

#include <ogrsf_frmts.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

// What one run gives the layers: the waypoints written, in file order, the reports, each without its line end, and
// what they say of the file.
struct TwlLayers {
  std::vector<ConvertedWaypoint> waypoints;
  std::vector<std::string> reports;
  std::vector<Problem> kinds; // each report's
  ProblemTally tally;         // the reports by kind
  std::string plainly; // the file's trouble in a sentence, for a reader who does not know the format; empty if none
  std::string briefly; // the same in a few words ("cut short"); empty if none
};

// True when the run's file is a TWL file, as the page tells one from another.
bool is_twl(const TwlLayers& layers);

// True when bytes that do not say by their name that they are a TWL file are one: whole, neither cut nor going on,
// giving waypoints, and no more of their records off the grid than on it (text read as records lies far off it).
bool is_twl_by_its_bytes(const TwlLayers& layers);

// Converts the bytes of a TWL file as the tool converts them, with the switches given.
TwlLayers twl_layers_of(const TwlInput& input, const ConversionOptions& options);

// The layers' schemas, and the features of a run in them: one point per waypoint, its feature id its number, and
// the route, the base name its name, when there are two waypoints or more (null otherwise). Each feature has a
// style (OGR's feature style string) that draws it as the page draws it. Each definition is
// referenced by the features made with it.
// With `altitude_as_z` (the open option ELE_AS_25D, as GDAL's GPX driver has it) the geometries have the altitude
// as their height.
enum class WaypointFields {
  gpx, // name, desc, ele, cmt, src: GPX's own, which its writers take with their defaults
  grid // number, name, desc, ele, easting, northing, record, itm_easting, itm_northing: typed (GRID_FIELDS=YES)
};
OGRFeatureDefn* new_waypoint_definition(const TwlLayers& layers, bool altitude_as_z, WaypointFields fields);
OGRFeatureDefn* new_route_definition(bool altitude_as_z);
OGRFeatureDefn* new_problem_definition();
// Whether a waypoint starts or ends the walk, which its feature style marks.
enum class WaypointEnd { none, start, end };
// `source` is the file's name for the field src, in UTF-8.
std::unique_ptr<OGRFeature> waypoint_feature(OGRFeatureDefn* definition, const ConvertedWaypoint& waypoint,
                                             WaypointEnd end, const std::string& source);
// The waypoint's grid figures, its Israeli TM Grid figures and its record's place, as one line for a reader:
// "Palestine grid 171731/1131498, Israeli TM 221730/631499, record 2" (easting/northing in whole metres).
std::string waypoint_comment(const ConvertedWaypoint& waypoint);
std::unique_ptr<OGRFeature> route_feature(OGRFeatureDefn* definition, const std::vector<ConvertedWaypoint>& waypoints,
                                          const std::string& base_name);
// The problems layer's rows, one per report, numbered from 1: the report in the tool's words, and what it means for
// the file in plain words ("The file ends inside waypoint 7: 6 waypoints read").
std::vector<std::unique_ptr<OGRFeature>> problem_features(OGRFeatureDefn* definition, const TwlLayers& layers);

// Registers the driver with GDAL's driver manager, once; the plugin's entry point calls it, and so may a program
// that links the driver in.
void register_twl_driver();

} // namespace kobu
