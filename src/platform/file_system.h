#pragma once

// The file calls that differ from one system to another, for the platform layer's own use. Names are UTF-8 inside
// the tool; on Windows they reach the system through its wide calls, so that any name the file system holds can be
// opened. On POSIX systems a folder is held open and every name is taken relative to it (openat and its kin), so
// that a folder deeper than the system's path limit behaves as a shallow one and a name cannot change its meaning
// between two calls.
//
// Every call that fails gives false (or -1) with the reason in errno.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <csignal>
#endif

namespace kobu::file_system {

// A UTF-8 name as the system's own path.
std::filesystem::path native_path(const std::string& utf8);

// fopen with a UTF-8 name; the mode as fopen takes it.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// True when the file exists and this user may not write to it.
bool is_write_protected(const std::filesystem::path& path);

// --- Folders and the files in them -----------------------------------------------------------------------------

// A folder held open while an output is made in it. Moves, never copies; closes when it goes.
class Folder {
public:
  Folder() = default;
  ~Folder();
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  bool is_open() const;
  bool same_as(const Folder& other) const; // one folder on disk

#ifdef _WIN32
  std::filesystem::path path;
#else
  int descriptor = -1; // O_PATH
  std::uint64_t device = 0, inode = 0;
#endif
};

// What an existing file is, as far as replacing it goes.
struct FileFacts {
  bool exists = false;
  bool regular = false; // a regular file; else a device, a FIFO, a socket or a folder
  bool directory = false;
  std::uint64_t links = 0; // hard links
  std::uint32_t owner = 0, group = 0, mode = 0;
  std::uint64_t device = 0, inode = 0;
};

// Where an output's bytes end up once every symbolic link on the way is followed: the folder that holds the file
// and its name there (which may not exist yet).
struct Target {
  Folder folder;
  std::string leaf; // the system's own name, in `folder`
  FileFacts facts;
  bool sticky_folder_of_another_user = false; // the folder is sticky and the file belongs to someone else
};

// Follows the name to its target. False when a folder on the way is missing or refused, or the links loop.
bool resolve_target(const std::string& utf8, Target& target);

// True when a failure to create a file means the folder forbids it (no permission, a read-only file system), as
// opposed to a passing want of room, names or quota.
bool folder_forbids_creating(int error);

// A descriptor of a file: -1 for none. Closed by close_descriptor.
int create_new(const Folder& folder, const std::string& leaf);       // O_EXCL, 0666 less the umask
int open_for_writing(const Folder& folder, const std::string& leaf); // no O_TRUNC, never follows a link
int open_device(const Folder& folder, const std::string& leaf);      // a device or FIFO, in place
bool facts_of_descriptor(int descriptor, FileFacts& facts);
void close_descriptor(int descriptor);
bool remove_name(const Folder& folder, const std::string& leaf);
// Removes the name only while it is still the empty file of that device and inode: a run beside this one may have put
// a whole output there since.
void remove_if_still_empty(const Folder& folder, const std::string& leaf, std::uint64_t device, std::uint64_t inode);

// Creates a new file under a fresh name ".kobu-XXXXXX" in the folder, exclusively, holds a lock on it for as long as
// it is open (so that a later run can tell an abandoned temporary from a live one), and gives its descriptor; -1
// when no such file can be made. `name` gets its name.
int create_temporary(const Folder& folder, std::string& name);

// Removes the temporaries in the folder that nobody holds: those of a run that was killed.
void remove_abandoned_temporaries(const Folder& folder);

// Gives the new file the replaced one's owner and group, permissions, access control list and every extended
// attribute. False when any of them cannot be kept (the new file would then not be what the old one was).
bool keep_attributes(int new_file, const Target& replaced);

// Writes every byte, taking partial writes and interrupted calls in its stride.
bool write_all(int descriptor, const char* bytes, std::size_t size);

// Starts writing the file's bytes out to the disk without waiting, so that the flushes of several files overlap
// (Linux; elsewhere flush_to_disk does it all).
void start_writing_out(int descriptor);

// Flushes the file's bytes to the disk, so that they outlive a crash or a device that fills.
bool flush_to_disk(int descriptor);

// Puts `from` in the place of `to`, in the same folder, in one step.
bool rename_into_place(const Folder& folder, const std::string& from, const std::string& to);

// Flushes the folder itself, so that a rename in it outlives a crash. A folder that cannot be opened for it is let
// go.
void flush_folder(const Folder& folder);

// For writing in place: an exclusive lock (waits for a run that holds it), room reserved on the disk for `size`
// bytes before a byte changes, and the file cut to its new size once written.
bool lock_exclusively(int descriptor);
bool reserve_space(int descriptor, std::size_t size);
bool write_at_start(int descriptor, const char* bytes, std::size_t size);
bool cut_to(int descriptor, std::size_t size);

// --- A seam for the tests ----------------------------------------------------------------------------------------

// The calls that a test may make fail.
enum class Call { create_temporary, flush, rename, reserve_space };

// A function that names the error with which a call is to fail, or 0 to let it run. None is set in the tool.
using FaultInjector = int (*)(Call call);
void inject_faults(FaultInjector injector);

} // namespace kobu::file_system

namespace kobu::file_system {

// --- What an interrupt cleans up ---------------------------------------------------------------------------------

// An entry of the list of names that an interrupt or termination removes before the process ends: the temporary of
// an unfinished output, or the empty name a first run made for it (removed only while it is still that empty file).
// Its owner keeps it and must keep it in place while listed.
struct CleanupEntry {
#ifdef _WIN32
  std::filesystem::path name;
#else
  int folder = -1;
  std::string name;
  std::uint64_t device = 0, inode = 0; // the empty name's file
#endif
  bool only_while_empty = false;
  CleanupEntry* next = nullptr;
};

// Signals held: an interrupt between making a file and listing it would leave it behind. Held for the life of the
// object (SIGINT, SIGTERM, SIGHUP and SIGQUIT; nothing on Windows).
class SignalsHeld {
public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
#ifndef _WIN32
  sigset_t saved_{}; // the mask before
#endif
};

// SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the listed names, then end the process as the signal would; a signal
// ignored at start stays ignored. SIGXFSZ is ignored, so that a file over the size limit is a write that fails.
void install_interrupt_cleanup();
void list_for_cleanup(CleanupEntry& entry);   // call with signals held
void unlist_for_cleanup(CleanupEntry& entry); // holds them itself

} // namespace kobu::file_system
