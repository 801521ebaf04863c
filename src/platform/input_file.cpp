#include "platform/text_file.h"

#include "platform/file_system.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace kobu {

std::FILE* open_input_file(const std::string& path) {
  const std::filesystem::path name = file_system::native_path(path);
  std::error_code ignored;
  if (std::filesystem::is_directory(name, ignored)) {
    errno = EISDIR;
    return nullptr;
  }
  std::FILE* stream = file_system::open_file(name, "rb");
  if (stream != nullptr) {
    std::setvbuf(stream, nullptr, _IONBF, 0); // one read of its own, straight into the bytes
  }
  return stream;
}

bool read_and_close(std::FILE* input, char* buffer, std::size_t limit, std::size_t& size) {
  // With limit 100, a 40-byte file gives size 40 and true; a 100-byte or longer one gives 100 and
  // true, so a full buffer may hide a remainder.
  size = std::fread(buffer, 1, limit, input);
  // A read that came up short without reaching the end of the stream failed.
  const bool failed = size < limit && std::feof(input) == 0;
  std::fclose(input);
  return !failed;
}

// Both checks go by the walk that opening an output takes, so that what they look at is what would be written.
bool same_file(const std::string& first, const std::string& second) {
  file_system::Target one;
  file_system::Target other;
  return file_system::resolve_target(first, one) && file_system::resolve_target(second, other) &&
         file_system::same_target(one, other);
}

bool is_write_protected(const std::string& path) {
  file_system::Target target;
  return file_system::resolve_target(path, target) && file_system::denies_writing(target);
}

} // namespace kobu
