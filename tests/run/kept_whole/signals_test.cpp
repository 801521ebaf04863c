// Every file whole when a signal ends the run, at any of its system calls, or when a file reaches the size limit:
// nothing the run made is left.

#include "kept_whole.h"
#include "twl_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kobu::kept_whole {
namespace {

#ifndef _WIN32 // signals and the size limit are POSIX matters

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

// The signals named after faults, sent by another process (`kill -SEGV`) at the write of an output written in place
// over a longer file: held as every other signal is, so that the file is this run's whole output, not this run's
// bytes followed by the earlier file's tail, at the write or the cut; then the run ends as the signal would end it.
TEST(KeptWhole, HoldsTheFaultsSignalsThatAnotherProcessSendsDuringAWriteInPlace) {
  if (!testing::have_program("strace")) {
    GTEST_SKIP() << "strace (Debian's strace) sends the signals";
  }
  for (const std::string point : {"pwrite64", "ftruncate"}) { // the write, and the cut to the new size
    for (const char* signal : {"SEGV", "BUS", "FPE", "ILL", "TRAP", "ABRT", "SYS"}) {
      SCOPED_TRACE(point + ", " + signal);
      const ScratchFolder folder;
      write_file(folder / "trip.twl", testing::three_waypoint_trip());
      write_file(folder / "trip.wpt", std::string(3000, 'x'));
      fs::create_hard_link(folder / "trip.wpt", folder / "also.wpt");
      const auto run =
          shell(folder.path(), untraced_leaks + "ulimit -c 0; strace -o /dev/null -e inject=" + point +
                                   ":signal=" + signal + ":when=1 \"$kobu\" trip.twl > /dev/null 2>&1; echo $?");
      EXPECT_NE(run.out, "0\n") << "the signal was not sent";
      EXPECT_EQ(read_file(folder / "trip.wpt"), golden("trip.wpt"));
      EXPECT_EQ(read_file(folder / "also.wpt"), golden("trip.wpt"));
    }
  }
}

// A real fault of the run's own while the signals are held (here at its write in place) is not held back: the run
// ends at once, by that fault, rather than going on or hanging.
TEST(KeptWhole, EndsAtOnceOnARealFaultWhileTheSignalsAreHeld) {
  const ScratchFolder folder;
  write_file(folder / "trip.twl", testing::three_waypoint_trip());
  for (const char* name : outputs) { // every output in place: their writes are the run's only ones
    write_file(folder / name, earlier(name));
    fs::create_hard_link(folder / name, folder / (std::string("also-") + name));
  }
  const auto run = shell(folder.path(), "ulimit -c 0; KOBU_FAULT_AT='write 1' timeout 20 \"$faulty\" trip.twl "
                                        "> /dev/null 2>&1; echo $?");
  EXPECT_EQ(run.out, "132\n") << "ended by SIGILL (128 + 4)";
  EXPECT_EQ(read_file(folder / "trip.wpt"), earlier("trip.wpt"));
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
    # The calls that only map memory change no file.
    sampled() {
      case $1 in exit_group | +++* | ---* | mmap | munmap | mprotect | brk | madvise | futex) return 1 ;; esac
      case $1 in
        open | openat | creat | write | pwrite64 | writev | close | fsync | fdatasync | rename | renameat | renameat2 | \
          link | linkat | unlink | unlinkat | fchmod | fchmodat | fchown | fchownat | ftruncate | fallocate | ioctl | \
          fsetxattr | setxattr | flock | fcntl | dup2 | dup3 | rt_sigaction | rt_sigprocmask | sync_file_range | exit) ;;
        *) [ -n "$full" ] || [ "$2" = 1 ] || return 1 ;;
      esac
    })sh" + list_points + R"sh(
    set_up && list_points "$kobu" trip.twl
    kill_at() {
      local point="$1 $2"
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
    }
    sweep_points kill_at trip.twl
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

#endif

} // namespace
} // namespace kobu::kept_whole
