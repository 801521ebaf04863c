// Shared sticky folders, where any user may leave a trap under an output's name.

#include "kept_whole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kobu::kept_whole {
namespace {

#ifndef _WIN32 // sticky folders, as POSIX systems have them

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
// Run only where the protections are off already, since a test changes no setting of the machine's. Where they are
// on, the test above reaches the tool's own rules all the same: the tool follows every link itself and opens no
// existing name to create it, so the system's protections, which judge only those, never judge for it.
TEST_F(AsAnotherUser, ReachesNoFileThatAShellWouldBeRefusedWithTheSystemsProtectionsOff) {
  for (const char* name : {"symlinks", "regular", "fifos"}) {
    const std::string setting = std::string("/proc/sys/fs/protected_") + name;
    if (run_command("cat " + setting + " 2> /dev/null").out != "0\n") {
      GTEST_SKIP() << "the system's protections are on here (" << setting << "), and a test changes none of them";
    }
  }
  reaches_no_file_that_a_shell_would_be_refused("off");
}

#endif

} // namespace
} // namespace kobu::kept_whole
