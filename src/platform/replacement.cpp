#include "platform/replacement.h"

#include "platform/console.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace kobu {
bool Replacement::open(const std::string& path) {
  abandon();
  look_through_folder_ = false;
  name_ = path;
  if (!file_system::resolve_target(path, target_)) {
    return false;
  }
  const file_system::FileFacts& facts = target_.facts;
  if (facts.directory) {
    errno = EISDIR;
    return false;
  }
  if (facts.exists && !facts.regular) {
    return open_device();
  }
  if (target_.descriptor_link) {
    return open_in_place(); // a descriptor's file: the name its link shows need not be the file's
  }
  // What a killed run of this output left under its own temporary name goes; where another has that name, the
  // folder is looked through for what a killed run left under a random one.
  look_through_folder_ = !file_system::clear_name_of_output(target_.folder, target_.leaf);
  if (facts.exists && facts.links > 1) {
    return open_in_place(); // a rename would leave the other names with the old bytes
  }
  if (!open_new_file()) {
    // A folder where nothing new can be made: the file itself is rewritten. Any other failure (no room, no inode, a
    // name too long) is final, and nothing has changed.
    return facts.exists && file_system::folder_forbids_creating(errno) && open_in_place();
  }
  if (facts.exists && !file_system::keep_attributes(new_file_.descriptor, target_)) {
    abandon(); // the new file could not be given what the old one has
    return open_in_place();
  }
  way_ = WriteWay::through_temporary;
  return true;
}

// A device or a FIFO, which a new file must never replace.
bool Replacement::open_device() {
  way_ = WriteWay::device;
  descriptor_ = file_system::open_device(target_);
  return descriptor_ >= 0;
}

bool Replacement::open_new_file() {
  const file_system::SignalsHeld held; // a named temporary made and listed together, or an interrupt would leave it
  if (!file_system::create_new_file(target_.folder, new_file_, entry_)) {
    return false;
  }
  listed_ = !new_file_.name.empty();
  return true;
}

bool Replacement::open_in_place() {
  way_ = WriteWay::in_place;
  descriptor_ = target_.descriptor_link ? file_system::open_device(target_)
                                        : file_system::open_for_writing(target_.folder, target_.leaf);
  file_system::FileFacts opened;
  const bool looked_at = descriptor_ >= 0 && file_system::facts_of_descriptor(descriptor_, opened) && opened.regular;
  // A descriptor's link reaches whatever the descriptor holds when it is opened: only the file looked at will do.
  const bool other_file =
      target_.descriptor_link && (opened.device != target_.facts.device || opened.inode != target_.facts.inode);
  if (!looked_at || other_file) {
    abandon();
    return false;
  }
  return true;
}

int Replacement::descriptor() const {
  switch (way_) {
  case WriteWay::through_temporary:
    return new_file_.descriptor;
  case WriteWay::device:
    return descriptor_;
  case WriteWay::in_place:
    break;
  }
  return -1;
}

void Replacement::start_writing_out() const {
  if (way_ == WriteWay::through_temporary) {
    file_system::start_writing_out(new_file_.descriptor);
  }
}

namespace {

// Runs take turns, and so do other programs that lock the file: the lock is waited for, the wait said after a
// second, and given up once the run's patience is spent, the file then left as it was. (A shared lock needs no more
// than the right to read the file, so that anyone may hold one: a wait without end would be theirs to impose, and so
// would one for each output in turn.)
bool take_lock(int descriptor, const std::string& name, file_system::LockWaits& waits) {
  const std::int64_t start = file_system::milliseconds_now();
  bool said = false;
  for (;;) {
    const file_system::Lock lock = file_system::try_lock_exclusively(descriptor);
    const std::int64_t waited = file_system::milliseconds_now() - start;
    if (lock != file_system::Lock::held_by_another) {
      waits.left -= std::min(waited, waits.left);
      return lock == file_system::Lock::taken;
    }
    if (waited >= waits.left) {
      waits.left = 0;
      write_stderr("Gave up waiting for the program that holds " + name + ": the file is as it was.\n");
      errno = EWOULDBLOCK;
      return false;
    }
    if (!said && waited >= 1000) {
      write_stderr("Waiting for another program that holds " + name + "\u2026\n");
      said = true;
    }
    file_system::sleep_for_milliseconds(20);
  }
}

} // namespace

// Runs take turns; the room is there before a byte changes, so that a full disk leaves the file as it was, and the
// signals are held from the reservation on, so that an interrupt leaves the earlier file or this run's.
bool Replacement::write_in_place(std::string_view whole, file_system::LockWaits& waits) const {
  if (!take_lock(descriptor_, name_, waits)) {
    return false;
  }
  const file_system::SignalsHeld held;
  file_system::FileFacts now; // as it is once this run holds the lock
  // A descriptor's file has no folder known: none to take the room in for a moment.
  const file_system::Folder unknown;
  if (!file_system::facts_of_descriptor(descriptor_, now) ||
      !file_system::reserve_space(target_.descriptor_link ? unknown : target_.folder, target_.leaf, descriptor_,
                                  whole.size(), now.size)) {
    return false;
  }
  return file_system::write_at_start(descriptor_, whole.data(), whole.size()) &&
         file_system::cut_to(descriptor_, whole.size()) && file_system::flush_to_disk(descriptor_);
}

bool Replacement::make_durable(std::string_view whole, file_system::LockWaits& waits) {
  bool done = true;
  switch (way_) {
  case WriteWay::device:
    break;
  case WriteWay::through_temporary:
    done = file_system::flush_to_disk(new_file_.descriptor);
    break;
  case WriteWay::in_place:
    done = write_in_place(whole, waits);
    break;
  }
  if (!done) {
    abandon();
    return false;
  }
  close_descriptor();
  return true;
}

// A first run whose name another program made meanwhile (another first run, most often): the file now there is
// looked at as a replacing run looks at it, and replaced as that run would replace it, given what it has (its owner,
// mode and attributes). One that a rename would change (more links, attributes that cannot be kept, another user's in
// a shared folder) or that is no regular file is left as it is, and the run says so.
bool Replacement::take_place_made_meanwhile() {
  for (int look = 0; look < 10 && (new_file_.descriptor >= 0 || !new_file_.name.empty()); ++look) {
    file_system::Target now;
    if (!file_system::resolve_target(name_, now) || !now.folder.same_as(target_.folder) || now.leaf != target_.leaf) {
      break;
    }
    if (!now.facts.exists) { // gone again: the name is free once more
      if (file_system::put_in_place(target_.folder, new_file_, target_.leaf, false)) {
        return true;
      }
      if (errno != EEXIST) {
        return false;
      }
      continue;
    }
    if (!now.facts.regular || now.facts.links > 1 || now.descriptor_link || file_system::denies_writing(now) ||
        !file_system::keep_attributes(new_file_.descriptor, now) || !file_system::flush_to_disk(new_file_.descriptor)) {
      break;
    }
    return file_system::put_in_place(target_.folder, new_file_, target_.leaf, true);
  }
  if (new_file_.descriptor >= 0 || !new_file_.name.empty()) {
    write_stderr("Another program made " + name_ + " meanwhile; it is left as it is.\n");
  }
  errno = EEXIST;
  return false;
}

bool Replacement::take_place() {
  if (way_ != WriteWay::through_temporary) {
    return true;
  }
  bool placed = false;
  {
    const file_system::SignalsHeld held;
    placed = file_system::put_in_place(target_.folder, new_file_, target_.leaf, target_.facts.exists);
    if (!placed && !target_.facts.exists && errno == EEXIST) {
      placed = take_place_made_meanwhile();
    }
    if (placed && listed_) {
      file_system::unlist_for_cleanup(entry_);
      listed_ = false;
    }
  }
  if (!placed) {
    abandon();
    return false;
  }
  if (new_file_.descriptor >= 0) { // still open until now, and so still locked
    file_system::close_descriptor(new_file_.descriptor);
  }
  new_file_ = {};
  return true;
}

void Replacement::close_descriptor() {
  if (descriptor_ >= 0) {
    file_system::close_descriptor(descriptor_);
    descriptor_ = -1;
  }
}

void Replacement::abandon() {
  close_descriptor();
  if (new_file_.descriptor >= 0 || !new_file_.name.empty()) {
    file_system::remove_new_file(target_.folder, new_file_);
  }
  if (listed_) {
    file_system::unlist_for_cleanup(entry_);
    listed_ = false;
  }
}

} // namespace kobu
