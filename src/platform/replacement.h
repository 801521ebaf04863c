#pragma once

// How an output takes the place of the file of its name, so that the name always holds one whole file: the earlier
// one, or this run's, never a part of either. For the text files' own use.
//
// The rules, each keeping one thing safe:
// - A new file is written to a temporary beside the file (beside a symbolic link's target), flushed to the disk and
//   only then renamed over it, and the folder is flushed after: a crash, a full disk or an interrupt leaves the
//   earlier file whole.
// - Where a rename would change what the file is, the file is written in place instead: more than one hard link
//   (the others would keep the old bytes), an owner, group, access control list or extended attribute that the new
//   file cannot be given, a sticky folder where the file is another user's; and where the folder forbids creating a
//   file at all. In place, the whole output is made first, then the file is locked (concurrent runs take turns),
//   room for it reserved on the disk (a full disk changes nothing), and the bytes written with the signals held.
// - A device or FIFO is written as the bytes come; it is never replaced.
// - Whatever this run made (a temporary, the empty name of a first run) is removed when the output fails, and by an
//   interrupt or termination; a temporary that a killed run left is removed by the next run in its folder.

#include "platform/file_system.h"

#include <string>
#include <string_view>

namespace kobu {

enum class WriteWay {
  through_temporary, // a temporary beside the file, renamed over it once complete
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
  // cannot be opened; nothing made for it is then left.
  bool open(const std::string& path);

  WriteWay way() const { return way_; }
  int descriptor() const { return way_ == WriteWay::in_place ? -1 : descriptor_; } // where bytes go as they come

  // Sends what the temporary holds on to the disk without waiting for it, so that the outputs of a run are flushed
  // together.
  void start_writing_out() const;

  // Makes the output durable: a temporary is flushed to the disk; in place, `whole` is written over the file. False
  // when that failed; the earlier file then stays as it was and what was made is removed.
  bool finish(std::string_view whole);

  // The flushed temporary takes the file's name. False when it could not; the earlier file then stays as it was.
  bool take_place();

  // The folder the output went into; for flushing once every output of a run has taken its place.
  const file_system::Folder& folder() const { return target_.folder; }

  // Closes the output and removes whatever was made for it.
  void abandon();

private:
  bool open_temporary();
  void remove_temporary();

  WriteWay way_ = WriteWay::through_temporary;
  file_system::Target target_;
  int descriptor_ = -1;
  std::string temporary_; // its name in the folder, while there is one
  bool made_name_ = false;
  file_system::FileFacts made_;
  file_system::CleanupEntry temporary_entry_;
  file_system::CleanupEntry name_entry_;
};

} // namespace kobu
