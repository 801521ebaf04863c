#include "platform/text_file.h"

#include "platform/file_system.h"

#include <cstring>
#include <system_error>

namespace kobu {
namespace fs = std::filesystem;

TextFile::TextFile(std::size_t buffer_size) : capacity_(buffer_size == 0 ? 1 : buffer_size) {}

TextFile::~TextFile() { discard(); }

void TextFile::start(std::FILE* file) {
  file_ = file;
  if (file_ != nullptr) {
    std::setvbuf(file_, nullptr, _IONBF, 0); // the buffer here already hands over whole blocks
  }
  buffer_.reset(new char[capacity_]); // no need to clear what is written before it is read
  used_ = 0;
  failed_ = false;
}

bool TextFile::create(const std::string& path) {
  discard();
  path_ = path;
  std::FILE* file = file_system::open_file(file_system::native_path(path), "wb");
  if (file == nullptr) {
    return false;
  }
  start(file);
  return true;
}

void TextFile::gather_in(std::string& bytes) {
  discard();
  start(nullptr);
  memory_ = &bytes;
}

bool TextFile::open_output(const std::string& path) {
  discard();
  path_ = path;
  const fs::path name = file_system::native_path(path);
  std::error_code error;
  const fs::file_status status = fs::status(name, error); // through a symbolic link
  std::FILE* file = nullptr;
  if (fs::is_regular_file(status)) {
    target_ = fs::canonical(name, error);
    if (error) {
      target_ = name;
    }
  } else if (fs::exists(status) || fs::is_symlink(fs::symlink_status(name, error))) {
    // A device or a FIFO, which a temporary must never replace; or a link to nothing yet, which writing makes.
    file = file_system::open_file(name, "wb");
  } else if (file_system::create_new_empty(name)) {
    made_name_ = true;
    target_ = name;
  } else if (!fs::exists(name, error)) {
    return false; // a name the system refuses
  } else {
    target_ = fs::canonical(name, error); // made by a run beside this one a moment ago
  }
  if (file == nullptr && !target_.empty()) {
    fs::path directory = target_.parent_path();
    if (directory.empty()) {
      directory = ".";
    }
    file = file_system::create_temporary(directory, target_, temporary_);
    if (file != nullptr && !file_system::register_temporary(temporary_)) {
      std::fclose(file);
      file_system::remove_file(temporary_);
      temporary_.clear();
      file = nullptr;
    }
    if (file == nullptr && !made_name_) {
      // A folder where nothing new can be made, holding a file that may be written: written in place.
      file = file_system::open_for_overwrite(target_);
      empty_first_ = file != nullptr;
    }
  }
  if (file == nullptr) {
    discard();
    return false;
  }
  start(file);
  return true;
}

void TextFile::hand_over() {
  if (empty_first_) { // the earlier file is emptied only now that every output of the run is open
    empty_first_ = false;
    if (!file_system::truncate_file(file_)) {
      failed_ = true;
    }
  }
  if (memory_ != nullptr) {
    memory_->append(buffer_.get(), used_);
  } else if (used_ != 0 && std::fwrite(buffer_.get(), 1, used_, file_) != used_) {
    failed_ = true;
  }
  used_ = 0;
}

void TextFile::write_through(std::string_view bytes) {
  while (bytes.size() > capacity_ - used_) {
    const std::size_t room = capacity_ - used_;
    std::memcpy(buffer_.get() + used_, bytes.data(), room);
    used_ = capacity_;
    bytes.remove_prefix(room);
    hand_over();
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

bool TextFile::close() {
  if (memory_ != nullptr) {
    hand_over();
    memory_ = nullptr;
    return true;
  }
  if (file_ == nullptr) {
    return !failed_;
  }
  hand_over();
  if (std::fclose(file_) != 0) {
    failed_ = true;
  }
  file_ = nullptr;
  if (!temporary_.empty() && !failed_) {
    if (file_system::replace_file(temporary_, target_)) {
      file_system::forget_temporary(temporary_);
      temporary_.clear();
      made_name_ = false;
    } else {
      failed_ = true;
    }
  }
  if (failed_) {
    discard(); // the file of that name stays as it was before the run
  }
  return !failed_;
}

void TextFile::discard() {
  memory_ = nullptr;
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    file_system::remove_file(temporary_);
    file_system::forget_temporary(temporary_);
    temporary_.clear();
  }
  if (made_name_) {
    file_system::remove_if_empty(target_);
    made_name_ = false;
  }
  empty_first_ = false;
}

} // namespace kobu
