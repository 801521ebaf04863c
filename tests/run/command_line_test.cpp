// The tool as a user runs it: arguments, the prompt, the usage text, start-up failures and exit statuses, through
// the built executable.

#include "test_support.h"
#include "twl_builder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <vector>

namespace kobu {
namespace {

using testing::crlf;
using testing::read_file;
using testing::run_kobu;
using testing::ScratchFolder;
using testing::shell_quoted;
using testing::write_file;
namespace fs = std::filesystem;

// Bytes of a TWL file with the waypoints A1, B2 and C3. Tests write it under whatever name they
// need, since the outputs take their names from the input's.
const std::string& trip = testing::three_waypoint_trip();

// Ends without a line break, so an error report that follows it starts on the same line; the
// expected output is then prompt_text + report(...).
const std::string prompt_text = "Enter TWL file name:  ";

// The space and line break are added after the message whatever it ends with. A message with its
// own line break, such as cannot_open_input, therefore gives "file.", a line break, a space and
// another line break.
std::string report(const std::string& message) { return crlf("** Kobu Error - " + message + " \n"); }

// Built at each call, because the text starts with the path of the executable under test. It ends
// without a line break, as the tool then waits for a key.
std::string usage() {
  return crlf("usage:\n\t" + testing::kobu_path() +
              " [-W] [-R] [-K] [-G] [-C] [-h] [-D] [<twl_filename>]\n"
              "\t\t where <twl_filename> is a filename of a TWL file.\n"
              "\t\t and you can use either + or -  as a prefix to the flag,\n"
              "\t\t where \"+\" activate the option and \"-' deactivate it\n"
              "\t\t\t W stands for Oziexplorer waypoint file,\n"
              "\t\t\t R stands for Oziexplorer route file,\n"
              "\t\t\t K stands for Google Earth KML.\n"
              "\t\t\t G stands for GPX 1.1 file (waypoints and route),\n"
              "\t\t\t C stands for CSV table (with the Israeli TM Grid),\n"
              "\t\t\t h stands for absolute height (altitude) generation\n"
              "\t\t\t D stands for the Survey of Israel datum transformation\n"
              "\t\t  Default is +W +R +K -G -C +h -D\n"
              "\t\t  -- before a file name that starts with + or -\n"
              "\n\n\t Version 0.93"
              "\n\n\t\t Hit any key to continue.....");
}

const std::string cannot_open_input = "Cannot open input TWL file.\n";

// The outputs that exist afterwards, as a word of W, R, K, G and C.
std::string outputs_in(const fs::path& folder, const std::string& base_name) {
  std::string present;
  // Only the first pair is spelled out: it fixes the element type, and the others convert to it.
  // The order of the list is the order of the letters, so an expected word has to be written as
  // "WRKGC", not "WRKCG".
  for (const auto& [extension, letter] :
       {std::pair{".wpt", 'W'}, {".rte", 'R'}, {".kml", 'K'}, {".gpx", 'G'}, {".csv", 'C'}}) {
    // Anything of that name counts, be it a directory or the input itself. With trip.wpt as the
    // input, "W" is present before the tool has written a thing.
    if (fs::exists(folder / (base_name + extension))) {
      present += letter;
    }
  }
  return present;
}

// What a run must print. The prompt and the usage text go to standard output alone, while an input
// error goes to both streams.
enum class Shown { nothing, prompt, usage, input_error, prompt_and_input_error };

// One run of the tool in a folder that holds only trip.twl. With no arguments the tool prompts and
// takes the name from standard_input; status is 0 or 255 in the cases below.
struct Case {
  const char* what;
  std::vector<std::string> arguments;
  std::string standard_input;
  int status;
  Shown shown;
  const char* outputs; // of trip.twl, as outputs_in gives them
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// A failing case is then shown by its description rather than as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// The instantiation below runs as the suite Cases/CommandLine, apart from the plain CommandLine
// suite that the TEST functions form. A test filter has to name both to run everything here.
class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, RunsAsTheArgumentsSay) {
  const Case c = GetParam();
  const ScratchFolder folder;
  write_file(folder / "trip.twl", trip);
  const auto run = run_kobu(folder.path(), c.arguments, c.standard_input);
  EXPECT_EQ(run.status, c.status);
  // Both streams are compared whole, empty ones included, so a stray message fails the case just
  // as a missing one does.
  switch (c.shown) {
  case Shown::nothing:
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    break;
  case Shown::prompt:
    EXPECT_EQ(run.out, prompt_text);
    EXPECT_EQ(run.err, "");
    break;
  case Shown::usage:
    EXPECT_EQ(run.out, usage());
    EXPECT_EQ(run.err, "");
    break;
  case Shown::input_error:
    EXPECT_EQ(run.out, report(cannot_open_input));
    EXPECT_EQ(run.err, report(cannot_open_input));
    break;
  case Shown::prompt_and_input_error:
    EXPECT_EQ(run.out, prompt_text + report(cannot_open_input));
    EXPECT_EQ(run.err, report(cannot_open_input));
    break;
  }
  // Checked after failures too: in the cases with status 255 the expected word is empty, so the
  // refused run must have left no output behind.
  EXPECT_EQ(outputs_in(folder.path(), "trip"), c.outputs);
}

// The expected word starts from the default WRK and follows the flags: -r and -k leave "W", +G and
// +C give "WRKGC". In "  trip.twl more" leading blanks are skipped and the name ends at the next
// blank. Any argument, even a lone flag, suppresses the prompt. An empty argument may come before
// the name, but after it counts as a second name. Tests are named by position, as the descriptions
// hold characters GoogleTest does not allow in names; inserting a case renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        Case{"the name typed at the prompt", {}, "  trip.twl more", 0, Shown::prompt, "WRK"},
        Case{"nothing typed at the prompt", {}, "", 255, Shown::prompt_and_input_error, ""},
        Case{"a flag typed at the prompt is a name", {}, "-W\n", 255, Shown::prompt_and_input_error, ""},
        Case{"a plus alone", {"+"}, "", 255, Shown::usage, ""},
        Case{"a minus alone", {"-", "trip.twl"}, "x", 255, Shown::usage, ""},
        Case{"only the second character of a flag counts", {"+Wxyz", "trip.twl"}, "", 0, Shown::nothing, "WRK"},
        Case{"the last flag for a switch wins", {"-w", "-W", "+w", "trip.twl"}, "", 0, Shown::nothing, "WRK"},
        Case{"-h is a flag, not help", {"-h", "trip.twl"}, "", 0, Shown::nothing, "WRK"},
        Case{"-H is the same flag", {"-H", "trip.twl"}, "", 0, Shown::nothing, "WRK"},
        Case{"+d is the datum flag", {"+d", "trip.twl"}, "", 0, Shown::nothing, "WRK"},
        Case{"an unknown flag", {"-x", "trip.twl"}, "", 255, Shown::usage, ""},
        Case{"an unknown flag after the name", {"trip.twl", "+q"}, "", 255, Shown::usage, ""},
        Case{"a second name", {"trip.twl", "other.twl"}, "", 255, Shown::usage, ""},
        Case{"a flag after the name counts", {"trip.twl", "-R"}, "", 0, Shown::nothing, "WK"},
        Case{"lower-case flags", {"-r", "-k", "trip.twl"}, "", 0, Shown::nothing, "W"},
        Case{"+G adds the GPX document", {"+G", "trip.twl"}, "", 0, Shown::nothing, "WRKG"},
        Case{"the GPX document alone", {"-W", "-R", "-K", "trip.twl", "+g"}, "", 0, Shown::nothing, "G"},
        Case{"-G after +G", {"+G", "-g", "trip.twl"}, "", 0, Shown::nothing, "WRK"},
        Case{"+C adds the CSV table", {"+C", "trip.twl"}, "", 0, Shown::nothing, "WRKC"},
        Case{"the CSV table alone, in lower case", {"-W", "-R", "-K", "+c", "trip.twl"}, "", 0, Shown::nothing, "C"},
        Case{"every output", {"+G", "trip.twl", "+C"}, "", 0, Shown::nothing, "WRKGC"},
        Case{"a flag and no name: no prompt", {"-K"}, "trip.twl", 255, Shown::input_error, ""},
        Case{"an empty argument before the name", {"", "trip.twl"}, "", 0, Shown::nothing, "WRK"},
        Case{"an empty argument after the name", {"trip.twl", ""}, "", 255, Shown::usage, ""},
        Case{"every output off", {"-W", "-R", "-K", "trip.twl"}, "", 0, Shown::nothing, ""},
        Case{"a missing input", {"missing.twl"}, "", 255, Shown::input_error, ""},
        Case{"a directory as input", {"."}, "", 255, Shown::input_error, ""}),
    [](const auto& test) { return "case_" + std::to_string(test.index); });

// The counterpart of the case above where "-W" typed at the prompt fails for want of such a file.
// Here the file exists and has no extension, so the outputs are -W.wpt, -W.rte and -W.kml.
TEST(CommandLine, TakesAFlagLikeNameTypedAtThePromptAsItIs) {
  const ScratchFolder folder;
  write_file(folder / "-W", trip);
  const auto run = run_kobu(folder.path(), {}, "-W");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(outputs_in(folder.path(), "-W"), "WRK");
}

TEST(CommandLine, SwitchesAltitudesOff) {
  for (const char* flag : {"-h", "-H"}) {
    SCOPED_TRACE(flag);
    const ScratchFolder folder;
    write_file(folder / "trip.twl", trip);
    // An assertion rather than an expectation: without a successful run there are no files for the
    // checks below to read.
    ASSERT_EQ(run_kobu(folder.path(), {flag, "trip.twl"}).status, 0);
    const std::string wpt = read_file(folder / "trip.wpt");
    // With altitudes on, 850 m is written as 2788 feet. The commas and blanks around the number
    // keep the search from matching digits inside another one; the next check wants the mark -777
    // in A1's line instead.
    EXPECT_EQ(wpt.find(", 2788, "), std::string::npos);
    EXPECT_NE(wpt.find("1, A1, 31.734444, 35.212772,,   0, 0, 3, 0, 65535,Spring, 0, 0, 0, -777, 6,"),
              std::string::npos);
    EXPECT_EQ(read_file(folder / "trip.kml").find("clampedToGround"), std::string::npos);
  }
}

// The usage text waits for a key, and takes it: what a pipe holds after that key is the next program's.
TEST(CommandLine, WaitsForAKeyAfterTheUsageText) {
  if (testing::on_windows()) {
    GTEST_SKIP() << "the pipe is made by a POSIX shell";
  }
  const ScratchFolder folder;
  // The braces make the tool and cat share one standard input, which holds the single byte k. The
  // unknown flag -x brings up the usage text, which is discarded, so run.out is only what cat
  // still finds: "k" if the key was not taken, nothing if it was. The status is that of cat, the
  // last command, not the tool's 255.
  const auto run = testing::run_command("cd " + shell_quoted(folder.path().string()) + " && printf k | { " +
                                        shell_quoted(testing::kobu_path()) + " -x >/dev/null; cat; }");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
}

// An output that cannot be opened (a directory of that name stands in the way): the report names it, and nothing on
// disk changes, whether the folder held no outputs yet or the good ones of an earlier run.
TEST(CommandLine, ChangesNothingOnDiskWhenAnOutputCannotBeOpened) {
  // The three outputs that are on by default, so the run below needs no flags to reach each of
  // them.
  for (const char* label : {"WPT", "RTE", "KML"}) {
    for (const bool earlier_run : {false, true}) {
      SCOPED_TRACE(std::string(label) + (earlier_run ? " after an earlier run" : " in an empty folder"));
      const ScratchFolder folder;
      write_file(folder / "trip.twl", trip);
      // The report names the output in capitals and the file in lower case: from "WPT" comes
      // ".wpt".
      std::string extension = std::string(".") + label;
      for (char& c : extension) {
        // std::tolower is defined only for values of unsigned char and EOF, hence the inner cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      std::map<std::string, std::string> before;
      if (earlier_run) {
        ASSERT_EQ(run_kobu(folder.path(), {"trip.twl"}).status, 0);
        for (const char* other : {".wpt", ".rte", ".kml"}) {
          before[other] = read_file(folder / (std::string("trip") + other));
        }
        // The good output has to go first, as a directory cannot be created where a file of that
        // name exists. Its bytes stay in the map, and the comparison below passes over them.
        fs::remove(folder / ("trip" + extension));
      }
      fs::create_directory(folder / ("trip" + extension));
      const auto run = run_kobu(folder.path(), {"trip.twl"});
      const std::string message = std::string("Cannot open ") + label + " file trip" + extension + "\n";
      EXPECT_EQ(run.status, 255);
      EXPECT_EQ(run.out, report(message));
      EXPECT_EQ(run.err, report(message));
      // Taken away before the folder is examined, because outputs_in would count the directory as
      // an output. fs::remove throws on a directory that is not empty, so this also shows that
      // nothing was put inside it.
      fs::remove(folder / ("trip" + extension));
      EXPECT_EQ(testing::temporaries_in(folder.path()), std::vector<std::string>{});
      if (earlier_run) {
        for (const auto& [other, bytes] : before) {
          if (other != extension) {
            EXPECT_EQ(read_file(folder / ("trip" + other)), bytes) << other;
          }
        }
      } else {
        EXPECT_EQ(outputs_in(folder.path(), "trip"), "");
      }
    }
  }
}

// "--" ends the flags, so that a name that starts with "-" or "+" can be given; at the prompt it is a name itself.
TEST(CommandLine, TakesEveryArgumentAfterTwoDashesAsAFileName) {
  const ScratchFolder folder;
  write_file(folder / "-hike.twl", trip);
  write_file(folder / "+hike.twl", trip);
  // -R stands before the two dashes and still counts as a flag, hence no route file.
  EXPECT_EQ(run_kobu(folder.path(), {"-R", "--", "-hike.twl"}).status, 0);
  EXPECT_EQ(outputs_in(folder.path(), "-hike"), "WK");
  EXPECT_EQ(run_kobu(folder.path(), {"--", "+hike.twl", "-K"}).out, usage()); // -K is a second name
  EXPECT_EQ(outputs_in(folder.path(), "+hike"), "");
  // No file named "--" exists yet, so taking the second argument as a name shows as an input
  // error. Once the file is written below, the same command converts it.
  EXPECT_EQ(run_kobu(folder.path(), {"--", "--"}).out, report(cannot_open_input)); // the second is the name
  EXPECT_EQ(run_kobu(folder.path(), {}, "--").out, prompt_text + report(cannot_open_input));
  write_file(folder / "--", trip);
  EXPECT_EQ(run_kobu(folder.path(), {"--", "--"}).status, 0);
  EXPECT_EQ(outputs_in(folder.path(), "--"), "WRK");
}

TEST(CommandLine, RefusesAnOutputThatIsTheInputBeforeCreatingAnything) {
  const ScratchFolder folder;
  write_file(folder / "trip.wpt", trip);
  const auto run = run_kobu(folder.path(), {"trip.wpt"});
  const std::string message = "Cannot open WPT file trip.wpt: it is the input file\n";
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, report(message));
  EXPECT_EQ(run.err, report(message));
  EXPECT_EQ(read_file(folder / "trip.wpt"), trip);
  // The W is the input itself; no route or KML file was made beside it.
  EXPECT_EQ(outputs_in(folder.path(), "trip"), "W");

  // With the waypoint file switched off, the same input converts into the other two.
  EXPECT_EQ(run_kobu(folder.path(), {"-W", "trip.wpt"}).status, 0);
  // Here too the W is the untouched input, and only R and K come from the run.
  EXPECT_EQ(read_file(folder / "trip.wpt"), trip);
  EXPECT_EQ(outputs_in(folder.path(), "trip"), "WRK");
}

// An input is refused only for an output that is switched on: trip.gpx clashes under +g and
// converts normally without it.
TEST(CommandLine, RefusesTheGpxOutputOfItsOwnNameOnlyWithG) {
  const ScratchFolder folder;
  write_file(folder / "trip.gpx", trip);
  const auto run = run_kobu(folder.path(), {"+g", "trip.gpx"});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, report("Cannot open GPX file trip.gpx: it is the input file\n"));
  EXPECT_EQ(read_file(folder / "trip.gpx"), trip);
  EXPECT_EQ(outputs_in(folder.path(), "trip"), "G");          // the input alone
  EXPECT_EQ(run_kobu(folder.path(), {"trip.gpx"}).status, 0); // without +G there is no GPX output
  EXPECT_EQ(read_file(folder / "trip.gpx"), trip);
}

TEST(CommandLine, RefusesAnOutputThatLeadsToTheInputUnderAnotherName) {
  if (testing::on_windows()) {
    GTEST_SKIP() << "symbolic links need privileges on Windows; TRIP.WPT below is the case there";
  }
  const ScratchFolder folder;
  write_file(folder / "walk.twl", trip);
  // The link target is relative to the link's own folder. The names walk.kml and walk.twl differ,
  // so comparing names alone could not reveal that both lead to one file.
  fs::create_symlink("walk.twl", folder / "walk.kml");
  const auto run = run_kobu(folder.path(), {"walk.twl"});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, report("Cannot open KML file walk.kml: it is the input file\n"));
  EXPECT_EQ(read_file(folder / "walk.twl"), trip);
  EXPECT_FALSE(fs::exists(folder / "walk.wpt")); // checked before anything was created
  EXPECT_FALSE(fs::exists(folder / "walk.rte"));
}

TEST(CommandLine, WritesTheOutputsBesideTheInputWhereverItIs) {
  const ScratchFolder folder;
  // The dot in the folder name checks that the extension is cut from the file name and not from
  // the path: maps/day.1/trip.TWL gives maps/day.1/trip.wpt.
  fs::create_directories(folder / "maps" / "day.1");
  write_file(folder / "maps" / "day.1" / "trip.TWL", trip);
  EXPECT_EQ(run_kobu(folder.path(), {"maps/day.1/trip.TWL"}).status, 0);
  EXPECT_EQ(outputs_in(folder / "maps" / "day.1", "trip"), "WRK");
  if (testing::on_windows()) {
    // A backslash separates as well, and a drive prefix without a root is relative to that drive's current
    // folder, here the scratch folder; both are kept as typed.
    fs::create_directories(folder / "sub");
    write_file(folder / "sub" / "trip.twl", trip);
    EXPECT_EQ(run_kobu(folder.path(), {"sub\\trip.twl"}).status, 0);
    EXPECT_EQ(outputs_in(folder / "sub", "trip"), "WRK");
    fs::create_directories(folder / "other");
    write_file(folder / "other" / "trip.twl", trip);
    // The root name is the drive without a separator, so on drive C the argument below is
    // C:other\trip.twl.
    const std::string drive = folder.path().root_name().string();
    EXPECT_EQ(run_kobu(folder.path(), {drive + "other\\trip.twl"}).status, 0);
    EXPECT_EQ(outputs_in(folder / "other", "trip"), "WRK");
  } else {
    // Elsewhere a drive prefix and a backslash are plain characters of a name in this folder, and the outputs are
    // named from it in the same way.
    write_file(folder / "C:trip.twl", trip);
    write_file(folder / "sub\\trip.twl", trip);
    EXPECT_EQ(run_kobu(folder.path(), {"C:trip.twl"}).status, 0);
    EXPECT_EQ(run_kobu(folder.path(), {"sub\\trip.twl"}).status, 0);
    EXPECT_EQ(outputs_in(folder.path(), "C:trip"), "WRK");
    EXPECT_EQ(outputs_in(folder.path(), "sub\\trip"), "WRK");
  }
}

// TRIP.WPT and the waypoint output TRIP.wpt are one file where names are blind to case, as on Windows: refused
// there. Elsewhere they are two files, and the input converts.
TEST(CommandLine, RefusesAnInputThatIsAnOutputUnderAnotherCase) {
  const ScratchFolder folder;
  write_file(folder / "TRIP.WPT", trip);
  const auto run = run_kobu(folder.path(), {"TRIP.WPT"});
  EXPECT_EQ(read_file(folder / "TRIP.WPT"), trip);
  if (testing::on_windows()) {
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, report("Cannot open WPT file TRIP.wpt: it is the input file\n"));
    EXPECT_FALSE(fs::exists(folder / "TRIP.rte"));
  } else {
    EXPECT_EQ(run.status, 0);
    // outputs_in looks for the lower-case .wpt, so this W is the new output and not the input
    // TRIP.WPT.
    EXPECT_EQ(outputs_in(folder.path(), "TRIP"), "WRK");
  }
}

// The relative path comes to 120 + 1 + 120 + 1 + 204 = 446 characters, while each single name
// stays within the 255 bytes that common file systems allow.
TEST(CommandLine, AcceptsNamesLongerThanTheOldLimit) {
  const ScratchFolder folder;
  const fs::path deep = folder / std::string(120, 'a') / std::string(120, 'b');
  fs::create_directories(deep);
  const std::string base_name(200, 'w');
  write_file(deep / (base_name + ".twl"), trip);
  const std::string relative = std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + base_name + ".twl";
  const auto run = run_kobu(folder.path(), {relative});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(outputs_in(deep, base_name), "WRK");
  // The header must carry the whole base name, neither shortened nor preceded by its folders; the
  // extension appears in capitals although the file's own is in lower case.
  EXPECT_NE(read_file(deep / (base_name + ".wpt")).find("Generated from " + base_name + ".TWL,"), std::string::npos);
}

TEST(CommandLine, ReportsACutFileOnceOnEachStreamAndExitsWithFailure) {
  const ScratchFolder folder;
  // The 100 bytes cut off are C3's whole record of 84 bytes and the last 16 of B2's trailing
  // block, which leaves 34 of its 50.
  write_file(folder / "cut.twl", trip.substr(0, trip.size() - 100));
  const auto run = run_kobu(folder.path(), {"cut.twl"});
  const std::string message = "unexpected EOF found. 34 bytes read, 50 bytes requested"; // in B2's trailing block
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, report(message));
  EXPECT_EQ(run.err, report(message));
  // Unlike a run that cannot open an output, a cut input leaves its files in place. B2 is written
  // although its trailing block is short, as the fields before it were read in full; the line
  // break in the search ties the match to the start of a line.
  const std::string wpt = read_file(folder / "cut.wpt");
  EXPECT_NE(wpt.find("\r\n2, B2, "), std::string::npos);
  EXPECT_EQ(wpt.find("C3"), std::string::npos);
}

} // namespace
} // namespace kobu
