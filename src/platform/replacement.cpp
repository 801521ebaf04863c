#include "platform/replacement.h"

#include <cerrno>

namespace kobu {
namespace fsys = file_system;

namespace {

// An entry naming `leaf` in the folder, for the interrupt's cleanup.
void describe(fsys::CleanupEntry& entry, const fsys::Folder& folder, const std::string& leaf) {
#ifdef _WIN32
  entry.name = folder.path / std::filesystem::u8path(leaf);
#else
  entry.folder = folder.descriptor;
  entry.name = leaf;
#endif
}

} // namespace

bool Replacement::open(const std::string& path) {
  abandon();
  // Twice at most: a run beside this one may make the name between the look and the creation.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!fsys::resolve_target(path, target_)) {
      return false;
    }
    const fsys::FileFacts& facts = target_.facts;
    if (facts.directory) {
      errno = EISDIR;
      return false;
    }
    if (facts.exists && !facts.regular) { // a device or a FIFO, which a temporary must never replace
      way_ = WriteWay::device;
      descriptor_ = fsys::open_device(target_.folder, target_.leaf);
      return descriptor_ >= 0;
    }
    fsys::remove_abandoned_temporaries(target_.folder);
    if (facts.exists) {
      break;
    }
    // A first run: the name is made now, empty, so that a name the system refuses is known before anything is
    // written; it is listed, so that an interrupt removes it again.
    const fsys::SignalsHeld held;
    const int made = fsys::create_new(target_.folder, target_.leaf);
    if (made < 0 && errno == EEXIST) {
      continue;
    }
    if (made < 0) {
      return false;
    }
    const bool known = fsys::facts_of_descriptor(made, made_);
    fsys::close_descriptor(made);
    if (!known) {
      fsys::remove_name(target_.folder, target_.leaf);
      return false;
    }
    made_name_ = true;
    describe(name_entry_, target_.folder, target_.leaf);
#ifndef _WIN32
    name_entry_.device = made_.device;
    name_entry_.inode = made_.inode;
#endif
    name_entry_.only_while_empty = true;
    fsys::list_for_cleanup(name_entry_);
    break;
  }

  // A rename would change what the file is: the other links would keep the old bytes, or the sticky folder would
  // refuse to let this user replace another's file.
  const bool exists = target_.facts.exists && !made_name_;
  bool in_place = exists && (target_.facts.links > 1 || target_.sticky_folder_of_another_user);
  if (!in_place && !open_temporary()) {
    if (!(exists && fsys::folder_forbids_creating(errno))) {
      abandon(); // no room, no inode, a name too long: "Cannot open", and nothing changes
      return false;
    }
    in_place = true; // a folder where nothing new can be made
  }
  if (!in_place && exists && !fsys::keep_attributes(descriptor_, target_)) {
    remove_temporary(); // the new file could not be given what the old one has
    in_place = true;
  }
  if (!in_place) {
    way_ = WriteWay::through_temporary;
    return true;
  }
  way_ = WriteWay::in_place;
  descriptor_ = fsys::open_for_writing(target_.folder, target_.leaf);
  fsys::FileFacts opened;
  if (descriptor_ < 0 || !fsys::facts_of_descriptor(descriptor_, opened) || !opened.regular) {
    abandon();
    return false;
  }
  return true;
}

bool Replacement::open_temporary() {
  const fsys::SignalsHeld held; // made and listed together, or an interrupt between them would leave it
  descriptor_ = fsys::create_temporary(target_.folder, temporary_);
  if (descriptor_ < 0) {
    temporary_.clear();
    return false;
  }
  describe(temporary_entry_, target_.folder, temporary_);
  fsys::list_for_cleanup(temporary_entry_);
  return true;
}

void Replacement::remove_temporary() {
  if (descriptor_ >= 0) {
    fsys::close_descriptor(descriptor_);
    descriptor_ = -1;
  }
  if (!temporary_.empty()) {
    fsys::remove_name(target_.folder, temporary_);
    fsys::unlist_for_cleanup(temporary_entry_);
    temporary_.clear();
  }
}

void Replacement::start_writing_out() const {
  if (way_ == WriteWay::through_temporary) {
    fsys::start_writing_out(descriptor_);
  }
}

bool Replacement::finish(std::string_view whole) {
  bool done = true;
  switch (way_) {
  case WriteWay::device:
    break;
  case WriteWay::through_temporary:
    done = fsys::flush_to_disk(descriptor_);
    break;
  case WriteWay::in_place: {
    // Runs take turns; the room is there before a byte changes, so that a full disk leaves the file as it was.
    if (!fsys::lock_exclusively(descriptor_) || !fsys::reserve_space(descriptor_, whole.size())) {
      done = false;
      break;
    }
    const fsys::SignalsHeld held; // an interrupt now would leave the file half old, half new
    done = fsys::write_at_start(descriptor_, whole.data(), whole.size()) && fsys::cut_to(descriptor_, whole.size()) &&
           fsys::flush_to_disk(descriptor_);
    break;
  }
  }
  if (!done) {
    abandon();
    return false;
  }
  if (way_ != WriteWay::through_temporary) {
    fsys::close_descriptor(descriptor_);
    descriptor_ = -1;
  }
  return true;
}

bool Replacement::take_place() {
  if (way_ != WriteWay::through_temporary) {
    return true;
  }
#ifdef _WIN32
  // Windows renames no file that is open.
  fsys::close_descriptor(descriptor_);
  descriptor_ = -1;
#endif
  // Elsewhere renamed while still open and so still locked: a run beside this one never takes it for an abandoned
  // one.
  if (!fsys::rename_into_place(target_.folder, temporary_, target_.leaf)) {
    abandon();
    return false;
  }
  if (descriptor_ >= 0) {
    fsys::close_descriptor(descriptor_);
    descriptor_ = -1;
  }
  fsys::unlist_for_cleanup(temporary_entry_);
  temporary_.clear();
  if (made_name_) { // now a whole output
    fsys::unlist_for_cleanup(name_entry_);
    made_name_ = false;
  }
  return true;
}

void Replacement::abandon() {
  remove_temporary();
  if (made_name_) {
    fsys::remove_if_still_empty(target_.folder, target_.leaf, made_.device, made_.inode);
    fsys::unlist_for_cleanup(name_entry_);
    made_name_ = false;
  }
}

} // namespace kobu
