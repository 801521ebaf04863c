#include "platform/file_system.h"

#include <cerrno>
#include <chrono>
#include <random>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace kobu::file_system {
namespace fs = std::filesystem;

namespace {

// The tests' seam: set once, before a run, by a test program; never in the tool.
FaultInjector fault_injector = nullptr;

// True, with errno set, when the test asks this call to fail.
bool fails_on_purpose(Call call) {
  if (fault_injector != nullptr) {
    if (const int error = fault_injector(call)) {
      errno = error;
      return true;
    }
  }
  return false;
}

// Six characters of a temporary's name; the exclusive creation, not the randomness, keeps names apart.
std::string temporary_name(std::random_device& source) {
  constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".kobu-";
  for (int i = 0; i < 6; ++i) {
    name.push_back(letters[source() % (sizeof letters - 1)]);
  }
  return name;
}

bool is_temporary_name(std::string_view name) {
  constexpr std::string_view prefix = ".kobu-";
  if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) {
    return false;
  }
  for (const char c : name.substr(prefix.size())) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

} // namespace

void inject_faults(FaultInjector injector) { fault_injector = injector; }

fs::path native_path(const std::string& utf8) { return fs::u8path(utf8); }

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

bool folder_forbids_creating(int error) { return error == EACCES || error == EPERM || error == EROFS; }

#ifdef _WIN32

// Windows has no folder descriptors: a folder is its path, and a name in it is joined to that path.

Folder::~Folder() = default;
Folder::Folder(Folder&& other) noexcept = default;
Folder& Folder::operator=(Folder&& other) noexcept = default;
bool Folder::is_open() const { return !path.empty(); }
bool Folder::same_as(const Folder& other) const {
  std::error_code error;
  return is_open() && fs::equivalent(path, other.path, error);
}

namespace {

fs::path in_folder(const Folder& folder, const std::string& leaf) { return folder.path / fs::u8path(leaf); }

int open_wide(const fs::path& path, int flags) {
  int descriptor = -1;
  if (_wsopen_s(&descriptor, path.c_str(), flags | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
    return -1;
  }
  return descriptor;
}

void fill_facts(const fs::path& path, FileFacts& facts) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  facts.exists = fs::exists(status);
  facts.regular = fs::is_regular_file(status);
  facts.directory = fs::is_directory(status);
  facts.links = facts.exists ? fs::hard_link_count(path, error) : 0;
}

} // namespace

std::FILE* open_file(const fs::path& path, const char* mode) {
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
}

bool resolve_target(const std::string& utf8, Target& target) {
  std::error_code error;
  fs::path name = native_path(utf8);
  for (int hop = 0; fs::is_symlink(fs::symlink_status(name, error)); ++hop) {
    if (hop == 40) {
      errno = ELOOP;
      return false;
    }
    const fs::path link = fs::read_symlink(name, error);
    name = link.is_absolute() ? link : name.parent_path() / link;
  }
  if (!name.has_filename()) {
    errno = EISDIR;
    return false;
  }
  target.folder.path = name.has_parent_path() ? name.parent_path() : fs::path(L".");
  target.leaf = name.filename().u8string();
  fill_facts(name, target.facts);
  target.sticky_folder_of_another_user = false;
  return true;
}

int create_new(const Folder& folder, const std::string& leaf) {
  return open_wide(in_folder(folder, leaf), _O_WRONLY | _O_CREAT | _O_EXCL);
}
int open_for_writing(const Folder& folder, const std::string& leaf) {
  return open_wide(in_folder(folder, leaf), _O_WRONLY);
}
int open_device(const Folder& folder, const std::string& leaf) { return open_for_writing(folder, leaf); }
bool facts_of_descriptor(int descriptor, FileFacts& facts) {
  struct _stat64 status {};
  if (_fstat64(descriptor, &status) != 0) {
    return false;
  }
  facts.exists = true;
  facts.regular = (status.st_mode & _S_IFREG) != 0;
  return true;
}
void close_descriptor(int descriptor) { _close(descriptor); }
bool remove_name(const Folder& folder, const std::string& leaf) {
  return _wunlink(in_folder(folder, leaf).c_str()) == 0;
}
void remove_if_still_empty(const Folder& folder, const std::string& leaf, std::uint64_t, std::uint64_t) {
  std::error_code error;
  const fs::path name = in_folder(folder, leaf);
  if (fs::is_regular_file(name, error) && fs::file_size(name, error) == 0 && !error) {
    fs::remove(name, error);
  }
}

int create_temporary(const Folder& folder, std::string& name) {
  if (fails_on_purpose(Call::create_temporary)) {
    return -1;
  }
  // A file the CRT opens cannot be removed by another process while it is open: that is its lock.
  std::random_device source;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = temporary_name(source);
    const int descriptor = open_wide(in_folder(folder, candidate), _O_WRONLY | _O_CREAT | _O_EXCL);
    if (descriptor >= 0) {
      name = candidate;
      return descriptor;
    }
    if (errno != EEXIST) {
      return -1;
    }
  }
  return -1;
}

void remove_abandoned_temporaries(const Folder& folder) {
  // A live temporary cannot be removed while its writer holds it open, but it is closed for a moment before its
  // rename: only one untouched for an hour is taken for abandoned.
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  std::error_code error;
  for (fs::directory_iterator entry(folder.path, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code unknown;
    if (is_temporary_name(entry->path().filename().u8string()) && entry->last_write_time(unknown) < an_hour_ago &&
        !unknown) {
      _wunlink(entry->path().c_str());
    }
  }
}

// A rename over the old file gives the new one the old one's security descriptor and attributes (ReplaceFile);
// Windows has no owner or group to keep apart from that.
bool keep_attributes(int /*new_file*/, const Target& /*replaced*/) { return true; }

bool write_all(int descriptor, const char* bytes, std::size_t size) {
  while (size != 0) {
    const unsigned part = size > 0x40000000 ? 0x40000000u : static_cast<unsigned>(size);
    const int written = _write(descriptor, bytes, part);
    if (written <= 0) {
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void start_writing_out(int /*descriptor*/) {}

bool flush_to_disk(int descriptor) { return !fails_on_purpose(Call::flush) && _commit(descriptor) == 0; }

bool rename_into_place(const Folder& folder, const std::string& from, const std::string& to) {
  if (fails_on_purpose(Call::rename)) {
    return false;
  }
  const fs::path source = in_folder(folder, from);
  const fs::path destination = in_folder(folder, to);
  std::error_code error;
  if (fs::exists(destination, error) &&
      ReplaceFileW(destination.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    return true;
  }
  return MoveFileExW(source.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void flush_folder(const Folder& /*folder*/) {} // NTFS journals its folders; there is no call to flush one

bool lock_exclusively(int descriptor) {
  OVERLAPPED whole{};
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
}

bool reserve_space(int /*descriptor*/, std::size_t /*size*/) { return !fails_on_purpose(Call::reserve_space); }

bool write_at_start(int descriptor, const char* bytes, std::size_t size) {
  return _lseeki64(descriptor, 0, SEEK_SET) == 0 && write_all(descriptor, bytes, size);
}

bool cut_to(int descriptor, std::size_t size) { return _chsize_s(descriptor, static_cast<long long>(size)) == 0; }

#else

Folder::~Folder() {
  if (descriptor >= 0) {
    close(descriptor);
  }
}
Folder::Folder(Folder&& other) noexcept : descriptor(other.descriptor), device(other.device), inode(other.inode) {
  other.descriptor = -1;
}
Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (descriptor >= 0) {
      close(descriptor);
    }
    descriptor = other.descriptor;
    device = other.device;
    inode = other.inode;
    other.descriptor = -1;
  }
  return *this;
}
bool Folder::is_open() const { return descriptor >= 0; }
bool Folder::same_as(const Folder& other) const {
  return is_open() && other.is_open() && device == other.device && inode == other.inode;
}

namespace {

void fill_facts(const struct stat& status, FileFacts& facts) {
  facts.exists = true;
  facts.regular = S_ISREG(status.st_mode);
  facts.directory = S_ISDIR(status.st_mode);
  facts.links = status.st_nlink;
  facts.owner = status.st_uid;
  facts.group = status.st_gid;
  facts.mode = status.st_mode;
  facts.device = status.st_dev;
  facts.inode = status.st_ino;
}

// Opens a folder one name at a time from `from` (a folder, or the current one), or from the root for an absolute
// path, so that no call is given more than one component and the depth of the folder does not matter.
Folder open_folder(int from, const std::string& path) {
  Folder folder;
  int at = path.compare(0, 1, "/") == 0 ? open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                        : openat(from, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t start = 0; at >= 0 && start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    const std::string component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") {
      continue;
    }
    const int next = openat(at, component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int saved = errno;
    close(at);
    errno = saved;
    at = next;
  }
  struct stat status {};
  if (at >= 0 && fstat(at, &status) == 0) {
    folder.descriptor = at;
    folder.device = status.st_dev;
    folder.inode = status.st_ino;
  } else if (at >= 0) {
    close(at);
  }
  return folder;
}

bool read_link(int folder, const std::string& leaf, std::string& text) {
  for (std::size_t room = 256;; room *= 2) {
    std::vector<char> bytes(room);
    const ssize_t length = readlinkat(folder, leaf.c_str(), bytes.data(), room);
    if (length < 0) {
      return false;
    }
    if (static_cast<std::size_t>(length) < room) {
      text.assign(bytes.data(), static_cast<std::size_t>(length));
      return true;
    }
  }
}

// True while the name in the folder is still the file open at `descriptor`.
bool still_named(const Folder& folder, const char* name, int descriptor) {
  struct stat named {};
  struct stat open_file {};
  return fstatat(folder.descriptor, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(descriptor, &open_file) == 0 &&
         named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

bool copy_extended_attributes(int from, int to) {
  const ssize_t list_size = flistxattr(from, nullptr, 0);
  if (list_size < 0) {
    return errno == ENOTSUP; // a file system without them has none to keep
  }
  std::vector<char> names(static_cast<std::size_t>(list_size));
  const ssize_t listed = flistxattr(from, names.data(), names.size());
  if (listed < 0) {
    return false;
  }
  for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
    const char* name = names.data() + at;
    at += std::char_traits<char>::length(name) + 1;
    const ssize_t value_size = fgetxattr(from, name, nullptr, 0);
    if (value_size < 0) {
      return false;
    }
    std::vector<char> value(static_cast<std::size_t>(value_size));
    const ssize_t got = fgetxattr(from, name, value.data(), value.size());
    if (got < 0 || fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
      return false;
    }
  }
  return true;
}

} // namespace

std::FILE* open_file(const fs::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool resolve_target(const std::string& utf8, Target& target) {
  std::string rest = utf8;
  Folder folder;
  for (int hop = 0; hop < 40; ++hop) {
    const std::size_t slash = rest.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : rest.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? rest : rest.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") {
      errno = EISDIR;
      return false;
    }
    // A link's target is taken relative to the folder that holds the link.
    Folder next = open_folder(folder.is_open() ? folder.descriptor : AT_FDCWD, directory);
    if (!next.is_open()) {
      return false;
    }
    folder = std::move(next);
    struct stat status {};
    if (fstatat(folder.descriptor, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        return false;
      }
      target.facts = FileFacts{};
    } else if (S_ISLNK(status.st_mode)) {
      if (!read_link(folder.descriptor, leaf, rest)) {
        return false;
      }
      continue;
    } else {
      fill_facts(status, target.facts);
    }
    struct stat folder_status {};
    target.sticky_folder_of_another_user = fstat(folder.descriptor, &folder_status) == 0 &&
                                           (folder_status.st_mode & S_ISVTX) != 0 && target.facts.exists &&
                                           target.facts.owner != geteuid();
    target.folder = std::move(folder);
    target.leaf = leaf;
    return true;
  }
  errno = ELOOP;
  return false;
}

int create_new(const Folder& folder, const std::string& leaf) {
  return openat(folder.descriptor, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int open_for_writing(const Folder& folder, const std::string& leaf) {
  return openat(folder.descriptor, leaf.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
}

int open_device(const Folder& folder, const std::string& leaf) { return open_for_writing(folder, leaf); }

bool facts_of_descriptor(int descriptor, FileFacts& facts) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    return false;
  }
  fill_facts(status, facts);
  return true;
}

void close_descriptor(int descriptor) { close(descriptor); }

bool remove_name(const Folder& folder, const std::string& leaf) {
  return unlinkat(folder.descriptor, leaf.c_str(), 0) == 0;
}

void remove_if_still_empty(const Folder& folder, const std::string& leaf, std::uint64_t device, std::uint64_t inode) {
  struct stat status {};
  if (fstatat(folder.descriptor, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_size == 0 &&
      status.st_dev == device && status.st_ino == inode) {
    unlinkat(folder.descriptor, leaf.c_str(), 0);
  }
}

int create_temporary(const Folder& folder, std::string& name) {
  if (fails_on_purpose(Call::create_temporary)) {
    return -1;
  }
  std::random_device source;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = temporary_name(source);
    const int descriptor = openat(folder.descriptor, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      if (errno == EEXIST) {
        continue;
      }
      return -1;
    }
    // A later run removes only a temporary whose lock it can take, and holds that lock while it does; one it took
    // between the creation and this lock is no longer in the folder, and another name is tried.
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0 && still_named(folder, candidate.c_str(), descriptor)) {
      name = candidate;
      return descriptor;
    }
    close(descriptor);
  }
  errno = EEXIST;
  return -1;
}

void remove_abandoned_temporaries(const Folder& folder) {
  const int listing = openat(folder.descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) {
    return;
  }
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    if (!is_temporary_name(entry->d_name)) {
      continue;
    }
    int descriptor = openat(folder.descriptor, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
      descriptor = openat(folder.descriptor, entry->d_name, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    }
    if (descriptor < 0) {
      continue;
    }
    struct stat status {};
    // Nobody holds its lock: its writer is gone.
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
        still_named(folder, entry->d_name, descriptor)) {
      unlinkat(folder.descriptor, entry->d_name, 0);
    }
    close(descriptor);
  }
  closedir(entries);
}

bool keep_attributes(int new_file, const Target& replaced) {
  struct stat now {};
  if (fstat(new_file, &now) != 0) {
    return false;
  }
  const FileFacts& old = replaced.facts;
  if ((now.st_uid != old.owner || now.st_gid != old.group) && fchown(new_file, old.owner, old.group) != 0) {
    return false;
  }
  if (fchmod(new_file, old.mode & 07777) != 0) {
    return false;
  }
  // The access control list is an extended attribute ("system.posix_acl_access"), copied with the others.
  int source =
      openat(replaced.folder.descriptor, replaced.leaf.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (source < 0) {
    source = openat(replaced.folder.descriptor, replaced.leaf.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  }
  if (source < 0) {
    return false;
  }
  const bool copied = copy_extended_attributes(source, new_file);
  close(source);
  return copied;
}

bool write_all(int descriptor, const char* bytes, std::size_t size) {
  while (size != 0) {
    const ssize_t written = write(descriptor, bytes, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void start_writing_out(int descriptor) {
#if defined(SYNC_FILE_RANGE_WRITE) && !defined(__EMSCRIPTEN__)
  sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)descriptor;
#endif
}

bool flush_to_disk(int descriptor) { return !fails_on_purpose(Call::flush) && fsync(descriptor) == 0; }

bool rename_into_place(const Folder& folder, const std::string& from, const std::string& to) {
  return !fails_on_purpose(Call::rename) &&
         renameat(folder.descriptor, from.c_str(), folder.descriptor, to.c_str()) == 0;
}

void flush_folder(const Folder& folder) {
  const int descriptor = openat(folder.descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0) {
    fsync(descriptor);
    close(descriptor);
  }
}

bool lock_exclusively(int descriptor) {
  int result = 0;
  while ((result = flock(descriptor, LOCK_EX)) != 0 && errno == EINTR) {
  }
  return result == 0;
}

bool reserve_space(int descriptor, std::size_t size) {
  if (fails_on_purpose(Call::reserve_space)) {
    return false;
  }
  if (size == 0) {
    return true;
  }
  const int error = posix_fallocate(descriptor, 0, static_cast<off_t>(size));
  errno = error;
  return error == 0;
}

bool write_at_start(int descriptor, const char* bytes, std::size_t size) {
  for (off_t at = 0; size != 0;) {
    const ssize_t written = pwrite(descriptor, bytes, size, at);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes += written;
    at += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool cut_to(int descriptor, std::size_t size) { return ftruncate(descriptor, static_cast<off_t>(size)) == 0; }

#endif

} // namespace kobu::file_system
