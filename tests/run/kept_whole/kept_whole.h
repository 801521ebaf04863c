// What the tests of files kept whole share: the files a run is checked against, and ways to run the tool in a
// folder, through a shell, or as another user.

#ifndef KOBU_TESTS_RUN_KEPT_WHOLE_KEPT_WHOLE_H
#define KOBU_TESTS_RUN_KEPT_WHOLE_KEPT_WHOLE_H

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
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

#ifndef _WIN32

using testing::run_command;
using testing::shell_quoted;
using testing::temporaries_in;

inline const std::vector<std::string> none;
inline const char* const outputs[] = {"trip.wpt", "trip.rte", "trip.kml"};

inline std::string report(const std::string& message) { return testing::crlf("** Kobu Error - " + message + "\n \n"); }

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

// Runs a shell command in the folder with $kobu (and $faulty, the tool with the seam) set.
inline testing::CommandRun shell(const fs::path& folder, const std::string& command) {
  return run_command("cd " + shell_quoted(folder.string()) + " && kobu=" + shell_quoted(testing::kobu_path()) +
                     " faulty=" + shell_quoted(KOBU_WITH_FAULTS) + " && { " + command + "\n}");
}

// Shell words that start another program holding a shared lock on `file` in the background, going on only once it
// holds it, however slow the machine; it lets go once `let_go` has been said, and `wait` then sees it end.
inline std::string another_program_locking(const std::string& file) {
  return "flock -s " + file + " sh -c ': > .held; until [ -e .go ]; do sleep 0.02; done' & " +
         "until [ -e .held ]; do sleep 0.01; done; rm .held; ";
}
inline const std::string let_go = "touch .go; ";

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
