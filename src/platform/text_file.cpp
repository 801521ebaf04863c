#include "platform/text_file.h"

#include "platform/file_system.h"
#include "platform/replacement.h"

namespace kobu {

TextFile::TextFile(std::size_t buffer_size) : TextSink(buffer_size) {}

TextFile::~TextFile() { discard(); }

bool TextFile::open_output(const std::string& path) {
  discard();
  clear_failure();
  set_name(path);
  auto output = std::make_unique<Replacement>();
  if (!output->open(path)) {
    return false;
  }
  open_buffer();
  in_place_ = output->way() == WriteWay::in_place; // the file changes only once the whole output is there
  whole_.clear();
  descriptor_ = output->descriptor();
  output_ = std::move(output);
  return true;
}

void TextFile::take(std::string_view bytes) {
  if (in_place_) {
    whole_.append(bytes);
  } else if (!failed() && !file_system::write_all(descriptor_, bytes.data(), bytes.size())) {
    note_failure();
  }
}

void TextFile::start_writing_out() {
  if (is_open() && output_ != nullptr) {
    hand_on();
    output_->start_writing_out();
  }
}

bool TextFile::complete(file_system::LockWaits& waits) {
  if (!is_open() || output_ == nullptr) { // never opened, or already closed
    return !failed();
  }
  hand_on();
  release_buffer();
  if (failed() || !output_->make_durable(whole_, waits)) {
    note_failure();
    discard(); // the file of that name stays as it was before the run
    return false;
  }
  descriptor_ = -1;
  return true;
}

bool TextFile::take_place() {
  if (output_ == nullptr) {
    return !failed();
  }
  if (!output_->take_place()) {
    note_failure();
    discard();
    return false;
  }
  // The new name outlives a crash only once the folder is flushed; a device that fails that may have lost it.
  if (output_->way() == WriteWay::through_temporary && !file_system::flush_folder(output_->folder())) {
    note_failure();
    return false;
  }
  return true;
}

bool TextFile::close() {
  start_writing_out();
  file_system::LockWaits waits;
  return complete(waits) && take_place();
}

void close_all(TextFile* const* files, std::size_t count, bool* closed) {
  for (std::size_t i = 0; i < count; ++i) {
    if (files[i] != nullptr) {
      files[i]->start_writing_out();
    }
  }
  file_system::LockWaits waits; // for all the outputs together
  for (std::size_t i = 0; i < count; ++i) {
    closed[i] = files[i] == nullptr || files[i]->complete(waits);
  }
  for (std::size_t i = 0; i < count; ++i) {
    closed[i] = closed[i] && (files[i] == nullptr || files[i]->take_place());
  }
}

void TextFile::discard() {
  descriptor_ = -1;
  output_.reset(); // removes what was made for the output
  release_buffer();
  whole_.clear();
  in_place_ = false;
}

const file_system::Folder* TextFile::folder_of_named_temporary() const {
  return output_ != nullptr && output_->has_named_temporary() ? &output_->folder() : nullptr;
}

void remove_abandoned_temporaries(const TextFile* files, std::size_t count, const std::string& input) {
  file_system::FileFacts keep;
  file_system::facts_of_name(input, keep);
  for (std::size_t i = 0; i < count; ++i) {
    const file_system::Folder* folder = files[i].folder_of_named_temporary();
    bool scanned = false;
    for (std::size_t j = 0; folder != nullptr && j < i && !scanned; ++j) {
      const file_system::Folder* earlier = files[j].folder_of_named_temporary();
      scanned = earlier != nullptr && earlier->same_as(*folder);
    }
    if (folder != nullptr && !scanned) {
      file_system::remove_abandoned_temporaries(*folder, keep);
    }
  }
}

} // namespace kobu
