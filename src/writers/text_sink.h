#pragma once

// Where a writer's text goes. A sink gathers bytes in a buffer of fixed size and hands them on a block at a time to
// what it stands for: a file (the platform's TextFile), or a string in memory (StringSink). It remembers a failure,
// so that closing can report that something was lost. The text is taken as given: every line ends in carriage
// return and line feed, spelled out by the writers.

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

  // Inline, since the writers make tens of thousands of small writes (what that saves is in the README's
  // benchmarks). A sink that is not open takes no bytes: each write is then a failure that closing reports.
  void write(std::string_view bytes) {
    if (bytes.size() < capacity_ - used_) { // most writes: a few bytes into a buffer with room
      std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      fill_and_hand_on(bytes);
    }
  }

  // Closing, in steps, so that the outputs of a run wait for the disk together and none takes the place of an
  // earlier file before every one is safe. Each gives false when anything was lost.
  virtual void start_writing_out() { hand_on(); } // everything handed on, and on its way to the disk
  virtual bool complete();                        // handed on and made durable
  virtual bool take_place() { return !failed_; }  // in the place of the earlier file of its name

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

// A text gathered in memory, appended to `bytes` as the buffer fills and when it completes (`hand_on` or `complete`;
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

// Closes every sink given (null entries are skipped) as a run must: all of them handed on and sent to the disk at
// once, every one made durable before any takes its place. `closed[i]` tells whether sinks[i] was written in full.
void close_all(TextSink* const* sinks, std::size_t count, bool* closed);

} // namespace kobu
