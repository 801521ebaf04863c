#pragma once

// Helpers of the writers' tests, which need no file system: what a writer writes, as bytes, and texts taken apart.

#include "writers/writers.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::testing {

// What a writer puts into a text file, read back as bytes.
std::string written_text(const std::function<void(TextSink&)>& write);

// A waypoint as the run hands it to the writers, with its position printed as every file prints it. The altitude
// is in metres (0 for none); its feet are given as the waypoint file should print them.
PrintedWaypoint printed_waypoint(int number, std::string_view name, std::string_view description, double latitude,
                                 double longitude, std::int32_t altitude = 0, std::int32_t altitude_feet = -777);

// What a writer (WptWriter, KmlWriter and so on) writes for a whole file of the given waypoints.
template <typename Writer>
std::string written_file(std::string_view base_name, const std::vector<PrintedWaypoint>& waypoints) {
  return written_text([&](TextSink& f) {
    Writer writer(f);
    writer.start(base_name);
    for (const PrintedWaypoint& waypoint : waypoints) {
      writer.add(waypoint);
    }
    writer.finish();
  });
}

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

// How often a part occurs in a text.
std::size_t count_of(const std::string& text, const std::string& part);

// Turns each line feed into carriage return and line feed, so that expected texts can be written naturally.
std::string crlf(const std::string& text);

} // namespace kobu::testing
