#pragma once

// The walk both benchmark programs take: 255 waypoints of a long walk, with long names and descriptions, commas in
// them, and altitudes (bench/compare makes the same one for a whole run).

#include "twl_builder.h"

#include <string>
#include <vector>

namespace kobu::bench {

inline std::vector<twl_builder::Record> long_walk() {
  std::vector<twl_builder::Record> walk;
  for (std::uint32_t i = 1; i <= 255; ++i) {
    const std::string number = std::to_string(1000 + i).substr(1);
    walk.push_back({"Waypoint number " + number + " on the long walk around the walls, north side", 150000 + i * 97,
                    1100000 + i * 131, static_cast<std::int32_t>(200 + i * 3),
                    "A long description of waypoint " + number +
                        ": springs, ruins, viewpoints, and the way down to the valley floor"});
  }
  return walk;
}

} // namespace kobu::bench
