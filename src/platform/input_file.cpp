/*
 * Opens an input unbuffered, reads it in one call that also closes it, and compares or checks
 * files by name without opening them as streams.
 */
#include "platform/text_file.h"

#include "platform/file_system.h"

#include <filesystem>
#include <system_error>

namespace kobu {

std::FILE* open_input_file(const std::string& path) {
  const std::filesystem::path name = file_system::native_path(path);
  // With an error code the check does not throw: a name that cannot be examined counts as no
  // directory, and the open below decides.
  std::error_code ignored;
  if (std::filesystem::is_directory(name, ignored)) {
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

bool same_file(const std::string& first, const std::string& second) {
  std::error_code not_both_there;
  if (std::filesystem::equivalent(file_system::native_path(first), file_system::native_path(second), not_both_there)) {
    return true;
  }
  // Names without a file yet are never equivalent, so their resolved folder and exact leaf are
  // compared; an unresolved name matches nothing.
  file_system::Target one;
  file_system::Target other;
  return file_system::resolve_target(first, one) && file_system::resolve_target(second, other) &&
         one.folder.same_as(other.folder) && one.leaf == other.leaf;
}

bool is_write_protected(const std::string& path) { return file_system::denies_writing(file_system::native_path(path)); }

} // namespace kobu
