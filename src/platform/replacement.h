#pragma once

// How an output takes the place of the file of its name, so that the name always holds one whole file: the earlier
// one, or this run's. For the text files' own use: TextFile (text_file.h) takes each output through these steps, and
// close_all takes a run's outputs through steps 7 to 9 together.
//
// The steps, in order, each with the function that takes it:
//  1. Resolve: the name is followed link by link, each from the folder that holds it, to the folder of the file and
//     its name there (Replacement::open: file_system::resolve_target). A link of the process's descriptors
//     (/dev/stdout) is the target itself.
//  2. Refuse: a link, file or FIFO that a shell's `>>` would be refused in a shared sticky folder (in the walk of
//     step 1, EACCES), a folder (Replacement::open, EISDIR), and, before any output is opened, an output that is the
//     input or another output or that the user may not write (open_outputs_beside: same_file, is_write_protected).
//     Nothing is then made or changed.
//  3. Choose the way (Replacement::open): a device, FIFO or socket is written as the bytes come (open_device); a
//     file with more than one hard link, or reached through a descriptor, is written in place (open_in_place, steps
//     10 to 13); any other through a new file, steps 4 to 9. For a file of a folder known (not one reached through a
//     descriptor), what a killed run of the output left under its own temporary name goes first
//     (file_system::clear_name_of_output).
//  4. Create the new file, without a name or under a temporary's, listed for the clean-up on a signal in the same
//     step while it has one (Replacement::open_new_file: file_system::create_new_file); the temporaries that killed
//     runs left in the folder go (remove_abandoned_temporaries). Where the folder forbids creating, in place.
//  5. Keep the attributes: the replaced file's owner, group, mode, access control list, extended attributes and file
//     flags are given to the new file (file_system::keep_attributes); where one cannot be, in place instead.
//  6. Write: the bytes go to the new file as they come (TextFile::take: file_system::write_all).
//  7. Flush: every output's new file is sent on to the disk at once, then each flushed (TextFile::start_writing_out,
//     Replacement::make_durable: file_system::start_writing_out, flush_to_disk).
//  8. Put in place, with the signals held: the new file is linked to the free name on a first run, or renamed over
//     the earlier file (Replacement::take_place: file_system::put_in_place); a name that another program made
//     meanwhile is looked at as a replacing run would look at it (take_place_made_meanwhile).
//  9. Flush the folder, after its rename (TextFile::take_place: file_system::flush_folder).
//  In place, once the whole output is made in memory (TextFile::take gathers it; Replacement::write_in_place):
// 10. Lock: the file is locked, waited for within what is left of the run's patience (take_lock:
//     file_system::try_lock_exclusively, LockWaits).
// 11. Reserve, with every signal held from here on: the size limit checked, room for the new size made sure of
//     without changing the file (file_system::reserve_space); a reservation that fails gives back what it got.
// 12. Write the bytes from the file's start (file_system::write_at_start).
// 13. Cut the file to its new size and flush it (file_system::cut_to, flush_to_disk).
// Wherever a step fails, what was made for the output is removed (Replacement::abandon), and a signal that ends the
// run removes the listed names first (file_system::install_interrupt_cleanup).
//
// The rules, each keeping one thing safe:
// - The system judges every name: a link, file or FIFO that a shell's `>>` would be refused in a shared sticky folder
//   (another user's trap in /tmp) is refused, whatever the system's settings; nothing is then made or changed.
// - A new file is written where it has no name yet (or a temporary's), flushed to the disk and only then given the
//   file's name in one step, and the folder is flushed after: a crash, a full disk, an interrupt or a kill leaves the
//   earlier file whole. A first run's name appears only when its file is whole, and never replaces unseen a file
//   that another process put there meanwhile: that file is looked at and replaced as a replacing run would replace
//   it, or, where a rename would change it, left as it is and the output reported.
// - Where a rename would change what the file is, the file is written in place instead: more than one hard link
//   (the others would keep the old bytes), an owner, group, access control list, extended attribute or file flag
//   that the new file cannot be given; where the folder forbids creating a file at all; and a file reached through a
//   link of the process's descriptors (/dev/stdout), whose name is not known. In place, the whole
//   output is made first, then the file is locked (concurrent runs take turns), and with the signals held room for
//   it is reserved on the disk without changing the file (a full disk changes nothing) and the bytes are written,
//   the file cut to size and flushed. A failure from the first write on leaves the file holding this run's bytes, or
//   a part of them; a kill -9 or a power cut in that moment can leave a file part new and part old, which no write in
//   place can avoid: the rename is what makes a change whole, and there it cannot be had.
// - A device or FIFO is written as the bytes come; it is never replaced.
// - Whatever this run made is removed when the output fails, and by an interrupt or termination.

#include "platform/file_system.h"

#include <string>
#include <string_view>

namespace kobu {

enum class WriteWay {
  through_temporary, // a new file, given the name once complete
  in_place,          // the file itself, rewritten whole once the output is complete
  device,            // a device or a FIFO, written as the bytes come
};

class Replacement {
public:
  Replacement() = default;
  ~Replacement() { abandon(); }
  Replacement(const Replacement&) = delete; // listed for cleanup where it is
  Replacement& operator=(const Replacement&) = delete;

  // Decides how the output reaches the file of that name and opens what the bytes go to. False when the output
  // cannot be opened; nothing made for it is then left, and nothing has changed.
  bool open(const std::string& path);

  WriteWay way() const { return way_; }
  int descriptor() const; // where bytes go as they come; -1 in place

  // Sends what the new file holds on to the disk without waiting for it, so that the outputs of a run are flushed
  // together.
  void start_writing_out() const;

  // Makes the output durable: a new file is flushed to the disk; in place, `whole` is written over the file once its
  // lock is had within what `waits` has left. False when that failed: a new file is then removed and the earlier
  // file stays as it was; in place, the file stays as it was if the failure came before the first byte was written,
  // and holds this run's bytes (or a part) after.
  bool make_durable(std::string_view whole, file_system::LockWaits& waits);

  // The flushed new file takes the file's name. False when it could not; the earlier file then stays as it was.
  bool take_place();

  // The folder the output went into; for flushing once every output of a run has taken its place.
  const file_system::Folder& folder() const { return target_.folder; }

  // True while the output's new file lives under a temporary name (where the system cannot make a file without
  // one), which a run killed meanwhile would leave, and where the output's own temporary name is another's, so
  // that its runs take random ones: the folder is then to be looked through for those that killed runs left.
  bool has_named_temporary() const { return listed_ || look_through_folder_; }

  // Closes the output and removes whatever was made for it.
  void abandon();

private:
  bool open_device();
  bool open_new_file();
  bool open_in_place();
  bool write_in_place(std::string_view whole, file_system::LockWaits& waits) const;
  bool take_place_made_meanwhile();
  void close_descriptor();

  std::string name_; // as given, for what a long wait says
  WriteWay way_ = WriteWay::through_temporary;
  file_system::Target target_;
  file_system::NewFile new_file_; // through a temporary
  int descriptor_ = -1;           // in place, or the device
  file_system::CleanupEntry entry_;
  bool listed_ = false;
  bool look_through_folder_ = false;
};

} // namespace kobu
