// Links at an output's name: followed from their own folder, told apart by where they lead, refused where two
// outputs are one file.

#include "kept_whole.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kobu::kept_whole {
namespace {

// A relative link is followed from the folder that holds it, never from the run's current folder, on every system.
TEST(KeptWhole, FollowsARelativeLinkFromItsOwnFolder) {
  const ScratchFolder folder;
  fs::create_directories(folder / "day" / "maps");
  fs::create_directories(folder / "maps");
  write_file(folder / "day" / "trip.twl", testing::three_waypoint_trip());
#ifdef _WIN32 // the C++ library of MinGW makes no links; Wine says it made one and makes none
  const std::wstring link = (folder / "day" / "trip.wpt").wstring();
  CreateSymbolicLinkW(link.c_str(), L"maps\\trip.wpt", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  const DWORD made = GetFileAttributesW(link.c_str());
  if (made == INVALID_FILE_ATTRIBUTES || (made & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
#else
  fs::create_symlink(fs::path("maps") / "trip.wpt", folder / "day" / "trip.wpt");
#endif
  const auto run = testing::run_kobu(folder.path(), {(fs::path("day") / "trip.twl").string()});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(read_file(folder / "day" / "maps" / "trip.wpt"), golden("trip.wpt"));
  EXPECT_FALSE(fs::exists(folder / "maps" / "trip.wpt"));
}

#ifndef _WIN32 // the links of POSIX systems

// Links: an output that is a link to a file not there yet is made through a temporary beside the target, the link
// staying a link, and a start that fails later makes nothing there; two outputs that are one file are refused.
TEST(KeptWhole, FollowsLinksAndRefusesTwoOutputsThatAreOneFile) {
  {
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    fs::create_directory(folder / "maps");
    fs::create_symlink("maps/new.wpt", folder / "trip.wpt");
    fs::create_directory(folder / "trip.kml"); // the KML cannot be opened: nothing may be made for the others
    auto run = testing::run_kobu(folder.path(), {"trip.twl"});
    EXPECT_EQ(run.out, report("Cannot open KML file trip.kml"));
    EXPECT_EQ(names_in(folder / "maps"), none);
    fs::remove(folder / "trip.kml");
    run = testing::run_kobu(folder.path(), {"trip.twl"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(fs::is_symlink(folder / "trip.wpt"));
    EXPECT_EQ(read_file(folder / "maps" / "new.wpt"), golden("trip.wpt"));
    EXPECT_EQ(names_in(folder / "maps"), std::vector<std::string>{"new.wpt"});
  }
  for (const bool target_there : {false, true}) {
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    if (target_there) {
      write_file(folder / "trip.wpt", earlier("trip.wpt"));
    }
    fs::create_symlink("trip.wpt", folder / "trip.kml");
    const std::vector<std::string> before = names_in(folder.path());
    const auto run = testing::run_kobu(folder.path(), {"trip.twl"});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, report("Cannot open KML file trip.kml: it is the WPT file"));
    EXPECT_EQ(names_in(folder.path()), before);
  }
  // Hard links are one file as well: to another output, or to the input.
  for (const auto& [from, to, message] :
       {std::tuple{"trip.wpt", "trip.kml", "Cannot open KML file trip.kml: it is the WPT file"},
        {"trip.twl", "trip.rte", "Cannot open RTE file trip.rte: it is the input file"}}) {
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    write_file(folder / "trip.wpt", earlier("trip.wpt"));
    fs::create_hard_link(folder / from, folder / to);
    const std::vector<std::string> before = names_in(folder.path());
    const auto run = testing::run_kobu(folder.path(), {"trip.twl"});
    EXPECT_EQ(run.out, report(message));
    EXPECT_EQ(names_in(folder.path()), before);
    EXPECT_EQ(read_file(folder / "trip.twl"), testing::three_waypoint_trip());
  }
}

// Links among the outputs: the route file a link to the waypoint file is refused as one file; two links to files of
// one name in different folders are two outputs; a relative link's target is taken from the link's own folder, not
// from where the tool was started.
TEST(KeptWhole, TellsOutputsApartByWhereTheirLinksLead) {
  {
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    fs::create_symlink("trip.wpt", folder / "trip.rte");
    const auto run = testing::run_kobu(folder.path(), {"trip.twl"});
    EXPECT_EQ(run.out, report("Cannot open RTE file trip.rte: it is the WPT file"));
    EXPECT_FALSE(fs::exists(folder / "trip.wpt"));
  }
  {
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    fs::create_directories(folder / "a");
    fs::create_directories(folder / "b");
    fs::create_symlink("a/walk", folder / "trip.wpt");
    fs::create_symlink("b/walk", folder / "trip.kml");
    EXPECT_EQ(testing::run_kobu(folder.path(), {"trip.twl"}).status, 0);
    EXPECT_EQ(read_file(folder / "a" / "walk"), golden("trip.wpt"));
    EXPECT_EQ(read_file(folder / "b" / "walk"), golden("trip.kml"));
  }
  {
    const ScratchFolder folder;
    fs::create_directories(folder / "day" / "maps");
    fs::create_directories(folder / "maps");
    write_file(folder / "day" / "trip.twl", testing::three_waypoint_trip());
    fs::create_symlink("maps/walk.wpt", folder / "day" / "trip.wpt");
    EXPECT_EQ(testing::run_kobu(folder.path(), {"day/trip.twl"}).status, 0);
    EXPECT_EQ(read_file(folder / "day" / "maps" / "walk.wpt"), golden("trip.wpt"));
    EXPECT_EQ(names_in(folder / "maps"), none);
  }
}

// A folder deeper than the system's path limit behaves as a shallow one: a link at an output's name stays a link.
TEST(KeptWhole, KeepsALinkInAFolderDeeperThanThePathLimit) {
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  // bash, whose cd goes deeper than the path limit.
  const std::string deep = "d=$(printf 'd%.0s' $(seq 200)); for i in $(seq 25); do mkdir $d && cd $d || exit 9; "
                           "done; cp \"$1\" . && ln -s target.wpt trip.wpt && \"$2\" trip.twl && [ -L trip.wpt ] && "
                           "cmp -s target.wpt \"$3\" && ls -A | grep -c '^\\.kobu-'";
  const auto run =
      shell(folder.path(), "bash -c " + shell_quoted(deep) + " deep " + shell_quoted((folder / "trip.twl").string()) +
                               " \"$kobu\" " + shell_quoted(KOBU_GOLDEN_DIR "/trip.wpt") + "; rm -rf d*");
  EXPECT_EQ(run.out, "0\n");
}

#endif

} // namespace
} // namespace kobu::kept_whole
