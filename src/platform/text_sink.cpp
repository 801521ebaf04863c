#include "platform/text_sink.h"

namespace kobu {

TextSink::TextSink(std::size_t buffer_size) : buffer_size_(buffer_size == 0 ? 1 : buffer_size) {}

TextSink::~TextSink() = default;

void TextSink::open_buffer() {
  buffer_.reset(new char[buffer_size_]); // no need to clear what is written before it is read
  capacity_ = buffer_size_;
  used_ = 0;
}

void TextSink::release_buffer() {
  buffer_.reset();
  capacity_ = 0;
  used_ = 0;
}

void TextSink::hand_on() {
  if (used_ != 0) {
    take({buffer_.get(), used_});
  }
  used_ = 0;
}

void TextSink::fill_and_hand_on(std::string_view bytes) {
  if (buffer_ == nullptr) { // not open: the bytes are lost, and closing says so
    failed_ = true;
    return;
  }
  while (bytes.size() > capacity_ - used_) {
    const std::size_t room = capacity_ - used_;
    std::memcpy(buffer_.get() + used_, bytes.data(), room);
    used_ = capacity_;
    bytes.remove_prefix(room);
    hand_on();
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

bool TextSink::finish() {
  if (is_open()) {
    hand_on();
    release_buffer();
  }
  return !failed_;
}

StringSink::StringSink(std::string& bytes, std::string name, std::size_t buffer_size)
    : TextSink(buffer_size), bytes_(bytes) {
  set_name(std::move(name));
  open_buffer();
}

// What is still in the buffer is not handed on: appending could fail for want of memory, which a destructor cannot
// report, and a run that ends early has no use for it. `finish` hands it on.
StringSink::~StringSink() = default;

} // namespace kobu
