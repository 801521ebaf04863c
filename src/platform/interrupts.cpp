// The clean-up on an interrupt, the same on every system: the signals each system adds, how it removes a name and
// how it holds the signals are in its own file.

#include "platform/file_system.h"
#include "platform/file_system_shared.h"

#include <csignal>
#include <cstdlib>

namespace kobu::file_system {
namespace {

// A signal handler may only look at memory that is there whatever the program is doing: the list is made of entries
// that their outputs keep in place, and it changes only while the signals are held, so the handler never sees it
// half changed. The one piece of state the tool keeps outside its records.
CleanupEntry* volatile listed = nullptr;

void remove_listed() {
  for (const CleanupEntry* entry = listed; entry != nullptr; entry = entry->next) {
    remove_for_cleanup(*entry);
  }
}

extern "C" void remove_listed_and_end(int signal_number) {
  remove_listed();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// A signal that was ignored when the tool started (nohup, a background job) stays ignored.
void clean_up_on(int signal_number) {
  if (std::signal(signal_number, remove_listed_and_end) == SIG_IGN) {
    std::signal(signal_number, SIG_IGN);
  }
}

} // namespace

void install_interrupt_cleanup() {
  clean_up_on(SIGINT);
  clean_up_on(SIGTERM);
  set_up_system_signals(clean_up_on);
}

void remove_listed_and_exit(int status) {
  remove_listed();
  std::_Exit(status);
}

void list_for_cleanup(CleanupEntry& entry) {
  entry.next = listed;
  listed = &entry;
}

void unlist_for_cleanup(CleanupEntry& entry) {
  const SignalsHeld held;
  for (CleanupEntry* volatile* link = &listed; *link != nullptr; link = &(*link)->next) {
    if (*link == &entry) {
      *link = entry.next;
      entry.next = nullptr;
      return;
    }
  }
}

bool cleanup_list_is_empty() { return listed == nullptr; }

} // namespace kobu::file_system
