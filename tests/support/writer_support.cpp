/*
 * Runs a writer against an in-memory sink and builds the waypoints fed to it, so that tests can
 * compare output byte for byte without a file.
 */
#include "writer_support.h"

#include <sstream>

namespace kobu::testing {

std::string written_text(const std::function<void(TextSink&)>& write) {
  std::string bytes;
  StringSink sink(bytes);
  write(sink);
  // The sink writes into bytes, so it is finished before the string is returned.
  sink.finish();
  return bytes;
}

PrintedWaypoint printed_waypoint(int number, std::string_view name, std::string_view description, double latitude,
                                 double longitude, std::int32_t altitude, std::int32_t altitude_feet) {
  PrintedWaypoint waypoint;
  waypoint.number = number;
  waypoint.name = name;
  waypoint.description = description;
  waypoint.latitude = latitude;
  waypoint.longitude = longitude;
  waypoint.latitude_text = fixed6(latitude);
  waypoint.longitude_text = fixed6(longitude);
  // Negative altitudes count as altitudes; 0 alone marks none.
  waypoint.has_altitude = altitude != 0;
  waypoint.altitude = altitude;
  waypoint.altitude_feet = altitude_feet;
  return waypoint;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // A line feed at the very end adds no empty last line, and a carriage return stays on its line.
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Moves on by one character, so overlapping occurrences count: "aa" is in "aaa" twice.
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

std::string crlf(const std::string& text) {
  std::string result;
  for (const char c : text) {
    // Expects bare line feeds: "\r\n" would become "\r\r\n".
    if (c == '\n') {
      result.push_back('\r');
    }
    result.push_back(c);
  }
  return result;
}

} // namespace kobu::testing
