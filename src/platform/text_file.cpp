#include "platform/platform.h"

namespace kobu {
namespace {

void hand_over_buffer(TextFile& out) {
  if (out.used != 0 && std::fwrite(out.buffer.get(), 1, out.used, out.file) != out.used) {
    out.failed = true;
  }
  out.used = 0;
}

} // namespace

void append_with_crlf(std::string& buffer, std::string_view text) {
  for (auto line_feed = text.find('\n'); line_feed != std::string_view::npos; line_feed = text.find('\n')) {
    buffer.append(text.data(), line_feed);
    buffer.append("\r\n", 2);
    text.remove_prefix(line_feed + 1);
  }
  buffer.append(text.data(), text.size());
}

void attach_text_file(std::FILE* stream, TextFile& out) {
  out.file = stream;
  out.buffer.reset(new char[text_file_buffer_size]); // no need to clear what is written before it is read
  out.capacity = text_file_buffer_size;
  out.used = 0;
  out.failed = false;
}

bool create_text_file(const std::string& path, TextFile& out) {
  out = TextFile{};
  out.path = path;
  std::FILE* stream = std::fopen(path.c_str(), "wb");
  if (stream == nullptr) {
    return false;
  }
  // The stream's own buffering is off: the buffer here already hands over whole blocks.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  attach_text_file(stream, out);
  return true;
}

void write_file_form_through(TextFile& out, std::string_view bytes) {
  hand_over_buffer(out);
  if (bytes.size() > out.capacity) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size()) {
      out.failed = true;
    }
    return;
  }
  std::memcpy(out.buffer.get(), bytes.data(), bytes.size());
  out.used = bytes.size();
}

void make_room(TextFile& out) { hand_over_buffer(out); }

void write_text(TextFile& out, std::string_view text) {
  for (auto line_feed = text.find('\n'); line_feed != std::string_view::npos; line_feed = text.find('\n')) {
    write_file_form(out, text.substr(0, line_feed));
    write_file_form(out, "\r\n");
    text.remove_prefix(line_feed + 1);
  }
  write_file_form(out, text);
}

bool close_text_file(TextFile& out) {
  if (out.file == nullptr) {
    return !out.failed;
  }
  hand_over_buffer(out);
  if (std::fclose(out.file) != 0) {
    out.failed = true;
  }
  out.file = nullptr;
  return !out.failed;
}

} // namespace kobu
