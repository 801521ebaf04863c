#pragma once

// Helpers shared by the tests: scratch folders, files as bytes, running the built tool, and the outside tools that
// some tests use as references; with those of the writers' tests (writer_support.h).

#include "platform/text_file.h"
#include "twl_builder.h"
#include "writer_support.h"
#include "writers/writers.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::testing {

// A fresh, empty folder, removed with everything in it when the test ends.
class ScratchFolder {
public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

// The names of the temporaries (".kobu-...") in a folder: none are left after any run.
std::vector<std::string> temporaries_in(const std::filesystem::path& folder);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// The three waypoints of the small walk that many tests convert (tests/golden holds its files): A1 at the
// whole-metre point nearest the false origin with 850 m, B2 north-east of it with no altitude and no description,
// C3 south-west of it at -12 m. As records, and as the bytes of its TWL file.
const std::vector<twl_builder::Record>& three_waypoint_records();
const std::string& three_waypoint_trip();

// One run of the built tool in a folder: its exit status (0 to 255), standard output and standard error.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};
ToolRun run_kobu(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                 const std::string& standard_input = "");
// The same with another build of the tool (the one with the fault seam, say).
ToolRun run_program(const std::string& program, const std::filesystem::path& folder,
                    const std::vector<std::string>& arguments, const std::string& standard_input = "");

// The path of the built tool, as tests pass it on the command line.
std::string kobu_path();

// A text as one word of a shell command.
std::string shell_quoted(const std::string& text);

// Runs a shell command; gives its exit status and standard output.
struct CommandRun {
  int status = -1;
  std::string out;
};
CommandRun run_command(const std::string& command);

// True when a program of that name is on the PATH.
bool have_program(const std::string& name);

// True on a CI machine, where a missing reference tool is a failure rather than a reason to skip.
bool on_ci();

// True where KOBU_FULL_SWEEPS is set (not "0"): the sweeps then take every point rather than the sample that stands
// for them, in CI's longer job.
bool full_sweeps();

// True in the Windows build of the tests.
constexpr bool on_windows() {
#ifdef _WIN32
  return true;
#else
  return false;
#endif
}

} // namespace kobu::testing

// Skips the test, or fails it on CI, when an outside tool is missing; names the Debian package to install. The
// Windows build leaves these checks to the Linux one, where the tools are.
#define KOBU_REQUIRE_PROGRAM(program, package)                                                                         \
  do {                                                                                                                 \
    if (::kobu::testing::on_windows()) {                                                                               \
      GTEST_SKIP() << program << " checks run in the Linux build";                                                     \
    }                                                                                                                  \
    if (!::kobu::testing::have_program(program)) {                                                                     \
      if (::kobu::testing::on_ci()) {                                                                                  \
        FAIL() << program << " is missing; install the Debian package " << package;                                    \
      }                                                                                                                \
      GTEST_SKIP() << program << " is missing; install the Debian package " << package << " to run this test";         \
    }                                                                                                                  \
  } while (false)
