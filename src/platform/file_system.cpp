#include "platform/file_system.h"

#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kobu::file_system {
namespace fs = std::filesystem;

fs::path native_path(const std::string& utf8) { return fs::u8path(utf8); }

void remove_file(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

void remove_if_empty(const fs::path& path) {
  std::error_code error;
  if (fs::is_regular_file(path, error) && fs::file_size(path, error) == 0 && !error) {
    fs::remove(path, error);
  }
}

bool is_write_protected(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error)) {
    return false;
  }
#ifdef _WIN32
  return _waccess(path.c_str(), 2) != 0;
#else
  return access(path.c_str(), W_OK) != 0;
#endif
}

namespace {

// Six characters of a temporary's name; the exclusive creation below, not the randomness, keeps names apart.
std::string random_suffix(std::random_device& source) {
  constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix.push_back(letters[source() % (sizeof letters - 1)]);
  }
  return suffix;
}

} // namespace

#ifdef _WIN32

std::FILE* open_file(const fs::path& path, const char* mode) {
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
}

std::FILE* open_for_overwrite(const fs::path& path) {
  int descriptor = -1;
  if (_wsopen_s(&descriptor, path.c_str(), _O_WRONLY | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, "wb");
  if (file == nullptr) {
    _close(descriptor);
  }
  return file;
}

bool truncate_file(std::FILE* file) { return _chsize_s(_fileno(file), 0) == 0; }

bool create_new_empty(const fs::path& path) {
  int descriptor = -1;
  if (_wsopen_s(&descriptor, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYNO,
                _S_IREAD | _S_IWRITE) != 0) {
    return false;
  }
  _close(descriptor);
  return true;
}

std::FILE* create_temporary(const fs::path& directory, const fs::path& /*replaced*/, fs::path& name) {
  std::random_device source;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = directory / fs::u8path(".kobu-" + random_suffix(source));
    int descriptor = -1;
    const errno_t error = _wsopen_s(&descriptor, candidate.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                                    _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (error == EEXIST) {
      continue;
    }
    if (error != 0) {
      return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
      _close(descriptor);
      _wremove(candidate.c_str());
      return nullptr;
    }
    name = candidate;
    return file;
  }
  return nullptr;
}

bool replace_file(const fs::path& from, const fs::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

#else

std::FILE* open_file(const fs::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::FILE* open_for_overwrite(const fs::path& path) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return nullptr;
  }
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    close(descriptor);
  }
  return file;
}

bool truncate_file(std::FILE* file) { return ftruncate(fileno(file), 0) == 0; }

bool create_new_empty(const fs::path& path) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    return false;
  }
  close(descriptor);
  return true;
}

std::FILE* create_temporary(const fs::path& directory, const fs::path& replaced, fs::path& name) {
  std::random_device source;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = directory / (".kobu-" + random_suffix(source));
    const int descriptor = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == EEXIST) {
      continue;
    }
    if (descriptor < 0) {
      return nullptr;
    }
    // The replaced file's permissions and, where this user may give them, its owner; a new file has what open
    // gave it, 0666 less the umask.
    struct stat existing {};
    if (stat(replaced.c_str(), &existing) == 0) {
      fchmod(descriptor, existing.st_mode & 07777);
      if (fchown(descriptor, existing.st_uid, existing.st_gid) != 0) {
        // Only the owner's own files or root's: the new file then belongs to whoever runs the tool.
      }
    }
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
      close(descriptor);
      unlink(candidate.c_str());
      return nullptr;
    }
    name = candidate;
    return file;
  }
  return nullptr;
}

bool replace_file(const fs::path& from, const fs::path& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

#endif

} // namespace kobu::file_system
