// Files written in place, where a rename would change the file: a second hard link, no call to reserve room with,
// another program's lock.

#include "kept_whole.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kobu::kept_whole {
namespace {

// A file with a second hard link is written in place, on every system, so that both names see the new bytes and
// stay one file.
TEST(KeptWhole, WritesAFileWithASecondHardLinkInPlace) {
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  write_file(folder / "trip.rte", earlier("trip.rte"));
  fs::create_hard_link(folder / "trip.rte", folder / "route-copy.rte");
  EXPECT_EQ(testing::run_kobu(folder.path(), {"trip.twl"}).status, 0);
  EXPECT_EQ(read_file(folder / "trip.rte"), golden("trip.rte"));
  EXPECT_EQ(read_file(folder / "route-copy.rte"), golden("trip.rte"));
  // Still one file: what is written under one name is read under the other (the C runtime's stat cannot tell it on
  // Windows).
  write_file(folder / "trip.rte", "one file");
  EXPECT_EQ(read_file(folder / "route-copy.rte"), "one file");
}

#ifndef _WIN32 // a scratch file and flock are POSIX matters

// Where the system has no reservation call (ext2, ext3, FUSE, NFSv3), in place still works: the room made sure of
// by a scratch file in the folder, which goes with the run.
TEST(KeptWhole, WritesInPlaceWhereTheSystemCannotReserveRoom) {
  if (!testing::have_program("strace")) {
    GTEST_SKIP() << "strace (Debian's strace) counts the new files";
  }
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  write_file(folder / "trip.wpt", ""); // no room on the disk yet: the scratch file takes it
  fs::create_hard_link(folder / "trip.wpt", folder / "also.wpt");
  const auto run = shell(folder.path(),
                         untraced_leaks + "KOBU_FAIL='allocate EOPNOTSUPP 0' strace -f -e trace=openat,write -o calls "
                                          "\"$faulty\" trip.twl && grep -c O_TMPFILE calls");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "3\n") << "a new file for each of two outputs and the scratch file";
  EXPECT_EQ(read_file(folder / "trip.wpt"), golden("trip.wpt"));
  EXPECT_EQ(read_file(folder / "also.wpt"), golden("trip.wpt"));
  fs::remove(folder / "calls");
  EXPECT_EQ(temporaries_in(folder.path()), none);
}

// Another program's lock on a file written in place (a shared flock needs only the right to read the file): the run
// waits, says so after a second and takes its turn once the lock goes; held past its patience, it gives up, says so
// and leaves the file as it was.
TEST(KeptWhole, WaitsForAnotherProgramsLockSaysSoAndGivesUpInTime) {
  if (!testing::have_program("flock")) {
    GTEST_SKIP() << "flock (util-linux) holds the lock";
  }
  const std::string waiting = testing::crlf("Waiting for another program that holds trip.wpt\u2026\n");
  const std::string gave_up =
      testing::crlf("Gave up waiting for the program that holds trip.wpt: the file is as it was.\n");
  for (const bool let_go : {true, false}) {
    SCOPED_TRACE(let_go ? "the lock let go of" : "the lock held");
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    write_file(folder / "trip.wpt", earlier("trip.wpt"));
    fs::create_hard_link(folder / "trip.wpt", folder / "also.wpt");
    // Let go of once the run has said that it waits, or held until the run has given up.
    const auto run = shell(folder.path(), another_program_locking("trip.wpt") +
                                              (let_go ? "KOBU_LOCK_PATIENCE=60000 \"$faulty\" trip.twl 2> said & "
                                                        "run=$!; until grep -q Waiting said; do sleep 0.02; done; " +
                                                            kept_whole::let_go + "wait $run; echo $?; "
                                                      : "KOBU_LOCK_PATIENCE=2000 \"$faulty\" trip.twl 2> said; "
                                                        "echo $?; " +
                                                            kept_whole::let_go) +
                                              "wait; rm .go; cat said");
    if (let_go) {
      EXPECT_EQ(run.out, "0\n" + waiting);
      EXPECT_EQ(read_file(folder / "also.wpt"), golden("trip.wpt"));
    } else {
      EXPECT_EQ(run.out, report("Cannot write WPT file trip.wpt") + "255\n" + waiting + gave_up +
                             report("Cannot write WPT file trip.wpt"));
      EXPECT_EQ(read_file(folder / "also.wpt"), earlier("trip.wpt"));
    }
  }
}

// The waits of one run add up to its patience, however many of its outputs are held: the first output held waits
// it out and gives up, and those held after it give up at once, without a wait; each is as it was, and an output
// whose lock is free is still written. Under the seam's clock, on which a wait takes no time.
TEST(KeptWhole, GivesUpOnEveryHeldLockWithinOneRunsPatience) {
  const char* const all[] = {"trip.wpt", "trip.rte", "trip.kml", "trip.gpx", "trip.csv"};
  const std::set<std::string> held_names = {"trip.wpt", "trip.kml", "trip.csv"};
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  std::vector<int> held;
  for (const char* name : all) {
    write_file(folder / name, earlier(name));
    fs::create_hard_link(folder / name, folder / (std::string("also-") + name));
    if (held_names.count(name) != 0) {
      held.push_back(open((folder / name).c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_EQ(flock(held.back(), LOCK_SH), 0);
    }
  }
  const auto run =
      shell(folder.path(), "KOBU_CLOCK=instant \"$faulty\" +G +C trip.twl 2> said; echo $?; cat said; rm said");
  for (const int descriptor : held) {
    close(descriptor);
  }
  const auto gave_up = [](const std::string& name) {
    return testing::crlf("Gave up waiting for the program that holds " + name + ": the file is as it was.\n");
  };
  const std::string reports = report("Cannot write WPT file trip.wpt") + report("Cannot write KML file trip.kml") +
                              report("Cannot write CSV file trip.csv");
  EXPECT_EQ(run.out, reports + "255\n" + testing::crlf("Waiting for another program that holds trip.wpt\u2026\n") +
                         gave_up("trip.wpt") + gave_up("trip.kml") + gave_up("trip.csv") + reports);
  for (const char* name : all) {
    EXPECT_EQ(read_file(folder / name), held_names.count(name) != 0 ? earlier(name) : golden(name)) << name;
  }
}

#endif

} // namespace
} // namespace kobu::kept_whole
