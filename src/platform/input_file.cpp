#include "platform/platform.h"

#include <filesystem>
#include <system_error>

namespace kobu {

std::FILE* open_input_file(const std::string& path) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    return nullptr;
  }
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream != nullptr) {
    std::setvbuf(stream, nullptr, _IONBF, 0); // the reader takes the file in large pieces of its own
  }
  return stream;
}

bool same_file(const std::string& first, const std::string& second) {
  std::error_code not_both_there;
  return std::filesystem::equivalent(first, second, not_both_there);
}

} // namespace kobu
