#include "run/outputs.h"
#include "run/report.h"

#include "test_support.h"
#include "twl_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace kobu {
namespace {

using testing::count_of;
using testing::lines_of;
using twl_builder::file_bytes;
using twl_builder::header_bytes;
using twl_builder::Record;

// What one conversion gives: its status, the four files (empty when switched off) and what it printed.
struct Converted {
  int status = 0;
  std::string wpt, rte, kml, gpx;
  std::string printed;
};

Converted convert(const std::string& twl, const ConversionOptions& options = {}) {
  Converted result;
  RunOutputs run;
  gather_outputs("t.twl", options, run);
  ::testing::internal::CaptureStdout();
  result.status = convert_twl("t", TwlInput{twl, false}, run.outputs, options);
  result.printed = ::testing::internal::GetCapturedStdout();
  result.wpt = run.bytes[output_index('W')];
  result.rte = run.bytes[output_index('R')];
  result.kml = run.bytes[output_index('K')];
  result.gpx = run.bytes[output_index('G')];
  return result;
}

const std::vector<Record>& three = testing::three_waypoint_records();

// The switches as the page and the fuzzer's first byte carry them, one bit each: W R K G h D C from bit 0. Each bit
// turns on its own switch alone, an output's being its row's bit of the outputs; with no bit at all, nothing is on.
TEST(Switches, EachBitTurnsOnItsOwnSwitchAlone) {
  const std::string letters = "WRKGhDC";
  for (unsigned bit = 0; bit < letters.size(); ++bit) {
    const ConversionOptions options = options_of_bits(1U << bit);
    for (std::size_t i = 0; i < flags.size(); ++i) {
      EXPECT_EQ(switch_is_on(options, i), flags[i].letter == letters[bit]) << "bit " << bit << ", " << flags[i].letter;
    }
    const std::size_t output = output_index(letters[bit]);
    EXPECT_EQ(options.outputs, output < output_formats.size() ? outputs_of(letters.substr(bit, 1)) : OutputSet())
        << letters[bit];
  }
  const ConversionOptions none = options_of_bits(0);
  EXPECT_TRUE(none.outputs.none());
  EXPECT_FALSE(none.with_altitude);
  EXPECT_FALSE(none.survey_of_israel);
}

// A run writes +W +R +K -G -C unless told otherwise, with altitudes and the built-in shift.
TEST(Switches, WriteTheWaypointRouteAndKmlFilesByDefault) {
  const ConversionOptions defaults;
  EXPECT_EQ(defaults.outputs, outputs_of("WRK"));
  EXPECT_TRUE(defaults.with_altitude);
  EXPECT_FALSE(defaults.survey_of_israel);
  EXPECT_EQ(outputs_of("WRKGC").count(), output_formats.size());
  EXPECT_EQ(outputs_of("hDx"), OutputSet()); // a letter that is no output's stands for none
}

// Truncated toward zero; beyond the 32-bit range the nearest end of it, keeping the sign; and -237 m, whose feet
// would be the file's mark for no altitude (-777), one foot lower.
TEST(AltitudeFeet, TruncatesTowardZeroKeepsTheSignOfWhatDoesNotFitAndNeverMakesTheMark) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {{1, 3},
                                                         {3048, 10000},
                                                         {-5, -16},
                                                         {850, 2788},
                                                         {-236, -774},
                                                         {-237, -778},
                                                         {-238, -780},
                                                         {654553014, 2147483644},
                                                         {654553015, 2147483647},
                                                         {2147483647, 2147483647},
                                                         {-654553015, -2147483647 - 1},
                                                         {-2147483647 - 1, -2147483647 - 1}};
  for (const auto& [metres, feet] : cases) {
    EXPECT_EQ(altitude_feet_of(metres), feet) << metres << " m";
  }
}

TEST(ConversionRun, WritesEveryWaypointNumberedInFileOrderToEveryFile) {
  const Converted c = convert(file_bytes(three));
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.printed, "");
  const auto wpt = lines_of(c.wpt);
  const auto rte = lines_of(c.rte);
  ASSERT_EQ(wpt.size(), 4u + 3u);
  ASSERT_EQ(rte.size(), 6u + 3u);
  for (std::size_t n = 1; n <= 3; ++n) {
    EXPECT_EQ(wpt[3 + n].rfind(std::to_string(n) + ", " + three[n - 1].name + ", ", 0), 0u) << wpt[3 + n];
    EXPECT_EQ(rte[5 + n].rfind("W, 1, " + std::to_string(n) + ", " + std::to_string(n) + "," + three[n - 1].name, 0),
              0u)
        << rte[5 + n];
  }
  EXPECT_EQ(count_of(c.kml, "<Placemark>"), 3u + 1u);
  EXPECT_EQ(count_of(c.kml, "<LookAt>"), 1u);
}

TEST(ConversionRun, WritesHeadersAndTrailerForAnEmptyList) {
  const Converted c = convert(header_bytes(0));
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(lines_of(c.wpt).size(), 4u);
  EXPECT_EQ(lines_of(c.rte).size(), 6u);
  EXPECT_EQ(count_of(c.kml, "<Folder>"), 0u);
  EXPECT_EQ(count_of(c.kml, "</Folder>"), 0u);
  EXPECT_EQ(count_of(c.kml, "<coordinates>"), 0u); // no path without a waypoint
}

TEST(ConversionRun, ReadsEveryRecordWithAllOutputsOff) {
  ConversionOptions options;
  options.outputs.reset();
  EXPECT_EQ(convert(file_bytes(three), options).status, 0);
  std::string cut = file_bytes(three);
  cut.resize(cut.size() - 60);
  const Converted c = convert(cut, options);
  EXPECT_EQ(c.status, -1);
  EXPECT_EQ(c.printed, testing::crlf("** Kobu Error - unexpected EOF found. 5 bytes read, 6 bytes requested \n"));
}

// Some 5,600 km and more east or west of the Israeli TM meridian the grid has no figure: the CSV table leaves its two
// cells empty, and a caller that shows the waypoints gets not-a-number, while a waypoint nearer keeps its figures.
TEST(ConversionRun, GivesNoIsraeliTmFigureFarFromItsMeridian) {
  const std::string twl = file_bytes({{"near", 1000000, 1126868, 0, ""}, {"far", 6000000, 1126868, 0, ""}});
  ConversionOptions options;
  options.outputs = outputs_of("C");
  RunOutputs run;
  gather_outputs("t.twl", options, run);
  std::vector<ConvertedWaypoint> waypoints;
  EXPECT_EQ(convert_twl("t", TwlInput{twl, false}, run.outputs, options, {nullptr, &waypoints}), 0);
  const std::vector<std::string> rows = lines_of(run.bytes[output_index('C')]);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].find(",,\r"), std::string::npos) << rows[1]; // its two figures, after the file's own
  EXPECT_EQ(rows[2].substr(rows[2].rfind(",6000000,")), ",6000000,1126868,,\r");
  ASSERT_EQ(waypoints.size(), 2u);
  EXPECT_TRUE(std::isfinite(waypoints[0].itm_easting) && std::isfinite(waypoints[0].itm_northing));
  EXPECT_TRUE(std::isnan(waypoints[1].itm_easting) && std::isnan(waypoints[1].itm_northing));
}

TEST(ConversionRun, TakesAltitudesOnlyWhenSwitchedOnAndNotZero) {
  const Converted with = convert(file_bytes(three));
  EXPECT_NE(with.wpt.find(", 0, 0, 0, 2788, 6,"), std::string::npos);
  EXPECT_NE(with.wpt.find(", 0, 0, 0, -777, 6,"), std::string::npos); // B2 at 0 m has none
  EXPECT_NE(with.wpt.find(", 0, 0, 0, -39, 6,"), std::string::npos);
  EXPECT_EQ(count_of(with.kml, "clampedToGround"), 2u);
  EXPECT_NE(with.kml.find("35.527404,31.942667,0 "), std::string::npos);

  ConversionOptions no_altitude;
  no_altitude.with_altitude = false;
  const Converted without = convert(file_bytes(three), no_altitude);
  EXPECT_EQ(count_of(without.wpt, ", -777, "), 3u);
  EXPECT_EQ(count_of(without.kml, "clampedToGround"), 0u);
  EXPECT_EQ(count_of(without.kml, ",0 "), 3u);
}

// Bytes behind the counted records mean a wrong count or files run together: the counted waypoints are written,
// the rest is reported and not read. A file that ends with its last record, or that is cut, is not "going on".
TEST(ConversionRun, ReportsAFileThatGoesOnAfterItsCountedWaypoints) {
  const std::string whole = file_bytes(three);
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t waypoints;
    const char* report; // nullptr: none
  };
  std::string two_counted = whole;
  two_counted[0] = 2;
  std::string none_counted = whole;
  none_counted[0] = 0;
  const Case cases[] = {
      {"a count below the records", two_counted, 2, "The file goes on after its 2 waypoints: the rest was not read"},
      {"a count of 0 before records", none_counted, 0, "The file goes on after its 0 waypoints: the rest was not read"},
      {"one byte behind the records", whole + "x", 3, "The file goes on after its 3 waypoints: the rest was not read"},
      {"the records and nothing more", whole, 3, nullptr},
  };
  for (const Case& c : cases) {
    const Converted converted = convert(c.bytes);
    EXPECT_EQ(converted.status, c.report != nullptr ? -1 : 0) << c.what;
    EXPECT_EQ(converted.printed,
              c.report != nullptr ? testing::crlf(std::string("** Kobu Error - ") + c.report + "\n \n") : "")
        << c.what;
    EXPECT_EQ(lines_of(converted.wpt).size(), 4u + c.waypoints) << c.what;
    EXPECT_EQ(converted.kml.substr(converted.kml.size() - 8), "</kml>\r\n") << c.what;
  }
  EXPECT_EQ(convert(two_counted).wpt.find("C3"), std::string::npos);
  // With a waypoint left out, the report still gives the file's own count, not the number written.
  std::vector<Record> one_off_the_grid = three;
  one_off_the_grid[1].northing = 10000000;
  const Converted gone_on = convert(file_bytes(one_off_the_grid) + "x");
  EXPECT_EQ(gone_on.printed,
            testing::crlf("** Kobu Error - Waypoint 2 lies off the grid (easting " +
                          std::to_string(one_off_the_grid[1].easting) +
                          ", northing 10000000): left out\n \n** Kobu Error - The file goes on after its 3 waypoints: "
                          "the rest was not read\n \n"));
}

// The largest list there can be, followed by one byte more: the reader takes just enough to know.
TEST(ConversionRun, ReportsTheByteAfterTheLargestList) {
  std::vector<Record> largest;
  for (int i = 0; i < 255; ++i) {
    largest.push_back({std::string(255, 'n'), 170000, 1100000, 0, std::string(255, 'd')});
  }
  const std::string bytes = file_bytes(largest);
  ASSERT_EQ(bytes.size(), 148941u);
  EXPECT_EQ(convert(bytes).status, 0);
  EXPECT_EQ(convert(bytes + '\0').printed,
            testing::crlf("** Kobu Error - The file goes on after its 255 waypoints: the rest was not read\n \n"));
  // The tool reads from the disk just enough to know: all of the largest file, and the byte after it.
  const testing::ScratchFolder folder;
  testing::write_file(folder / "largest.twl", bytes);
  testing::write_file(folder / "more.twl", bytes + '\0');
  EXPECT_EQ(testing::run_kobu(folder.path(), {"largest.twl"}).out, "");
  EXPECT_EQ(testing::run_kobu(folder.path(), {"more.twl"}).out,
            testing::crlf("** Kobu Error - The file goes on after its 255 waypoints: the rest was not read\n \n"));
}

TEST(ConversionRun, KeepsTheWaypointsReadInFullFromACutFileAndCompletesEveryOutput) {
  const std::string whole = file_bytes(three);
  const std::size_t second_record = 21 + twl_builder::record_bytes(three[0]).size();
  struct Cut {
    std::size_t length;
    std::size_t waypoints;
    const char* message;
  };
  const Cut cuts[] = {
      {second_record + 15, 1, "unexpected EOF found. 4 bytes read, 8 bytes requested"}, // in the second's coordinates
      {whole.size() - 1, 3, "unexpected EOF found. 49 bytes read, 50 bytes requested"}, // in the last trailing block
  };
  for (const Cut& cut : cuts) {
    const Converted c = convert(whole.substr(0, cut.length));
    EXPECT_EQ(c.status, -1);
    EXPECT_EQ(c.printed, testing::crlf(std::string("** Kobu Error - ") + cut.message + " \n"));
    EXPECT_EQ(lines_of(c.wpt).size(), 4u + cut.waypoints);
    EXPECT_EQ(lines_of(c.rte).size(), 6u + cut.waypoints);
    EXPECT_EQ(count_of(c.kml, "<Placemark>"), cut.waypoints + (cut.waypoints >= 2 ? 1 : 0)); // and the path's
    EXPECT_EQ(c.kml.substr(c.kml.size() - 8), "</kml>\r\n");
  }
}

// The largest file there is: 255 records of 584 bytes, names and descriptions of 255 bytes (commas, Windows-1255
// and markup among them), 148,941 bytes in all.
std::vector<Record> largest_walk() {
  std::vector<Record> walk;
  for (std::uint32_t i = 0; i < 255; ++i) {
    walk.push_back({std::string(250, static_cast<char>('a' + i % 26)) + ", \xF9&<", 150000 + i * 97, 1100000 + i * 131,
                    static_cast<std::int32_t>(i % 3 == 0 ? 0 : 100 + i), std::string(253, 'd') + "\r\n"});
  }
  return walk;
}

// Converts through output buffers of the given size; the four files as written.
std::vector<std::string> converted_through(const std::string& twl, std::size_t buffer_size) {
  const testing::ScratchFolder folder;
  const char* names[] = {"t.wpt", "t.rte", "t.kml", "t.gpx"};
  TextFile files[] = {TextFile(buffer_size), TextFile(buffer_size), TextFile(buffer_size), TextFile(buffer_size)};
  Outputs outputs{};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(files[i].open_output((folder / names[i]).string()));
    outputs[i] = &files[i];
  }
  EXPECT_EQ(convert_twl("t", TwlInput{twl, false}, outputs, ConversionOptions{}), 0);
  for (TextFile& file : files) {
    EXPECT_TRUE(file.close());
  }
  std::vector<std::string> written;
  for (const char* name : names) {
    written.push_back(testing::read_file(folder / name));
  }
  return written;
}

// A buffer that hands over at every byte, or at odd sizes, gives exactly the bytes of the normal one.
TEST(ConversionRun, WritesTheSameBytesThroughBuffersOfEverySize) {
  const std::string largest = file_bytes(largest_walk());
  ASSERT_EQ(largest.size(), 148941u);
  const auto normal = converted_through(largest, TextFile::default_buffer_size);
  ASSERT_GT(normal[2].size(), 2 * TextFile::default_buffer_size); // the KML document passes the buffer twice over
  for (const std::size_t size :
       {std::size_t{1}, std::size_t{7}, std::size_t{4095}, TextFile::default_buffer_size - 1}) {
    const auto small = converted_through(largest, size);
    for (std::size_t i = 0; i < normal.size(); ++i) {
      EXPECT_EQ(small[i], normal[i]) << "output " << i << " through a buffer of " << size << " bytes";
    }
  }
}

// A file whose opening failed takes no bytes: what is written to it is a failure that closing reports, not a write
// into nothing.
TEST(ConversionRun, ReportsWhatWasWrittenToAFileThatCouldNotBeOpened) {
  const testing::ScratchFolder folder;
  TextFile file;
  EXPECT_FALSE(file.open_output((folder / "missing" / "t.wpt").string()));
  file.write("a line\r\n");
  EXPECT_FALSE(file.close());
  TextFile untouched;
  EXPECT_FALSE(untouched.open_output((folder / "missing" / "t.rte").string()));
  EXPECT_TRUE(untouched.close()); // nothing was lost
}

// Cuts of the largest file deep inside it: the counts are those of the field that comes up short. A record at
// offset 21 + 584 k holds L (1 byte), the name (255), 8 + 8 + 6 bytes, D (1), the description (255), 50 bytes.
TEST(ConversionRun, ReportsTheRightCountsForCutsDeepInsideTheLargestFile) {
  const std::string largest = file_bytes(largest_walk());
  struct Cut {
    std::size_t length;
    std::size_t waypoints;
    const char* message;
  };
  const Cut cuts[] = {
      {16390, 28, "unexpected EOF found. 16 bytes read, 255 bytes requested"},   // record 29, in its name
      {65600, 112, "unexpected EOF found. 170 bytes read, 255 bytes requested"}, // record 113, in its name
      {148641, 254, "unexpected EOF found. 5 bytes read, 255 bytes requested"},  // the last record's description
      {148931, 255, "unexpected EOF found. 40 bytes read, 50 bytes requested"},  // the last trailing block
  };
  for (const Cut& cut : cuts) {
    const Converted c = convert(largest.substr(0, cut.length));
    EXPECT_EQ(c.printed, testing::crlf(std::string("** Kobu Error - ") + cut.message + " \n")) << cut.length;
    EXPECT_EQ(lines_of(c.wpt).size(), 4u + cut.waypoints) << cut.length;
  }
}

// A caller tells what became of a file by the kind that comes with each report, whatever its words: a cut file, one
// that goes on, and a waypoint off the grid.
TEST(ConversionRun, GivesEachReportWithItsKind) {
  const std::string whole = file_bytes(three);
  std::vector<Record> one_off_the_grid = three;
  one_off_the_grid[1].northing = 10000000;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::pair<Problem, std::string>> reports;
  };
  const Case cases[] = {
      {"cut",
       whole.substr(0, whole.size() - 1),
       {{Problem::cut_short, "unexpected EOF found. 49 bytes read, 50 bytes requested"}}},
      {"going on",
       whole + "x",
       {{Problem::goes_on, "The file goes on after its 3 waypoints: the rest was not read\n"}}},
      {"off the grid",
       file_bytes(one_off_the_grid),
       {{Problem::off_grid, "Waypoint 2 lies off the grid (easting " + std::to_string(three[1].easting) +
                                ", northing 10000000): left out\n"}}},
      {"whole", whole, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<Problem, std::string>> reports;
    const RunListener listener{
        [&](Problem problem, std::string_view message) { reports.emplace_back(problem, message); }, nullptr};
    EXPECT_EQ(convert_twl("t", TwlInput{c.bytes, false}, Outputs{}, ConversionOptions{}, listener),
              c.reports.empty() ? 0 : -1)
        << c.what;
    EXPECT_EQ(reports, c.reports) << c.what;
  }
}

} // namespace
} // namespace kobu
