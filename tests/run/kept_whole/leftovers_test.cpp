// Nothing a run made is left behind for long: a name another run left under a random name (where the output's own
// temporary name was another's), a named temporary (where the system makes no file without a name) when a
// termination or want of memory ends the run, another user's file at a temporary's name never taken for a leftover.

#include "kept_whole.h"
#include "platform/file_system_shared.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kobu::kept_whole {
namespace {

#ifndef _WIN32

const std::string named_temporaries = "KOBU_FAIL='unnamed EOPNOTSUPP 0' ";

// The output's own temporary name is another's, so a run renames through a random one; killed in that moment, it
// leaves that name, which the next run of the output removes (and the other's name stays). The same where new files
// have names from the start.
TEST(Leftovers, ARandomNameThatAKilledRunLeftGoesWithTheNextRun) {
  if (!testing::have_program("strace")) {
    GTEST_SKIP() << "strace (Debian's strace) kills the run";
  }
  struct Trap {
    const char* what;
    const char* make; // in the folder, the trap named $trap
  };
  std::vector<Trap> traps = {{"a FIFO", "mkfifo \"$trap\""}, {"a link", "ln -s trip.twl \"$trap\""}};
  if (geteuid() == 0) {
    traps.push_back({"another user's file", "echo theirs > \"$trap\" && chown 4202 \"$trap\""});
  }
  for (const Trap& trap : traps) {
    for (const std::string& way : {std::string("\"$kobu\""), "env " + named_temporaries + "\"$faulty\""}) {
      SCOPED_TRACE(std::string(trap.what) + ", " + way);
      const ScratchFolder folder;
      write_file(folder / "trip.twl", testing::three_waypoint_trip());
      for (const char* name : outputs) {
        write_file(folder / name, earlier(name));
      }
      const std::string name = file_system::temporary_name_for("trip.wpt");
      ASSERT_EQ(shell(folder.path(), "trap=" + shell_quoted(name) + "; " + trap.make).status, 0);
      std::string killed = untraced_leaks;
      killed.append("strace -o /dev/null -e inject=renameat:signal=KILL:when=1 ").append(way).append(" -R -K trip.twl");
      shell(folder.path(), killed);
      ASSERT_EQ(temporaries_in(folder.path()).size(), 2u) << "the killed run left no name";
      EXPECT_EQ(read_file(folder / "trip.wpt"), earlier("trip.wpt"));
      EXPECT_EQ(shell(folder.path(), way + " trip.twl 2>&1; echo $?").out, "0\n");
      EXPECT_EQ(temporaries_in(folder.path()), std::vector<std::string>{name});
      for (const char* output : outputs) {
        EXPECT_EQ(read_file(folder / output), golden(output)) << output;
      }
    }
  }
}

// Root's run takes no other user's file for a killed run's, though it may remove it; nor does a user's run, which
// without the privilege of naming a file by its descriptor alone (CAP_DAC_READ_SEARCH) still gets a free name.
TEST(Leftovers, AnotherUsersFileAtTheOutputsOwnNameStays) {
  if (geteuid() != 0 || !testing::have_program("setpriv")) {
    GTEST_SKIP() << "runs as root, to act as another user with setpriv";
  }
  for (const bool as_user : {false, true}) {
    SCOPED_TRACE(as_user ? "a user's run" : "root's run");
    const ScratchFolder folder;
    fs::permissions(folder.path(), fs::perms::all);
    write_file(folder / "trip.twl", testing::three_waypoint_trip());
    for (const char* name : outputs) {
      write_file(folder / name, earlier(name));
    }
    const std::string trap = file_system::temporary_name_for("trip.wpt");
    write_file(folder / trap, "a colleague's");
    const std::string run =
        as_user ? "chown 4201:4201 trip.* && setpriv --reuid=4201 --regid=4201 --clear-groups -- " : "";
    // The colleague's file not even readable by the user, who cannot tell whose it is.
    const auto result =
        shell(folder.path(), "chown 4202:4202 " + shell_quoted(trap) + " && chmod 600 " + shell_quoted(trap) +
                                 " && chmod 644 trip.twl && " +
                                 "cp \"$kobu\" /tmp/kobu-as-user-$$ && chmod 755 /tmp/kobu-as-user-$$ && " + run +
                                 "/tmp/kobu-as-user-$$ trip.twl; echo $?; rm -f /tmp/kobu-as-user-$$");
    EXPECT_EQ(result.out, "0\n");
    EXPECT_EQ(read_file(folder / trap), "a colleague's");
    EXPECT_EQ(temporaries_in(folder.path()), std::vector<std::string>{trap});
    for (const char* output : outputs) {
      EXPECT_EQ(read_file(folder / output), golden(output)) << output;
    }
  }
}

// Memory that runs out at any allocation, where new files have names: the run removes what it made, at once (not
// the next run), says "Out of memory" and ends -1; each output is its earlier file or this run's whole.
TEST(Leftovers, NamedTemporariesGoWhenMemoryRunsOut) {
  sweep_out_of_memory("unnamed EOPNOTSUPP 0", "+G +C", {"trip.wpt", "trip.rte", "trip.kml", "trip.gpx", "trip.csv"});
}

// A termination at any system call of a run whose new files have names: the run removes them before it ends (not
// the next run), and each output is its earlier file or this run's whole. A kill -9 at any call that makes, names or
// locks a file, which nothing can catch, leaves them to the next run, which removes them.
TEST(Leftovers, NamedTemporariesGoWhenATerminationEndsTheRun) {
  if (!testing::have_program("strace")) {
    GTEST_SKIP() << "strace (Debian's strace) sends the signals";
  }
  const std::string sweep = R"sh(golden=$1; faulty=$2
    exec 2> /dev/null # the shell's word of each kill
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 KOBU_FAIL='unnamed EOPNOTSUPP 0'
    set_up() { rm -f trip.wpt trip.kml && printf 'an earlier trip.rte\r\n' > trip.rte; }
    sampled() {
      case $1 in
        openat | write | close | fsync | renameat | renameat2 | linkat | unlinkat | flock | fchmod | fchown | \
          fsetxattr | rt_sigprocmask) ;;
        *) return 1 ;;
      esac
    })sh" + list_points + R"sh(
    set_up && list_points "$faulty" trip.twl
    end_at() {
      local point="$1 $2" signal
      for signal in TERM KILL; do
        [ $signal = KILL ] && case $1 in openat | renameat | renameat2 | linkat | unlinkat | flock) ;; *) continue ;; esac
        set_up
        strace -o /dev/null -e inject=$1:signal=$signal:when=$2 "$faulty" trip.twl > /dev/null
        [ $signal = KILL ] || [ -z "$(ls -A | grep '^\.kobu-')" ] || echo "$signal at $point: a temporary is left"
        for f in trip.wpt trip.rte trip.kml; do
          [ -e $f ] || { [ $f = trip.rte ] && echo "$signal at $point: $f gone"; continue; }
          cmp -s $f "$golden/$f" && continue
          [ $f = trip.rte ] && printf 'an earlier trip.rte\r\n' | cmp -s - $f && continue
          echo "$signal at $point: $f is neither file"
        done
        [ $signal = KILL ] && { "$faulty" -R -K trip.twl > /dev/null || echo "KILL at $point: the next run failed"; }
        [ -z "$(ls -A | grep '^\.kobu-')" ] || echo "$signal at $point: a temporary is left after the next run"
      done
    }
    sweep_points end_at trip.twl
    echo "points ${#points[@]}")sh";
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  const auto run = shell(folder.path(),
                         "bash -c " + shell_quoted(sweep) + " sweep " + shell_quoted(KOBU_GOLDEN_DIR) + " \"$faulty\"");
  const std::vector<std::string> lines = testing::lines_of(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("points ", 0), 0u) << run.out;
  EXPECT_GT(std::stoi(lines.back().substr(7)), 20) << "fewer calls than a run makes";
  EXPECT_EQ(lines.size(), 1u) << run.out;
}

#endif

} // namespace
} // namespace kobu::kept_whole
