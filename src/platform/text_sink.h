#pragma once

// A place to write, all that a writer sees of where its text goes. A sink gathers bytes in a buffer of fixed size and
// hands them on a block at a time to what it stands for: a file (TextFile, text_file.h, which alone knows how a file
// replaces the earlier one of its name), or a string in memory (StringSink). It remembers a failure, so that whoever
// closes it can report that something was lost. The text is taken as given: every line ends in carriage return and
// line feed, spelled out by the writers.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace kobu {

class TextSink {
public:
  static constexpr std::size_t default_buffer_size = std::size_t{64} * 1024;

  explicit TextSink(std::size_t buffer_size = default_buffer_size);
  virtual ~TextSink();
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  // Inline always, since the writers make tens of thousands of small writes (what that saves is in the README's
  // benchmarks), and the compiler's own measure leaves it out of a writer that has grown. A sink that is not open
  // takes no bytes: each write is then a failure that closing reports.
#if defined(__GNUC__)
  [[gnu::always_inline]]
#endif
  void
  write(std::string_view bytes) {
    if (bytes.size() < capacity_ - used_) { // most writes: a few bytes into a buffer with room
      std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      fill_and_hand_on(bytes);
    }
  }

  // Every byte handed on, and no more taken. False when anything was lost.
  bool finish();

  const std::string& name() const { return name_; } // as it goes by in messages: the file's name as given

  void hand_on(); // the buffer's bytes to what the sink stands for, now

protected:
  // Takes the buffer's bytes, when it is full and when closing begins.
  virtual void take(std::string_view bytes) = 0;

  void open_buffer();    // ready for bytes
  void release_buffer(); // takes no more bytes
  void note_failure() { failed_ = true; }
  void clear_failure() { failed_ = false; }
  bool failed() const { return failed_; }
  bool is_open() const { return buffer_ != nullptr; }
  void set_name(std::string name) { name_ = std::move(name); }

private:
  void fill_and_hand_on(std::string_view bytes); // fills the buffer, handing it on as often as it is full

  std::string name_;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffer_size_;
  std::size_t capacity_ = 0; // the buffer's room while open; 0 while nothing may be written
  std::size_t used_ = 0;
  bool failed_ = false;
};

// A text gathered in memory, appended to `bytes` as the buffer fills and when it completes (`hand_on` or `finish`;
// never by going, which could not report a want of memory). `name` is the name it goes by in messages.
class StringSink final : public TextSink {
public:
  explicit StringSink(std::string& bytes, std::string name = {}, std::size_t buffer_size = default_buffer_size);
  ~StringSink() override;
  StringSink(const StringSink&) = delete;
  StringSink& operator=(const StringSink&) = delete;

private:
  void take(std::string_view bytes) override { bytes_.append(bytes); }

  std::string& bytes_;
};

} // namespace kobu
