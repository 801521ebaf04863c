// An output linked to one of the process's own descriptors.

#include "kept_whole.h"

#include <gtest/gtest.h>

#include <string>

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

#endif

} // namespace
} // namespace kobu::kept_whole
