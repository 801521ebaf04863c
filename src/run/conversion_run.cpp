// The conversion run: the file's header, then one step per waypoint (its position, the report of one off the grid,
// the values every file prints, the writers and the listener), then the reports of the file's end and the closing
// of every output.

#include "grid/grid.h"
#include "platform/console.h"
#include "run/conversion.h"
#include "run/report.h"
#include "twl/twl.h"
#include "writers/writers.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kobu {
namespace {

constexpr double feet_per_metre = 3.2808399;
constexpr std::int32_t no_altitude_feet = -777; // the waypoint file's value for a waypoint without altitude

bool lies_on_the_earth(const GeoPosition& position) {
  return std::isfinite(position.latitude) && std::isfinite(position.longitude) && std::abs(position.latitude) <= 90 &&
         std::abs(position.longitude) <= 180;
}

// The WGS 84 position of a point on Clarke 1880, the inverse projection's result, or nothing when it gives no place
// on the earth: readers refuse a whole file for one impossible position. The Survey of Israel's route ends in
// geocentric coordinates, whose latitude and longitude always look possible: there the projection's own result
// tells.
std::optional<GeoPosition> position_of(const GeoPosition& clarke, const ConversionOptions& options) {
  if (!options.survey_of_israel) {
    const GeoPosition position = datum_shift_to_wgs84(clarke.latitude, clarke.longitude);
    return lies_on_the_earth(position) ? std::optional(position) : std::nullopt;
  }
  const GeoPosition position = survey_of_israel_to_wgs84(clarke.latitude, clarke.longitude);
  return lies_on_the_earth(clarke) && lies_on_the_earth(position) ? std::optional(position) : std::nullopt;
}

// One conversion: the reader, the writers of the outputs given, and what the run has found so far.
class Conversion {
public:
  Conversion(const TwlInput& input, const Outputs& outputs, const ConversionOptions& options,
             const RunListener& listener)
      : reader_(input), outputs_(outputs), options_(options), listener_(listener) {}

  void start(std::string_view base_name);
  void step(int record, const TwlWaypoint& waypoint);
  int finish();

  TwlReader& reader() { return reader_; }
  int count() const { return count_; }

private:
  void report(Problem problem, const std::string& message);
  void pass_on(int record, const TwlWaypoint& waypoint);

  TwlReader reader_;
  const Outputs& outputs_;
  const ConversionOptions& options_;
  const RunListener& listener_;
  std::vector<std::unique_ptr<Writer>> writers_; // of the outputs given, in their order
  PrintedWaypoint printed_;
  int count_ = 0; // the file's own count of its waypoints
  bool complete_ = true;
  bool wants_israeli_tm_ = false; // the CSV table, or a caller that shows the waypoints
};

void Conversion::report(Problem problem, const std::string& message) {
  if (listener_.report) {
    listener_.report(problem, message);
  } else {
    report_error(message);
  }
  complete_ = false;
}

void Conversion::start(std::string_view base_name) {
  count_ = read_twl_header(reader_);
  // The OziExplorer files are read by programs of the system's code page, as are the names inside the TWL file.
  const std::string ozi_base_name = in_system_code_page(base_name);
  wants_israeli_tm_ = listener_.waypoints != nullptr;
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    if (outputs_[i] != nullptr) {
      const OutputFormat& format = output_formats[i];
      writers_.push_back(format.writer(*outputs_[i]));
      writers_.back()->start(format.names_in_system_code_page ? std::string_view(ozi_base_name) : base_name);
      wants_israeli_tm_ = wants_israeli_tm_ || format.needs_israeli_tm;
    }
  }
}

// One waypoint: its position, left out with a report where it lies off the grid, then printed once for every
// writer and passed on to them and to the listener.
void Conversion::step(int record, const TwlWaypoint& waypoint) {
  const GeoPosition clarke = palestine_belt_to_clarke1880(waypoint.easting, waypoint.northing);
  const std::optional<GeoPosition> position = position_of(clarke, options_);
  // A longitude just short of 180 prints as 180.000000, which the readers' schemas do not allow: east of the last
  // meridian below 180 there is nothing to write.
  const Fixed6 longitude_text = position ? fixed6(position->longitude) : Fixed6{};
  if (!position || longitude_text.text() == "180.000000") {
    report(Problem::off_grid, "Waypoint " + std::to_string(record) + " lies off the grid (easting " +
                                  std::to_string(waypoint.easting) + ", northing " + std::to_string(waypoint.northing) +
                                  "): left out\n");
    return;
  }
  ++printed_.number; // consecutive in every file
  printed_.name = twl_text(waypoint.name);
  printed_.description = twl_text(waypoint.description);
  printed_.latitude = position->latitude;
  printed_.longitude = position->longitude;
  printed_.latitude_text = fixed6(position->latitude);
  printed_.longitude_text = longitude_text;
  printed_.has_altitude = options_.with_altitude && waypoint.altitude != 0;
  printed_.altitude = waypoint.altitude;
  printed_.altitude_feet = printed_.has_altitude ? altitude_feet_of(waypoint.altitude) : no_altitude_feet;
  printed_.easting = waypoint.easting;
  printed_.northing = waypoint.northing;
  if (wants_israeli_tm_) { // on Israel 1993 whichever datum the WGS 84 positions took
    printed_.israeli_tm = israeli_tm_of_palestine_1923(clarke.latitude, clarke.longitude);
  }
  pass_on(record, waypoint);
}

void Conversion::pass_on(int record, const TwlWaypoint& waypoint) {
  for (const auto& writer : writers_) {
    writer->add(printed_);
  }
  if (listener_.waypoints != nullptr) {
    listener_.waypoints->push_back(
        {record, printed_.number, waypoint.easting, waypoint.northing, utf8_text(printed_.name),
         utf8_text(printed_.description), printed_.latitude, printed_.longitude,
         std::string(printed_.latitude_text.text()), std::string(printed_.longitude_text.text()),
         printed_.latitude_text.value(printed_.latitude), printed_.longitude_text.value(printed_.longitude),
         printed_.has_altitude, printed_.altitude, printed_.israeli_tm.easting, printed_.israeli_tm.northing});
  }
}

int Conversion::finish() {
  if (!reader_.problem.empty()) {
    report(Problem::cut_short, reader_.problem);
  } else if (twl_bytes_remain(reader_)) {
    // Bytes after the counted records: the count byte is wrong, or more than one file is here. What was counted is
    // written, and the status says that not all was read.
    report(Problem::goes_on,
           "The file goes on after its " + std::to_string(count_) + " waypoints: the rest was not read\n");
  }
  for (const auto& writer : writers_) {
    writer->finish();
  }
  for (TextSink* output : outputs_) {
    if (output != nullptr) {
      output->hand_on(); // closing is for whoever opened the output: only it knows what closing takes
    }
  }
  return complete_ ? 0 : -1;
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

ConversionOptions options_of_bits(unsigned bits) {
  ConversionOptions options;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    set_switch(options, i, (bits >> flags[i].bit & 1U) != 0);
  }
  return options;
}

int convert_twl(std::string_view base_name, const TwlInput& input, const Outputs& outputs,
                const ConversionOptions& options, const RunListener& listener) {
  Conversion conversion(input, outputs, options, listener);
  conversion.start(base_name);
  TwlWaypoint waypoint;
  // After the first short read nothing more is read: the waypoints read in full are all there is.
  for (int record = 1; record <= conversion.count() && conversion.reader().problem.empty(); ++record) {
    if (!read_twl_waypoint(conversion.reader(), waypoint)) {
      break;
    }
    conversion.step(record, waypoint);
  }
  return conversion.finish();
}

bool switch_is_on(const ConversionOptions& options, std::size_t index) {
  return index < output_formats.size() ? options.outputs.test(index)
                                       : options.*conversion_flags[index - output_formats.size()].setting;
}

void set_switch(ConversionOptions& options, std::size_t index, bool on) {
  if (index < output_formats.size()) {
    options.outputs.set(index, on);
  } else {
    options.*conversion_flags[index - output_formats.size()].setting = on;
  }
}

} // namespace kobu
