// Everything a replaced file had: its file flags, its owner, group, access control list and attributes.

#include "kept_whole.h"

#include <gtest/gtest.h>

#include <string>

namespace kobu::kept_whole {
namespace {

#ifndef _WIN32 // file flags, owners and access control lists as POSIX systems keep them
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
} // namespace kobu::kept_whole
