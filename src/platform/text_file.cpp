#include "platform/file_system.h"
#include "platform/platform.h"

#include <system_error>

namespace kobu {
namespace fs = std::filesystem;
namespace {

void hand_over_buffer(TextFile& out) {
  if (out.truncate_first) { // the earlier file is emptied only now that every output of the run is open
    out.truncate_first = false;
    if (!file_system::truncate_file(out.file)) {
      out.failed = true;
    }
  }
  if (out.memory != nullptr) {
    out.memory->append(out.buffer.get(), out.used);
  } else if (out.used != 0 && std::fwrite(out.buffer.get(), 1, out.used, out.file) != out.used) {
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

void attach_text_memory(std::string& bytes, TextFile& out) {
  attach_text_file(nullptr, out);
  out.memory = &bytes;
}

bool create_text_file(const std::string& path, TextFile& out) {
  out = TextFile{};
  out.path = path;
  std::FILE* stream = file_system::open_file(file_system::native_path(path), "wb");
  if (stream == nullptr) {
    return false;
  }
  // The stream's own buffering is off: the buffer here already hands over whole blocks.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  attach_text_file(stream, out);
  return true;
}

bool open_output_file(const std::string& path, TextFile& out) {
  out = TextFile{};
  out.path = path;
  const fs::path name = file_system::native_path(path);
  std::error_code error;
  const fs::file_status status = fs::status(name, error); // through a symbolic link
  std::FILE* stream = nullptr;
  if (fs::is_regular_file(status)) {
    out.target = fs::canonical(name, error);
    if (error) {
      out.target = name;
    }
  } else if (fs::exists(status) || fs::is_symlink(fs::symlink_status(name, error))) {
    // A device or a FIFO, which a temporary must never replace; or a link to nothing yet, which writing makes.
    stream = file_system::open_file(name, "wb");
  } else if (file_system::create_new_empty(name)) {
    out.made_name = true;
    out.target = name;
  } else if (!fs::exists(name, error)) {
    return false; // a name the system refuses
  } else {
    out.target = fs::canonical(name, error); // made by a run beside this one a moment ago
  }
  if (stream == nullptr && !out.target.empty()) {
    fs::path directory = out.target.parent_path();
    if (directory.empty()) {
      directory = ".";
    }
    stream = file_system::create_temporary(directory, out.target, out.temporary);
    if (stream != nullptr && !file_system::register_temporary(out.temporary)) {
      std::fclose(stream);
      file_system::remove_file(out.temporary);
      out.temporary.clear();
      stream = nullptr;
    }
    if (stream == nullptr && !out.made_name) {
      // A folder where nothing new can be made, holding a file that may be written: written in place.
      stream = file_system::open_for_overwrite(out.target);
      out.truncate_first = stream != nullptr;
    }
  }
  if (stream == nullptr) {
    discard_text_file(out);
    return false;
  }
  std::setvbuf(stream, nullptr, _IONBF, 0);
  attach_text_file(stream, out);
  return true;
}

void discard_text_file(TextFile& out) {
  if (out.file != nullptr) {
    std::fclose(out.file);
    out.file = nullptr;
  }
  if (!out.temporary.empty()) {
    file_system::remove_file(out.temporary);
    file_system::forget_temporary(out.temporary);
    out.temporary.clear();
  }
  if (out.made_name) {
    file_system::remove_if_empty(out.target);
    out.made_name = false;
  }
}

void write_file_form_through(TextFile& out, std::string_view bytes) {
  hand_over_buffer(out);
  if (bytes.size() > out.capacity) {
    if (out.memory != nullptr) {
      out.memory->append(bytes);
    } else if (std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size()) {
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
  if (out.memory != nullptr) {
    hand_over_buffer(out);
    return true;
  }
  if (out.file == nullptr) {
    return !out.failed;
  }
  hand_over_buffer(out);
  if (std::fclose(out.file) != 0) {
    out.failed = true;
  }
  out.file = nullptr;
  if (!out.temporary.empty() && !out.failed) {
    if (file_system::replace_file(out.temporary, out.target)) {
      file_system::forget_temporary(out.temporary);
      out.temporary.clear();
      out.made_name = false;
    } else {
      out.failed = true;
    }
  }
  if (out.failed) {
    discard_text_file(out); // the file of that name stays as it was before the run
  }
  return !out.failed;
}

} // namespace kobu
