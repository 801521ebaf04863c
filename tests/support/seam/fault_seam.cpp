// Linked into a copy of the tool for the tests: KOBU_FAIL="<call> <error> <n>" makes the n-th call of that kind (0:
// every one) fail with that error, as a full disk, a quota or a failing device would make it fail; several such
// faults, separated by ";", each count their own calls. KOBU_CALLS=<file> writes there the name of each call of the
// seam, a line each, in the order they come (and on Windows each flush of the C runtime, as "commit").
// KOBU_AT="<call> <n>" runs the shell command KOBU_AT_COMMAND when the n-th call of that kind comes, before it
// goes on: another program acting at that very moment. KOBU_FAULT_AT="<call> <n>" makes the n-th call of that kind
// a real fault of the process's own (an illegal instruction). KOBU_CLOCK=instant: waits take no time, the clock
// moving on by each wait at once. KOBU_LOCK_PATIENCE: how long a run waits for a lock, in milliseconds. At the end of a
// run, the tool checks that every output took its temporary off the interrupt handler's list.

#include "fault_seam.h"

#include "platform/file_system.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using kobu::file_system::Call;

struct Fault {
  Call call = Call::flush;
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
bool comes(Fault& when, Call call) { return call == when.call && ++when.seen == when.nth; }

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
                                              {"reserve_space", Call::reserve_space},
                                              {"allocate", Call::allocate},
                                              {"room", Call::room},
                                              {"cut", Call::cut},
                                              {"lock", Call::lock},
                                              {"flush_folder", Call::flush_folder}};

const char* name_of(Call call) {
  for (const auto& [known, each] : calls) {
    if (each == call) {
      return known;
    }
  }
  return "?";
}

int inject(Call call) {
  kobu::testing::log_call(name_of(call));
  if (moment_command != nullptr && comes(moment, call)) {
    std::system(moment_command);
  }
  if (crashes && comes(crash, call)) {
    __builtin_trap(); // an instruction that faults, which no sanitizer takes for its own
  }
  for (int i = 0; i < fault_count; ++i) {
    Fault& fault = faults[i];
    if (call == fault.call) {
      ++fault.seen;
      return fault.nth == 0 || fault.seen == fault.nth ? fault.error : 0;
    }
  }
  return 0;
}

int error_named(const std::string& name) {
  const std::pair<const char*, int> errors[] = {
#ifdef EDQUOT // Windows has no quota error of its own
      {"EDQUOT", EDQUOT},
#endif
      {"ENOSPC", ENOSPC}, {"ENAMETOOLONG", ENAMETOOLONG}, {"EIO", EIO},       {"EPERM", EPERM},
      {"EACCES", EACCES}, {"EOPNOTSUPP", EOPNOTSUPP},     {"EISDIR", EISDIR}, {"ENOTSUP", ENOTSUP}};
  for (const auto& [known, error] : errors) {
    if (name == known) {
      return error;
    }
  }
  std::abort(); // a test that names an error this seam does not know is wrong
}

Call call_named(const std::string& name) {
  for (const auto& [known, call] : calls) {
    if (name == known) {
      return call;
    }
  }
  std::abort(); // a test that names no call of the seam is wrong
}

// A clock that a sleep moves on at once.
std::int64_t instant_clock = 0;
std::int64_t instant_now() { return instant_clock; }
void instant_sleep(int milliseconds) { instant_clock += milliseconds; }

// Reads "<call> <n>" into `when`.
void read_moment(const char* words_of, Fault& when) {
  std::istringstream words(words_of);
  std::string call;
  words >> call >> when.nth;
  when.call = call_named(call);
}

// An output that ends with its temporary still listed would have the interrupt handler remove a name that is no
// longer its own.
void check_cleanup_list() {
  if (!kobu::file_system::cleanup_list_is_empty()) {
    std::abort();
  }
}

// Set before main runs.
const bool installed = [] {
  std::atexit(check_cleanup_list);
  if (const char* log = std::getenv("KOBU_CALLS")) {
    call_log = std::fopen(log, "wb"); // a line feed a line on every system
  }
  if (const char* clock = std::getenv("KOBU_CLOCK"); clock != nullptr && std::string(clock) == "instant") {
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
  if (const char* wanted = std::getenv("KOBU_FAIL")) {
    std::istringstream all(wanted);
    for (std::string one; std::getline(all, one, ';') && fault_count < 4; ++fault_count) {
      std::istringstream words(one);
      std::string call, error;
      Fault& fault = faults[fault_count];
      words >> call >> error >> fault.nth;
      fault.call = call_named(call);
      fault.error = error_named(error);
    }
  }
  kobu::file_system::inject_faults(inject);
  return true;
}();

} // namespace

void kobu::testing::log_call(const char* name) {
  if (call_log != nullptr) {
    std::fprintf(call_log, "%s\n", name);
    std::fflush(call_log);
  }
}
