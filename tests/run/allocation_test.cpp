// Once its buffers have room, the waypoint loop allocates nothing: converting 255 waypoints takes exactly as many
// heap allocations as converting one. Every allocation of this test program is counted through the replaced global
// allocation functions of the allocation seam, which count and do not time.

#include "run/outputs.h"

#include "allocation_seam.h"
#include "test_support.h"
#include "twl_builder.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

// The allocations made by convert_twl and the closing of its outputs, created before.
long allocations_converting(const std::string& twl) {
  const testing::ScratchFolder folder;
  TextFile files[3];
  Outputs outputs{};
  const char* names[] = {"walk.wpt", "walk.rte", "walk.kml"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(files[i].open_output((folder / names[i]).string()));
    outputs[i] = &files[i];
  }
  const TwlInput input{twl, false};
  const long before = testing::allocations_made();
  const int status = convert_twl("walk", input, outputs, ConversionOptions{});
  TextFile* closing[] = {&files[0], &files[1], &files[2]};
  bool closed[3];
  close_all(closing, 3, closed);
  const long made = testing::allocations_made() - before;
  EXPECT_TRUE(closed[0] && closed[1] && closed[2]);
  EXPECT_EQ(status, 0);
  return made;
}

std::vector<twl_builder::Record> walk_of(std::size_t count) {
  std::vector<twl_builder::Record> walk;
  for (std::size_t i = 0; i < count; ++i) {
    // Long texts with commas, Windows-1255 and markup, so that every careful path is taken.
    walk.push_back({"Waypoint " + std::to_string(i) + ", on the walls \xF9\xF2\xF8",
                    static_cast<std::uint32_t>(150000 + i * 97), static_cast<std::uint32_t>(1100000 + i * 131),
                    static_cast<std::int32_t>(i % 3 == 0 ? 0 : 200 + i),
                    std::string(200, 'd') + " & <more>, " + std::to_string(i)});
  }
  return walk;
}

TEST(Allocations, NoneInTheWaypointLoop) {
  const long one = allocations_converting(twl_builder::file_bytes(walk_of(1)));
  const long many = allocations_converting(twl_builder::file_bytes(walk_of(255)));
  EXPECT_EQ(many, one) << "allocations for 1 waypoint: " << one << ", for 255: " << many;
}

} // namespace
} // namespace kobu
