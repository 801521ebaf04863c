// What the tests of files kept whole share: the files a run is checked against, ways to run the tool in a folder,
// through a shell, as another user or on a small disk of its own, and the sweeps that more than one rule takes.

#ifndef KOBU_TESTS_RUN_KEPT_WHOLE_KEPT_WHOLE_H
#define KOBU_TESTS_RUN_KEPT_WHOLE_KEPT_WHOLE_H

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <stdlib.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kobu::kept_whole {

using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;
namespace fs = std::filesystem;

inline std::string golden(const std::string& name) { return read_file(std::string(KOBU_GOLDEN_DIR) + "/" + name); }
inline std::string earlier(const std::string& name) { return "an earlier " + name + "\r\n"; }
inline std::string report(const std::string& message) { return testing::crlf("** Kobu Error - " + message + "\n \n"); }

#ifdef _WIN32

// Runs the tool with the fault seam, with KOBU_FAIL and KOBU_CALLS set as given.
inline testing::ToolRun run_with_faults(const fs::path& folder, const std::string& fail,
                                        const std::vector<std::string>& arguments = {"trip.twl"},
                                        const std::string& calls = "") {
  _putenv_s("KOBU_FAIL", fail.c_str());
  _putenv_s("KOBU_CALLS", calls.c_str());
  auto run = testing::run_program(KOBU_WITH_FAULTS, folder, arguments);
  _putenv_s("KOBU_FAIL", "");
  _putenv_s("KOBU_CALLS", "");
  return run;
}

#else

using testing::run_command;
using testing::shell_quoted;
using testing::temporaries_in;

inline const std::vector<std::string> none;
inline const char* const outputs[] = {"trip.wpt", "trip.rte", "trip.kml"};

// The names in a folder, temporaries included.
inline std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// LeakSanitizer cannot run under a tracer: a sanitized tool run under strace goes without it.
inline const std::string untraced_leaks = "export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0; ";

// Runs a shell command in the folder with $kobu, $faulty (the tool with the fault seam) and $short (the tool that
// runs out of memory) set.
inline testing::CommandRun shell(const fs::path& folder, const std::string& command) {
  return run_command("cd " + shell_quoted(folder.string()) + " && export kobu=" + shell_quoted(testing::kobu_path()) +
                     " faulty=" + shell_quoted(KOBU_WITH_FAULTS) + " short=" + shell_quoted(KOBU_OUT_OF_MEMORY) +
                     " && { " + command + "\n}");
}

// Shell words that start another program holding a shared lock on `file` in the background, going on only once it
// holds it, however slow the machine; it lets go once `let_go` has been said, and `wait` then sees it end.
inline std::string another_program_locking(const std::string& file) {
  return "flock -s " + file + " sh -c ': > .held; until [ -e .go ]; do sleep 0.02; done' & " +
         "until [ -e .held ]; do sleep 0.01; done; rm .held; ";
}
inline const std::string let_go = "touch .go; ";

// Memory that runs out at any allocation of a run of `switches`, and stays out (a process at its limit), with the
// fault seam's `fail` (KOBU_FAIL) set: the run says "Out of memory" and ends -1, never aborts, and each output is its
// earlier file (none on a first run) or this run's whole, with no temporary left. Each of `files` is checked
// against a whole run's.
inline void sweep_out_of_memory(const std::string& fail, const std::string& switches,
                                const std::vector<std::string>& files) {
  const ScratchFolder whole;
  write_file(whole / "trip.twl", testing::three_waypoint_trip());
  ASSERT_EQ(shell(whole.path(), "\"$kobu\" " + switches + " trip.twl").status, 0);
  for (const bool earlier_run : {false, true}) {
    int failed_runs = 0;
    for (long first_failing = 1; first_failing < 100000; ++first_failing) {
      SCOPED_TRACE("earlier run " + std::to_string(earlier_run) + ", allocation " + std::to_string(first_failing));
      const ScratchFolder folder;
      write_file(folder / "trip.twl", testing::three_waypoint_trip());
      for (const std::string& name : files) {
        if (earlier_run) {
          write_file(folder / name, earlier(name));
        }
      }
      const auto run = shell(folder.path(), "KOBU_FAIL=" + shell_quoted(fail) +
                                                " KOBU_FAIL_ALLOCATION=" + std::to_string(first_failing) +
                                                " \"$short\" " + switches + " trip.twl");
      for (const std::string& name : files) {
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

// Bash words that define `list_points COMMAND...`: a whole run of the command under strace, and in `points` each of
// its system calls from the tool's own start (its first signal handler) on, as "<name> <n>" for the n-th call of that
// name, where the script's own `sampled <name> <n>` takes it. In a sanitizer's build the sanitizer's runtime takes the
// faults' signals before the tool starts: a kill there, before any of the tool's code, leaves what a kill at the
// tool's start leaves. And `sweep_points EACH FILE...`: EACH called as `EACH <name> <n>` for every one of `points`, by
// four sweepers at once, each in a folder of its own that holds a copy of the FILEs and takes every fourth point;
// what they print is the sweep's output. A sweep is one run after another, on one core at a time: four at once take
// about a quarter of the time where there are cores to spare.
inline const std::string list_points = R"sh(
    list_points() {
      strace -o calls -qq "$@" > /dev/null || echo "the run failed"
      declare -A seen
      local started= line name
      points=()
      while read -r line; do
        name=${line%%(*}
        seen[$name]=$((${seen[$name]:-0} + 1))
        case $line in
          'rt_sigaction(SIGSEGV,'* | 'rt_sigaction(SIGBUS,'* | 'rt_sigaction(SIGFPE,'*) ;;
          rt_sigaction*) started=yes ;;
        esac
        [ -n "$started" ] && sampled "$name" "${seen[$name]}" && points+=("$name ${seen[$name]}")
      done < calls
      rm calls
    }
    sweep_points() {
      local each=$1 sweeper
      shift
      for sweeper in 0 1 2 3; do
        mkdir "sweeper-$sweeper" && cp "$@" "sweeper-$sweeper/" || return
        (
          cd "sweeper-$sweeper" || exit
          for ((i = sweeper; i < ${#points[@]}; i += 4)); do
            "$each" ${points[i]}
          done
        ) &
      done
      wait
    })sh";

// --- A disk of the test's own ----------------------------------------------------------------------------------

// The reason a test of a disk of its own cannot run here, or empty: it runs as root, who may mount one (in a mount
// namespace of the test's own, which goes with it, so that the machine's mounts never change).
inline std::string no_small_disks() {
  if (geteuid() != 0) {
    return "a disk of the test's own is mounted only by root";
  }
  if (run_command("unshare -m --propagation private true 2>/dev/null").status != 0) {
    return "no mount namespace can be had here";
  }
  return "";
}

// Runs `script` in a fresh file system of the kind named (ext2, ext3, ext4: an image on a loop device, with
// `kept_for_root` per cent of it kept for root; tmpfs), `kilobytes` large, mounted on "disk" in the folder, with the
// shell's current folder there; the file system goes with the mount namespace it lives in. Gives the script's
// standard output; "skip: why" where the file system cannot be made here.
inline testing::CommandRun on_a_disk_of_its_own(const fs::path& folder, const std::string& kind, int kilobytes,
                                                const std::string& script, int kept_for_root = 0) {
  const std::string size = std::to_string(kilobytes) + "k";
  const std::string make = kind == "tmpfs"
                               ? "mount -t tmpfs -o size=" + size + " tmpfs disk"
                               : "truncate -s " + size + " image && mkfs." + kind + " -q -F -b 1024 -m " +
                                     std::to_string(kept_for_root) + " image 2>/dev/null && mount -o loop image disk";
  return shell(folder, "mkdir disk && unshare -m --propagation private sh -c " +
                           shell_quoted("{ " + make + "; } || { echo 'skip: no " + kind +
                                        " can be mounted here'; exit 0; }; cd disk && { " + script +
                                        "\n}; cd .. && umount disk") +
                           "; rm -f image; rmdir disk");
}

// Fills the disk of the current folder until `kilobytes` are left free, as this user may use them.
inline std::string leave_free(int kilobytes) {
  return "sync; head -c $(( $(stat -f -c '%a * %S' .) - " + std::to_string(kilobytes) +
         " * 1024 )) /dev/zero > filler; sync; ";
}

// --- As a user who is not root -------------------------------------------------------------------------------

constexpr int user = 4201, colleague = 4202, shared_group = 4300;

// Runs the shell command as `user` (own group 4201, a member of 4300), with "$0" the tool: a copy in a folder
// open to every user, since the build tree may lie in a private one.
inline testing::CommandRun as_user(const fs::path& folder, const std::string& command) {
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

inline void own(const fs::path& path, int owner, int group, fs::perms permissions) {
  ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(group)), 0) << path;
  fs::permissions(path, permissions);
}

inline struct stat facts_of(const fs::path& path) {
  struct stat facts {};
  stat(path.c_str(), &facts);
  return facts;
}

// Runs as root, to act as other users; the scratch folder and its input open to them.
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

#endif

} // namespace kobu::kept_whole

#endif
