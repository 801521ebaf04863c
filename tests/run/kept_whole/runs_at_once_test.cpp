// Runs at once on one output: whichever names its file first, the others take their place after it as replacing runs
// would, and every file is one run's whole output.

#include "kept_whole.h"

#include <gtest/gtest.h>

#include <string>

namespace kobu::kept_whole {
namespace {

#ifndef _WIN32 // runs at once on POSIX systems, with and without files that have no name

// Sixteen first runs at once, thirty times over, half of them without altitudes (-h, other bytes): none fails, each
// file is one run's whole output and no temporary is left. With new files that have no name until they are whole,
// and with named temporaries.
TEST(KeptWhole, FirstRunsAtOnceAllSucceedAndLeaveOneRunsWholeFile) {
  const ScratchFolder without;
  write_file(without / "trip.twl", testing::three_waypoint_trip());
  ASSERT_EQ(shell(without.path(), "\"$kobu\" -h trip.twl").status, 0);
  const std::string rounds = R"sh(golden=$1; without=$2; tool=$3; fail=$4
    for round in $(seq 30); do
      rm -f trip.wpt trip.rte trip.kml
      for run in 1 2 3 4 5 6 7 8; do
        KOBU_FAIL=$fail "$tool" trip.twl > said.$run 2>&1 || echo "exit $?" >> said.$run &
        KOBU_FAIL=$fail "$tool" -h trip.twl > said.h$run 2>&1 || echo "exit $?" >> said.h$run &
      done
      wait
      for said in said.*; do [ -s $said ] && echo "round $round, run $said: $(cat $said)"; done
      rm said.*
      for f in trip.wpt trip.rte trip.kml; do
        cmp -s $f "$golden/$f" || cmp -s $f "$without/$f" || echo "round $round: $f is neither run's output"
      done
      ls -A | grep '^\.kobu-'
    done | head -n 20
    exit 0)sh";
  for (const std::string way : {"\"$kobu\" ''", "\"$faulty\" 'unnamed EOPNOTSUPP 0'"}) {
    SCOPED_TRACE(way);
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    const auto run =
        shell(folder.path(), "bash -c " + shell_quoted(rounds) + " rounds " + shell_quoted(KOBU_GOLDEN_DIR) + " " +
                                 shell_quoted(without.path().string()) + " " + way);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
  }
}

// A first run's name made by another program in the moment before the run names its file: a file that a replacing
// run would replace is replaced, and the run succeeds; one that a rename would change (it has a second hard link) or
// that is no regular file (a FIFO) is left as it is, and the run says so, then that it could not write.
TEST(KeptWhole, TakesANameMadeMeanwhileAsAReplacingRunWould) {
  const std::string refused = report("Cannot write WPT file trip.wpt");
  const std::string said =
      refused + "255\n" + testing::crlf("Another program made trip.wpt meanwhile; it is left as it is.\n") + refused;
  struct Case {
    const char* made; // by another program, in that moment
    std::string out;
    bool replaced;
  };
  const Case cases[] = {
      {"printf 'another run' > trip.wpt", "0\n", true},
      {"printf 'another run' > x && ln x trip.wpt", said, false},
      {"mkfifo trip.wpt", said, false},
  };
  for (const bool named : {false, true}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(test.made) + (named ? ", named temporaries" : ""));
      const ScratchFolder folder;
      write_file(folder / "trip.twl", testing::three_waypoint_trip());
      const auto run = shell(folder.path(), std::string(named ? "KOBU_FAIL='unnamed EOPNOTSUPP 0' " : "") +
                                                "KOBU_AT='rename 1' KOBU_AT_COMMAND=" + shell_quoted(test.made) +
                                                " \"$faulty\" trip.twl 2> said; echo $?; cat said; rm said");
      EXPECT_EQ(run.out, test.out);
      if (test.replaced) {
        EXPECT_EQ(read_file(folder / "trip.wpt"), golden("trip.wpt"));
      } else if (fs::is_regular_file(folder / "trip.wpt")) {
        EXPECT_EQ(read_file(folder / "trip.wpt"), "another run");
      } else {
        EXPECT_TRUE(fs::is_fifo(folder / "trip.wpt"));
      }
      EXPECT_EQ(read_file(folder / "trip.rte"), golden("trip.rte"));
      EXPECT_EQ(read_file(folder / "trip.kml"), golden("trip.kml"));
      EXPECT_EQ(temporaries_in(folder.path()), none);
    }
  }
}

#endif

} // namespace
} // namespace kobu::kept_whole
