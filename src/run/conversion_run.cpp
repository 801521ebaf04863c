#include "grid/grid.h"
#include "run/run.h"
#include "twl/twl.h"
#include "writers/writers.h"

#include <cmath>
#include <limits>
#include <string>

namespace kobu {
namespace {

constexpr double feet_per_metre = 3.2808399;
constexpr std::int32_t no_altitude_feet = -777; // the waypoint file's value for a waypoint without altitude

// Closes an output; one that could not be written in full is reported, by the name it goes by in messages.
bool close_output(TextFile& file, const char* label) {
  if (close_text_file(file)) {
    return true;
  }
  report_error(std::string("Cannot write ") + label + " file " + file.path + "\n");
  return false;
}

bool lies_on_the_earth(const GeoPosition& position) {
  return std::isfinite(position.latitude) && std::isfinite(position.longitude) && std::abs(position.latitude) <= 90 &&
         std::abs(position.longitude) <= 180;
}

} // namespace

std::int32_t altitude_feet_of(std::int32_t altitude_metres) {
  const double feet = std::trunc(altitude_metres * feet_per_metre);
  if (feet < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (feet > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  // -237 m comes out as the mark for no altitude; the nearest foot that is not the mark keeps it an altitude.
  return feet == no_altitude_feet ? no_altitude_feet - 1 : static_cast<std::int32_t>(feet);
}

int convert_twl(std::string_view base_name, std::FILE* input, TextFile* waypoint_file, TextFile* route_file,
                TextFile* kml_file, TextFile* gpx_file, const ConversionOptions& options) {
  TwlReader reader;
  reader.input = input;
  TwlWaypoint waypoint;
  PathText path;
  bool first_waypoint = true;
  GpxDocument gpx;

  const int count = read_twl_header(reader);
  // The OziExplorer files are read by programs of the system's code page, as are the names inside the TWL file.
  const std::string ozi_base_name = in_system_code_page(base_name);
  if (options.write_waypoints) {
    write_wpt_header(*waypoint_file, ozi_base_name);
  }
  if (options.write_route) {
    write_rte_header(*route_file, ozi_base_name);
  }
  if (options.write_kml) {
    write_kml_header(*kml_file, base_name);
    empty_path_text(path);
  }
  if (options.write_gpx) {
    start_gpx_document(gpx);
  }

  bool complete = true;
  int n = 0; // the number of the waypoint written, consecutive in every file
  // After the first short read nothing more is read: the waypoints read in full are all there is.
  for (int record = 1; record <= count && reader.problem.empty(); ++record) {
    if (!read_twl_waypoint(reader, waypoint)) {
      break;
    }
    // Readers refuse a whole file for one impossible position, so a waypoint far off the grid is left out. The
    // Survey of Israel's route ends in geocentric coordinates, whose latitude and longitude always look possible:
    // there the projection's own result tells.
    GeoPosition position;
    bool on_the_earth = true;
    if (options.survey_of_israel) {
      const GeoPosition clarke = palestine_belt_to_clarke1880(waypoint.easting, waypoint.northing);
      position = survey_of_israel_to_wgs84(clarke.latitude, clarke.longitude);
      on_the_earth = lies_on_the_earth(clarke);
    } else {
      position = palestine_belt_inverse(waypoint.easting, waypoint.northing);
    }
    if (!on_the_earth || !lies_on_the_earth(position)) {
      report_error("Waypoint " + std::to_string(record) + " lies off the grid (easting " +
                   std::to_string(waypoint.easting) + ", northing " + std::to_string(waypoint.northing) +
                   "): left out\n");
      complete = false;
      continue;
    }
    ++n;
    const bool has_altitude = options.with_altitude && waypoint.altitude != 0;
    const std::int32_t altitude_feet = has_altitude ? altitude_feet_of(waypoint.altitude) : no_altitude_feet;
    const std::string_view name = twl_text(waypoint.name);
    const std::string_view description = twl_text(waypoint.description);

    if (options.write_waypoints) {
      write_wpt_waypoint(*waypoint_file, n, name, position.latitude, position.longitude, description, altitude_feet);
    }
    if (options.write_route) {
      write_rte_waypoint(*route_file, n, name, position.latitude, position.longitude, description);
    }
    if (options.write_kml) {
      write_kml_waypoint(*kml_file, first_waypoint, name, description, position.latitude, position.longitude,
                         has_altitude, waypoint.altitude, path);
      first_waypoint = false;
    }
    if (options.write_gpx) {
      add_gpx_waypoint(gpx, name, description, position.latitude, position.longitude, has_altitude, waypoint.altitude);
    }
  }
  if (!reader.problem.empty()) {
    report_error(reader.problem);
    complete = false;
  }

  if (options.write_waypoints) {
    complete = close_output(*waypoint_file, "WPT") && complete;
  }
  if (options.write_route) {
    complete = close_output(*route_file, "RTE") && complete;
  }
  if (options.write_kml) {
    write_kml_trailer(*kml_file, path, first_waypoint);
    complete = close_output(*kml_file, "KML") && complete;
  }
  if (options.write_gpx) {
    write_gpx_document(*gpx_file, base_name, gpx);
    complete = close_output(*gpx_file, "GPX") && complete;
  }
  return complete ? 0 : -1;
}

} // namespace kobu
