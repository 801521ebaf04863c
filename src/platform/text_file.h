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

// True when both names lead to one and the same existing file on disk, under any spelling the system accepts.
bool same_file(const std::string& first, const std::string& second);

// True when a file of that name exists that this user may not write.
bool is_write_protected(const std::string& path);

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

  // Creates (or empties) the file and writes to it directly. False when it cannot be created.
  bool create(const std::string& path);

  // Opens an output so that a file of its name is always one whole run's output. The bytes go to a temporary beside
  // the file (a symbolic link's target), which replaces it when the output is closed complete. Where no file of the
  // name exists it is made, empty, now, so that a name the system refuses is known at once. An existing file that
  // is not a regular file (a device, a FIFO), and a writable file in a folder where no temporary can be made, are
  // written in place; such a file is emptied only when the first bytes go to it. False when the output cannot be
  // opened; whatever was made for it is then removed again.
  bool open_output(const std::string& path);

  // Gathers what is written in `bytes` instead of a file (appended when the buffer hands over, and at close).
  void gather_in(std::string& bytes);

  // Inline, since the writers make tens of thousands of small writes: a whole run of 255 waypoints takes 1.56
  // rather than 1.81 million instructions (callgrind, bench/compare).
  void write(std::string_view bytes) {
    if (bytes.size() <= capacity_ - used_) { // most writes: a few bytes into a buffer with room
      std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      write_through(bytes);
    }
  }

  // Hands everything written over and closes the file; an output's temporary then takes the place of its name.
  // False when any write, the hand-over, the close or the replacement failed (a full disk, a failing device), so
  // that nothing lost goes unnoticed; the earlier file of the name is then left as it was.
  bool close();

  // Closes an output that is not to be kept: its temporary, and the empty file made for its name, are removed.
  void discard();

  const std::string& path() const { return path_; } // as it was named

private:
  void hand_over();                           // the buffer's bytes to the file or the memory
  void write_through(std::string_view bytes); // fills the buffer, handing it over as often as it is full
  void start(std::FILE* file);

  std::string path_;
  std::FILE* file_ = nullptr;
  std::string* memory_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  bool failed_ = false; // a write, the hand-over or the close went wrong
  // Where an output's bytes go until it is complete: the temporary, the file it replaces (a symbolic link
  // followed), and whether this run made that name, empty, as a place-holder.
  std::filesystem::path temporary_;
  std::filesystem::path target_;
  bool made_name_ = false;
  bool empty_first_ = false; // written in place over an earlier file, emptied at the first hand-over
};

} // namespace kobu
