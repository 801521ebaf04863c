#pragma once

// What the two systems' file calls share: the tests' seam and the temporaries' names; and what each system's own file
// does for the clean-up on a signal (interrupts.cpp).

#include "platform/file_system.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::file_system {

// True, with errno set, when the test asks this call to fail.
bool fails_on_purpose(Call call);

// Which system made a temporary, as its name tells: ".kobu-", 20 random letters and digits, then ".tmp" from a
// POSIX system, whose runs hold a lock on their live temporaries, or ".wtmp" from Windows, whose locks a POSIX system
// cannot see.
enum class TemporaryKind { none, posix, windows };

// A fresh temporary's name, of this system's kind. The exclusive creation, not the randomness, keeps names apart;
// the length keeps them apart from every name a person picks.
std::string temporary_name();

// The temporary name of this system's kind that belongs to an output named `leaf`: the same for every run, its 20
// letters and digits a digest of the name.
std::string temporary_name_for(std::string_view leaf);

TemporaryKind kind_of_temporary(std::string_view name);

// The kind of temporary this system makes (each system's own file says).
TemporaryKind this_system();

// The end of every rename of a new file into place: where its temporary is `left` (not renamed), it goes, by
// `remove` of its name, and the rename's error stays in errno; the new file then has no name. Gives `placed`.
template <class Remove> bool after_the_rename(NewFile& file, bool placed, bool left, Remove remove) {
  if (left) {
    const int error = errno;
    remove(file.name);
    errno = error;
  }
  file.name.clear();
  return placed;
}

// --- Each system's own, for the clean-up --------------------------------------------------------------------------

// Removes a listed name; called from a signal handler, so it makes only calls that may be made there.
void remove_for_cleanup(const CleanupEntry& entry);

// The signals beyond SIGINT and SIGTERM that clean up first, each given to `clean_up_on`, and those ignored.
void set_up_system_signals(void (*clean_up_on)(int));

} // namespace kobu::file_system
