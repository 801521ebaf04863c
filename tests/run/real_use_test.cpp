// The tool as users and careless scripts run it: closed pipes and descriptors, runs at once over the same files, an
// interrupt, a full disk, devices and links at the outputs' names, odd file names and odd values. Nothing written
// may be lost or mixed, and a file of an output's name is always one whole run's output.

#include "test_support.h"
#include "twl_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kobu {
namespace {

using testing::count_of;
using testing::read_file;
using testing::run_command;
using testing::run_kobu;
using testing::ScratchFolder;
using testing::shell_quoted;
using testing::temporaries_in;
using testing::write_file;
namespace fs = std::filesystem;

const std::string& trip = testing::three_waypoint_trip();

// A file cut inside its second record's trailing block: two waypoints and a report.
const std::string cut_trip = trip.substr(0, trip.size() - 100);
const std::vector<std::string> none;

const std::string cut_report = "** Kobu Error - unexpected EOF found. 34 bytes read, 50 bytes requested \r\n";

#ifndef _WIN32 // shells, signals, FIFOs and mounts

// The largest file there is: 255 waypoints with long texts, so that every output passes the 64 KiB of a buffer.
std::string big_file() {
  std::vector<twl_builder::Record> records;
  for (std::uint32_t i = 1; i <= 255; ++i) {
    records.push_back({"Waypoint " + std::to_string(i) + std::string(100, 'n'), 150000 + i * 97, 1100000 + i * 131,
                       static_cast<std::int32_t>(200 + i), "Description " + std::string(200, 'd')});
  }
  return twl_builder::file_bytes(records);
}

std::string in_folder(const fs::path& folder) { return "cd " + shell_quoted(folder.string()) + " && "; }

// Runs kobu through the shell, for what run_kobu cannot set up: pipes, closed descriptors, signals.
testing::CommandRun shell(const fs::path& folder, const std::string& command) {
  return run_command(in_folder(folder) + "kobu=" + shell_quoted(testing::kobu_path()) + " && " + command);
}

TEST(RealUse, CompletesTheOutputsWhenStandardOutputIsAClosedPipe) {
  const ScratchFolder folder;
  write_file(folder / "cut.twl", cut_trip);
  shell(folder.path(), "{ sleep 0.3; \"$kobu\" cut.twl 2>err; echo $? >status; } | true");
  EXPECT_EQ(read_file(folder / "status"), "255\n");
  EXPECT_EQ(read_file(folder / "err"), cut_report);
  EXPECT_EQ(count_of(read_file(folder / "cut.wpt"), "\r\n"), 4u + 2u);
  EXPECT_EQ(count_of(read_file(folder / "cut.rte"), "\r\n"), 6u + 2u);
  const std::string kml = read_file(folder / "cut.kml");
  EXPECT_EQ(kml.substr(kml.size() - 8), "</kml>\r\n");
}

TEST(RealUse, WritesNoReportIntoAnOutputWhenTheStandardDescriptorsAreClosed) {
  const ScratchFolder folder;
  write_file(folder / "cut.twl", cut_trip);
  const auto run = shell(folder.path(), "\"$kobu\" cut.twl <&- >&- 2>&-; echo $?");
  EXPECT_EQ(run.out, "255\n");
  for (const char* name : {"cut.wpt", "cut.rte", "cut.kml"}) {
    const std::string written = read_file(folder / name);
    EXPECT_EQ(written.find("Kobu Error"), std::string::npos) << name;
    EXPECT_EQ(written.find("unexpected EOF"), std::string::npos) << name;
  }
  EXPECT_EQ(read_file(folder / "cut.wpt").rfind("OziExplorer Waypoint File Version 1.1\r\n", 0), 0u);
}

// Two runs with different switches over the same files at once, many times: each file is always the whole output
// of one of them.
TEST(RealUse, KeepsEveryFileWholeWhenTwoRunsWriteItAtOnce) {
  const ScratchFolder folder;
  write_file(folder / "big.twl", big_file());
  std::vector<std::string> with, without;
  ASSERT_EQ(run_kobu(folder.path(), {"big.twl"}).status, 0);
  for (const char* name : {"big.wpt", "big.rte", "big.kml"}) {
    with.push_back(read_file(folder / name));
  }
  ASSERT_EQ(run_kobu(folder.path(), {"-h", "big.twl"}).status, 0);
  for (const char* name : {"big.wpt", "big.rte", "big.kml"}) {
    without.push_back(read_file(folder / name));
  }
  ASSERT_NE(with[0], without[0]);
  const auto run = shell(folder.path(), "for i in $(seq 40); do \"$kobu\" big.twl & \"$kobu\" -h big.twl & wait; "
                                        "for f in big.wpt big.rte big.kml; do md5sum <$f; done; done");
  ASSERT_EQ(run.status, 0);
  const std::vector<std::string> sums = testing::lines_of(run.out);
  ASSERT_EQ(sums.size(), 120u);
  std::vector<std::string> expected_with, expected_without;
  for (std::size_t i = 0; i < 3; ++i) {
    const ScratchFolder scratch;
    write_file(scratch / "a", with[i]);
    write_file(scratch / "b", without[i]);
    expected_with.push_back(testing::lines_of(run_command("md5sum <" + shell_quoted((scratch / "a").string())).out)[0]);
    expected_without.push_back(
        testing::lines_of(run_command("md5sum <" + shell_quoted((scratch / "b").string())).out)[0]);
  }
  for (std::size_t i = 0; i < sums.size(); ++i) {
    EXPECT_TRUE(sums[i] == expected_with[i % 3] || sums[i] == expected_without[i % 3])
        << "round " << i / 3 + 1 << ", file " << i % 3 + 1 << " is neither run's output";
  }
  EXPECT_EQ(temporaries_in(folder.path()), none);
}

// An interrupt while the outputs are being written removes their temporaries. The input is a FIFO, so that the run
// waits, its outputs open, for bytes that never come.
TEST(RealUse, RemovesTheTemporariesWhenInterrupted) {
  for (const auto& [signal, status] : {std::pair{"INT", "130\n"}, {"TERM", "143\n"}, {"HUP", "129\n"}}) {
    const ScratchFolder folder;
    // A shell starts a background job with SIGINT ignored, which the tool leaves so: env gives it back its default.
    // The FIFO is closed after the signal, so that a run that outlived it ends all the same.
    const auto run = shell(folder.path(),
                           std::string("mkfifo walk.twl && { env --default-signal=INT \"$kobu\" walk.twl & pid=$!; ") +
                               "exec 3>walk.twl; for i in $(seq 200); do "
                               "[ $(ls -l /proc/$pid/fd | grep -c '(deleted)') -eq 3 ] && break; sleep 0.02; done; "
                               "kill -" +
                               signal + " $pid; sleep 0.1; exec 3>&-; wait $pid; echo $?; }");
    EXPECT_EQ(run.out, status) << signal; // ended by the signal
    EXPECT_EQ(temporaries_in(folder.path()), none) << signal;
  }
}

// A link at an output's name leads to where the output goes: a device is written in place and stays a device; a
// regular file is replaced whole, keeps its permissions, and the link stays a link.
TEST(RealUse, WritesThroughLinksAndKeepsPermissions) {
  const ScratchFolder folder;
  write_file(folder / "trip.twl", trip);
  fs::create_symlink("/dev/null", folder / "trip.wpt");
  fs::create_directory(folder / "kept");
  write_file(folder / "kept" / "route.rte", "an earlier route\r\n");
  // Not what the umask below would give a new file.
  fs::permissions(folder / "kept" / "route.rte", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("kept/route.rte", folder / "trip.rte");
  const auto run = shell(folder.path(), "umask 027 && \"$kobu\" trip.twl");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fs::is_symlink(folder / "trip.wpt"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_symlink(folder / "trip.rte"));
  EXPECT_EQ(read_file(folder / "kept" / "route.rte").rfind("OziExplorer Route File Version 1.0\r\n", 0), 0u);
  EXPECT_EQ(fs::status(folder / "kept" / "route.rte").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // A new file gets what creating it gives: 0666 less the umask.
  EXPECT_EQ(fs::status(folder / "trip.kml").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(temporaries_in(folder.path()), none);
  EXPECT_EQ(temporaries_in(folder / "kept"), none);
}

// A disk that fills: an output that cannot be written in full is reported, and the file of its name from an earlier
// run is left as it was; one that fitted is whole. The small disk is a tmpfs, which needs root.
TEST(RealUse, LeavesTheEarlierFileWhereAnOutputDidNotFitOnTheDisk) {
  const ScratchFolder folder;
  const fs::path disk = folder / "small";
  fs::create_directory(disk);
  if (run_command("mount -t tmpfs -o size=128k tmpfs " + shell_quoted(disk.string()) + " 2>/dev/null").status != 0) {
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (it needs root)";
  }
  const std::string big = big_file();
  write_file(disk / "big.twl", big);
  for (const char* name : {"big.wpt", "big.rte", "big.kml"}) {
    write_file(disk / name, std::string("earlier ") + name + "\r\n");
  }
  const auto run = run_kobu(disk, {"big.twl"});
  const ScratchFolder roomy;
  write_file(roomy / "big.twl", big);
  run_kobu(roomy.path(), {"big.twl"});
  EXPECT_EQ(run.status, 255);
  int reported = 0;
  for (const auto& [name, label] : {std::pair{"big.wpt", "WPT"}, {"big.rte", "RTE"}, {"big.kml", "KML"}}) {
    const bool failed = run.out.find(std::string("Cannot write ") + label + " file big.") != std::string::npos;
    reported += failed ? 1 : 0;
    EXPECT_EQ(read_file(disk / name), failed ? std::string("earlier ") + name + "\r\n" : read_file(roomy / name))
        << name;
  }
  EXPECT_GE(reported, 1);
  EXPECT_EQ(temporaries_in(disk), none);
  run_command("umount " + shell_quoted(disk.string()));
}

#endif

class OffTheGrid : public ::testing::TestWithParam<std::vector<std::string>> {};

// With either datum transformation.
TEST_P(OffTheGrid, LeavesOutOnlyTheWaypointsThatLieOffTheGrid) {
  const ScratchFolder folder;
  write_file(folder / "trip.twl", twl_builder::file_bytes({{"A1", 170251, 1126868, 850, "Spring"},
                                                           {"far", 2147483647, 2147483647, 0, ""},
                                                           {"B2", 200000, 1150000, 0, ""},
                                                           {"north", 170000, 20000000, 0, ""},
                                                           {"C3", 150000, 950000, -12, "Dry well"},
                                                           {"pole", 170000, 10000000, 0, ""}}));
  std::vector<std::string> arguments = GetParam();
  arguments.push_back("trip.twl");
  const auto run = run_kobu(folder.path(), arguments);
  const std::string reports =
      testing::crlf("** Kobu Error - Waypoint 2 lies off the grid (easting 2147483647, northing 2147483647): left out\n"
                    " \n"
                    "** Kobu Error - Waypoint 4 lies off the grid (easting 170000, northing 20000000): left out\n \n"
                    "** Kobu Error - Waypoint 6 lies off the grid (easting 170000, northing 10000000): left out\n \n");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, reports);
  EXPECT_EQ(run.err, reports);
  const auto wpt = testing::lines_of(read_file(folder / "trip.wpt"));
  ASSERT_EQ(wpt.size(), 4u + 3u);
  EXPECT_EQ(wpt[4].rfind("1, A1, ", 0), 0u);
  EXPECT_EQ(wpt[5].rfind("2, B2, ", 0), 0u);
  EXPECT_EQ(wpt[6].rfind("3, C3, ", 0), 0u);
  const auto rte = testing::lines_of(read_file(folder / "trip.rte"));
  ASSERT_EQ(rte.size(), 6u + 3u);
  EXPECT_EQ(rte[8].rfind("W, 1, 3, 3,C3, ", 0), 0u);
  const std::string kml = read_file(folder / "trip.kml");
  EXPECT_EQ(count_of(kml, "<Placemark>"), 3u + 1u);
  EXPECT_EQ(kml.find("far"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Datums, OffTheGrid,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"+D"}),
                         [](const auto& test) { return test.param.empty() ? "built_in_shift" : "survey_of_israel"; });

// A position whose longitude prints as 180.000000 lies on no meridian a GPX document may hold (its longitudes lie
// below 180): it is off the grid like any other, and the waypoints around it keep their numbers.
TEST(RealUse, LeavesOutAWaypointWhoseLongitudePrintsAs180) {
  const ScratchFolder folder;
  write_file(folder / "edge.twl", twl_builder::file_bytes({{"A1", 170251, 1126868, 850, "Spring"},
                                                           {"far east", 12110962, 7976, 0, ""},
                                                           {"B2", 200000, 1150000, 0, ""}}));
  const auto run = run_kobu(folder.path(), {"+G", "edge.twl"});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, testing::crlf("** Kobu Error - Waypoint 2 lies off the grid (easting 12110962, northing 7976): "
                                   "left out\n \n"));
  const auto wpt = testing::lines_of(read_file(folder / "edge.wpt"));
  ASSERT_EQ(wpt.size(), 4u + 2u);
  EXPECT_EQ(wpt[5].rfind("2, B2, ", 0), 0u);
  const std::string gpx = read_file(folder / "edge.gpx");
  EXPECT_EQ(gpx.find("far east"), std::string::npos);
  EXPECT_EQ(gpx.find("180.000000"), std::string::npos);
}

// A Hebrew file name, whatever the system's code page: the KML document names it in UTF-8, and the OziExplorer
// headers, read by programs of the ANSI code page, in that code page (on Windows a character it lacks as "?").
TEST(RealUse, ConvertsAFileWithAHebrewName) {
  const ScratchFolder folder;
  const std::string gate = "\xD7\xA9\xD7\xA2\xD7\xA8"; // "sha'ar", a gate, in UTF-8
  write_file(fs::u8path(folder.path().u8string() + "/" + gate + ".twl"), trip);
  const auto run = run_kobu(folder.path(), {gate + ".twl"});
  EXPECT_EQ(run.status, 0) << run.out;
  std::string ozi_name = gate;
#ifdef _WIN32
  ozi_name = GetACP() == 1255 ? "\xF9\xF2\xF8" : GetACP() == CP_UTF8 ? gate : "???";
#endif
  const auto output = [&](const char* extension) {
    return read_file(fs::u8path(folder.path().u8string() + "/" + gate + extension));
  };
  EXPECT_NE(output(".wpt").find("Generated from " + ozi_name + ".TWL,"), std::string::npos);
  EXPECT_NE(output(".rte").find("Route generated from " + ozi_name + ".TWL,"), std::string::npos);
  EXPECT_NE(output(".kml").find("<name>KML generated From " + gate + ".TWL "), std::string::npos);
}

// The programs that read the files accept what the mends make of odd file names and values.
class RealReaders : public ::testing::Test {
protected:
  ScratchFolder folder;
  std::string path(const std::string& name) const { return shell_quoted((folder / name).string()); }
};

TEST_F(RealReaders, GpsbabelReadsNoExtraWaypointFromAFileNameWithLineBreaksAndCommas) {
  KOBU_REQUIRE_PROGRAM("gpsbabel", "gpsbabel");
  const std::string name = "a\nb\r\n1, X, 31.5, 35.5, c";
  write_file(folder / (name + ".twl"), trip);
  ASSERT_EQ(run_kobu(folder.path(), {name + ".twl"}).status, 0);
  const auto wpt = testing::lines_of(read_file(folder / (name + ".wpt")));
  ASSERT_EQ(wpt.size(), 4u + 3u);
  EXPECT_EQ(wpt[3],
            "Reserved 3 - Generated from a b  1\xD1 X\xD1 31.5\xD1 35.5\xD1 c.TWL, (utility by Tavrin, Ver. 0.93)\r");
  for (const auto& [format, extension] : {std::pair{"-w", ".wpt"}, {"-r", ".rte"}}) {
    const auto read = run_command(std::string("gpsbabel ") + format + " -i ozi -f " + path(name + extension) +
                                  " -o unicsv -F - 2>/dev/null");
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(testing::lines_of(read.out).size(), 1u + 3u) << format; // the column names and the three waypoints
  }
}

TEST_F(RealReaders, GpsbabelReadsMinus237MetresAsAnAltitude) {
  KOBU_REQUIRE_PROGRAM("gpsbabel", "gpsbabel");
  write_file(folder / "low.twl", twl_builder::file_bytes({{"Jordan", 200000, 1150000, -237, "valley"}}));
  ASSERT_EQ(run_kobu(folder.path(), {"low.twl"}).status, 0);
  EXPECT_NE(read_file(folder / "low.wpt").find(", 0, 0, 0, -778, 6,"), std::string::npos);
  const auto read = run_command("gpsbabel -w -i ozi -f " + path("low.wpt") + " -o unicsv -F -");
  const auto lines = testing::lines_of(read.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Altitude"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("-237.1"), std::string::npos) << lines[1]; // -778 ft
}

TEST_F(RealReaders, XmllintReadsCarriageReturnAndLineFeedInAKmlNameAsOneLineEnd) {
  KOBU_REQUIRE_PROGRAM("xmllint", "libxml2-utils");
  write_file(folder / "lines.twl", twl_builder::file_bytes({{"line1\r\nline2", 200000, 1150000, 0, ""}}));
  ASSERT_EQ(run_kobu(folder.path(), {"lines.twl"}).status, 0);
  const auto read = run_command(
      "xmllint --xpath 'string(//*[local-name()=\"Placemark\"][1]/*[local-name()=\"name\"])' " + path("lines.kml"));
  EXPECT_EQ(read.out, "line1\nline2\n"); // xmllint ends what it prints with a line feed
}

TEST_F(RealReaders, GpsbabelReadsTheKmlOfAFileWithoutWaypointsWithoutAWarning) {
  KOBU_REQUIRE_PROGRAM("gpsbabel", "gpsbabel");
  write_file(folder / "empty.twl", twl_builder::header_bytes(0));
  ASSERT_EQ(run_kobu(folder.path(), {"empty.twl"}).status, 0);
  const auto read = run_command("gpsbabel -i kml -f " + path("empty.kml") + " -o unicsv -F - 2>&1");
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.out.find("arning"), std::string::npos) << read.out;
  EXPECT_EQ(read.out.find("rror"), std::string::npos) << read.out;
}

} // namespace
} // namespace kobu
