// Linked into a copy of the tool for the tests: KOBU_FAIL="<call> <error> <n>" makes the n-th call of that kind (0:
// every one) fail with that error, as a full disk, a quota or a failing device would make it fail; several such
// faults, separated by ";", each count their own calls. On Windows "commit" is a call too (the C runtime's flush),
// and the errors include the system's own (ERROR_DISK_FULL and the like) for the calls that read the last error.
// KOBU_CALLS=<file> writes there the name of each call of the seam, a line each, in the order they come (and on
// Windows each flush of the C runtime, as "commit"). KOBU_AT="<call> <n>" runs the shell command KOBU_AT_COMMAND
// when the n-th call of that kind comes, before it goes on: another program acting at that very moment.
// KOBU_FAULT_AT="<call> <n>" makes the n-th call of that kind a real fault of the process's own (an illegal
// instruction). KOBU_CLOCK=instant: waits take no time, the clock moving on by each wait at once. KOBU_LOCK_PATIENCE:
// how long a run waits for a lock, in milliseconds. At the end of a run, the tool checks that every output took its
// temporary off the interrupt handler's list.

#include "fault_seam.h"

#include "platform/file_system.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using kobu::file_system::Call;

struct Fault {
  const char* call = ""; // its name, as the log shows it
  int error = 0;
  int nth = 0;
  int seen = 0;
};
Fault faults[4];
int fault_count = 0;
std::FILE* call_log = nullptr;
Fault moment; // KOBU_AT's call and which one (its error unused)
const char* moment_command = nullptr;
Fault crash; // KOBU_FAULT_AT's call and which one
bool crashes = false;

// The n-th call of the kind `when` names; counts every call of that kind.
bool comes(Fault& when, const char* name) { return std::strcmp(name, when.call) == 0 && ++when.seen == when.nth; }

const std::pair<const char*, Call> calls[] = {{"create_temporary", Call::create_temporary},
                                              {"unnamed", Call::unnamed},
                                              {"write", Call::write},
                                              {"short_write", Call::short_write},
                                              {"flush", Call::flush},
                                              {"link", Call::link},
                                              {"rename", Call::rename},
                                              {"owner", Call::owner},
                                              {"mode", Call::mode},
                                              {"attributes", Call::attributes},
                                              {"list_attributes", Call::list_attributes},
                                              {"reserve_space", Call::reserve_space},
                                              {"allocate", Call::allocate},
                                              {"room", Call::room},
                                              {"scratch", Call::scratch},
                                              {"scratch_flush", Call::scratch_flush},
                                              {"cut", Call::cut},
                                              {"lock", Call::lock},
                                              {"flush_folder", Call::flush_folder},
                                              {"open_input", Call::open_input}};
constexpr const char* commit = "commit"; // Windows' C runtime flush, which windows_flush_seam.cpp takes

const char* name_of(Call call) {
  for (const auto& [known, each] : calls) {
    if (each == call) {
      return known;
    }
  }
  return "?";
}

int inject(Call call) { return kobu::testing::injected_error(name_of(call)); }

int error_named(const char* name) {
  const std::pair<const char*, int> errors[] = {
#ifdef EDQUOT // Windows has no quota error of its own
      {"EDQUOT", EDQUOT},
#endif
#ifdef _WIN32 // the system's own, for the calls that read the last error
      {"ERROR_DISK_FULL", 112},
      {"ERROR_HANDLE_DISK_FULL", 39},
      {"ERROR_LOCK_VIOLATION", 33},
      {"ERROR_SHARING_VIOLATION", 32},
      {"ERROR_ACCESS_DENIED", 5},
      {"ERROR_WRITE_PROTECT", 19},
      {"ERROR_INVALID_PARAMETER", 87},
      {"ERROR_NOT_SUPPORTED", 50},
#endif
      {"ENOSPC", ENOSPC},
      {"ENAMETOOLONG", ENAMETOOLONG},
      {"EIO", EIO},
      {"EPERM", EPERM},
      {"EACCES", EACCES},
      {"EOPNOTSUPP", EOPNOTSUPP},
      {"EISDIR", EISDIR},
      {"ENOTSUP", ENOTSUP},
      {"ENOSYS", ENOSYS},
      {"EINVAL", EINVAL},
      {"EINTR", EINTR},
      {"ENOMEM", ENOMEM},
      {"ENOLCK", ENOLCK},
      {"EWOULDBLOCK", EWOULDBLOCK},
      {"E2BIG", E2BIG},
      {"ERANGE", ERANGE}};
  for (const auto& [known, error] : errors) {
    if (std::strcmp(name, known) == 0) {
      return error;
    }
  }
  std::abort(); // a test that names an error this seam does not know is wrong
}

const char* call_named(const char* name) {
  if (std::strcmp(name, commit) == 0) {
    return commit;
  }
  for (const auto& [known, call] : calls) {
    if (std::strcmp(name, known) == 0) {
      return known;
    }
  }
  std::abort(); // a test that names no call of the seam is wrong
}

// A clock that a sleep moves on at once.
std::int64_t instant_clock = 0;
std::int64_t instant_now() { return instant_clock; }
void instant_sleep(int milliseconds) { instant_clock += milliseconds; }

// Reads "<call> <n>" into `when`.
void read_moment(const char* words, Fault& when) {
  char call[40] = {};
  if (std::sscanf(words, " %39s %d", call, &when.nth) != 2) {
    std::abort(); // a test that names no call and count is wrong
  }
  when.call = call_named(call);
}

// An output that ends with its temporary still listed would have the interrupt handler remove a name that is no
// longer its own.
void check_cleanup_list() {
  if (!kobu::file_system::cleanup_list_is_empty()) {
    std::abort();
  }
}

// Set before main runs, allocating nothing, so that the allocation seam linked beside it counts the tool's alone.
const bool installed = [] {
  std::atexit(check_cleanup_list);
  if (const char* log = std::getenv("KOBU_CALLS")) {
    call_log = std::fopen(log, "wb"); // a line feed a line on every system
  }
  if (const char* clock = std::getenv("KOBU_CLOCK"); clock != nullptr && std::strcmp(clock, "instant") == 0) {
    kobu::file_system::set_wait_clock_for_tests({instant_now, instant_sleep});
  }
  if (const char* patience = std::getenv("KOBU_LOCK_PATIENCE")) {
    kobu::file_system::set_lock_patience_for_tests(std::atoi(patience));
  }
  if (const char* at = std::getenv("KOBU_AT")) {
    read_moment(at, moment);
    moment_command = std::getenv("KOBU_AT_COMMAND");
  }
  if (const char* at = std::getenv("KOBU_FAULT_AT")) {
    read_moment(at, crash);
    crashes = true;
  }
  for (const char* one = std::getenv("KOBU_FAIL"); one != nullptr && fault_count < 4; one = std::strchr(one, ';')) {
    one += *one == ';' ? 1 : 0;
    char call[40] = {};
    char error[40] = {};
    Fault& fault = faults[fault_count];
    if (std::sscanf(one, " %39s %39s %d", call, error, &fault.nth) != 3) {
      break; // none, or the end
    }
    fault.call = call_named(call);
    fault.error = error_named(error);
    ++fault_count;
  }
  kobu::file_system::inject_faults(inject);
  return true;
}();

} // namespace

// Allocates nothing (but for KOBU_AT's command), so that a copy of the tool with the allocation seam as well runs out
// of memory only where the tool itself allocates.
int kobu::testing::injected_error(const char* name) {
  if (call_log != nullptr) {
    std::fprintf(call_log, "%s\n", name);
    std::fflush(call_log);
  }
  if (moment_command != nullptr && comes(moment, name)) {
    std::system(moment_command);
  }
  if (crashes && comes(crash, name)) {
    __builtin_trap(); // an instruction that faults, which no sanitizer takes for its own
  }
  for (int i = 0; i < fault_count; ++i) {
    Fault& fault = faults[i];
    if (std::strcmp(name, fault.call) == 0) {
      ++fault.seen;
      return fault.nth == 0 || fault.seen == fault.nth ? fault.error : 0;
    }
  }
  return 0;
}
