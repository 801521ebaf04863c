#include "platform/file_system.h"

#include <csignal>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kobu::file_system {
namespace {

// A signal handler may only look at memory that is there whatever the program is doing: the list is made of entries
// that their outputs keep in place, and it changes only while the signals are held, so the handler never sees it
// half changed. The one piece of state the tool keeps outside its records.
CleanupEntry* volatile listed = nullptr;

void remove_listed() {
  for (const CleanupEntry* entry = listed; entry != nullptr; entry = entry->next) {
#ifdef _WIN32
    _wunlink(entry->name.c_str());
#else
    unlinkat(entry->folder, entry->name.c_str(), 0);
#endif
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
#ifndef _WIN32
  clean_up_on(SIGHUP);
  clean_up_on(SIGQUIT);
  // A file that grows past the size limit is a write that fails, reported as any other, not a silent end.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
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

#ifdef _WIN32
SignalsHeld::SignalsHeld() = default;
SignalsHeld::~SignalsHeld() = default;
#else
// Every signal another process can send, those whose default ends the process (SIGUSR1, SIGALRM, SIGPIPE, the
// real-time ones and the rest) as well as the four that clean up: held, each waits and then does what it would have
// done. Not the faults that the process's own instructions raise, which cannot wait.
SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigfillset(&held);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) {
    sigdelset(&held, fault);
  }
  sigprocmask(SIG_BLOCK, &held, &saved_.mask);
}
SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_.mask, nullptr); }
#endif

} // namespace kobu::file_system
