// The file calls on Linux and other POSIX systems. Every name is walked one component at a time from a folder held
// open, links included, so that the depth of a folder does not matter and the protections of shared sticky folders
// hold whatever the system is set to.

#include "platform/file_system.h"
#include "platform/file_system_shared.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#endif

namespace kobu::file_system {
namespace fs = std::filesystem;

Folder::~Folder() {
  if (descriptor >= 0) {
    close(descriptor);
  }
}
Folder::Folder(Folder&& other) noexcept : FolderHandle(other) { other.descriptor = -1; }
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
  facts.size = static_cast<std::uint64_t>(status.st_size);
}

// Takes a folder descriptor (O_PATH) into `folder`, or closes it when it cannot be looked at.
bool hold_folder(int descriptor, Folder& folder) {
  struct stat status {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0) {
    if (descriptor >= 0) {
      close(descriptor);
    }
    return false;
  }
  folder = Folder();
  folder.descriptor = descriptor;
  folder.device = status.st_dev;
  folder.inode = status.st_ino;
  return true;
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

// A folder that is sticky (only a file's owner may remove or rename it) and that others may write: /tmp, a shared
// upload folder. There a name can be another user's trap.
bool is_shared_sticky(const struct stat& folder, mode_t others_writing) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & others_writing) != 0;
}

// The rule of fs.protected_symlinks: in a sticky folder that every user may write, a link is followed only when it
// is this user's or the folder owner's.
bool may_follow(const struct stat& folder, const struct stat& link) {
  return !is_shared_sticky(folder, S_IWOTH) || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

// The rule of fs.protected_regular=2 and fs.protected_fifos=2: in a sticky folder that the group or every user may
// write, another user's regular file or FIFO is not opened for writing unless the folder's owner owns it.
bool may_write_in(const struct stat& folder, const struct stat& file) {
  if (!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode)) {
    return true;
  }
  return !is_shared_sticky(folder, S_IWOTH | S_IWGRP) || file.st_uid == geteuid() || file.st_uid == folder.st_uid;
}

// True while the name in the folder is still the file open at `descriptor`.
bool still_named(const Folder& folder, const char* name, int descriptor) {
  struct stat named {};
  struct stat open_file {};
  return fstatat(folder.descriptor, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(descriptor, &open_file) == 0 &&
         named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

bool copy_extended_attributes(int from, int to) {
  const ssize_t list_size = fails_on_purpose(Call::list_attributes) ? -1 : flistxattr(from, nullptr, 0);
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

// The file flags that chattr sets (no dump, no access times, compression, synchronous writes and the like).
bool copy_file_flags(int from, int to) {
#if defined(FS_IOC_GETFLAGS) && defined(FS_FL_USER_MODIFIABLE)
  int old_flags = 0;
  if (ioctl(from, FS_IOC_GETFLAGS, &old_flags) != 0) {
    return true; // a file system without flags: none to keep
  }
  int new_flags = 0;
  if (ioctl(to, FS_IOC_GETFLAGS, &new_flags) != 0) {
    return (old_flags & FS_FL_USER_MODIFIABLE) == 0;
  }
  const int wanted = (new_flags & ~FS_FL_USER_MODIFIABLE) | (old_flags & FS_FL_USER_MODIFIABLE);
  if (wanted == new_flags) {
    return true;
  }
  int set = wanted;
  return ioctl(to, FS_IOC_SETFLAGS, &set) == 0 && ioctl(to, FS_IOC_GETFLAGS, &new_flags) == 0 &&
         (new_flags & FS_FL_USER_MODIFIABLE) == (old_flags & FS_FL_USER_MODIFIABLE);
#else
  (void)from;
  (void)to;
  return true;
#endif
}

// Opens the file itself (never through a link), for reading its attributes or removing it, without blocking on a
// FIFO.
int open_to_look_at(const Folder& folder, const char* leaf) {
  const int descriptor = openat(folder.descriptor, leaf, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  return descriptor >= 0 ? descriptor : openat(folder.descriptor, leaf, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

// Gives an unnamed file (O_TMPFILE) a name; fails with EEXIST when the name is taken.
bool link_unnamed(int descriptor, const Folder& folder, const std::string& leaf) {
  if (fails_on_purpose(Call::link)) {
    return false;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  if (linkat(AT_FDCWD, self.c_str(), folder.descriptor, leaf.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  if (errno != ENOENT) {
    return false;
  }
#ifdef AT_EMPTY_PATH
  return linkat(descriptor, "", folder.descriptor, leaf.c_str(), AT_EMPTY_PATH) == 0; // no /proc: needs privilege
#else
  return false;
#endif
}

// Renames `from` to `to` only while `to` is free.
bool rename_without_replacing(const Folder& folder, const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(folder.descriptor, from.c_str(), folder.descriptor, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return false;
  }
#endif
  // A file system without it: a second name made exclusively, then the temporary one taken away.
  if (linkat(folder.descriptor, from.c_str(), folder.descriptor, to.c_str(), 0) != 0) {
    return false;
  }
  unlinkat(folder.descriptor, from.c_str(), 0);
  return true;
}

// Removes the file of a temporary's name where it is this user's own and nobody holds it: a killed run's.
bool remove_if_abandoned(const Folder& folder, const std::string& name) {
  const int other = open_to_look_at(folder, name.c_str());
  struct stat status {};
  const bool abandoned = other >= 0 && fstat(other, &status) == 0 && S_ISREG(status.st_mode) &&
                         status.st_uid == geteuid() && flock(other, LOCK_EX | LOCK_NB) == 0 &&
                         still_named(folder, name.c_str(), other) && unlinkat(folder.descriptor, name.c_str(), 0) == 0;
  if (other >= 0) {
    close(other);
  }
  return abandoned;
}

// A rename needs a name to move: an unnamed new file gets one for the moment before it, with the signals held. The
// name is the same for every run of the output, so that the one a run killed in that moment left is found by the
// next run of the output without a look through the folder: nobody holds its lock any more, and it is removed.
// Where that name is another's (another user's file or link, or a live run's), a random one is taken, made only
// where it is free: nobody can keep a run from its rename by making names. The name is set before the file gets it,
// so that from then on a failure, even for want of memory, removes it.
bool name_for_the_rename(const Folder& folder, NewFile& file, const std::string& leaf) {
  file.name = temporary_name_for(leaf);
  bool named = link_unnamed(file.descriptor, folder, file.name);
  if (!named && errno == EEXIST) {
    named = remove_if_abandoned(folder, file.name) && link_unnamed(file.descriptor, folder, file.name);
    errno = named ? 0 : EEXIST; // still another's
  }
  if (named) {
    return true;
  }
  for (int attempt = 0; attempt < 100 && errno == EEXIST; ++attempt) {
    file.name = temporary_name();
    if (link_unnamed(file.descriptor, folder, file.name)) {
      return true;
    }
  }
  const int error = errno;
  file.name.clear();
  errno = error;
  return false;
}

} // namespace

fs::path native_path(const std::string& utf8) { return fs::u8path(utf8); }

std::FILE* open_file(const fs::path& path, const char* mode) {
  return fails_on_purpose(Call::open_input) ? nullptr : std::fopen(path.c_str(), mode);
}

bool denies_writing(const Target& target) {
  return target.facts.exists && faccessat(target.folder.descriptor, target.leaf.c_str(), W_OK, 0) != 0;
}

namespace {

// A name being walked: the folder reached so far, and what is still to walk (a leading "/" starts from the root).
struct Walk {
  Folder folder;
  std::string rest;
  int links_followed = 0;
};

// Takes the next component off the rest of the walk, starting again from the root where the rest is absolute.
// False, with EISDIR, where the name ends in a folder.
bool next_component(Walk& walk, std::string& component, bool& last) {
  if (walk.rest.compare(0, 1, "/") == 0 && !hold_folder(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), walk.folder)) {
    return false;
  }
  walk.rest.erase(0, std::min(walk.rest.find_first_not_of('/'), walk.rest.size()));
  const std::size_t end = std::min(walk.rest.find('/'), walk.rest.size());
  component = walk.rest.substr(0, end);
  walk.rest.erase(0, std::min(walk.rest.find_first_not_of('/', end), walk.rest.size()));
  last = walk.rest.empty();
  if (component.empty() || (last && (component == "." || component == ".."))) {
    errno = EISDIR;
    return false;
  }
  return true;
}

// Follows the link `component` of the walk's folder: its target, taken from that folder, is walked next.
bool follow_link(Walk& walk, const std::string& component, bool last, const struct stat& folder,
                 const struct stat& link) {
  std::string target;
  if (!may_follow(folder, link)) {
    errno = EACCES;
    return false;
  }
  if (++walk.links_followed > 40) {
    errno = ELOOP;
    return false;
  }
  if (!read_link(walk.folder.descriptor, component, target)) {
    return false;
  }
  if (!last) {
    target.append("/").append(walk.rest);
  }
  walk.rest = std::move(target);
  return true;
}

// True when the folder is one of /proc's: its links to descriptors name no path ("pipe:[5123]", "/tmp/x (deleted)"),
// and only the system can follow them.
bool is_proc(const Folder& folder) {
#ifdef __linux__
  constexpr long proc_super_magic = 0x9fa0;
  struct statfs system {};
  return fstatfs(folder.descriptor, &system) == 0 && static_cast<long>(system.f_type) == proc_super_magic;
#else
  (void)folder;
  return false;
#endif
}

enum class Step { walk_on, reached, refused };

// The last link of a walk in /proc (/dev/stdout leads to /proc/self/fd/1): what the descriptor holds, as the system
// reaches it, never by the text the link shows, which need not name it ("/tmp/a.txt (deleted)" for a file still
// named elsewhere, a path outside a chroot, a folder mounted over since). A pipe, terminal or socket is written as
// the bytes come; a file is opened through the link itself, as a shell's redirect opens it, and written in place;
// one deleted under every name is refused.
Step through_descriptor_link(const Walk& walk, const std::string& component, Target& target) {
  struct stat reached {};
  if (fstatat(walk.folder.descriptor, component.c_str(), &reached, 0) != 0) {
    return Step::refused;
  }
  if (S_ISREG(reached.st_mode) && reached.st_nlink == 0) {
    errno = ENOENT;
    return Step::refused;
  }
  fill_facts(reached, target.facts);
  target.descriptor_link = true;
  return Step::reached;
}

// One component of the walk: a folder stepped into, a link followed, or the target reached.
Step step(Walk& walk, const std::string& component, bool last, Target& target) {
  if (component == "." || component == "..") {
    return component == "." ||
                   hold_folder(openat(walk.folder.descriptor, "..", O_PATH | O_DIRECTORY | O_CLOEXEC), walk.folder)
               ? Step::walk_on
               : Step::refused;
  }
  struct stat status {};
  struct stat folder_status {};
  if (fstat(walk.folder.descriptor, &folder_status) != 0) {
    return Step::refused;
  }
  if (fstatat(walk.folder.descriptor, component.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT || !last) {
      return Step::refused;
    }
    target.facts = FileFacts{}; // a name not there yet
    return Step::reached;
  }
  if (S_ISLNK(status.st_mode)) {
    if (last && is_proc(walk.folder)) {
      return through_descriptor_link(walk, component, target);
    }
    return follow_link(walk, component, last, folder_status, status) ? Step::walk_on : Step::refused;
  }
  if (!last) {
    // O_NOFOLLOW: a link put in the folder's place since the look is refused rather than followed unchecked.
    const int next = openat(walk.folder.descriptor, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return hold_folder(next, walk.folder) ? Step::walk_on : Step::refused;
  }
  if (!may_write_in(folder_status, status)) {
    errno = EACCES;
    return Step::refused;
  }
  fill_facts(status, target.facts);
  return Step::reached;
}

} // namespace

bool resolve_target(const std::string& utf8, Target& target) {
  target.descriptor_link = false;
  Walk walk;
  walk.rest = utf8;
  if (!hold_folder(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC), walk.folder)) {
    return false;
  }
  std::string component;
  bool last = false;
  while (next_component(walk, component, last)) {
    switch (step(walk, component, last, target)) {
    case Step::walk_on:
      continue;
    case Step::reached:
      target.folder = std::move(walk.folder);
      target.leaf = component;
      return true;
    case Step::refused:
      return false;
    }
  }
  return false;
}

bool facts_of_name(const std::string& utf8, FileFacts& facts) {
  struct stat status {};
  if (stat(utf8.c_str(), &status) != 0) {
    return false;
  }
  fill_facts(status, facts);
  return true;
}

int open_for_writing(const Folder& folder, const std::string& leaf) {
  return openat(folder.descriptor, leaf.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
}

int open_device(const Target& target) {
  if (target.descriptor_link) { // the system follows it to what the descriptor holds
    return openat(target.folder.descriptor, target.leaf.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  }
  return open_for_writing(target.folder, target.leaf);
}

bool facts_of_descriptor(int descriptor, FileFacts& facts) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    return false;
  }
  fill_facts(status, facts);
  return true;
}

void close_descriptor(int descriptor) { close(descriptor); }

bool create_new_file(const Folder& folder, NewFile& file, CleanupEntry& entry) {
  file = NewFile{};
  if (fails_on_purpose(Call::create_temporary)) {
    return false;
  }
#ifdef O_TMPFILE
  // An unnamed file gets its name through /proc (or, for root, straight from its descriptor); without /proc, as in a
  // bare chroot, only a named temporary can be given a name.
  const int unnamed = fails_on_purpose(Call::unnamed) ? -1
                      : access("/proc/self/fd", F_OK) == 0 || geteuid() == 0
                          ? openat(folder.descriptor, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                          : (errno = EOPNOTSUPP, -1);
  if (unnamed >= 0) {
    flock(unnamed, LOCK_EX | LOCK_NB); // a new file: nobody else can hold it; the lock goes with the name it gets
    file.descriptor = unnamed;
    return true;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return false; // the folder refused, or no room: a named temporary would fare no better
  }
#endif
  // The names are made before the file, so that nothing is allocated between its creation and its listing.
  for (int attempt = 0; attempt < 100; ++attempt) {
    file.name = temporary_name();
    name_for_cleanup(entry, folder, file.name);
    const int descriptor = openat(folder.descriptor, file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      if (errno == EEXIST) {
        continue;
      }
      break;
    }
    // A later run removes only a temporary whose lock it can take, and holds that lock while it does; one it took
    // between the creation and this lock is no longer in the folder, and another name is tried.
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0 && still_named(folder, file.name.c_str(), descriptor)) {
      file.descriptor = descriptor;
      list_for_cleanup(entry);
      return true;
    }
    close(descriptor);
    errno = EEXIST;
  }
  const int error = errno;
  file.name.clear(); // another's, or none made
  errno = error;
  return false;
}

bool put_in_place(const Folder& folder, NewFile& file, const std::string& leaf, bool replacing) {
  if (fails_on_purpose(Call::rename)) {
    return false;
  }
  if (file.name.empty() && !replacing) {
    return link_unnamed(file.descriptor, folder, leaf);
  }
  if (file.name.empty() && !name_for_the_rename(folder, file, leaf)) {
    return false;
  }
  const bool placed = replacing ? renameat(folder.descriptor, file.name.c_str(), folder.descriptor, leaf.c_str()) == 0
                                : rename_without_replacing(folder, file.name, leaf);
  if (!placed && !replacing && errno == EEXIST) {
    return false; // the name made meanwhile: the temporary stays, to take the place as a replacing run would
  }
  return after_the_rename(file, placed, !placed,
                          [&](const std::string& name) { unlinkat(folder.descriptor, name.c_str(), 0); });
}

bool clear_name_of_output(const Folder& folder, const std::string& leaf) {
  const std::string name = temporary_name_for(leaf);
  struct stat status {};
  if (fstatat(folder.descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return true; // free
  }
  return S_ISREG(status.st_mode) && status.st_uid == geteuid() && remove_if_abandoned(folder, name);
}

TemporaryKind this_system() { return TemporaryKind::posix; }

void name_for_cleanup(CleanupEntry& entry, const Folder& folder, const std::string& name) {
  entry.folder = folder.descriptor;
  entry.name = name;
}

void remove_new_file(const Folder& folder, NewFile& file) {
  if (file.descriptor >= 0) {
    close(file.descriptor);
  }
  if (!file.name.empty()) {
    unlinkat(folder.descriptor, file.name.c_str(), 0);
  }
  file = NewFile{};
}

void remove_abandoned_temporaries(const Folder& folder, const FileFacts& keep) {
  const int listing = openat(folder.descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) {
    return;
  }
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return;
  }
  const std::time_t an_hour_ago = std::time(nullptr) - 3600;
  while (const dirent* entry = readdir(entries)) {
    const TemporaryKind kind = kind_of_temporary(entry->d_name);
    if (kind == TemporaryKind::none) {
      continue;
    }
    const int descriptor = open_to_look_at(folder, entry->d_name);
    if (descriptor < 0) {
      continue;
    }
    // A POSIX run holds its temporary's lock while it lives: one nobody holds is a killed run's. A Windows run's
    // (Wine's, or a shared disk's) carries no lock this system sees: only one untouched for an hour is taken.
    struct stat status {};
    const bool abandoned = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
                           (kind == TemporaryKind::posix || status.st_mtime < an_hour_ago) &&
                           !(keep.exists && status.st_dev == keep.device && status.st_ino == keep.inode) &&
                           flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    if (abandoned && still_named(folder, entry->d_name, descriptor)) {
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
  if ((now.st_uid != old.owner || now.st_gid != old.group) &&
      (fails_on_purpose(Call::owner) || fchown(new_file, old.owner, old.group) != 0)) {
    return false;
  }
  // After the owner, whose change clears the set-user-ID and set-group-ID bits.
  if (fails_on_purpose(Call::mode) || fchmod(new_file, old.mode & 07777) != 0) {
    return false;
  }
  // The access control list is an extended attribute ("system.posix_acl_access"), copied with the others.
  const int source = open_to_look_at(replaced.folder, replaced.leaf.c_str());
  if (source < 0) {
    return false;
  }
  const bool copied = !fails_on_purpose(Call::attributes) && copy_extended_attributes(source, new_file) &&
                      copy_file_flags(source, new_file);
  close(source);
  return copied;
}

namespace {

// Every byte, however many calls it takes: from the descriptor's position, or from `*at` where it is given.
bool write_every_byte(int descriptor, const char* bytes, std::size_t size, const off_t* at) {
  for (off_t offset = at != nullptr ? *at : 0; size != 0;) {
    const std::size_t asked = fails_on_purpose(Call::short_write) ? (size + 1) / 2 : size;
    const ssize_t written = fails_on_purpose(Call::write) ? -1
                            : at != nullptr               ? pwrite(descriptor, bytes, asked, offset)
                                                          : write(descriptor, bytes, asked);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes += written;
    offset += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

} // namespace

bool write_all(int descriptor, const char* bytes, std::size_t size) {
  return write_every_byte(descriptor, bytes, size, nullptr);
}

void start_writing_out(int descriptor) {
#if defined(SYNC_FILE_RANGE_WRITE) && !defined(__EMSCRIPTEN__)
  sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)descriptor;
#endif
}

bool flush_to_disk(int descriptor) { return !fails_on_purpose(Call::flush) && fsync(descriptor) == 0; }

bool flush_folder(const Folder& folder) {
  const int descriptor = openat(folder.descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    return true;
  }
  // EINVAL: a file system that cannot flush folders
  const bool flushed = (fails_on_purpose(Call::flush_folder) ? -1 : fsync(descriptor)) == 0 || errno == EINVAL;
  const int error = errno;
  close(descriptor);
  errno = error;
  return flushed;
}

Lock try_lock_exclusively(int descriptor) {
  int result = 0;
  while ((result = fails_on_purpose(Call::lock) ? -1 : flock(descriptor, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return result == 0 ? Lock::taken : errno == EWOULDBLOCK ? Lock::held_by_another : Lock::failed;
}

namespace {

// The system's reservation of room that leaves the file's size as it is; false with EOPNOTSUPP where it has none.
bool allocate_keeping_size(int descriptor, std::size_t size) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  if (!fails_on_purpose(Call::allocate) &&
      fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) {
    return true;
  }
  if (errno == ENOSYS) {
    errno = EOPNOTSUPP;
  }
  return false;
#else
  (void)descriptor;
  (void)size;
  if (!fails_on_purpose(Call::allocate)) {
    errno = EOPNOTSUPP;
  }
  return false;
#endif
}

// After a reservation that failed: what it got is given back where it may have got some (ext4 keeps the blocks it
// found before the disk ran out), by a cut to the size the file has, which frees the blocks past its end and changes
// no byte; and the file's time of change, which the system may have set even for a call it lacks, is put back.
void give_back_room(int descriptor, const struct timespec& modified, bool got_some) {
  const int error = errno;
  struct stat status {};
  if (!got_some || (fstat(descriptor, &status) == 0 && ftruncate(descriptor, status.st_size) == 0)) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
    futimens(descriptor, times);
  }
  errno = error;
}

// A file of the folder's that nobody else can see: unnamed where the system can, else under the output's own
// temporary name (that of its rename, which the next run of the output clears) or, where that is another's, a
// random one, locked, that goes at once. -1 where none can be made.
int scratch_file(const Folder& folder, const std::string& leaf) {
  if (fails_on_purpose(Call::scratch)) {
    return -1;
  }
#ifdef O_TMPFILE
  const int unnamed =
      fails_on_purpose(Call::unnamed) ? -1 : openat(folder.descriptor, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed >= 0) {
    return unnamed;
  }
#endif
  std::string name = temporary_name_for(leaf);
  for (int attempt = 0; attempt < 100; ++attempt, name = temporary_name()) {
    const int named = openat(folder.descriptor, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (named < 0 && errno != EEXIST) {
      return -1;
    }
    // A killed run's is removed by the next only once nobody holds it; one taken between the creation and the lock
    // is no longer this run's to remove.
    if (named >= 0 && flock(named, LOCK_EX | LOCK_NB) == 0 && still_named(folder, name.c_str(), named)) {
      unlinkat(folder.descriptor, name.c_str(), 0);
      return named;
    }
    if (named >= 0) {
      close(named);
    }
  }
  errno = EEXIST;
  return -1;
}

// Without a reservation call: the room the file needs beyond what it has on the disk, looked up, then taken by a
// scratch file of that size, written out and given back. What remains is that another writer may take the room in
// the moment between, and a full disk is then found by the write itself (reported, the file part new).
bool make_sure_of_room(const Folder& folder, const std::string& leaf, int descriptor, std::size_t size) {
  if (fails_on_purpose(Call::room)) {
    return false;
  }
  struct stat status {};
  struct statfs disk {};
  if (fstat(descriptor, &status) != 0 || fstatfs(descriptor, &disk) != 0) {
    return false;
  }
  const std::uint64_t has = static_cast<std::uint64_t>(status.st_blocks) * 512;
  if (size <= has) {
    return true;
  }
  const std::uint64_t needed = size - has;
  const std::uint64_t free_blocks = geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
  if (free_blocks * static_cast<std::uint64_t>(disk.f_bsize) < needed) {
    errno = ENOSPC;
    return false;
  }
  if (!folder.is_open()) {
    return true; // a file reached through a descriptor, whose folder is not known: the look-up is all there is
  }
  const int scratch = scratch_file(folder, leaf);
  if (scratch < 0) {
    return folder_forbids_creating(errno); // a folder where nothing can be made: the look-up is all there is
  }
  static constexpr char zeros[64 * 1024] = {};
  bool taken = true;
  for (std::uint64_t left = needed; taken && left > 0;) {
    const ssize_t written =
        write(scratch, zeros, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, left)));
    taken = written > 0 || (written < 0 && errno == EINTR);
    left -= written > 0 ? static_cast<std::uint64_t>(written) : 0;
  }
  // A network file system says it is full only here.
  taken = taken && !fails_on_purpose(Call::scratch_flush) && fdatasync(scratch) == 0;
  const int error = errno;
  close(scratch);
  errno = error;
  return taken;
}

} // namespace

bool reserve_space(const Folder& folder, const std::string& leaf, int descriptor, std::size_t size,
                   std::uint64_t earlier_size) {
  (void)earlier_size; // the file's size never changes here
  if (fails_on_purpose(Call::reserve_space)) {
    return false;
  }
  // The file size limit (ulimit -f) would cut the file at the limit: such a write is not begun.
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
    errno = EFBIG;
    return false;
  }
  struct stat before {};
  if (size == 0) {
    return true;
  }
  if (fstat(descriptor, &before) != 0) {
    return false;
  }
  if (allocate_keeping_size(descriptor, size)) {
    return true;
  }
  const bool unsupported = errno == EOPNOTSUPP;
  give_back_room(descriptor, before.st_mtim, !unsupported);
  return unsupported && make_sure_of_room(folder, leaf, descriptor, size);
}

bool write_at_start(int descriptor, const char* bytes, std::size_t size) {
  const off_t start = 0;
  return write_every_byte(descriptor, bytes, size, &start);
}

bool cut_to(int descriptor, std::size_t size) {
  return !fails_on_purpose(Call::cut) && ftruncate(descriptor, static_cast<off_t>(size)) == 0;
}

// --- The clean-up ----------------------------------------------------------------------------------------------------

void remove_for_cleanup(const CleanupEntry& entry) { unlinkat(entry.folder, entry.name.c_str(), 0); }

void set_up_system_signals(void (*clean_up_on)(int)) {
  clean_up_on(SIGHUP);
  clean_up_on(SIGQUIT);
  // A file that grows past the size limit is a write that fails, reported as any other, not a silent end.
  std::signal(SIGXFSZ, SIG_IGN);
}

// Every signal another process can send, those whose default ends the process (SIGUSR1, SIGALRM, SIGPIPE, the
// real-time ones and the rest) as well as the four that clean up: held, each waits and then does what it would have
// done. The names of the faults too (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS), which `kill` can
// send as well as any other; a fault that the process's own instructions raise still ends it at once, since the
// system ends a process whose fault is held rather than let it go on.
SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigfillset(&held);
  sigprocmask(SIG_BLOCK, &held, &saved_.mask);
}
SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_.mask, nullptr); }

} // namespace kobu::file_system
