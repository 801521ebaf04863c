#pragma once

// Files: the input, opened for raw bytes, and the text files written, whose lines end in carriage return and line
// feed on every system. Names are UTF-8 inside the tool; on Windows they reach the system through its wide calls.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kobu {

// Opens a file for reading raw bytes. Null when it cannot be opened, and also when the name is a directory (which
// some systems would open, only to fail on the first read).
std::FILE* open_input_file(const std::string& path);

// Reads the first `limit` bytes of an open input, or all of it where it is shorter, into `buffer` (room for `limit`
// bytes) in one read, and closes it; `size` is how many came. False when the read came up short on a failing device
// rather than at the input's end.
bool read_and_close(std::FILE* input, char* buffer, std::size_t limit, std::size_t& size);

// True when both names lead to one and the same existing file on disk, under any spelling the system accepts.
bool same_file(const std::string& first, const std::string& second);

// True when a file of that name exists that this user may not write.
bool is_write_protected(const std::string& path);

// True when both output names lead to one file, existing or not yet made: the same file on disk under any spelling
// the system accepts, or the same name in the same folder once every symbolic link is followed.
bool same_output(const std::string& first, const std::string& second);

class Replacement;
namespace file_system {
class Folder;
}

// A text being written, to a file or gathered in memory. Bytes gather in a buffer of fixed size and go on a block
// at a time. The text is written as given: every line ends in carriage return and line feed, spelled out by the
// writers.
class TextFile {
public:
  static constexpr std::size_t default_buffer_size = std::size_t{64} * 1024;

  explicit TextFile(std::size_t buffer_size = default_buffer_size);
  ~TextFile(); // an output still open is discarded
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens an output so that a file of its name is always one whole file, the earlier one or this run's (the rules
  // are those of replacement.h: a temporary renamed over the file, or the file rewritten in place under a lock). A
  // device or a FIFO is written as the bytes come. False when the output cannot be opened; whatever was made for it
  // is then removed again.
  bool open_output(const std::string& path);

  // Gathers what is written in `bytes` instead of a file (appended when the buffer hands over, and at close).
  void gather_in(std::string& bytes);

  // Inline, since the writers make tens of thousands of small writes (what that saves is in the README's
  // benchmarks). A file that is not open takes no bytes: each write is then a failure that `complete` reports.
  void write(std::string_view bytes) {
    if (bytes.size() < capacity_ - used_) { // most writes: a few bytes into a buffer with room
      std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      write_through(bytes);
    }
  }

  // Closing, in two steps so that a run's outputs wait for the disk together: `complete` hands everything written
  // over and makes it durable (flushed to the disk; in place, written over the file), `take_place` gives the new
  // file the name of the file it replaces. Each is false when anything went wrong (a full disk, a failing device, a
  // write past the size limit), so that nothing lost goes unnoticed. The earlier file of the name is then left as it
  // was, except in place once the writing over it began: the file then holds this run's bytes, or a part of them.
  bool complete();
  bool take_place();

  // Before `complete`: hands everything written over and sends it on to the disk without waiting, so that the
  // flushes of a run's outputs overlap.
  void start_writing_out();

  // Both steps, and the folder flushed after.
  bool close();

  // Closes an output that is not to be kept: whatever was made for it is removed.
  void discard();

  const std::string& path() const { return path_; } // as it was named

  // The folder an output went into, for flushing after its new file took the name; null where none needs it.
  const file_system::Folder* renamed_in() const;

  // The folder of an output on disk whose new file has a temporary name, as killed runs leave them; null for any
  // other.
  const file_system::Folder* folder_of_named_temporary() const;

private:
  void hand_over();                           // the buffer's bytes to the file or the memory
  void write_through(std::string_view bytes); // fills the buffer, handing it over as often as it is full
  void start();
  void release_buffer();

  std::string path_;
  std::unique_ptr<Replacement> output_; // the file and how it is replaced; null for a text gathered in memory
  int descriptor_ = -1;                 // where the bytes go as they come
  std::string* memory_ = nullptr;       // or where they gather
  std::string whole_;                   // an output written in place, gathered until complete
  std::unique_ptr<char[]> buffer_;
  std::size_t buffer_size_;
  std::size_t capacity_ = 0; // the buffer's room while open; 0 while nothing may be written
  std::size_t used_ = 0;
  bool failed_ = false; // a write or the hand-over went wrong
  bool renamed_ = false;
};

// Closes every output given (null entries are skipped) as a run must: all of them sent to the disk at once, every
// one made durable before any takes its place, then each folder flushed once. `closed[i]` tells whether files[i] was
// written in full; a folder whose flush failed counts against the output that took its place there last.
void close_all(TextFile* const* files, std::size_t count, bool* closed);

// Removes the temporaries that killed runs left in the folders where outputs given have named temporaries, one scan
// a folder, never the file `input`. Where the system makes new files without names there is nothing to look for.
void remove_abandoned_temporaries(const TextFile* const* files, std::size_t count, const std::string& input);

} // namespace kobu
