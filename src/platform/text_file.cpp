#include "platform/text_file.h"

#include "platform/file_system.h"
#include "platform/replacement.h"

#include <cstring>

namespace kobu {

TextFile::TextFile(std::size_t buffer_size) : buffer_size_(buffer_size == 0 ? 1 : buffer_size) {}

TextFile::~TextFile() { discard(); }

void TextFile::start() {
  buffer_.reset(new char[buffer_size_]); // no need to clear what is written before it is read
  capacity_ = buffer_size_;
  used_ = 0;
  failed_ = false;
  renamed_ = false;
}

void TextFile::gather_in(std::string& bytes) {
  discard();
  start();
  memory_ = &bytes;
}

bool TextFile::open_output(const std::string& path) {
  discard();
  failed_ = false;
  path_ = path;
  auto output = std::make_unique<Replacement>();
  if (!output->open(path)) {
    return false;
  }
  start();
  if (output->way() == WriteWay::in_place) {
    whole_.clear();
    memory_ = &whole_; // the file changes only once the whole output is there
  } else {
    descriptor_ = output->descriptor();
  }
  output_ = std::move(output);
  return true;
}

void TextFile::hand_over() {
  if (memory_ != nullptr) {
    memory_->append(buffer_.get(), used_);
  } else if (used_ != 0 && !failed_ && !file_system::write_all(descriptor_, buffer_.get(), used_)) {
    failed_ = true;
  }
  used_ = 0;
}

void TextFile::write_through(std::string_view bytes) {
  if (buffer_ == nullptr) { // not open: the bytes are lost, and closing says so
    failed_ = true;
    return;
  }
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

void TextFile::start_writing_out() {
  if (buffer_ != nullptr && output_ != nullptr) {
    hand_over();
    output_->start_writing_out();
  }
}

bool TextFile::complete() {
  if (buffer_ == nullptr) { // never opened, or already closed
    return !failed_;
  }
  hand_over();
  if (output_ == nullptr) { // a text in memory
    memory_ = nullptr;
    release_buffer();
    return !failed_;
  }
  if (failed_ || !output_->make_durable(whole_)) {
    failed_ = true;
    discard(); // the file of that name stays as it was before the run
    return false;
  }
  release_buffer();
  memory_ = nullptr;
  descriptor_ = -1;
  return true;
}

bool TextFile::take_place() {
  if (output_ == nullptr) {
    return !failed_;
  }
  if (!output_->take_place()) {
    failed_ = true;
    discard();
    return false;
  }
  renamed_ = output_->way() == WriteWay::through_temporary;
  return true;
}

const file_system::Folder* TextFile::renamed_in() const {
  return renamed_ && output_ != nullptr ? &output_->folder() : nullptr;
}

const file_system::Folder* TextFile::folder_of_named_temporary() const {
  return output_ != nullptr && output_->has_named_temporary() ? &output_->folder() : nullptr;
}

void TextFile::release_buffer() {
  buffer_.reset();
  capacity_ = 0;
}

bool TextFile::close() {
  TextFile* self = this;
  bool closed = false;
  close_all(&self, 1, &closed);
  return closed;
}

void TextFile::discard() {
  memory_ = nullptr;
  descriptor_ = -1;
  output_.reset(); // removes what was made for the output
  release_buffer();
  whole_.clear();
  used_ = 0;
}

namespace {

// True when no file before files[i] has the same folder (by `folder_of`) as files[i].
bool first_of_its_folder(const TextFile* const* files, std::size_t i,
                         const file_system::Folder* (TextFile::*folder_of)() const) {
  const file_system::Folder* folder = (files[i]->*folder_of)();
  for (std::size_t j = 0; j < i; ++j) {
    const file_system::Folder* earlier = files[j] != nullptr ? (files[j]->*folder_of)() : nullptr;
    if (earlier != nullptr && earlier->same_as(*folder)) {
      return false;
    }
  }
  return true;
}

} // namespace

void close_all(TextFile* const* files, std::size_t count, bool* closed) {
  for (std::size_t i = 0; i < count; ++i) {
    if (files[i] != nullptr) {
      files[i]->start_writing_out();
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    closed[i] = files[i] == nullptr || files[i]->complete();
  }
  for (std::size_t i = 0; i < count; ++i) {
    closed[i] = closed[i] && (files[i] == nullptr || files[i]->take_place());
  }
  // Each folder once, after its renames, so that the new names outlive a crash. A device that fails the flush may
  // have lost the renames: the last output renamed there is reported.
  for (std::size_t i = 0; i < count; ++i) {
    const file_system::Folder* folder = files[i] != nullptr ? files[i]->renamed_in() : nullptr;
    if (folder == nullptr || !first_of_its_folder(files, i, &TextFile::renamed_in)) {
      continue;
    }
    std::size_t last = i;
    for (std::size_t j = i + 1; j < count; ++j) {
      const file_system::Folder* other = files[j] != nullptr ? files[j]->renamed_in() : nullptr;
      last = other != nullptr && other->same_as(*folder) ? j : last;
    }
    if (!file_system::flush_folder(*folder)) {
      closed[last] = false;
    }
  }
}

void remove_abandoned_temporaries(const TextFile* const* files, std::size_t count, const std::string& input) {
  file_system::FileFacts keep;
  file_system::facts_of_name(input, keep);
  for (std::size_t i = 0; i < count; ++i) {
    const file_system::Folder* folder = files[i] != nullptr ? files[i]->folder_of_named_temporary() : nullptr;
    if (folder != nullptr && first_of_its_folder(files, i, &TextFile::folder_of_named_temporary)) {
      file_system::remove_abandoned_temporaries(*folder, keep);
    }
  }
}

} // namespace kobu
