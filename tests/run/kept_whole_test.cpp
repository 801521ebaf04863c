// Every file whole on the disk: the system calls that a full disk, a quota, a failing device or a long name make
// fail; signals and the file size limit; other users' files, shared folders, access control lists; links. Whatever
// happens, a file of an output's name is the earlier one or this run's, whole, and nothing the run made is left.

#include "platform/file_system_shared.h"
#include "test_support.h"
#include "twl_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kobu {
namespace {

using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;
namespace fs = std::filesystem;

std::string golden(const std::string& name) { return read_file(std::string(KOBU_GOLDEN_DIR) + "/" + name); }
std::string earlier(const std::string& name) { return "an earlier " + name + "\r\n"; }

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

#ifdef _WIN32 // the same rules through the seam, with Windows' own calls

// Runs the tool with the fault seam, with KOBU_FAIL and KOBU_CALLS set as given.
testing::ToolRun run_with_faults(const fs::path& folder, const std::string& fail, const std::string& calls = "") {
  _putenv_s("KOBU_FAIL", fail.c_str());
  _putenv_s("KOBU_CALLS", calls.c_str());
  auto run = testing::run_program(KOBU_WITH_FAULTS, folder, {"trip.twl"});
  _putenv_s("KOBU_FAIL", "");
  _putenv_s("KOBU_CALLS", "");
  return run;
}

// Every new file reaches the disk (the C runtime's flush, _commit) before any output takes its name.
TEST(KeptWhole, FlushesEveryNewFileBeforeItTakesItsName) {
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  write_file(folder / "trip.rte", earlier("trip.rte"));
  const auto run = run_with_faults(folder.path(), "", (folder / "calls").string());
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

#ifndef _WIN32 // system calls made to fail, signals, users and links are POSIX matters

using testing::run_command;
using testing::shell_quoted;
using testing::temporaries_in;

const std::vector<std::string> none;
const char* const outputs[] = {"trip.wpt", "trip.rte", "trip.kml"};

std::string report(const std::string& message) { return testing::crlf("** Kobu Error - " + message + "\n \n"); }

// The names in a folder, temporaries included.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// LeakSanitizer cannot run under a tracer: a sanitized tool run under strace goes without it.
const std::string untraced_leaks = "export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0; ";

// Runs a shell command in the folder with $kobu (and $faulty, the tool with the seam) set.
testing::CommandRun shell(const fs::path& folder, const std::string& command) {
  return run_command("cd " + shell_quoted(folder.string()) + " && kobu=" + shell_quoted(testing::kobu_path()) +
                     " faulty=" + shell_quoted(KOBU_WITH_FAULTS) + " && { " + command + "\n}");
}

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

// Memory that runs out at any allocation of a run, and stays out (a process at its limit): the run says "Out of
// memory" and ends -1, never aborts, and each output is its earlier file (none on a first run) or this run's whole,
// with no temporary left.
TEST(KeptWhole, SaysOutOfMemoryAndKeepsEveryFileWholeWhereverMemoryRunsOut) {
  const char* const all[] = {"trip.wpt", "trip.rte", "trip.kml", "trip.gpx", "trip.csv"};
  const ScratchFolder whole;
  write_file(whole / "trip.twl", testing::three_waypoint_trip());
  ASSERT_EQ(shell(whole.path(), "\"$kobu\" +G +C trip.twl").status, 0);
  for (const bool earlier_run : {false, true}) {
    int failed_runs = 0;
    for (long first_failing = 1; first_failing < 100000; ++first_failing) {
      SCOPED_TRACE("earlier run " + std::to_string(earlier_run) + ", allocation " + std::to_string(first_failing));
      const ScratchFolder folder;
      write_file(folder / "trip.twl", testing::three_waypoint_trip());
      for (const char* name : all) {
        if (earlier_run) {
          write_file(folder / name, earlier(name));
        }
      }
      const auto run = shell(folder.path(), "KOBU_FAIL_ALLOCATION=" + std::to_string(first_failing) + " " +
                                                shell_quoted(KOBU_OUT_OF_MEMORY) + " +G +C trip.twl");
      for (const char* name : all) {
        const fs::path file = folder / name;
        const bool as_before = earlier_run ? fs::exists(file) && read_file(file) == earlier(name) : !fs::exists(file);
        EXPECT_TRUE(as_before || read_file(file) == read_file(whole / name)) << name;
      }
      EXPECT_EQ(temporaries_in(folder.path()), none);
      if (run.status == 0) { // the run needed fewer allocations: every one has been made to fail
        break;
      }
      ++failed_runs;
      ASSERT_EQ(run.status, 255);
      ASSERT_EQ(run.out, report("Out of memory"));
    }
    EXPECT_GT(failed_runs, 20); // the sweep reached the run's allocations
  }
}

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

// An output linked to one of the process's descriptors is written as a shell's `>` would write it: into the pipe,
// or the file, that the descriptor holds; a descriptor's file that was deleted is refused, and no file named after
// it appears.
TEST(KeptWhole, WritesThroughALinkToADescriptorAsAShellWould) {
  struct Case {
    const char* link;
    const char* command; // with $kobu, in the folder; prints what reached the descriptor
    const char* out;     // or "": the waypoint file's bytes
  };
  const Case cases[] = {
      {"/dev/stdout", "\"$kobu\" trip.twl | cat", ""},
      {"/proc/self/fd/1", "\"$kobu\" trip.twl | cat", ""},
      {"/dev/stderr", "\"$kobu\" trip.twl 2> got; cat got", ""},
      {"/dev/fd/1", "exec 5> gone.txt; rm gone.txt; \"$kobu\" trip.twl >&5 2> /dev/null; echo $?; ls",
       "255\ntrip.twl\ntrip.wpt\n"}, // refused before anything is made
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.link);
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    fs::create_symlink(test.link, folder / "trip.wpt");
    const auto run = shell(folder.path(), test.command);
    EXPECT_EQ(run.out, *test.out != '\0' ? std::string(test.out) : golden("trip.wpt"));
    EXPECT_EQ(fs::read_symlink(folder / "trip.wpt"), test.link);
  }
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
    const auto run = shell(folder.path(), std::string("flock -s trip.wpt sleep ") + (let_go ? "1.5" : "4") +
                                              " & sleep 0.3; KOBU_LOCK_PATIENCE=" + (let_go ? "10000" : "2000") +
                                              " \"$faulty\" trip.twl 2> said; echo $?; cat said; wait");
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

// A run held on a FIFO input, its outputs open, ended by a signal: nothing it made is left, neither the temporaries
// nor the names a first run made. A file past the size limit is a write that fails, reported, not a silent end.
TEST(KeptWhole, LeavesNothingBehindWhenASignalEndsTheRun) {
  for (const auto& [signal, status] :
       {std::pair{"INT", "130\n"}, {"TERM", "143\n"}, {"HUP", "129\n"}, {"QUIT", "131\n"}}) {
    const ScratchFolder folder;
    // A background job starts with SIGINT and SIGQUIT ignored, which the tool leaves so: env gives them back.
    const auto run =
        shell(folder.path(), std::string("mkfifo walk.twl && { env --default-signal=INT,QUIT "
                                         "\"$kobu\" walk.twl & pid=$!; exec 3>walk.twl; "
                                         "for i in $(seq 200); do "
                                         "[ $(ls -l /proc/$pid/fd | grep -c '(deleted)') -eq 3 ] && break; sleep 0.02; "
                                         "done; kill -") +
                                 signal + " $pid; sleep 0.1; exec 3>&-; wait $pid; echo $?; }");
    EXPECT_EQ(run.out, status) << signal;
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"walk.twl"}) << signal;
  }
}

// A signal ignored when the tool starts (nohup, a job started with it ignored) stays ignored: the run goes on and
// writes its files.
TEST(KeptWhole, LeavesASignalThatWasIgnoredAtTheStartIgnored) {
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  const auto run = shell(folder.path(), "mkfifo walk.twl && { (trap '' TERM HUP; exec \"$kobu\" walk.twl) & pid=$!; "
                                        "exec 3>walk.twl; for i in $(seq 200); do "
                                        "[ $(ls -l /proc/$pid/fd 2>/dev/null | grep -c '(deleted)') -eq 3 ] && break; "
                                        "sleep 0.02; done; kill -TERM $pid; kill -HUP $pid; sleep 0.1; "
                                        "cat trip.twl >&3; exec 3>&-; wait $pid; echo $?; }");
  EXPECT_EQ(run.out, "0\n");
  EXPECT_EQ(read_file(folder / "walk.wpt"),
            golden("trip.wpt").replace(golden("trip.wpt").find("trip.TWL"), 8, "walk.TWL"));
}

TEST(KeptWhole, ReportsAnOutputPastTheFileSizeLimit) {
  std::vector<twl_builder::Record> records;
  for (std::uint32_t i = 1; i <= 255; ++i) {
    records.push_back({"Waypoint " + std::to_string(i) + std::string(100, 'n'), 150000 + i * 97, 1100000 + i * 131,
                       static_cast<std::int32_t>(200 + i), std::string(200, 'd')});
  }
  const ScratchFolder folder;
  write_file(folder / "big.twl", twl_builder::file_bytes(records));
  for (const char* name : {"big.wpt", "big.rte", "big.kml"}) {
    write_file(folder / name, earlier(name));
  }
  fs::create_hard_link(folder / "big.wpt", folder / "also.wpt"); // written in place: never cut at the limit
  // 64 KiB: the waypoint file and the KML document are larger, the route file is too.
  const auto run = shell(folder.path(), "(ulimit -f 64 && \"$kobu\" big.twl); echo $?");
  EXPECT_EQ(run.out, report("Cannot write WPT file big.wpt") + report("Cannot write RTE file big.rte") +
                         report("Cannot write KML file big.kml") + "255\n");
  for (const char* name : {"big.wpt", "big.rte", "big.kml"}) {
    EXPECT_EQ(read_file(folder / name), earlier(name)) << name;
  }
  EXPECT_EQ(read_file(folder / "also.wpt"), earlier("big.wpt"));
  EXPECT_EQ(temporaries_in(folder.path()), none);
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

class KilledRun : public ::testing::TestWithParam<std::tuple<const char*, std::string>> {};

TEST_P(KilledRun, LeavesOnlyWholeFilesWhenKilledAtAnySystemCall) {
  if (!testing::have_program("strace")) {
    GTEST_SKIP() << "strace (Debian's strace) sends the signals";
  }
  // The sample kills at every call that can change a file or what is open, and at the first of every other name:
  // between two of the first kind a file stands as it stood after the earlier one. KOBU_FULL_SWEEPS kills at every
  // call, in CI's longer job.
  const std::string sweep = R"sh(golden=$1; kobu=$2; signal=$3; earlier=$4; full=$5
    exec 2> /dev/null # the shell's word of each kill
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 # LeakSanitizer cannot run under a tracer
    set_up() {
      rm -f trip.wpt trip.rte trip.kml also.wpt
      if [ -n "$earlier" ]; then printf %s "$earlier" > trip.wpt && ln trip.wpt also.wpt; fi
    }
    # Every call of a whole run, as the n-th call of its name.
    set_up && strace -o calls -qq "$kobu" trip.twl > /dev/null || echo "the run failed"
    # From the tool's own start (its first signal handler) on; the calls that only map memory change no file.
    declare -A seen
    points=()
    started=
    while read -r line; do
      name=${line%%(*}
      seen[$name]=$((${seen[$name]:-0} + 1))
      [ "$name" = rt_sigaction ] && started=yes
      case $name in exit_group | +++* | ---* | mmap | munmap | mprotect | brk | madvise | futex) continue ;; esac
      [ -n "$started" ] || continue
      case $name in
        open | openat | creat | write | pwrite64 | writev | close | fsync | fdatasync | rename | renameat | renameat2 | \
          link | linkat | unlink | unlinkat | fchmod | fchmodat | fchown | fchownat | ftruncate | fallocate | ioctl | \
          fsetxattr | setxattr | flock | fcntl | dup2 | dup3 | rt_sigaction | rt_sigprocmask | sync_file_range | exit) ;;
        *) [ -n "$full" ] || [ "${seen[$name]}" = 1 ] || continue ;;
      esac
      points+=("$name ${seen[$name]}")
    done < calls
    rm calls
    for point in "${points[@]}"; do
      set -- $point
      set_up
      strace -o /dev/null -e inject=$1:signal=$signal:when=$2 "$kobu" trip.twl > /dev/null
      for f in trip.wpt trip.rte trip.kml; do
        if [ ! -e $f ]; then
          [ -n "$earlier" ] && [ $f = trip.wpt ] && echo "$point: $f gone"
          continue
        fi
        cmp -s $f "$golden/$f" && continue
        [ $f = trip.wpt ] && [ -n "$earlier" ] && printf %s "$earlier" | cmp -s - $f && continue
        if [ $f = trip.wpt ] && [ -n "$earlier" ] && [ $signal = KILL ]; then
          size=$(stat -c %s "$golden/trip.wpt")
          head -c $size $f | cmp -s - "$golden/trip.wpt" &&
            cmp -s <(tail -c +$((size + 1)) $f) <(printf %s "$earlier" | tail -c +$((size + 1))) && continue
        fi
        echo "$point: $f is neither file"
      done
      [ -n "$earlier" ] && ! cmp -s trip.wpt also.wpt && echo "$point: the links differ"
      "$kobu" trip.twl > /dev/null || echo "$point: the next run failed"
      [ -z "$(ls -A | grep '^\.kobu-')" ] || echo "$point: a temporary is left"
    done
    echo "calls ${#points[@]}")sh";
  const auto [signal, earlier_file] = GetParam();
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  const auto run = shell(folder.path(), "bash -c " + shell_quoted(sweep) + " sweep " + shell_quoted(KOBU_GOLDEN_DIR) +
                                            " \"$kobu\" " + signal + " " + shell_quoted(earlier_file) + " " +
                                            (testing::full_sweeps() ? "full" : "''"));
  const std::vector<std::string> lines = testing::lines_of(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("calls ", 0), 0u) << run.out;
  EXPECT_GT(std::stoi(lines.back().substr(6)), 30) << "fewer calls than a run makes";
  EXPECT_EQ(lines.size(), 1u) << run.out;
}

INSTANTIATE_TEST_SUITE_P(FirstRunAndInPlace, KilledRun,
                         ::testing::Combine(::testing::Values("TERM", "KILL"),
                                            ::testing::Values(std::string(), earlier("trip.wpt"),
                                                              std::string(3000, 'x'))),
                         [](const auto& test) {
                           const std::string& earlier_file = std::get<1>(test.param);
                           return std::string(std::get<0>(test.param)) + (earlier_file.empty() ? "_first_run"
                                                                          : earlier_file.size() > 100
                                                                              ? "_over_a_longer_file"
                                                                              : "_in_place");
                         });
// Signals whose default ends the process without a handler of the tool's: held during a write in place as well.
INSTANTIATE_TEST_SUITE_P(InPlaceWithoutAHandler, KilledRun,
                         ::testing::Combine(::testing::Values("USR1", "ALRM"),
                                            ::testing::Values(std::string(3000, 'x'))),
                         [](const auto& test) { return std::string(std::get<0>(test.param)) + "_over_a_longer_file"; });

// File flags (chattr's no dump and no access times) stay with a replaced file.
TEST(KeptWhole, KeepsTheFileFlagsOfAReplacedFile) {
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  write_file(folder / "trip.wpt", earlier("trip.wpt"));
  if (!testing::have_program("chattr") || shell(folder.path(), "chattr +d +A trip.wpt").status != 0) {
    GTEST_SKIP() << "this file system keeps no file flags (or chattr, of Debian's e2fsprogs, is missing)";
  }
  EXPECT_EQ(testing::run_kobu(folder.path(), {"trip.twl"}).status, 0);
  EXPECT_EQ(read_file(folder / "trip.wpt"), golden("trip.wpt"));
  const auto flags = shell(folder.path(), "lsattr -d trip.wpt | cut -d' ' -f1 | tr -cd 'dA'");
  EXPECT_EQ(flags.out, "dA");
  EXPECT_EQ(temporaries_in(folder.path()), none);
}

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

// --- As a user who is not root -------------------------------------------------------------------------------

constexpr int user = 4201, colleague = 4202, shared_group = 4300;

// Runs the shell command as `user` (own group 4201, a member of 4300), with "$0" the tool: a copy in a folder
// open to every user, since the build tree may lie in a private one.
testing::CommandRun as_user(const fs::path& folder, const std::string& command) {
  const ScratchFolder tool;
  const fs::path copy = tool / "kobu";
  fs::permissions(tool.path(), fs::perms::all);
  fs::copy_file(testing::kobu_path(), copy);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  return shell(folder, "setpriv --reuid=" + std::to_string(user) + " --regid=" + std::to_string(user) +
                           " --groups=" + std::to_string(shared_group) + " -- sh -c " + shell_quoted(command) + " " +
                           shell_quoted(copy.string()));
}

void own(const fs::path& path, int owner, int group, fs::perms permissions) {
  ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(group)), 0) << path;
  fs::permissions(path, permissions);
}

struct stat facts_of(const fs::path& path) {
  struct stat facts {};
  stat(path.c_str(), &facts);
  return facts;
}

class AsAnotherUser : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0 || !testing::have_program("setpriv")) {
      GTEST_SKIP() << "runs as root, to act as other users with setpriv";
    }
    // The scratch folder and the way to it must be open to the user.
    fs::permissions(folder.path(), fs::perms::all);
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    fs::permissions(folder / "trip.twl", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }
  ScratchFolder folder;
};

using fs::perms;
constexpr perms rw_r_r = perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
constexpr perms rw_rw_r = rw_r_r | perms::group_write;

TEST_F(AsAnotherUser, RefusesAWriteProtectedOutputAndChangesNothing) {
  write_file(folder / "trip.rte", earlier("trip.rte")); // root's, 0644
  own(folder / "trip.rte", 0, 0, rw_r_r);
  const auto run = as_user(folder.path(), "\"$0\" trip.twl; echo $?");
  EXPECT_EQ(run.out, report("Cannot open RTE file trip.rte") + "255\n");
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"trip.rte", "trip.twl"}));
}

// The user's own file that the user made read-only is not replaced either.
TEST_F(AsAnotherUser, RefusesTheUsersOwnReadOnlyOutput) {
  write_file(folder / "trip.wpt", earlier("trip.wpt"));
  own(folder / "trip.wpt", user, user, perms::owner_read | perms::group_read | perms::others_read);
  const auto run = as_user(folder.path(), "\"$0\" trip.twl; echo $?");
  EXPECT_EQ(run.out, report("Cannot open WPT file trip.wpt") + "255\n");
  EXPECT_EQ(read_file(folder / "trip.wpt"), earlier("trip.wpt"));
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"trip.twl", "trip.wpt"}));
}

// A folder where the user may create nothing: the user's files in it are written in place, locked, so that runs
// at once take turns and each file is one run's whole output.
TEST_F(AsAnotherUser, WritesInPlaceInAReadOnlyFolderAndRunsTakeTurns) {
  for (const char* name : outputs) {
    write_file(folder / name, earlier(name));
    own(folder / name, user, user, rw_r_r);
  }
  own(folder.path(), 0, 0,
      perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
  const auto run = as_user(folder.path(), "for i in $(seq 10); do \"$0\" trip.twl & \"$0\" -h trip.twl & wait; "
                                          "for f in trip.wpt trip.rte trip.kml; do md5sum <$f; done; done");
  fs::permissions(folder.path(), perms::all);
  const std::vector<std::string> sums = testing::lines_of(run.out);
  ASSERT_EQ(sums.size(), 30u);
  // Each file is one of the two runs' outputs: with altitudes (the golden files) or without.
  const ScratchFolder without;
  write_file(without / "trip.twl", testing::three_waypoint_trip());
  ASSERT_EQ(shell(without.path(), "\"$kobu\" -h trip.twl").status, 0);
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const char* name = outputs[i % 3];
    const auto sum_of = [](const fs::path& file) {
      return testing::lines_of(run_command("md5sum <" + shell_quoted(file.string())).out)[0];
    };
    EXPECT_TRUE(sums[i] == sum_of(std::string(KOBU_GOLDEN_DIR) + "/" + name) || sums[i] == sum_of(without / name))
        << "round " << i / 3 + 1 << ": " << name << " is neither run's output";
  }
  EXPECT_EQ(temporaries_in(folder.path()), none);
}

// A drop box: a folder the user may write and enter but not read. Its files are made and replaced as anywhere, and
// the run says nothing failed.
TEST_F(AsAnotherUser, WritesIntoAFolderItMayNotRead) {
  own(folder.path(), 0, 0,
      perms::owner_all | perms::group_write | perms::group_exec | perms::others_write | perms::others_exec);
  for (int run = 1; run <= 2; ++run) { // made, then replaced
    SCOPED_TRACE(run);
    EXPECT_EQ(as_user(folder.path(), "\"$0\" trip.twl; echo $?").out, "0\n");
  }
  fs::permissions(folder.path(), perms::all);
  for (const char* name : outputs) {
    EXPECT_EQ(read_file(folder / name), golden(name)) << name;
  }
  EXPECT_EQ(temporaries_in(folder.path()), none);
}

// Shared sticky folders such as /tmp, where any user may leave a trap under an output's name: Kobu reaches nothing
// that the same user's `printf x >> NAME` would be refused on a system with Debian's protections, whatever the
// system is set to. Refused as a write-protected output is: the report, exit -1, nothing made or changed.
void reaches_no_file_that_a_shell_would_be_refused(const std::string& protections) {
  struct Trap {
    const char* what;
    bool as_root;        // root runs the tool; else the user
    const char* mode;    // of the shared folder, root's and of the group 4300
    const char* setup;   // as root, in the shared folder
    const char* message; // the report, or null where the run writes the file
    const char* written; // the file that then holds the output, from the shared folder
  };
  const Trap traps[] = {
      {"another user's link to a root-only file, root's run", true, "1777",
       "ln -s ../private/secret trip.kml && chown -h 4202 trip.kml", "Cannot open KML file trip.kml", nullptr},
      {"another user's link to a device, root's run", true, "1777",
       "ln -s ../private/null trip.wpt && chown -h 4202 trip.wpt", "Cannot open WPT file trip.wpt", nullptr},
      {"another user's link to the user's own file", false, "1777",
       "ln -s ../home/profile trip.rte && chown -h 4202 trip.rte", "Cannot open RTE file trip.rte", nullptr},
      {"another user's link through a folder", false, "1777",
       "ln -s ../home elsewhere && chown -h 4202 elsewhere && ln -s elsewhere/profile trip.rte && chown -h 4201 "
       "trip.rte",
       "Cannot open RTE file trip.rte", nullptr},
      {"another user's FIFO", false, "1777", "mkfifo -m 666 trip.wpt && chown 4202 trip.wpt",
       "Cannot open WPT file trip.wpt", nullptr},
      {"another user's file open to all", false, "1777",
       "echo x > trip.kml && chmod 666 trip.kml && chown 4202 trip.kml", "Cannot open KML file trip.kml", nullptr},
      {"another user's file open to the group, in the group's sticky folder", false, "1775",
       "echo x > trip.kml && chmod 666 trip.kml && chown 4202:4300 trip.kml", "Cannot open KML file trip.kml", nullptr},
      {"the user's own link", false, "1777", "ln -s ../home/profile trip.rte && chown -h 4201 trip.rte", nullptr,
       "../home/profile"},
      {"the folder owner's link", false, "1777", "ln -s ../home/profile trip.rte", nullptr, "../home/profile"},
      {"the folder owner's file open to all", false, "1777", "echo x > trip.kml && chmod 666 trip.kml", nullptr,
       "trip.kml"},
  };
  if (!testing::have_program("mknod")) {
    GTEST_SKIP() << "mknod is needed";
  }
  for (const Trap& trap : traps) {
    SCOPED_TRACE(std::string(trap.what) + ", the system's protections " + protections);
    const ScratchFolder root;
    fs::permissions(root.path(), perms::all);
    const fs::path shared = root / "shared";
    ASSERT_EQ(shell(root.path(), std::string("mkdir shared private home && chmod 700 private && chown 4201 home && "
                                             "chgrp 4300 shared && chmod ") +
                                     trap.mode +
                                     " shared && echo secret > private/secret && mknod private/null c 1 3 "
                                     "&& echo profile > home/profile && chown 4201 home/profile")
                  .status,
              0);
    write_file(shared / "trip.twl", testing::three_waypoint_trip());
    own(shared / "trip.twl", trap.as_root ? 0 : user, trap.as_root ? 0 : user, rw_r_r);
    ASSERT_EQ(shell(shared, trap.setup).status, 0);
    const std::vector<std::string> names = names_in(shared);
    const std::string tool = "timeout 20 \"$0\" trip.twl; echo $?";
    const auto run = trap.as_root ? shell(shared, "timeout 20 \"$kobu\" trip.twl; echo $?") : as_user(shared, tool);
    if (trap.message != nullptr) {
      EXPECT_EQ(run.out, report(trap.message) + "255\n");
      EXPECT_EQ(names_in(shared), names);
    } else {
      EXPECT_EQ(run.out, "0\n");
      const std::string name = fs::path(trap.written).extension() == ".kml" ? "trip.kml" : "trip.rte";
      EXPECT_EQ(read_file(shared / trap.written), golden(name));
    }
    EXPECT_EQ(read_file(root / "private" / "secret"), "secret\n");
    if (trap.written == nullptr || std::string(trap.written) != "../home/profile") {
      EXPECT_EQ(read_file(root / "home" / "profile"), "profile\n");
    }
    EXPECT_EQ(temporaries_in(shared), none);
  }
}

TEST_F(AsAnotherUser, ReachesNoFileThatAShellWouldBeRefusedInASharedStickyFolder) {
  reaches_no_file_that_a_shell_would_be_refused("as they are");
}

// The same with the system's protections off, as on a system without Debian's settings: the tool's own rules hold.
// The one test that changes the machine's settings: CTest runs it alone, and it puts them back.
TEST_F(AsAnotherUser, ReachesNoFileThatAShellWouldBeRefusedWithTheSystemsProtectionsOff) {
  const std::string settings = "/proc/sys/fs/protected_";
  const std::vector<std::string> names = {"symlinks", "regular", "fifos"};
  std::vector<std::string> before;
  for (const std::string& name : names) {
    before.push_back(testing::lines_of(run_command("cat " + settings + name).out).at(0));
  }
  const auto set_all = [&](const std::vector<std::string>& values) {
    bool set = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
      set = run_command("echo " + values[i] + " > " + settings + names[i] + " 2>/dev/null").status == 0 && set;
    }
    return set;
  };
  if (!set_all({"0", "0", "0"})) {
    set_all(before);
    GTEST_SKIP() << "the system's protections cannot be changed here";
  }
  reaches_no_file_that_a_shell_would_be_refused("off");
  set_all(before);
}

// Other users' files and shared folders: each file keeps its owner, group, access control list and attributes.
TEST_F(AsAnotherUser, KeepsOwnerGroupAccessListAndAttributesOfEveryFile) {
  if (!testing::have_program("setfacl") || !testing::have_program("setfattr")) {
    GTEST_SKIP() << "setfacl and setfattr (Debian's acl and attr) are needed";
  }
  // A folder of the group's: a colleague's file that the user may write (written in place, since the user cannot
  // give a new file the colleague's name), the user's own file of the shared group, and the user's file with an
  // access control list and an attribute.
  own(folder.path(), 0, shared_group, perms::all);
  write_file(folder / "trip.wpt", earlier("trip.wpt"));
  own(folder / "trip.wpt", colleague, shared_group, rw_rw_r | perms::others_write);
  write_file(folder / "trip.rte", earlier("trip.rte"));
  own(folder / "trip.rte", user, shared_group, rw_rw_r);
  write_file(folder / "trip.kml", earlier("trip.kml"));
  own(folder / "trip.kml", user, user, rw_r_r);
  ASSERT_EQ(run_command("setfacl -m u:4203:rw " + shell_quoted((folder / "trip.kml").string()) +
                        " && setfattr -n user.walk -v kept " + shell_quoted((folder / "trip.kml").string()))
                .status,
            0);
  const auto run = as_user(folder.path(), "\"$0\" trip.twl; echo $?");
  EXPECT_EQ(run.out, "0\n");
  for (const char* name : outputs) {
    EXPECT_EQ(read_file(folder / name), golden(name)) << name;
  }
  EXPECT_EQ(facts_of(folder / "trip.wpt").st_uid, static_cast<uid_t>(colleague));
  EXPECT_EQ(facts_of(folder / "trip.wpt").st_gid, static_cast<gid_t>(shared_group));
  EXPECT_EQ(facts_of(folder / "trip.rte").st_gid, static_cast<gid_t>(shared_group));
  EXPECT_EQ(facts_of(folder / "trip.rte").st_mode & 0777, 0664u);
  const std::string kml = shell_quoted((folder / "trip.kml").string());
  EXPECT_NE(run_command("getfacl -p " + kml).out.find("user:4203:rw-"), std::string::npos);
  EXPECT_EQ(run_command("getfattr --only-values -n user.walk " + kml).out, "kept");
  EXPECT_EQ(temporaries_in(folder.path()), none);
}

#endif

} // namespace
} // namespace kobu
