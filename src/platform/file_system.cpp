/*
 * Makes and recognises the names of temporaries, compares output targets, and holds the hooks
 * through which tests replace failures, lock patience and the clock. The two makers of names and
 * the recogniser share one prefix, alphabet, length and pair of endings, so changing any of these
 * also changes which leftover files are recognised. The setters replace file-wide variables that
 * later calls read.
 */
#include "platform/file_system.h"
#include "platform/file_system_shared.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>

namespace kobu::file_system {
namespace {

// The tests' seam: set once, before a run, by a test program; never in the tool.
FaultInjector fault_injector = nullptr;
int patience = lock_patience;

std::int64_t steady_now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
void steady_sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
WaitClock wait_clock = {steady_now, steady_sleep};

constexpr std::string_view temporary_prefix = ".kobu-", posix_ending = ".tmp", windows_ending = ".wtmp";
constexpr std::size_t random_letters = 20;
constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string_view temporary_ending() { return this_system() == TemporaryKind::windows ? windows_ending : posix_ending; }

} // namespace

void inject_faults(FaultInjector injector) { fault_injector = injector; }

// Set this before a LockWaits is made, since that copies the patience at its construction.
void set_lock_patience_for_tests(int milliseconds) { patience = milliseconds; }
int lock_patience_now() { return patience; }

void set_wait_clock_for_tests(WaitClock clock) { wait_clock = clock; }
std::int64_t milliseconds_now() { return wait_clock.now(); }
void sleep_for_milliseconds(int milliseconds) { wait_clock.sleep(milliseconds); }

// An injector's nonzero answer becomes errno, as from a real failed call; on 0 errno is left
// alone.
bool fails_on_purpose(Call call) {
  if (fault_injector != nullptr) {
    if (const int error = fault_injector(call)) {
      errno = error;
      return true;
    }
  }
  return false;
}

std::string temporary_name() {
  std::random_device source;
  std::string name(temporary_prefix);
  for (std::size_t i = 0; i < random_letters; ++i) {
    name.push_back(letters[source() % letters.size()]);
  }
  name.append(temporary_ending());
  return name;
}

// Depends on the leaf alone, so a later run of the same output arrives at the same name.
std::string temporary_name_for(std::string_view leaf) {
  std::string name(temporary_prefix);
  // Two FNV-1a digests of the name, with different starts, ten letters or digits from each.
  for (std::uint64_t digest : {std::uint64_t{14695981039346656037u}, std::uint64_t{1099511628211u}}) {
    for (const char c : leaf) {
      // Without the cast, bytes above 127 would be sign-extended where char is signed, giving
      // another name there.
      digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211u;
    }
    // Takes base-36 digits, lowest first; 36^10 is about 3.7e15, well below 2^64.
    for (std::size_t i = 0; i < random_letters / 2; ++i, digest /= letters.size()) {
      name.push_back(letters[digest % letters.size()]);
    }
  }
  name.append(temporary_ending());
  return name;
}

TemporaryKind kind_of_temporary(std::string_view name) {
  if (name.substr(0, temporary_prefix.size()) != temporary_prefix) {
    return TemporaryKind::none;
  }
  name.remove_prefix(temporary_prefix.size());
  // A name must go on past its 20 letters; the length test also keeps the substr below within
  // range.
  if (name.size() <= random_letters || name.substr(0, random_letters).find_first_not_of(letters) != name.npos) {
    return TemporaryKind::none;
  }
  const std::string_view ending = name.substr(random_letters);
  return ending == posix_ending     ? TemporaryKind::posix
         : ending == windows_ending ? TemporaryKind::windows
                                    : TemporaryKind::none;
}

bool folder_forbids_creating(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Two hard links to one existing file match by device and inode though their names differ; if
// either file is missing, folder and leaf decide.
bool same_target(const Target& one, const Target& other) {
  if (one.facts.exists && other.facts.exists) {
    return one.facts.device == other.facts.device && one.facts.inode == other.facts.inode;
  }
  return one.folder.same_as(other.folder) && one.leaf == other.leaf;
}

} // namespace kobu::file_system
