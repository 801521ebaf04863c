// The file calls on Windows. Windows has no folder descriptors: a folder is its path, and a name in it is joined to
// that path. What a file is (its links, which file it is, whether it is a folder or a device) comes from an open
// handle, as the C runtime's stat does not tell it (its st_nlink is always 1). A new file is marked for deletion
// while it is written, so that the system removes it should the process end in any way before it takes its place.

#include "platform/file_system.h"
#include "platform/file_system_shared.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <winioctl.h> // after windows.h, which it builds on

namespace kobu::file_system {
namespace fs = std::filesystem;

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

HANDLE handle_of(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

// errno for the system's last error, as the C runtime would set it.
void set_errno_from_last_error() {
  switch (GetLastError()) {
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    errno = ENOSPC;
    break;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    errno = EACCES;
    break;
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    errno = EEXIST;
    break;
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
    errno = ENOENT;
    break;
  case ERROR_WRITE_PROTECT:
    errno = EROFS;
    break;
  default:
    errno = EIO;
  }
}

bool fill_facts(HANDLE handle, FileFacts& facts) {
  BY_HANDLE_FILE_INFORMATION information{};
  const DWORD type = GetFileType(handle);
  facts = FileFacts{};
  facts.exists = true;
  if (type != FILE_TYPE_DISK) { // a device: NUL, CON, a pipe
    return true;
  }
  if (!GetFileInformationByHandle(handle, &information)) {
    set_errno_from_last_error();
    return false;
  }
  facts.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.regular = !facts.directory;
  facts.links = information.nNumberOfLinks;
  facts.device = information.dwVolumeSerialNumber;
  facts.inode = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  facts.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  return true;
}

// The tests' seam for a call whose failure the system tells by its last error: the error that the test names is
// taken as that (ERROR_DISK_FULL, ERROR_LOCK_VIOLATION and the like).
bool system_fails_on_purpose(Call call) {
  if (!fails_on_purpose(call)) {
    return false;
  }
  SetLastError(static_cast<DWORD>(errno));
  return true;
}

// The refusals of a rename that another process's handle on a file gives while it holds it.
bool held_for_a_moment(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_USER_MAPPED_FILE;
}

// The facts of the file of that name; facts.exists is false when there is none.
bool facts_of_path(const fs::path& path, FileFacts& facts) {
  // FILE_FLAG_BACKUP_SEMANTICS opens folders as well; no access asked, so that even a file open elsewhere answers.
  // A file that another process holds for a moment (one being replaced) is asked again, for about a second.
  const auto open = [&] {
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  };
  HANDLE handle = open();
  for (DWORD wait = 1, waited = 0; handle == INVALID_HANDLE_VALUE && held_for_a_moment(GetLastError()) && waited < 1000;
       wait *= 2) {
    Sleep(wait);
    waited += wait;
    handle = open();
  }
  if (handle == INVALID_HANDLE_VALUE) {
    facts = FileFacts{};
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  const bool known = fill_facts(handle, facts);
  CloseHandle(handle);
  return known;
}

int open_wide(const fs::path& path, int flags) {
  int descriptor = -1;
  if (_wsopen_s(&descriptor, path.c_str(), flags | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
    return -1;
  }
  return descriptor;
}

// Whether the system deletes the file when its last handle closes.
bool delete_on_close(int descriptor, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  if (!SetFileInformationByHandle(handle_of(descriptor), FileDispositionInfo, &disposition, sizeof disposition)) {
    set_errno_from_last_error();
    return false;
  }
  return true;
}

} // namespace

fs::path native_path(const std::string& utf8) { return fs::u8path(utf8); }

std::FILE* open_file(const fs::path& path, const char* mode) {
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return fails_on_purpose(Call::open_input) ? nullptr : _wfopen(path.c_str(), wide_mode.c_str());
}

// (A file gone since it was seen, as one being replaced can be for a moment, denies nothing.)
bool denies_writing(const Target& target) {
  return target.facts.exists && _waccess(in_folder(target.folder, target.leaf).c_str(), 2) != 0 && errno == EACCES;
}

namespace {

// The documented layout of a symbolic link's reparse data (the C++ library of MinGW sees no links).
struct SymbolicLinkData {
  ULONG tag;
  USHORT data_length, reserved;
  USHORT substitute_offset, substitute_length, print_offset, print_length; // bytes, into `path`
  ULONG flags;                                                             // 1: relative to the link's folder
  WCHAR path[1];
};

// What a symbolic link holds, as the link itself gives it; false where the name is no symbolic link.
bool read_link(const fs::path& name, fs::path& target) {
  const HANDLE link =
      CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (link == INVALID_HANDLE_VALUE) {
    return false;
  }
  alignas(8) unsigned char buffer[16 * 1024]; // the largest reparse data there is
  DWORD got = 0;
  const bool read =
      DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &got, nullptr) != 0;
  CloseHandle(link);
  const auto* data = reinterpret_cast<const SymbolicLinkData*>(buffer);
  if (!read || got < sizeof(SymbolicLinkData) || data->tag != IO_REPARSE_TAG_SYMLINK) {
    return false;
  }
  target = std::wstring(data->path + data->print_offset / sizeof(WCHAR), data->print_length / sizeof(WCHAR));
  return true;
}

} // namespace

bool resolve_target(const std::string& utf8, Target& target) {
  fs::path name = native_path(utf8);
  // Each link from the folder that holds it, never from the run's current folder.
  for (int hop = 0;; ++hop) {
    fs::path link;
    if (!read_link(name, link)) {
      break;
    }
    if (hop == 40) {
      errno = ELOOP;
      return false;
    }
    name = link.is_absolute() ? link : name.parent_path() / link;
  }
  if (!name.has_filename()) {
    errno = EISDIR;
    return false;
  }
  target.folder.path = name.has_parent_path() ? name.parent_path() : fs::path(L".");
  target.leaf = name.filename().u8string();
  return facts_of_path(name, target.facts);
}

bool facts_of_name(const std::string& utf8, FileFacts& facts) {
  return facts_of_path(native_path(utf8), facts) && facts.exists;
}

int open_for_writing(const Folder& folder, const std::string& leaf) {
  return open_wide(in_folder(folder, leaf), _O_WRONLY);
}
int open_device(const Target& target) { return open_for_writing(target.folder, target.leaf); }
bool facts_of_descriptor(int descriptor, FileFacts& facts) { return fill_facts(handle_of(descriptor), facts); }
void close_descriptor(int descriptor) { _close(descriptor); }

bool create_new_file(const Folder& folder, NewFile& file, CleanupEntry& entry) {
  file = NewFile{};
  if (fails_on_purpose(Call::create_temporary)) {
    return false;
  }
  // The names are made before the file, so that nothing is allocated between its creation and its listing.
  for (int attempt = 0; attempt < 100; ++attempt) {
    file.name = temporary_name();
    name_for_cleanup(entry, folder, file.name);
    // DELETE access, so that the handle can mark the file for deletion and take the mark off again.
    const HANDLE handle = CreateFileW(entry.name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      set_errno_from_last_error();
      if (errno == EEXIST) {
        continue;
      }
      break;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
      FILE_DISPOSITION_INFO gone{TRUE};
      SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone);
      CloseHandle(handle);
      break;
    }
    if (!delete_on_close(descriptor, true)) {
      _close(descriptor);
      _wunlink(entry.name.c_str());
      break;
    }
    file.descriptor = descriptor;
    list_for_cleanup(entry);
    return true;
  }
  const int error = errno;
  file.name.clear(); // another's, or none made
  errno = error;
  return false;
}

// Wine's ReplaceFile is not one step as Windows' is: it moves the replaced file aside, to a file it makes for that
// ("rf1a2.tmp"), before it moves the new one in, so that the name is missing for a moment, and where another process
// holds a file in between it fails and leaves that file behind. Wine's MoveFileEx is the system's rename, one step.
bool replace_file_is_one_step() {
  const HMODULE system = GetModuleHandleW(L"ntdll.dll");
  return system == nullptr || GetProcAddress(system, "wine_get_version") == nullptr;
}

// True when the two files hold the same bytes.
bool same_bytes(const fs::path& one, const fs::path& other) {
  std::ifstream a(one, std::ios::binary);
  std::ifstream b(other, std::ios::binary);
  return a && b &&
         std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>());
}

bool put_in_place(const Folder& folder, NewFile& file, const std::string& leaf, bool replacing) {
  // The file is to stay now; Windows renames no file that is open, and ReplaceFile opens it by name.
  const bool kept = delete_on_close(file.descriptor, false);
  _close(file.descriptor);
  file.descriptor = -1;
  if (!kept) {
    file.name.clear(); // deleted as it closed
    return false;
  }
  const fs::path source = in_folder(folder, file.name);
  const fs::path destination = in_folder(folder, leaf);
  // ReplaceFile gives the new file the replaced one's security descriptor and attributes (where it is one step);
  // without MOVEFILE_REPLACE_EXISTING a name taken meanwhile is left alone.
  const auto move = [&] {
    return MoveFileExW(source.c_str(), destination.c_str(),
                       (replacing ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH) != 0;
  };
  // Another process may hold the file for a moment (another run replacing it too, an indexer, a virus scanner), as
  // Windows programs must expect: the rename is tried again, waiting twice as long each time, for about a second.
  // ReplaceFile is tried once only: where it fails, Wine's leaves a copy of the replaced file behind ("rf1a2.tmp").
  auto place = [&, first = true]() mutable {
    if (system_fails_on_purpose(Call::rename)) {
      return false;
    }
    const bool replaced = replacing && first && replace_file_is_one_step() &&
                          ReplaceFileW(destination.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                       nullptr, nullptr) != 0;
    first = false;
    return replaced || move();
  };
  bool placed = place();
  for (DWORD wait = 1, waited = 0; !placed && held_for_a_moment(GetLastError()) && waited < 1000; wait *= 2) {
    Sleep(wait);
    waited += wait;
    placed = place();
  }
  // A first run's name taken meanwhile is left alone; where it holds this run's very bytes (another run of the same
  // conversion, which Wine's ReplaceFile can make look like a first run by leaving the name free for a moment), the
  // output is there already. (That file too may be held for a moment.)
  for (DWORD wait = 1, waited = 0; !placed && !replacing && waited < 1000; wait *= 2) {
    placed = same_bytes(source, destination);
    if (!placed) {
      Sleep(wait);
      waited += wait;
    }
  }
  if (!placed) {
    set_errno_from_last_error();
  }
  // Not renamed, or a copy where the bytes were there already: the temporary goes.
  return after_the_rename(file, placed, !placed || _waccess(source.c_str(), 0) == 0,
                          [&](const std::string&) { _wunlink(source.c_str()); });
}

TemporaryKind this_system() { return TemporaryKind::windows; }

void name_for_cleanup(CleanupEntry& entry, const Folder& folder, const std::string& name) {
  entry.name = folder.path / std::filesystem::u8path(name);
}

void remove_new_file(const Folder& folder, NewFile& file) {
  if (file.descriptor >= 0) {
    _close(file.descriptor); // marked for deletion: closing removes it
  } else if (!file.name.empty()) {
    _wunlink(in_folder(folder, file.name).c_str());
  }
  file = NewFile{};
}

bool clear_name_of_output(const Folder& /*folder*/, const std::string& /*leaf*/) { return true; }

void remove_abandoned_temporaries(const Folder& folder, const FileFacts& keep) {
  // A live temporary of a Windows run is marked for deletion; one that a run killed between the mark's removal and
  // the rename left, and a POSIX run's, whose lock Windows cannot see, is taken only once it is an hour old.
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  std::error_code error;
  for (fs::directory_iterator entry(folder.path, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code unknown;
    FileFacts facts;
    if (kind_of_temporary(entry->path().filename().u8string()) != TemporaryKind::none &&
        entry->is_regular_file(unknown) && entry->last_write_time(unknown) < an_hour_ago && !unknown &&
        facts_of_path(entry->path(), facts) &&
        !(keep.exists && facts.device == keep.device && facts.inode == keep.inode)) {
      _wunlink(entry->path().c_str());
    }
  }
}

// ReplaceFile gives the new file the replaced one's security descriptor and attributes; Windows has no owner or
// group to keep apart from that.
bool keep_attributes(int /*new_file*/, const Target& /*replaced*/) { return true; }

bool write_all(int descriptor, const char* bytes, std::size_t size) {
  while (size != 0) {
    const unsigned part = size > 0x40000000 ? 0x40000000u : static_cast<unsigned>(size);
    const int written = fails_on_purpose(Call::write) ? -1 : _write(descriptor, bytes, part);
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

// NTFS journals its folders; there is no call to flush one.
bool flush_folder(const Folder& /*folder*/) { return !fails_on_purpose(Call::flush_folder); }

Lock try_lock_exclusively(int descriptor) {
  OVERLAPPED whole{};
  if (!system_fails_on_purpose(Call::lock) &&
      LockFileEx(handle_of(descriptor), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                 &whole)) {
    return Lock::taken;
  }
  if (GetLastError() == ERROR_LOCK_VIOLATION) {
    return Lock::held_by_another;
  }
  set_errno_from_last_error();
  return Lock::failed;
}

bool reserve_space(const Folder& /*folder*/, const std::string& /*leaf*/, int descriptor, std::size_t size,
                   std::uint64_t earlier_size) {
  if (fails_on_purpose(Call::reserve_space)) {
    return false;
  }
  if (size <= earlier_size) {
    return true; // the file has the room already
  }
  // The allocation grows the room the file has on the disk and leaves its end where it is.
  FILE_ALLOCATION_INFO room{};
  room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (!system_fails_on_purpose(Call::allocate) &&
      SetFileInformationByHandle(handle_of(descriptor), FileAllocationInfo, &room, sizeof room)) {
    return true;
  }
  const DWORD refusal = GetLastError();
  if (refusal != ERROR_CALL_NOT_IMPLEMENTED && refusal != ERROR_NOT_SUPPORTED && refusal != ERROR_INVALID_PARAMETER) {
    set_errno_from_last_error();
    return false;
  }
  // A system without it (Wine): the room taken by writing zeros past the end, and the earlier end put back when
  // they do not fit.
  static constexpr char zeros[4096] = {};
  bool grown = _lseeki64(descriptor, static_cast<long long>(earlier_size), SEEK_SET) >= 0;
  for (std::uint64_t at = earlier_size; grown && at < size;) {
    const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, size - at));
    grown = write_all(descriptor, zeros, part);
    at += part;
  }
  grown = grown && _commit(descriptor) == 0;
  if (!grown) {
    const int error = errno;
    _chsize_s(descriptor, static_cast<long long>(earlier_size));
    errno = error;
  }
  return grown;
}

bool write_at_start(int descriptor, const char* bytes, std::size_t size) {
  return _lseeki64(descriptor, 0, SEEK_SET) == 0 && write_all(descriptor, bytes, size);
}

bool cut_to(int descriptor, std::size_t size) {
  return !fails_on_purpose(Call::cut) && _chsize_s(descriptor, static_cast<long long>(size)) == 0;
}

// --- The clean-up ----------------------------------------------------------------------------------------------------

void remove_for_cleanup(const CleanupEntry& entry) { _wunlink(entry.name.c_str()); }

void set_up_system_signals(void (* /*clean_up_on*/)(int)) {} // Windows has no others

SignalsHeld::SignalsHeld() = default; // Windows holds no signals
SignalsHeld::~SignalsHeld() = default;

} // namespace kobu::file_system
