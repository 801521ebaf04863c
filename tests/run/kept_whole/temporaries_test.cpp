// The names a replacement takes for a moment: where they are taken by another, and what a killed run leaves of them,
// which the next run removes, and nothing else.

#include "kept_whole.h"
#include "platform/file_system_shared.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kobu::kept_whole {
namespace {

#ifndef _WIN32 // the names of POSIX runs

// The name a replacement takes for the moment of its rename is the same for every run of an output, so that a killed
// run's is found: where another has made that name (a link, a FIFO, another user's file, a live run's), the run takes
// a random free name instead and leaves the other's alone.
TEST(KeptWhole, RenamesThroughAFreeNameWhereTheOutputsOwnIsTaken) {
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  std::vector<std::string> traps;
  for (const char* name : outputs) {
    write_file(folder / name, earlier(name));
    traps.push_back(file_system::temporary_name_for(name));
  }
  fs::create_symlink("trip.twl", folder / traps[0]);
  ASSERT_EQ(mkfifo((folder / traps[1]).c_str(), 0600), 0);
  write_file(folder / traps[2], "a live run's, or another user's");
  const int live = open((folder / traps[2]).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(live, LOCK_SH), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(fchown(live, 4202, 4202), 0);
  }
  const auto run = shell(folder.path(), "\"$kobu\" trip.twl");
  close(live);
  EXPECT_EQ(run.status, 0) << run.out;
  for (const char* name : outputs) {
    EXPECT_EQ(read_file(folder / name), golden(name)) << name;
  }
  EXPECT_EQ(fs::read_symlink(folder / traps[0]), "trip.twl");
  EXPECT_TRUE(fs::is_fifo(folder / traps[1]));
  EXPECT_EQ(read_file(folder / traps[2]), "a live run's, or another user's");
  std::vector<std::string> left = temporaries_in(folder.path());
  std::sort(left.begin(), left.end());
  std::sort(traps.begin(), traps.end());
  EXPECT_EQ(left, traps);
}

// A run killed between naming its new file and renaming it over the earlier one leaves that name, the same for
// every run of the output: the next run removes it. Where the system makes no file without a name, the run's
// temporaries have names, and its clean-up looks through the folder: it takes a killed run's temporary (this user's,
// locked by nobody) and a Windows run's untouched for an hour, and nothing else, whatever its name: names a person
// picks, a live run's (locked, or a Windows run's touched lately, whose lock cannot be seen), another user's, the
// input itself. Both ways are taken.
TEST(KeptWhole, RemovesOnlyTheTemporaryOfAKilledRun) {
  for (const bool named : {false, true}) {
    const std::string way = named ? "env KOBU_FAIL='unnamed EOPNOTSUPP 0' \"$faulty\"" : "\"$kobu\"";
    SCOPED_TRACE(way);
    const ScratchFolder folder;
    const std::string input = ".kobu-tr1p01tr1p01tr1p01tr.tmp";
    write_file(folder / input, testing::three_waypoint_trip());
    std::vector<std::string> kept{input,
                                  ".kobu-a11vea11vea11vea11ve.tmp",
                                  ".kobu-w1nd0ww1nd0ww1nd0ww1.wtmp",
                                  ".kobu-backup",
                                  ".kobu-config",
                                  ".kobu-trip01"};
    const std::vector<std::string> abandoned{".kobu-k1lledk1lledk1lledk1.tmp", ".kobu-01dw1nd0ww1nd0ww1nd0.wtmp"};
    for (const auto& name : {kept[1], kept[2], kept[3], kept[4], kept[5], abandoned[0], abandoned[1]}) {
      write_file(folder / name, "a file of " + name);
    }
    ASSERT_EQ(shell(folder.path(), "touch -d '2 hours ago' .kobu-* && touch " + kept[2]).status, 0);
    const int held = open((folder / kept[1]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    if (geteuid() == 0) {
      kept.push_back(".kobu-0ther50ther50ther50t.tmp");
      write_file(folder / kept.back(), "another user's file");
      ASSERT_EQ(chown((folder / kept.back()).c_str(), 4202, 4202), 0);
    }
    for (const char* output : {".wpt", ".rte", ".kml"}) {
      write_file(folder / (".kobu-tr1p01tr1p01tr1p01tr" + std::string(output)), earlier(output));
      kept.push_back(".kobu-tr1p01tr1p01tr1p01tr" + std::string(output));
    }
    if (!named) { // nothing looks through the folder
      kept.insert(kept.end(), abandoned.begin(), abandoned.end());
    }
    std::sort(kept.begin(), kept.end());
    if (testing::have_program("strace")) {
      const std::vector<std::string> before = names_in(folder.path());
      shell(folder.path(),
            untraced_leaks + "strace -o /dev/null -e inject=renameat:signal=KILL:when=2 " + way + " " + input);
      const std::vector<std::string> after = names_in(folder.path());
      EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const std::string& name) {
        return name.size() > 4 && name.substr(name.size() - 4) == ".tmp" &&
               std::find(before.begin(), before.end(), name) == before.end();
      })) << "the killed run left no name: it was not killed in its moment";
    }
    EXPECT_EQ(shell(folder.path(), way + " " + input).status, 0);
    close(held);
    EXPECT_EQ(names_in(folder.path()), kept);
  }
}

#endif

} // namespace
} // namespace kobu::kept_whole
