// An output that cannot be written (here a full device) is reported once, when it is closed, the other outputs are
// still completed, and the tool exits with failure.

#include "test_support.h"
#include "twl_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace kobu {
namespace {

namespace fs = std::filesystem;

TEST(WriteFailure, ReportsTheOutputThatCouldNotBeWrittenAndCompletesTheOthers) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "this system has no /dev/full";
  }
  const std::string& trip = testing::three_waypoint_trip();
  const std::pair<const char*, const char*> outputs[] = {
      {"wpt", "WPT"}, {"rte", "RTE"}, {"kml", "KML"}, {"gpx", "GPX"}};
  for (const auto& [full, label] : outputs) {
    const testing::ScratchFolder folder;
    testing::write_file(folder / "trip.twl", trip);
    fs::create_symlink("/dev/full", folder / (std::string("trip.") + full));
    const auto run = testing::run_kobu(folder.path(), {"+G", "trip.twl"});
    const std::string report =
        testing::crlf(std::string("** Kobu Error - Cannot write ") + label + " file trip." + full + "\n \n");
    EXPECT_EQ(run.status, 255) << full;
    EXPECT_EQ(run.out, report);
    EXPECT_EQ(run.err, report);
    // Written in place: the link still leads to the device, and no temporary was made or left beside it.
    EXPECT_TRUE(fs::is_symlink(folder / (std::string("trip.") + full)));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_EQ(testing::temporaries_in(folder.path()), std::vector<std::string>{});
    for (const auto& [other, ignored] : outputs) {
      if (other != full) {
        const std::string name = std::string("trip.") + other;
        EXPECT_EQ(testing::read_file(folder / name), testing::read_file(std::string(KOBU_GOLDEN_DIR) + "/" + name))
            << name << " beside a full " << full;
      }
    }
  }
}

} // namespace
} // namespace kobu
