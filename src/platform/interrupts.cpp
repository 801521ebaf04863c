#include "platform/file_system.h"

#include <csignal>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kobu::file_system {
namespace {

// A signal handler may only look at memory that is there whatever the program is doing, so the names it removes sit
// in a fixed table of the process: the one piece of state the tool keeps outside its records. Each entry points to
// the name held by its output's record until that output is finished.
constexpr int max_temporaries = 8;
const std::filesystem::path::value_type* volatile temporaries[max_temporaries] = {};

extern "C" void remove_temporaries_and_end(int signal_number) {
  for (const auto* volatile& entry : temporaries) {
    if (const auto* name = entry) {
#ifdef _WIN32
      _wunlink(name);
#else
      unlink(name);
#endif
    }
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

} // namespace

namespace {

// A signal that was ignored when the tool started (nohup, a background job) stays ignored.
void clean_up_on(int signal_number) {
  if (std::signal(signal_number, remove_temporaries_and_end) == SIG_IGN) {
    std::signal(signal_number, SIG_IGN);
  }
}

} // namespace

void install_interrupt_cleanup() {
  clean_up_on(SIGINT);
  clean_up_on(SIGTERM);
#ifdef SIGHUP
  clean_up_on(SIGHUP);
#endif
}

bool register_temporary(const std::filesystem::path& temporary) {
  for (const auto* volatile& entry : temporaries) {
    if (entry == nullptr) {
      entry = temporary.c_str();
      return true;
    }
  }
  return false;
}

void forget_temporary(const std::filesystem::path& temporary) {
  for (const auto* volatile& entry : temporaries) {
    if (entry == temporary.c_str()) {
      entry = nullptr;
    }
  }
}

} // namespace kobu::file_system
