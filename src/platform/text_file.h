#pragma once

// Files: the input, opened for raw bytes, and the outputs written, each a text sink whose bytes end up in a file of
// its name whole or not at all. Names are UTF-8 inside the tool; on Windows they reach the system through its wide
// calls.

#include "platform/text_sink.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace kobu {

// Opens a file for reading raw bytes. Null, the reason in errno (ENOMEM where the system had no memory for it), when
// it cannot be opened, and also when the name is a directory (which some systems would open, only to fail on the
// first read).
std::FILE* open_input_file(const std::string& path);

// Reads the first `limit` bytes of an open input, or all of it where it is shorter, into `buffer` (room for `limit`
// bytes) in one read, and closes it; `size` is how many came. False when the read came up short on a failing device
// rather than at the input's end.
bool read_and_close(std::FILE* input, char* buffer, std::size_t limit, std::size_t& size);

// True when both names lead to one file, existing or not yet made: the same file on disk under any spelling the
// system accepts, or the same name in the same folder once every symbolic link is followed.
bool same_file(const std::string& first, const std::string& second);

// True when a file of that name exists that this user may not write.
bool is_write_protected(const std::string& path);

class Replacement;
namespace file_system {
class Folder;
struct LockWaits;
} // namespace file_system

// An output file. Its bytes reach the file of its name so that the name always holds one whole file, the earlier
// one or this run's (the rules are those of replacement.h: a new file that takes the name once complete, or the
// file rewritten in place under a lock); a device or a FIFO is written as the bytes come.
class TextFile final : public TextSink {
public:
  explicit TextFile(std::size_t buffer_size = default_buffer_size);
  ~TextFile() override; // an output still open is discarded
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens the output. False when it cannot be opened; whatever was made for it is then removed again, and writes to
  // it are failures that closing reports.
  bool open_output(const std::string& path);

  // The steps of closing, so that the outputs of a run wait for the disk together and none takes the place of an
  // earlier file before every one is safe (close_all): `start_writing_out` hands every byte on and sends it on its
  // way to the disk, `complete` makes the bytes durable (flushed to the disk; in place, written
  // over the file once its lock is had, within what is left of the run's `waits`), `take_place` gives the new file the
  // name of the file it replaces and flushes the folder. Each is false when anything went wrong (a full disk, a failing
  // device, a write past the size limit), so that nothing lost goes unnoticed. The earlier file of the name is then
  // left as it was, except in place once the writing over it began, and after a failed flush of the folder: the file
  // then holds this run's bytes, or a part of them.
  void start_writing_out();
  bool complete(file_system::LockWaits& waits);
  bool take_place();

  // Every step of closing.
  bool close();

  // Closes an output that is not to be kept: whatever was made for it is removed.
  void discard();

  // The folder of an output whose new file has a temporary name, as killed runs leave them; null for any other.
  const file_system::Folder* folder_of_named_temporary() const;

private:
  void take(std::string_view bytes) override; // to the file, or gathered for a write in place

  std::unique_ptr<Replacement> output_; // the file and how it is replaced
  int descriptor_ = -1;                 // where the bytes go as they come
  bool in_place_ = false;               // the bytes gather in whole_ until complete
  std::string whole_;
};

// Closes every file given (null entries are skipped) as a run must: all of them handed on and sent to the disk at
// once, every one made durable before any takes its place. `closed[i]` tells whether files[i] was written in full.
void close_all(TextFile* const* files, std::size_t count, bool* closed);

// Removes the temporaries that killed runs left in the folders where the files given have named temporaries, one
// scan a folder, never the file `input`. Where the system makes new files without names there is nothing to look
// for.
void remove_abandoned_temporaries(const TextFile* files, std::size_t count, const std::string& input);

} // namespace kobu
