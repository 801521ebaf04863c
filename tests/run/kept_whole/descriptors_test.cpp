// An output linked to one of the process's own descriptors.

#include "kept_whole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kobu::kept_whole {
namespace {

#ifndef _WIN32 // the descriptors of /proc and /dev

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

// The file a descriptor holds is reached through the descriptor's link, as a shell's `>>` reaches it, never by the
// text the link shows: standard output's file removed under the name it was opened by and kept under another (the
// link then reads "…/a.txt (deleted)"). It is written in place, whole: this run's bytes, cut to their size.
TEST(KeptWhole, WritesTheFileADescriptorHoldsUnderWhateverNameItIsKept) {
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  fs::create_symlink("/dev/stdout", folder / "trip.wpt");
  write_file(folder / "a.txt", std::string(800, 'x'));
  fs::create_hard_link(folder / "a.txt", folder / "b.txt");
  const auto run = shell(folder.path(), "{ rm a.txt && \"$kobu\" trip.twl; } >> a.txt; echo $?");
  EXPECT_EQ(run.out, "0\n");
  EXPECT_EQ(read_file(folder / "b.txt"), golden("trip.wpt"));
  EXPECT_EQ(names_in(folder.path()),
            (std::vector<std::string>{"b.txt", "trip.kml", "trip.rte", "trip.twl", "trip.wpt"}));
}

// A link to another process's descriptor (/proc/<pid>/fd/N, here the shell's) reaches that descriptor's file too,
// which is written in place, never replaced by a file of its name.
TEST(KeptWhole, WritesTheFileADescriptorOfAnotherProcessHolds) {
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  write_file(folder / "out.txt", std::string(800, 'x'));
  const ino_t file = facts_of(folder / "out.txt").st_ino;
  const auto run = shell(folder.path(), "sh -c 'exec 7>> out.txt; ln -s /proc/$$/fd/7 trip.wpt && \"$0\" trip.twl; "
                                        "echo $?' \"$kobu\"");
  EXPECT_EQ(run.out, "0\n");
  EXPECT_EQ(read_file(folder / "out.txt"), golden("trip.wpt"));
  EXPECT_EQ(facts_of(folder / "out.txt").st_ino, file) << "the descriptor's file itself, written in place";
  EXPECT_TRUE(fs::is_symlink(folder / "trip.wpt"));
}

// A descriptor's file is written by the rules of a file written in place: another program's lock waited for, the
// size limit checked before a byte changes; where either keeps the run from writing, the file is as it was.
TEST(KeptWhole, WritesTheFileADescriptorHoldsByTheRulesOfInPlace) {
  if (!testing::have_program("flock")) {
    GTEST_SKIP() << "flock (util-linux) holds the lock";
  }
  const std::string run_it = "\"$faulty\" trip.twl 5>> out.txt > /dev/null 2>&1";
  for (const std::string& hindered : {another_program_locking("out.txt") + "KOBU_LOCK_PATIENCE=1000 " + run_it +
                                          "; echo $?; " + let_go + "wait; rm .go",
                                      "(ulimit -f 1 && " + run_it + "); echo $?"}) {
    SCOPED_TRACE(hindered);
    const ScratchFolder folder;
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    fs::create_symlink("/dev/fd/5", folder / "trip.kml"); // 2,105 bytes, past a limit of 1 KiB
    write_file(folder / "out.txt", earlier("out.txt"));
    const auto run = shell(folder.path(), hindered);
    EXPECT_EQ(run.out, "255\n");
    EXPECT_EQ(read_file(folder / "out.txt"), earlier("out.txt"));
  }
}

// The same where the link's text names another file, in a mount namespace of the test's own: standard output's
// folder mounted over since (the text names the file on top), and a chroot with a /proc of its own whose standard
// output is a file outside (the text names the chroot's file of the same path). Each time standard output's file
// holds this run's bytes and the file the text names is as it was.
TEST(KeptWhole, WritesTheFileADescriptorHoldsWhereItsLinkNamesAnother) {
  const ScratchFolder folder;
  if (geteuid() != 0 || shell(folder.path(), "unshare -m true 2> /dev/null").status != 0 ||
      !testing::have_program("chroot") || !testing::have_program("ldd")) {
    GTEST_SKIP() << "needs root, a mount namespace of its own (unshare -m), chroot and ldd";
  }
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  {
    SCOPED_TRACE("its folder mounted over since");
    fs::create_directory(folder / "d");
    fs::create_symlink("/dev/stdout", folder / "trip.wpt");
    write_file(folder / "d" / "out.txt", std::string(800, 'x'));
    const auto run = shell(folder.path(), "unshare -m sh -c 'exec >> d/out.txt; mount -t tmpfs none d && "
                                          "echo on top > d/out.txt && \"$0\" trip.twl; echo $? >&2; "
                                          "cat d/out.txt >&2' \"$kobu\" 2>&1");
    EXPECT_EQ(run.out, "0\non top\n");
    EXPECT_EQ(read_file(folder / "d" / "out.txt"), golden("trip.wpt"));
  }
  {
    SCOPED_TRACE("a chroot with a /proc of its own");
    const fs::path root = folder / "root";
    const fs::path outside = folder / "out.txt";
    const fs::path inside = root / outside.relative_path(); // the same path in the chroot
    fs::create_directories(inside.parent_path());
    fs::create_directories(root / "dev");
    fs::create_directories(root / "proc");
    write_file(inside, "the chroot's");
    write_file(outside, std::string(800, 'x'));
    write_file(root / "trip.twl", testing::three_waypoint_trip());
    fs::create_symlink("/dev/stdout", root / "trip.wpt");
    fs::create_symlink("/proc/self/fd/1", root / "dev" / "stdout");
    ASSERT_EQ(shell(folder.path(), "cp \"$kobu\" root/kobu && for library in $(ldd \"$kobu\" | grep -o '/[^ ]*'); "
                                   "do cp -L --parents \"$library\" root || exit 1; done")
                  .status,
              0);
    const auto run = shell(folder.path(), "unshare -m sh -c 'mount -t proc proc root/proc && "
                                          "exec chroot root /kobu /trip.twl' >> out.txt; echo $?");
    EXPECT_EQ(run.out, "0\n");
    EXPECT_EQ(read_file(outside), golden("trip.wpt"));
    EXPECT_EQ(read_file(inside), "the chroot's");
  }
}

#endif

} // namespace
} // namespace kobu::kept_whole
