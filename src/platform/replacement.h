#pragma once

// How an output takes the place of the file of its name, so that the name always holds one whole file: the earlier
// one, or this run's. For the text files' own use.
//
// The rules, each keeping one thing safe:
// - The system judges every name: a link, file or FIFO that a shell's `>>` would be refused in a shared sticky folder
//   (another user's trap in /tmp) is refused, whatever the system's settings; nothing is then made or changed.
// - A new file is written where it has no name yet (or a temporary's), flushed to the disk and only then given the
//   file's name in one step, and the folder is flushed after: a crash, a full disk, an interrupt or a kill leaves the
//   earlier file whole. A first run's name appears only when its file is whole, and never replaces a file that
//   another process put there meanwhile.
// - Where a rename would change what the file is, the file is written in place instead: more than one hard link
//   (the others would keep the old bytes), an owner, group, access control list, extended attribute or file flag
//   that the new file cannot be given; and where the folder forbids creating a file at all. In place, the whole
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

  // Makes the output durable: a new file is flushed to the disk; in place, `whole` is written over the file. False
  // when that failed: a new file is then removed and the earlier file stays as it was; in place, the file stays as
  // it was if the failure came before the first byte was written, and holds this run's bytes (or a part) after.
  bool make_durable(std::string_view whole);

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
  bool write_in_place(std::string_view whole) const;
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
