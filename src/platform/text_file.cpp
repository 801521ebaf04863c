#include "platform/platform.h"

namespace kobu {
namespace {

// Text is gathered in `pending` and handed over in blocks of about this size, with the system's own buffering off,
// so that each byte is copied once on its way out.
constexpr std::size_t block_size = std::size_t{32} * 1024;

void hand_over_pending(TextFile& out) {
  if (!out.pending.empty() && std::fwrite(out.pending.data(), 1, out.pending.size(), out.file) != out.pending.size()) {
    out.failed = true;
  }
  out.pending.clear();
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

bool create_text_file(const std::string& path, TextFile& out) {
  out = TextFile{};
  out.path = path;
  out.file = std::fopen(path.c_str(), "wb");
  if (out.file == nullptr) {
    return false;
  }
  std::setvbuf(out.file, nullptr, _IONBF, 0);
  out.pending.reserve(2 * block_size);
  return true;
}

void write_text(TextFile& out, std::string_view text) {
  append_with_crlf(out.pending, text);
  if (out.pending.size() >= block_size) {
    hand_over_pending(out);
  }
}

bool close_text_file(TextFile& out) {
  if (out.file == nullptr) {
    return !out.failed;
  }
  hand_over_pending(out);
  if (std::fclose(out.file) != 0) {
    out.failed = true;
  }
  out.file = nullptr;
  return !out.failed;
}

} // namespace kobu
