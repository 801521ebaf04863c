#include "grid/grid.h"
#include "platform/console.h"
#include "run/run.h"
#include "twl/twl.h"
#include "writers/writers.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace kobu {
namespace {

constexpr double feet_per_metre = 3.2808399;
constexpr std::int32_t no_altitude_feet = -777; // the waypoint file's value for a waypoint without altitude

bool lies_on_the_earth(const GeoPosition& position) {
  return std::isfinite(position.latitude) && std::isfinite(position.longitude) && std::abs(position.latitude) <= 90 &&
         std::abs(position.longitude) <= 180;
}

// The WGS 84 position of a grid point, or nothing when it gives no place on the earth: readers refuse a whole file
// for one impossible position. The Survey of Israel's route ends in geocentric coordinates, whose latitude and
// longitude always look possible: there the projection's own result tells.
std::optional<GeoPosition> position_of(const TwlWaypoint& waypoint, const ConversionOptions& options) {
  if (!options.survey_of_israel) {
    const GeoPosition position = palestine_belt_inverse(waypoint.easting, waypoint.northing);
    return lies_on_the_earth(position) ? std::optional(position) : std::nullopt;
  }
  const GeoPosition clarke = palestine_belt_to_clarke1880(waypoint.easting, waypoint.northing);
  const GeoPosition position = survey_of_israel_to_wgs84(clarke.latitude, clarke.longitude);
  return lies_on_the_earth(clarke) && lies_on_the_earth(position) ? std::optional(position) : std::nullopt;
}

// The writers of the outputs given, each called in the order of the outputs.
struct Writers {
  std::optional<WptWriter> wpt;
  std::optional<RteWriter> rte;
  std::optional<KmlWriter> kml;
  std::optional<GpxWriter> gpx;

  explicit Writers(const Outputs& outputs) {
    if (outputs[wpt_output] != nullptr) {
      wpt.emplace(*outputs[wpt_output]);
    }
    if (outputs[rte_output] != nullptr) {
      rte.emplace(*outputs[rte_output]);
    }
    if (outputs[kml_output] != nullptr) {
      kml.emplace(*outputs[kml_output]);
    }
    if (outputs[gpx_output] != nullptr) {
      gpx.emplace(*outputs[gpx_output]);
    }
  }
  template <typename Action> void each(Action action) {
    if (wpt) {
      action(*wpt);
    }
    if (rte) {
      action(*rte);
    }
    if (kml) {
      action(*kml);
    }
    if (gpx) {
      action(*gpx);
    }
  }
};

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

int convert_twl(std::string_view base_name, const TwlInput& input, const Outputs& outputs,
                const ConversionOptions& options, const RunListener& listener) {
  TwlReader reader(input);
  TwlWaypoint waypoint;
  PrintedWaypoint printed;
  Writers writers(outputs);
  bool complete = true;
  const auto report = [&](const std::string& message) {
    if (listener.report) {
      listener.report(message);
    } else {
      report_error(message);
    }
  };

  const int count = read_twl_header(reader);
  // The OziExplorer files are read by programs of the system's code page, as are the names inside the TWL file.
  const std::string ozi_base_name = in_system_code_page(base_name);
  if (writers.wpt) {
    writers.wpt->start(ozi_base_name);
  }
  if (writers.rte) {
    writers.rte->start(ozi_base_name);
  }
  if (writers.kml) {
    writers.kml->start(base_name);
  }
  if (writers.gpx) {
    writers.gpx->start(base_name);
  }

  // After the first short read nothing more is read: the waypoints read in full are all there is.
  for (int record = 1; record <= count && reader.problem.empty(); ++record) {
    if (!read_twl_waypoint(reader, waypoint)) {
      break;
    }
    const std::optional<GeoPosition> position = position_of(waypoint, options);
    // A longitude just short of 180 prints as 180.000000, which the readers' schemas do not allow: east of the
    // last meridian below 180 there is nothing to write.
    const Fixed6 longitude_text = position ? fixed6(position->longitude) : Fixed6{};
    if (!position || longitude_text.text() == "180.000000") {
      report("Waypoint " + std::to_string(record) + " lies off the grid (easting " + std::to_string(waypoint.easting) +
             ", northing " + std::to_string(waypoint.northing) + "): left out\n");
      complete = false;
      continue;
    }
    ++printed.number; // consecutive in every file
    printed.name = twl_text(waypoint.name);
    printed.description = twl_text(waypoint.description);
    printed.latitude = position->latitude;
    printed.longitude = position->longitude;
    printed.latitude_text = fixed6(position->latitude);
    printed.longitude_text = longitude_text;
    printed.has_altitude = options.with_altitude && waypoint.altitude != 0;
    printed.altitude = waypoint.altitude;
    printed.altitude_feet = printed.has_altitude ? altitude_feet_of(waypoint.altitude) : no_altitude_feet;
    writers.each([&](auto& writer) { writer.add(printed); });
    if (listener.waypoints != nullptr) {
      listener.waypoints->push_back({record, printed.number, waypoint.easting, waypoint.northing,
                                     utf8_text(printed.name), utf8_text(printed.description), printed.latitude,
                                     printed.longitude, std::string(printed.latitude_text.text()),
                                     std::string(printed.longitude_text.text()), printed.has_altitude,
                                     printed.altitude});
    }
  }
  if (!reader.problem.empty()) {
    report(reader.problem);
    complete = false;
  } else if (twl_bytes_remain(reader)) {
    // Bytes after the counted records: the count byte is wrong, or more than one file is here. What was counted is
    // written, and the status says that not all was read.
    report("The file goes on after its " + std::to_string(count) + " waypoints: the rest was not read\n");
    complete = false;
  }

  writers.each([](auto& writer) { writer.finish(); });
  bool closed[output_formats.size()];
  close_all(outputs.data(), outputs.size(), closed);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // An output that could not be written in full is reported, by the name it goes by in messages.
    if (!closed[i]) {
      report(std::string("Cannot write ") + output_formats[i].label + " file " + outputs[i]->path() + "\n");
      complete = false;
    }
  }
  return complete ? 0 : -1;
}

} // namespace kobu
