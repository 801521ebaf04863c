// Every file whole when a system call fails: the calls that a full disk, a quota, a failing device or a long name
// make fail, through the fault seam; memory that runs out; the other ways taken where the first is not to be had.

#include "kept_whole.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kobu::kept_whole {
namespace {

#ifdef _WIN32 // the same rules through the seam, with Windows' own calls

// Every new file reaches the disk (the C runtime's flush, _commit) before any output takes its name.
TEST(KeptWhole, FlushesEveryNewFileBeforeItTakesItsName) {
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  write_file(folder / "trip.rte", earlier("trip.rte"));
  const auto run = run_with_faults(folder.path(), "", {"trip.twl"}, (folder / "calls").string());
  ASSERT_EQ(run.status, 0) << run.out;
  int flushed = 0;
  int named = 0;
  const std::string calls = read_file(folder / "calls");
  for (const std::string& call : testing::lines_of(calls)) {
    flushed += call == "commit" ? 1 : 0;
    if (call == "rename") {
      EXPECT_GE(flushed, 3) << "an output took its name before every new file was flushed";
      ++named;
    }
  }
  EXPECT_EQ(named, 3) << calls;
}

// Each call that can fail: the output it hits keeps its earlier file where the failure came before its bytes reached
// the name, and holds this run's where it came after; the run says so, and no temporary is left.
TEST(KeptWhole, KeepsTheEarlierFileWhenAWindowsCallFails) {
  struct Fault {
    const char* fail;
    bool two_links; // the waypoint file has a second hard link, so that it is written in place
    const char* message;
    bool holds_new;
  };
  const Fault faults[] = {
      {"create_temporary ENOSPC 1", false, "Cannot open WPT file trip.wpt", false},
      {"write EIO 1", false, "Cannot write WPT file trip.wpt", false},
      {"flush EIO 1", false, "Cannot write WPT file trip.wpt", false},
      {"rename EPERM 1", false, "Cannot write WPT file trip.wpt", false},
      {"lock EIO 1", true, "Cannot write WPT file trip.wpt", false},
      {"reserve_space ENOSPC 1", true, "Cannot write WPT file trip.wpt", false},
      {"cut EIO 1", true, "Cannot write WPT file trip.wpt", true},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.fail);
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    write_file(folder / "trip.wpt", earlier("trip.wpt"));
    if (fault.two_links) {
      fs::create_hard_link(folder / "trip.wpt", folder / "also.wpt");
    }
    const auto run = run_with_faults(folder.path(), fault.fail);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, testing::crlf("** Kobu Error - " + std::string(fault.message) + "\n \n"));
    EXPECT_EQ(read_file(folder / "trip.wpt"), fault.holds_new ? golden("trip.wpt") : earlier("trip.wpt"));
    if (fault.two_links) {
      EXPECT_EQ(read_file(folder / "also.wpt"), read_file(folder / "trip.wpt"));
    }
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      EXPECT_NE(entry.path().filename().string().rfind(".kobu-", 0), 0u) << entry.path().filename().string();
    }
  }
}

#endif

#ifndef _WIN32 // the POSIX calls, made to fail

struct Fault {
  const char* fail;     // KOBU_FAIL: the call, its error, which one
  bool earlier_run;     // files of the outputs' names are there before the run
  bool two_links;       // the waypoint file has a second hard link, so it is written in place
  const char* message;  // the report
  std::size_t failed;   // the output it names
  bool nothing_written; // a failure at the start: no output is written
  bool holds_new;       // the failure came after the output's bytes reached its name
};

// Each call that can fail, with the errors that make it fail in real use. The output it hits keeps its earlier
// file (or has none, on a first run) where the failure came before its bytes reached the name, and holds this run's
// where it came after (in place once the writing began, the folder's flush after its rename); the run says so and ends
// -1, and no temporary or new name is left.
TEST(KeptWhole, KeepsTheEarlierFileWhenACallOfTheFileServicesFails) {
  const Fault faults[] = {
      {"create_temporary ENOSPC 1", true, false, "Cannot open WPT file trip.wpt", 0, true, false},
      {"create_temporary EDQUOT 2", false, false, "Cannot open RTE file trip.rte", 1, true, false},
      {"create_temporary ENAMETOOLONG 3", true, false, "Cannot open KML file trip.kml", 2, true, false},
      {"flush EIO 1", true, false, "Cannot write WPT file trip.wpt", 0, false, false},
      {"flush EIO 3", false, false, "Cannot write KML file trip.kml", 2, false, false},
      {"rename EPERM 2", true, false, "Cannot write RTE file trip.rte", 1, false, false},
      {"link EIO 1", false, false, "Cannot write WPT file trip.wpt", 0, false, false},
      {"link EIO 2", true, false, "Cannot write RTE file trip.rte", 1, false, false},
      {"unnamed EOPNOTSUPP 0; rename EIO 3", true, false, "Cannot write KML file trip.kml", 2, false, false},
      {"unnamed EOPNOTSUPP 0; flush EIO 2", false, false, "Cannot write RTE file trip.rte", 1, false, false},
      {"write EIO 1", false, false, "Cannot write WPT file trip.wpt", 0, false, false},
      {"write EIO 3", true, false, "Cannot write KML file trip.kml", 2, false, false},
      {"reserve_space ENOSPC 1", true, true, "Cannot write WPT file trip.wpt", 0, false, false},
      // without a reservation call (ext2, FUSE, NFSv3), a full disk found by the scratch file
      {"allocate EOPNOTSUPP 0; room ENOSPC 1", true, true, "Cannot write WPT file trip.wpt", 0, false, false},
      {"lock EIO 1", true, true, "Cannot write WPT file trip.wpt", 0, false, false},
      {"cut EIO 1", true, true, "Cannot write WPT file trip.wpt", 0, false, true},
      {"flush EIO 1", true, true, "Cannot write WPT file trip.wpt", 0, false, true},
      {"flush_folder EIO 1", true, false, "Cannot write WPT file trip.wpt", 0, false, true},
      {"flush_folder EIO 3", false, false, "Cannot write KML file trip.kml", 2, false, true},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.fail);
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    if (fault.earlier_run) {
      for (const char* name : outputs) {
        write_file(folder / name, earlier(name));
      }
    }
    if (fault.two_links) {
      fs::create_hard_link(folder / "trip.wpt", folder / "also.wpt");
    }
    const std::vector<std::string> before = names_in(folder.path());
    const auto run = shell(folder.path(), std::string("KOBU_FAIL='") + fault.fail + "' \"$faulty\" trip.twl");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, report(fault.message));
    for (std::size_t i = 0; i < 3; ++i) {
      const fs::path file = folder / outputs[i];
      if (i == fault.failed && fault.holds_new) {
        EXPECT_EQ(read_file(file), golden(outputs[i])) << outputs[i];
      } else if (i == fault.failed || fault.nothing_written) {
        if (fault.earlier_run) {
          EXPECT_EQ(read_file(file), earlier(outputs[i])) << outputs[i];
        } else {
          EXPECT_FALSE(fs::exists(file)) << outputs[i];
        }
      } else {
        EXPECT_EQ(read_file(file), golden(outputs[i])) << outputs[i];
      }
    }
    if (fault.two_links) {
      EXPECT_EQ(read_file(folder / "also.wpt"), read_file(folder / "trip.wpt"));
    }
    EXPECT_EQ(temporaries_in(folder.path()), none);
    if (fault.nothing_written) {
      EXPECT_EQ(names_in(folder.path()), before);
    }
  }
}

// Memory that runs out at any allocation of a run of every output, whose new files have no names: the run says "Out
// of memory" and ends -1, never aborts, and each output is its earlier file (none on a first run) or this run's
// whole, with no temporary left.
TEST(KeptWhole, SaysOutOfMemoryAndKeepsEveryFileWholeWhereverMemoryRunsOut) {
  sweep_out_of_memory("", "+G +C", {"trip.wpt", "trip.rte", "trip.kml", "trip.gpx", "trip.csv"});
}

// A new file that cannot be given what the replaced one has (its owner, its mode, its attributes), or a folder that
// forbids making one: the file is written in place instead, and keeps all it had. Where no file can be made without
// a name (no O_TMPFILE: EOPNOTSUPP, or EISDIR from an older system), a named temporary serves, and none is left.
// Writes that take only part of their bytes are written on from where they stopped.
TEST(KeptWhole, TakesAnotherWayWhereTheFirstIsNotToBeHad) {
  struct Way {
    const char* fail;
    bool in_place;
  };
  std::vector<Way> ways = {{"", false},
                           {"short_write EIO 0", false},
                           {"mode EPERM 0", true},
                           {"attributes ENOTSUP 0", true},
                           {"create_temporary EPERM 0", true},
                           {"unnamed EOPNOTSUPP 0", false},
                           {"unnamed EISDIR 0", false},
                           {"short_write EIO 0; create_temporary EPERM 0", true}};
  if (geteuid() == 0) {
    ways.push_back({"owner EPERM 0", true});
  }
  for (const Way& way : ways) {
    SCOPED_TRACE(way.fail);
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    std::vector<ino_t> inodes;
    for (const char* name : outputs) {
      write_file(folder / name, earlier(name));
      if (geteuid() == 0) {
        ASSERT_EQ(chown((folder / name).c_str(), 4202, 4202), 0);
      }
      ASSERT_EQ(chmod((folder / name).c_str(), 02664), 0);
      struct stat status {};
      stat((folder / name).c_str(), &status);
      inodes.push_back(status.st_ino);
    }
    const auto run = shell(folder.path(), std::string("KOBU_FAIL='") + way.fail + "' \"$faulty\" trip.twl");
    EXPECT_EQ(run.status, 0) << run.out;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(read_file(folder / outputs[i]), golden(outputs[i]));
      struct stat status {};
      stat((folder / outputs[i]).c_str(), &status);
      EXPECT_EQ(status.st_ino == inodes[i], way.in_place) << outputs[i];
      EXPECT_EQ(status.st_mode & 07777, 02664u) << outputs[i] << ": its mode, set-group-ID bit included";
      EXPECT_EQ(status.st_uid, geteuid() == 0 ? 4202u : geteuid()) << outputs[i];
    }
    EXPECT_EQ(temporaries_in(folder.path()), none);
  }
}

// Each new file reaches the disk before it is given its name: its flush comes before its link or rename.
TEST(KeptWhole, FlushesEachNewFileBeforeItIsNamed) {
  if (!testing::have_program("strace")) {
    GTEST_SKIP() << "strace (Debian's strace) lists the calls";
  }
  for (const char* way : {"\"$kobu\"", "env KOBU_FAIL='unnamed EOPNOTSUPP 0' \"$faulty\""}) {
    SCOPED_TRACE(way);
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    write_file(folder / "trip.rte", earlier("trip.rte")); // renamed over; the others linked in place
    // Each naming call with the descriptor or temporary it names, and each flush with its descriptor.
    const auto run = shell(folder.path(), untraced_leaks +
                                              std::string("strace -qq -o calls -e trace=openat,fsync,linkat,renameat,"
                                                          "renameat2 ") +
                                              way + " trip.twl > /dev/null && cat calls");
    ASSERT_EQ(run.status, 0);
    std::map<std::string, std::string> descriptor_of; // a temporary's name: its descriptor
    std::set<std::string> flushed;                    // descriptors
    int named = 0;
    for (const std::string& line : testing::lines_of(run.out)) {
      const auto quoted = [&](std::size_t nth) {
        std::size_t at = 0;
        for (std::size_t i = 0; i <= nth; ++i) {
          at = line.find('"', at) + 1;
        }
        return line.substr(at, line.find('"', at) - at);
      };
      const std::string result = line.substr(line.rfind("= ") + 2);
      if (line.rfind("openat(", 0) == 0 && line.find("O_CREAT") != std::string::npos &&
          quoted(0).rfind(".kobu-", 0) == 0) {
        descriptor_of[quoted(0)] = result;
      } else if (line.rfind("fsync(", 0) == 0) {
        flushed.insert(line.substr(6, line.find(')') - 6));
      } else if (line.rfind("linkat(AT_FDCWD, \"/proc/self/fd/", 0) == 0) {
        EXPECT_EQ(flushed.count(quoted(0).substr(14)), 1u) << "named before its flush: " << line;
        ++named;
      } else if (line.rfind("rename", 0) == 0 && descriptor_of.count(quoted(0)) != 0) {
        EXPECT_EQ(flushed.count(descriptor_of[quoted(0)]), 1u) << "renamed before its flush: " << line;
        ++named;
      }
    }
    EXPECT_GE(named, 3) << run.out;
  }
}

#endif

} // namespace
} // namespace kobu::kept_whole
