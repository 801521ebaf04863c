// The system calls whose failures a run must tell apart, each made to fail as the system makes it fail: a lock the
// system cannot give (ENOLCK) is no other program's, one held is waited for, an interrupted call is made again; a
// folder that cannot be flushed is not a failing device; an attribute listing that fails keeps the file's
// attributes by writing it in place; memory the system has not for opening the input is "Out of memory". On Windows
// the same with its own errors: a full disk, a lock held, an allocation the system lacks, a flush that fails, a
// replacement that fails.

#include "kept_whole.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/xattr.h>
#endif

namespace kobu::kept_whole {
namespace {

#ifndef _WIN32

struct Case {
  const char* fail;     // KOBU_FAIL
  bool in_place;        // the waypoint file has a second hard link
  const char* expected; // what the run says on standard output and error, then its exit status
  bool written;         // the waypoint file holds this run's bytes
};

// Each call fails once (or every time) with an error that is not a failure of the output, or is one. The waypoint
// file alone is written, so that each call counted is its own.
TEST(SeamReach, TellsTheErrorsOfEachCallApart) {
  const std::string cannot_write = report("Cannot write WPT file trip.wpt");
  const Case cases[] = {
      {"lock ENOLCK 1", true, "255", false}, // no lock to be had: no other program's, no wait
      {"lock EIO 1", true, "255", false},
      {"lock EWOULDBLOCK 1", true, "0", true}, // another's for a moment: waited for
      {"lock EINTR 1", true, "0", true},
      {"write EINTR 1", false, "0", true},
      {"write EINTR 1", true, "0", true},
      {"write EIO 1", true, "255", false},
      {"flush_folder EINVAL 0", false, "0", true}, // a file system that cannot flush folders
      {"flush_folder EIO 1", false, "255", true},
      {"unnamed EINVAL 0", false, "0", true}, // no file without a name: a named temporary
      {"unnamed EISDIR 0", false, "0", true},
      {"unnamed ENOSPC 1", false, "255", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.fail);
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    for (const char* name : outputs) {
      write_file(folder / name, earlier(name));
    }
    if (test.in_place) {
      fs::create_hard_link(folder / "trip.wpt", folder / "also.wpt");
    }
    const auto run =
        shell(folder.path(), std::string("KOBU_FAIL='") + test.fail +
                                 "' KOBU_LOCK_PATIENCE=10000 \"$faulty\" -R -K trip.twl 2>said; echo $?; cat said");
    const bool failed = std::string(test.expected) == "255";
    const std::string message =
        std::string(test.fail).rfind("unnamed", 0) == 0 ? report("Cannot open WPT file trip.wpt") : cannot_write;
    EXPECT_EQ(run.out, failed ? message + "255\n" + message : "0\n");
    EXPECT_EQ(read_file(folder / "trip.wpt"), test.written ? golden("trip.wpt") : earlier("trip.wpt"));
    if (test.in_place) {
      EXPECT_EQ(read_file(folder / "also.wpt"), read_file(folder / "trip.wpt"));
    }
    EXPECT_EQ(testing::temporaries_in(folder.path()), std::vector<std::string>{});
  }
}

// The replaced file's extended attributes: where the system has none (ENOTSUP) there are none to keep and the file
// is replaced; where the listing fails otherwise, they cannot be copied, and the file is written in place, keeping
// them.
TEST(SeamReach, KeepsTheAttributesOfAFileWhoseListingFails) {
  for (const auto& [fail, in_place] : {std::pair{"list_attributes ENOTSUP 0", false},
                                       {"list_attributes EIO 0", true},
                                       {"list_attributes ERANGE 1", true}}) {
    SCOPED_TRACE(fail);
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    write_file(folder / "trip.kml", earlier("trip.kml"));
    if (setxattr((folder / "trip.kml").c_str(), "user.walk", "kept", 4, 0) != 0) {
      GTEST_SKIP() << "this file system keeps no user attributes";
    }
    struct stat before {};
    stat((folder / "trip.kml").c_str(), &before);
    const auto run = shell(folder.path(), std::string("KOBU_FAIL='") + fail + "' \"$faulty\" trip.twl; echo $?");
    EXPECT_EQ(run.out, "0\n");
    EXPECT_EQ(read_file(folder / "trip.kml"), golden("trip.kml"));
    struct stat after {};
    stat((folder / "trip.kml").c_str(), &after);
    EXPECT_EQ(after.st_ino == before.st_ino, in_place);
    char value[8] = {};
    const ssize_t size = getxattr((folder / "trip.kml").c_str(), "user.walk", value, sizeof value);
    if (in_place) {
      EXPECT_EQ(std::string(value, size > 0 ? static_cast<std::size_t>(size) : 0), "kept");
    }
  }
}

// The attributes only root sees (trusted.*): root's run keeps them on the file it replaces. (Another user's run
// cannot see them, and the file it replaces loses them.)
TEST(SeamReach, KeepsTheAttributesOnlyRootSeesOnRootsRun) {
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  write_file(folder / "trip.rte", earlier("trip.rte"));
  if (geteuid() != 0 || setxattr((folder / "trip.rte").c_str(), "trusted.walk", "root's", 6, 0) != 0) {
    GTEST_SKIP() << "trusted attributes are root's, on a file system that keeps them";
  }
  struct stat before {};
  stat((folder / "trip.rte").c_str(), &before);
  EXPECT_EQ(shell(folder.path(), "\"$kobu\" trip.twl; echo $?").out, "0\n");
  struct stat after {};
  stat((folder / "trip.rte").c_str(), &after);
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
  char value[8] = {};
  const ssize_t size = getxattr((folder / "trip.rte").c_str(), "trusted.walk", value, sizeof value);
  EXPECT_EQ(std::string(value, size > 0 ? static_cast<std::size_t>(size) : 0), "root's");
  EXPECT_EQ(read_file(folder / "trip.rte"), golden("trip.rte"));
}

// The system without memory for the input's open: "Out of memory", as anywhere else memory runs out; any other
// failure is the input that cannot be opened. Either way nothing is made.
TEST(SeamReach, SaysOutOfMemoryWhereTheInputCannotBeOpenedForWantOfIt) {
  for (const auto& [fail, message] :
       {std::pair{"open_input ENOMEM 1", "Out of memory"}, {"open_input EACCES 1", "Cannot open input TWL file."}}) {
    SCOPED_TRACE(fail);
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    const auto run = shell(folder.path(), std::string("KOBU_FAIL='") + fail + "' \"$faulty\" trip.twl; echo $?; ls");
    EXPECT_EQ(run.out, report(message) + "255\ntrip.twl\n");
  }
}

#else // Windows' own calls, under Wine as on Windows

// In place: a full disk at the allocation is a full disk, the file kept; an allocation the system lacks is made by
// writing zeros past the end, which are flushed before the bytes go in, and cut back when that fails.
TEST(SeamReach, ReservesRoomInPlaceOrKeepsTheFile) {
  struct Case {
    const char* fail;
    bool written;
  };
  const Case cases[] = {
      {"allocate ERROR_DISK_FULL 1", false},
      {"allocate ERROR_HANDLE_DISK_FULL 1", false},
      {"allocate ERROR_INVALID_PARAMETER 1", true},
      {"allocate ERROR_NOT_SUPPORTED 1", true},
      {"allocate ERROR_INVALID_PARAMETER 1; commit ENOSPC 1", false}, // the zeros' flush
      {"allocate ERROR_INVALID_PARAMETER 1; write ENOSPC 1", false},  // the zeros past the end
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.fail);
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    write_file(folder / "trip.wpt", earlier("trip.wpt"));
    fs::create_hard_link(folder / "trip.wpt", folder / "also.wpt");
    const auto run = run_with_faults(folder.path(), test.fail, {"-R", "-K", "trip.twl"});
    EXPECT_EQ(run.status, test.written ? 0 : 255);
    EXPECT_EQ(run.out, test.written ? "" : report("Cannot write WPT file trip.wpt"));
    EXPECT_EQ(read_file(folder / "also.wpt"), test.written ? golden("trip.wpt") : earlier("trip.wpt"));
  }
}

// Another program's lock on a file written in place is waited for, and the file written once it goes.
TEST(SeamReach, WaitsForAnotherProgramsLock) {
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  write_file(folder / "trip.wpt", earlier("trip.wpt"));
  fs::create_hard_link(folder / "trip.wpt", folder / "also.wpt");
  const HANDLE held = CreateFileW((folder / "also.wpt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  OVERLAPPED whole{};
  ASSERT_TRUE(LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));
  const auto let_go_at = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::thread let_go([&] {
    std::this_thread::sleep_until(let_go_at);
    OVERLAPPED all{};
    UnlockFileEx(held, 0, MAXDWORD, MAXDWORD, &all);
  });
  const auto run = testing::run_kobu(folder.path(), {"-R", "-K", "trip.twl"});
  const bool ended_after = std::chrono::steady_clock::now() >= let_go_at;
  let_go.join();
  CloseHandle(held);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(ended_after) << "the run did not wait for the lock";
  EXPECT_EQ(read_file(folder / "also.wpt"), golden("trip.wpt"));
  // The system's word that the lock is another's, made up: waited for as well.
  write_file(folder / "trip.wpt", earlier("trip.wpt"));
  EXPECT_EQ(run_with_faults(folder.path(), "lock ERROR_LOCK_VIOLATION 1", {"-R", "-K", "trip.twl"}).status, 0);
  EXPECT_EQ(read_file(folder / "also.wpt"), golden("trip.wpt"));
}

// A replacement that fails is reported, even where the earlier file holds this run's very bytes already (which
// counts as done only for a first run, whose name another run of the same conversion took meanwhile).
TEST(SeamReach, NeverTakesAFailedReplacementForDone) {
  for (const char* fail :
       {"rename ERROR_WRITE_PROTECT 0", "rename ERROR_ACCESS_DENIED 0", "rename ERROR_DISK_FULL 0"}) {
    SCOPED_TRACE(fail);
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    write_file(folder / "trip.wpt", golden("trip.wpt"));
    const auto run = run_with_faults(folder.path(), fail, {"-R", "-K", "trip.twl"});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, report("Cannot write WPT file trip.wpt"));
    EXPECT_EQ(read_file(folder / "trip.wpt"), golden("trip.wpt"));
    EXPECT_EQ(testing::temporaries_in(folder.path()), std::vector<std::string>{});
  }
}

#endif

} // namespace
} // namespace kobu::kept_whole
