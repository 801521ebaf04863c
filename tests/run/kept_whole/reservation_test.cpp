// Room on the disk for a file written in place: made sure of before a byte changes, so that a full disk leaves the
// earlier file as it was, and given back whole when it cannot be had. With the system's reservation call (ext4), or
// without one (ext2, or a system whose call is missing: ENOSYS, EOPNOTSUPP), where the room is looked up and taken
// for a moment by a scratch file.

#include "kept_whole.h"
#include "twl_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kobu::kept_whole {
namespace {

#ifndef _WIN32

// A walk whose waypoint file is some 80 kB.
std::string big_walk() {
  std::vector<twl_builder::Record> records;
  for (std::uint32_t i = 1; i <= 255; ++i) {
    records.push_back({"Waypoint " + std::to_string(i) + std::string(100, 'n'), 150000 + i * 97, 1100000 + i * 131,
                       static_cast<std::int32_t>(200 + i), std::string(200, 'd')});
  }
  return twl_builder::file_bytes(records);
}

// The folder of a test: the walk, and its waypoint file as a run writes it (in "whole").
class Room : public ::testing::Test {
protected:
  void SetUp() override {
    write_file(folder / "big.twl", big_walk());
    fs::create_directory(folder / "whole");
    fs::copy_file(folder / "big.twl", folder / "whole" / "big.twl");
    ASSERT_EQ(shell(folder / "whole", "\"$kobu\" -R -K big.twl").status, 0);
    size = fs::file_size(folder / "whole" / "big.wpt");
    // An earlier file of 16 KiB: its blocks, counted in bytes, fall short of the new file; counted as 4 KiB units
    // they would not.
    ASSERT_GT(size, 16384u + 32768u);
    ASSERT_LT(size, 8u * 16384u);
    write_file(folder / "earlier.wpt", std::string(16384, 'e'));
  }

  // In place (a second hard link) on a disk of its own with `free` KiB left: what the run ended with, which file
  // big.wpt then holds, whether its blocks and the disk's free room are as before, and the temporaries left.
  std::string in_place_on(const std::string& kind, const std::string& run, int free, int kept_for_root = 0) {
    const std::string script =
        "cp ../big.twl ../earlier.wpt . && cp earlier.wpt big.wpt && ln big.wpt also.wpt && " + leave_free(free) +
        "before=$(stat -c '%b %.9Y' big.wpt; stat -f -c %f .); " + run +
        " -R -K big.twl > /dev/null 2>&1; echo $?; sync; "
        "if cmp -s big.wpt ../whole/big.wpt; then echo new; elif cmp -s big.wpt earlier.wpt; then echo earlier; "
        "else echo neither; fi; cmp -s big.wpt also.wpt || echo 'the links differ'; "
        "[ \"$before\" = \"$(stat -c '%b %.9Y' big.wpt; stat -f -c %f .)\" ] && echo 'room as before'; "
        "ls -A | grep -c '^\\.kobu-'";
    const auto result = on_a_disk_of_its_own(folder.path(), kind, 2048, script, kept_for_root);
    return result.out;
  }

  ScratchFolder folder;
  std::uintmax_t size = 0;
};

// A disk too full for the new file: the earlier one stays, its blocks and the disk's room as they were, the way the
// room was sought whatever it is: ext4's reservation (which keeps what it found when it fails part-way, unless given
// back), ext2's scratch file, and a system whose reservation call is missing.
TEST_F(Room, LeavesTheFileAndTheRoomAsTheyWereOnADiskTooFull) {
  if (const std::string why = no_small_disks(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::pair<const char*, const char*> ways[] = {
      {"ext4", "\"$kobu\""},
      {"ext2", "\"$kobu\""},
      {"ext4", "KOBU_FAIL='allocate ENOSYS 0' \"$faulty\""},
      {"ext4", "KOBU_FAIL='allocate EOPNOTSUPP 0' \"$faulty\""},
      {"ext4", "KOBU_FAIL='allocate EOPNOTSUPP 0; unnamed EOPNOTSUPP 0' \"$faulty\""}, // a named scratch file
  };
  for (const auto& [kind, run] : ways) {
    SCOPED_TRACE(std::string(kind) + ", " + run);
    const std::string out = in_place_on(kind, run, 20);
    if (out.rfind("skip: ", 0) == 0) {
      GTEST_SKIP() << out;
    }
    EXPECT_EQ(out, "255\nearlier\nroom as before\n0\n");
  }
}

// A disk with room enough, if not much more: the file is written in place. The room that the file has is counted in
// the system's 512-byte blocks, and the disk's free blocks in bytes; the scratch file gives its room back before the
// write, which needs it.
TEST_F(Room, WritesInPlaceOnADiskWithRoomEnough) {
  if (const std::string why = no_small_disks(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const int needed = static_cast<int>((size - 16384) / 1024) + 1;
  const std::pair<const char*, const char*> ways[] = {
      {"ext4", "\"$kobu\""},
      {"ext2", "\"$kobu\""},
      {"ext3", "\"$kobu\""},
      {"ext4", "KOBU_FAIL='allocate ENOSYS 0' \"$faulty\""},
      {"ext4", "KOBU_FAIL='allocate EOPNOTSUPP 0; unnamed EOPNOTSUPP 0' \"$faulty\""},
  };
  for (const auto& [kind, run] : ways) {
    SCOPED_TRACE(std::string(kind) + ", " + run);
    const std::string out = in_place_on(kind, run, needed + 8);
    if (out.rfind("skip: ", 0) == 0) {
      GTEST_SKIP() << out;
    }
    EXPECT_EQ(out, "0\nnew\n0\n");
  }
}

// Root may use the room a file system keeps for root, which other users may not: root's run writes in place on a
// disk that has room for root alone.
TEST_F(Room, LetsRootUseTheRoomKeptForRoot) {
  if (const std::string why = no_small_disks(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  for (const char* kind : {"ext2", "ext4"}) {
    SCOPED_TRACE(kind);
    const std::string out = in_place_on(kind, "\"$kobu\"", 0, 20);
    if (out.rfind("skip: ", 0) == 0) {
      GTEST_SKIP() << out;
    }
    EXPECT_EQ(out, "0\nnew\n0\n");
  }
}

// Where the system has no reservation call, the scratch file: one that cannot be made for want of room or names
// is no room made sure of, while a folder where nothing may be made leaves the look-up all there is; a flush of
// the scratch file that fails (a network file system full only then) is a full disk; and a scratch file with a name
// goes with the run. Each leaves no temporary.
TEST(Scratch, IsMadeFlushedAndRemovedAndAFailureIsAFullDisk) {
  struct Case {
    const char* fail;
    bool written;
  };
  const Case cases[] = {
      {"allocate ENOSYS 0", true},
      {"allocate EOPNOTSUPP 0; unnamed EOPNOTSUPP 0", true},
      {"allocate EOPNOTSUPP 0; unnamed EINVAL 0", true},
      {"allocate EOPNOTSUPP 0; scratch ENOSPC 1", false},
      {"allocate EOPNOTSUPP 0; scratch EDQUOT 1", false},
      {"allocate EOPNOTSUPP 0; scratch EACCES 1", true},
      {"allocate EOPNOTSUPP 0; scratch_flush ENOSPC 1", false},
      {"allocate ENOSYS 0; scratch_flush EDQUOT 1", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.fail);
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    write_file(folder / "trip.wpt", "");
    fs::create_hard_link(folder / "trip.wpt", folder / "also.wpt");
    const auto run =
        shell(folder.path(), std::string("KOBU_FAIL='") + test.fail + "' \"$faulty\" -R -K trip.twl; echo $?");
    EXPECT_EQ(run.out, test.written ? "0\n" : report("Cannot write WPT file trip.wpt") + "255\n");
    EXPECT_EQ(read_file(folder / "also.wpt"), test.written ? golden("trip.wpt") : "");
    EXPECT_EQ(testing::temporaries_in(folder.path()), std::vector<std::string>{});
  }
}

// The scratch file is flushed before it is given back: its bytes reach the disk, where a network file system says
// whether they fit.
TEST(Scratch, IsFlushedBeforeItIsGivenBack) {
  if (!testing::have_program("strace")) {
    GTEST_SKIP() << "strace (Debian's strace) lists the calls";
  }
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  write_file(folder / "trip.wpt", "");
  fs::create_hard_link(folder / "trip.wpt", folder / "also.wpt");
  // The scratch file is the one descriptor written zeros; its flush comes before its close.
  const auto run = shell(
      folder.path(), untraced_leaks +
                         "KOBU_FAIL='allocate EOPNOTSUPP 0' strace -qq -o calls -e "
                         "trace=openat,fdatasync,close \"$faulty\" -R -K trip.twl && "
                         "awk '/O_TMPFILE/ { fd = $NF } fd != \"\" && ($0 ~ \"^(fdatasync|close)\\\\(\" fd \"\\\\)\") "
                         "{ sub(/\\(.*/, \"\"); print; if ($0 == \"close\") exit }' calls");
  EXPECT_EQ(run.out, "fdatasync\nclose\n");
  EXPECT_EQ(read_file(folder / "also.wpt"), golden("trip.wpt"));
}

// A run killed between making its scratch file under a name and removing that name: the next run of the output
// removes what it left, whether or not it needs a scratch file of its own (here it has a reservation call).
TEST(Scratch, LeftByAKilledRunIsRemovedByTheNextRunOfTheOutput) {
  if (!testing::have_program("strace")) {
    GTEST_SKIP() << "strace (Debian's strace) kills the run";
  }
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  write_file(folder / "trip.wpt", "");
  fs::create_hard_link(folder / "trip.wpt", folder / "also.wpt");
  const std::string named = "KOBU_FAIL='allocate EOPNOTSUPP 0; unnamed EOPNOTSUPP 0' ";
  shell(folder.path(), untraced_leaks + named +
                           "strace -o /dev/null -e inject=unlinkat:signal=KILL:when=1 \"$faulty\" -R -K trip.twl");
  ASSERT_EQ(testing::temporaries_in(folder.path()).size(), 1u) << "the killed run left no scratch file";
  EXPECT_EQ(read_file(folder / "also.wpt"), "");
  const auto run = shell(folder.path(), "\"$kobu\" -R -K trip.twl; echo $?");
  EXPECT_EQ(run.out, "0\n");
  EXPECT_EQ(testing::temporaries_in(folder.path()), std::vector<std::string>{});
}

#endif

} // namespace
} // namespace kobu::kept_whole
