// As a user who is not root: write-protected outputs, read-only folders and folders the user may not read.

#include "kept_whole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kobu::kept_whole {
namespace {

#ifndef _WIN32 // other users, as POSIX systems have them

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

#endif

} // namespace
} // namespace kobu::kept_whole
