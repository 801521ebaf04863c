/*
 * Runs the built tool, or another program, as a child process and hands back its exit status and
 * both output streams as plain strings for tests to compare. The streams go through files in a
 * scratch folder of their own, apart from the folder the program works in, so a test that lists
 * its folder sees only what the run left there. On Windows the process is started directly,
 * elsewhere through a shell, and both ways bring the status into the range 0 to 255. The remaining
 * helpers read and write files as raw bytes, supply one shared sample trip and look at the
 * environment.
 */
#include "test_support.h"

#include "writers/writers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kobu::testing {

#ifdef _WIN32
// For cmd.exe, which runs std::system's commands on Windows. No test passes a double quote.
std::string shell_quoted(const std::string& text) { return "\"" + text + "\""; }
#else
// Nothing is special to the shell inside single quotes except the quote that ends them. Each one
// in the text therefore closes the string, adds an escaped quote and opens it again: Lions'
// becomes 'Lions'\'''.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}
#endif

namespace {

// On POSIX the result is a wait status, not an exit code. A tool returning -1 gives 255, and one
// killed by signal 9 gives 128 + 9 = 137, the shell's own convention.
int exit_status_of(int system_result) {
#ifdef _WIN32
  return system_result & 0xFF;
#else
  return WIFEXITED(system_result) ? WEXITSTATUS(system_result) : 128 + WTERMSIG(system_result);
#endif
}

} // namespace

ScratchFolder::ScratchFolder() {
  // Process numbers come round again (under Wine, soon), and a folder a test could not remove may still be there:
  // the name takes a random part too, and a name already taken is never used.
  static std::atomic<int> counter{0};
  static std::mt19937_64 random{std::random_device{}()};
  for (;;) {
    std::ostringstream name;
#ifdef _WIN32
    name << "kobu-test-" << ::_getpid();
#else
    name << "kobu-test-" << ::getpid();
#endif
    name << "-" << counter++ << "-" << std::hex << random();
    path_ = std::filesystem::temp_directory_path() / name.str();
    // True only when the folder was made by this call. A name already taken gives false, and the
    // loop tries again with the next counter value and a new random part.
    if (std::filesystem::create_directories(path_)) {
      return;
    }
  }
}

ScratchFolder::~ScratchFolder() {
  // With an error code the removal does not throw for a file it cannot delete, which from a
  // destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // A missing output thus fails the test by name instead of passing for an empty file.
    throw std::runtime_error("cannot read " + path.string());
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> temporaries_in(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Searching back from position 0 can match only at the start, so this is a prefix test.
    // Subfolders are not entered.
    if (entry.path().filename().string().rfind(".kobu-", 0) == 0) {
      found.push_back(entry.path().filename().string());
    }
  }
  return found;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const std::vector<twl_builder::Record>& three_waypoint_records() {
  // Built at the first call and kept until the program ends, so the references given out stay
  // valid.
  static const std::vector<twl_builder::Record> records = {
      {"A1", 170251, 1126868, 850, "Spring"}, {"B2", 200000, 1150000, 0, ""}, {"C3", 150000, 950000, -12, "Dry well"}};
  return records;
}

const std::string& three_waypoint_trip() {
  static const std::string trip = twl_builder::file_bytes(three_waypoint_records());
  return trip;
}

std::string kobu_path() {
  std::string path = KOBU_EXECUTABLE;
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

#ifdef _WIN32
namespace {

// One argument as the C runtime splits a Windows command line: in double quotes, with the backslashes before a
// quote (or before the closing one) doubled.
std::string command_line_argument(const std::string& argument) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // For a\"b, one backslash is pending when the quote comes: 2 * 1 + 1 = 3 are written before
    // it, two standing for the backslash and one escaping the quote. Before any other character
    // they are written as they came.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

HANDLE inheritable_file(const std::filesystem::path& path, bool for_writing) {
  // The TRUE lets the child inherit the handle. CreateProcessW must also be told to pass handles
  // on, or the child would have no usable streams.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.string().c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, for_writing ? CREATE_ALWAYS : OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

// Started directly, without cmd.exe between: no shell quoting, and the exit code as the process gave it.
ToolRun run_program(const std::string& program, const std::filesystem::path& folder,
                    const std::vector<std::string>& arguments, const std::string& standard_input) {
  const ScratchFolder streams;
  write_file(streams / "in", standard_input);
  std::string command_line = command_line_argument(program);
  for (const std::string& argument : arguments) {
    command_line += " " + command_line_argument(argument);
  }
  // The arguments are UTF-8, as the tool takes them: they go to it through the wide call, whole.
  const std::wstring wide_application = std::filesystem::u8path(program).wstring();
  // Not const, because CreateProcessW may write into the command line it is given.
  std::wstring wide_command_line = std::filesystem::u8path(command_line).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable_file(streams / "in", false);
  startup.hStdOutput = inheritable_file(streams / "out", true);
  startup.hStdError = inheritable_file(streams / "err", true);
  PROCESS_INFORMATION process{};
  ToolRun run;
  // Under Wine, with many tests at once, a process now and then fails to start: try again a few times.
  bool started = false;
  DWORD start_error = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    started = CreateProcessW(wide_application.c_str(), wide_command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             folder.wstring().c_str(), &startup, &process) != 0;
    if (!started) {
      start_error = GetLastError();
      Sleep(200);
    }
  }
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.status = static_cast<int>(code & 0xFF);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    CloseHandle(handle);
  }
  run.out = read_file(streams / "out");
  // When no attempt succeeded, the status keeps its initial -1, which no finished run can give,
  // and the error text carries the system's last error.
  run.err = started ? read_file(streams / "err") : "kobu did not start: error " + std::to_string(start_error);
  return run;
}
#else
ToolRun run_program(const std::string& program, const std::filesystem::path& folder,
                    const std::vector<std::string>& arguments, const std::string& standard_input) {
  const ScratchFolder streams;
  write_file(streams / "in", standard_input);
  // If the folder cannot be entered, the program does not run and its output files are not
  // created, so reading them below throws.
  std::string command = "cd " + shell_quoted(folder.string()) + " && " + shell_quoted(program);
  for (const std::string& argument : arguments) {
    command += " " + shell_quoted(argument);
  }
  command += " <" + shell_quoted((streams / "in").string()) + " >" + shell_quoted((streams / "out").string()) + " 2>" +
             shell_quoted((streams / "err").string());
  ToolRun run;
  run.status = exit_status_of(std::system(command.c_str()));
  run.out = read_file(streams / "out");
  run.err = read_file(streams / "err");
  return run;
}
#endif

ToolRun run_kobu(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                 const std::string& standard_input) {
  return run_program(kobu_path(), folder, arguments, standard_input);
}

CommandRun run_command(const std::string& command) {
  const ScratchFolder streams;
  const auto out = streams / "out";
  CommandRun run;
  // The redirection is added at the end of the text, so in a list such as "a; b" it takes only the
  // output of b. Standard error is not captured.
  run.status = exit_status_of(std::system((command + " >" + shell_quoted(out.string())).c_str()));
  run.out = read_file(out);
  return run;
}

bool have_program(const std::string& name) {
#ifdef _WIN32
  (void)name;
  return false; // the reference tools are the Linux build's
#else
  return std::system(("command -v " + shell_quoted(name) + " >/dev/null 2>&1").c_str()) == 0;
#endif
}

bool full_sweeps() {
  const char* full = std::getenv("KOBU_FULL_SWEEPS");
  // Unset, empty and "0" mean no; any other value means yes, even "false". The CI check below
  // differs: there "false" means no and "0" means yes.
  return full != nullptr && *full != '\0' && std::string(full) != "0";
}

bool on_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0' && std::string(ci) != "false";
}

} // namespace kobu::testing
