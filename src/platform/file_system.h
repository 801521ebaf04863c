#pragma once

// The file calls that differ from one system to another, for the platform layer's own use: file_system_posix.cpp and
// file_system_windows.cpp each implement all of it. Names are UTF-8 inside the tool; on Windows they reach the
// system through its wide calls, so that any name the file system holds can be opened. On POSIX systems a folder is
// held open and every name is taken relative to it (openat and its kin), so that a folder deeper than the system's
// path limit behaves as a shallow one and a name cannot change its meaning between two calls.
//
// Every call that fails gives false (or -1) with the reason in errno.

#include "platform/system_types.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kobu::file_system {

// A UTF-8 name as the system's own path.
std::filesystem::path native_path(const std::string& utf8);

// fopen with a UTF-8 name; the mode as fopen takes it.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// --- Folders and the files in them -----------------------------------------------------------------------------

// A folder held open while an output is made in it. Moves, never copies; closes when it goes.
class Folder : public FolderHandle {
public:
  Folder() = default;
  ~Folder();
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  bool is_open() const;
  bool same_as(const Folder& other) const; // one folder on disk
};

// What an existing file is, as far as replacing it goes.
struct FileFacts {
  bool exists = false;
  bool regular = false; // a regular file; else a device, a FIFO, a socket or a folder
  bool directory = false;
  std::uint64_t links = 0; // hard links
  std::uint32_t owner = 0, group = 0, mode = 0;
  std::uint64_t device = 0, inode = 0; // on Windows the volume's serial number and the file's index
  std::uint64_t size = 0;              // bytes
};

// Where an output's bytes end up once every symbolic link on the way is followed: the folder that holds the file
// and its name there (which may not exist yet).
struct Target {
  Folder folder;
  std::string leaf; // the system's own name, in `folder`
  FileFacts facts;
  // The leaf is a link of the process's own descriptors (/dev/stdout, /proc/self/fd/1): the system itself reaches
  // the pipe, terminal, socket or file it stands for, through the link, as a shell's redirect does.
  bool descriptor_link = false;
};

// Follows the name to its target, link by link, each from the folder that holds it. The protections that Linux
// gives shared sticky folders such as /tmp hold whatever the system is set to (fs.protected_symlinks and
// fs.protected_regular=2 / protected_fifos=2): a link in a sticky folder that every user may write is followed only
// when its owner is this user or the folder's owner, and a regular file or FIFO in a sticky folder that the group or
// every user may write is reached only when it is this user's or the folder owner's. False, with EACCES for such a
// refusal, when a folder on the way is missing or refused, or the links loop. A link of a process's descriptors
// (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/<pid>/fd/N) is the target itself: the pipe,
// terminal or file it holds, which the system reaches through the link as a shell's `>` does, never by the text the
// link shows (that of a file deleted under the name it was opened by, or outside a chroot, or under a folder mounted
// over since); one whose file is deleted under every name is refused, with ENOENT.
bool resolve_target(const std::string& utf8, Target& target);

// True when two names reach one file (the same file on disk, or the same name in the same folder where there is no
// file yet), each as resolve_target reaches it.
bool same_target(const Target& one, const Target& other);

// True when the file that a target reaches exists and this user may not write to it.
bool denies_writing(const Target& target);

// Identifies a file by name, as resolve_target would reach it, so that a run can tell its input from its temporaries.
bool facts_of_name(const std::string& utf8, FileFacts& facts);

// True when a failure to create a file means the folder forbids it (no permission, a read-only file system), as
// opposed to a passing want of room, names or quota.
bool folder_forbids_creating(int error);

// A descriptor of a file: -1 for none. Closed by close_descriptor.
int open_for_writing(const Folder& folder, const std::string& leaf); // a regular file, never through a link
// A device, FIFO or socket, written as the bytes come; or, for a link of the process's descriptors, what it holds,
// opened through the link itself.
int open_device(const Target& target);
bool facts_of_descriptor(int descriptor, FileFacts& facts);
void close_descriptor(int descriptor);

// --- A new file, and putting it in place -----------------------------------------------------------------------

// The new bytes of an output, in a file of the output's folder. Where the system can, the file has no name until it
// is whole (Linux's O_TMPFILE), so that a run killed in any way leaves nothing; elsewhere it is a temporary under a
// name no person picks by hand (".kobu-", 20 random letters and digits, ".tmp", or ".wtmp" on Windows), locked by its
// writer while it lives, and on Windows deleted by the system should the process end before the file takes its
// place.
struct CleanupEntry;

struct NewFile {
  int descriptor = -1;
  std::string name; // its temporary name in the folder; empty while it has none
};

// Makes the new file in the folder. Where it has a name, `entry` is named for it and listed for the clean-up in the
// same step, nothing allocated between the file's creation and its listing (memory that ran out there would leave
// it); call with the signals held. False when none can be made.
bool create_new_file(const Folder& folder, NewFile& file, CleanupEntry& entry);

// Gives the whole new file the output's name, in one step: over the earlier file when `replacing`, and else only
// while the name is still free, so that a file another process put there meanwhile is never replaced unseen (false
// with EEXIST; on POSIX systems the new file then stays as it was, to be put in place again once the file made
// meanwhile is looked at). Call with the signals held (a named moment between the steps must not be interrupted).
// The file stays open.
bool put_in_place(const Folder& folder, NewFile& file, const std::string& leaf, bool replacing);

// Closes the new file, and removes its temporary name where it has one.
void remove_new_file(const Folder& folder, NewFile& file);

// Removes what a killed run of the output `leaf` may have left under the name that every run of the output takes
// for the moment of its rename, or for its scratch file: this user's regular file that nobody holds. False where
// that name is another's (another user's file, a link, a FIFO, a live run's): runs then take random names, and the
// folder is to be looked through (remove_abandoned_temporaries) for one that a killed run left. True on Windows,
// whose new files are the system's to remove.
bool clear_name_of_output(const Folder& folder, const std::string& leaf);

// Removes, in one scan of the folder, the temporaries that killed runs left: regular files of this user's under a
// temporary's name, locked by nobody, and never the file `keep` (the run's input). A temporary of the other system's,
// whose lock this one cannot see, is taken only once it is untouched for an hour, so that its live run keeps it.
void remove_abandoned_temporaries(const Folder& folder, const FileFacts& keep);

// Gives the new file the replaced one's owner and group, permissions, access control list, every extended attribute
// and its file flags (chattr's: no dump, no access times, compression and the like). False when any of them cannot
// be kept (the new file would then not be what the old one was).
bool keep_attributes(int new_file, const Target& replaced);

// Writes every byte, taking partial writes and interrupted calls in its stride.
bool write_all(int descriptor, const char* bytes, std::size_t size);

// Starts writing the file's bytes out to the disk without waiting, so that the flushes of several files overlap
// (Linux; elsewhere flush_to_disk does it all).
void start_writing_out(int descriptor);

// Flushes the file's bytes to the disk, so that they outlive a crash or a device that fills.
bool flush_to_disk(int descriptor);

// Flushes the folder itself, so that a rename in it outlives a crash. False when the device reports a failure; a
// folder that cannot be opened for it, or a system that flushes folders itself, is not one.
bool flush_folder(const Folder& folder);

// --- Writing a file in place -----------------------------------------------------------------------------------

// An exclusive lock, taken now if nobody else holds the file locked; never waits.
enum class Lock { taken, held_by_another, failed };
Lock try_lock_exclusively(int descriptor);

// How long a run waits for other programs' locks on the files it writes in place before it gives up (milliseconds),
// all its outputs' waits together; the tests shorten it.
inline constexpr int lock_patience = 30'000;
void set_lock_patience_for_tests(int milliseconds);
int lock_patience_now();

// What is left of a run's patience (milliseconds): its outputs written in place wait one after another, and a wait
// takes what it waited from what is left, so that a run whose every output is held gives up in about lock_patience
// however many outputs it has. An output whose lock is free is written even when nothing is left.
struct LockWaits {
  std::int64_t left = lock_patience_now();
};

// The clock that the waits are measured by (milliseconds), and a sleep; a test may put in a clock of its own, under
// which a wait takes no time at all.
struct WaitClock {
  std::int64_t (*now)();
  void (*sleep)(int milliseconds);
};
void set_wait_clock_for_tests(WaitClock clock);
std::int64_t milliseconds_now();
void sleep_for_milliseconds(int milliseconds);

// Room on the disk for `size` bytes from the start of the file, in `folder`, made sure of before a byte changes and
// without changing what a reader sees, so that a full disk or the file size limit (ulimit -f) leaves the earlier file
// as it was. Reserved where the system can (Linux's fallocate keeping the size; Windows' allocation size, or zeros
// past the end that are cut back); where it cannot (ext2, ext3, FUSE, NFSv3), the room is looked up and taken for a
// moment by a scratch file of that size in the same folder (unnamed, or under the temporary name of the output
// `leaf`), then given back just before the write (and only looked up where `folder` is not open: a file reached
// through a descriptor, whose folder is not known). A reservation that fails gives back whatever room it got.
// `earlier_size` is the file's size now.
bool reserve_space(const Folder& folder, const std::string& leaf, int descriptor, std::size_t size,
                   std::uint64_t earlier_size);

bool write_at_start(int descriptor, const char* bytes, std::size_t size);
bool cut_to(int descriptor, std::size_t size);

// --- A seam for the tests ----------------------------------------------------------------------------------------

// The calls whose failure matters, which a test may make fail.
// (open_input: the input's open; unnamed: the making of a file without a name (O_TMPFILE), for a new file or a
// scratch file; link: giving it a name; write: one system call of a write; allocate: the system's reservation call
// itself; room: the look-up and scratch file that make sure of the room without it, scratch and scratch_flush: the
// scratch file's making and its flush; owner, mode, attributes: what a new file is given of the file it replaces,
// list_attributes: the listing of the replaced file's extended attributes; short_write: a write that takes only part
// of its bytes, as a pipe, a signal or a network file system may give, whatever the error named; lock and
// flush_folder: the system's call itself. On Windows, the calls whose failure the system tells by its last error
// (lock, allocate, rename) take the error given as that.)
enum class Call {
  create_temporary,
  unnamed,
  write,
  short_write,
  flush,
  link,
  rename,
  owner,
  mode,
  attributes,
  list_attributes,
  reserve_space,
  allocate,
  room,
  scratch,
  scratch_flush,
  cut,
  lock,
  flush_folder,
  open_input
};

// A function that names the error with which a call is to fail, or 0 to let it run. None is set in the tool.
using FaultInjector = int (*)(Call call);
void inject_faults(FaultInjector injector);

// --- What an interrupt cleans up ---------------------------------------------------------------------------------

// An entry of the list of names that an interrupt or termination removes before the process ends: the named
// temporary of an unfinished output. Its owner keeps it and must keep it in place while listed.
struct CleanupEntry : CleanupName {
  CleanupEntry* next = nullptr;
};

// Names an entry for the new file `name` made in `folder`.
void name_for_cleanup(CleanupEntry& entry, const Folder& folder, const std::string& name);

// Signals held: an interrupt between making a file and listing it would leave it behind, and one during a write in
// place would leave the file part new and part old. Held for the life of the object, then acted on as they would
// have been: every signal another process can send (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE,
// SIGSEGV and the other faults' names, and the rest; a real fault still ends the process at once); nothing on
// Windows.
class SignalsHeld {
public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
  SavedSignals saved_;
};

// SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the listed names, then end the process as the signal would; a signal
// ignored at start stays ignored. SIGXFSZ is ignored, so that a file over the size limit is a write that fails.
void install_interrupt_cleanup();
// Ends the process at once with `status`, after removing the listed names as an interrupt does: for a run that can
// go no further, such as one out of memory, which may not even have the memory to unwind.
[[noreturn]] void remove_listed_and_exit(int status);
void list_for_cleanup(CleanupEntry& entry);   // call with signals held
void unlist_for_cleanup(CleanupEntry& entry); // holds them itself
bool cleanup_list_is_empty();                 // for the tests: every output unlisted what it listed

} // namespace kobu::file_system
