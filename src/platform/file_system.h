#pragma once

// The file calls that differ from one system to another, for the platform layer's own use. Names are UTF-8 inside
// the tool; on Windows they reach the system through its wide calls, so that any name the file system holds can be
// opened.

#include <cstdio>
#include <filesystem>
#include <string>

namespace kobu::file_system {

// A UTF-8 name as the system's own path.
std::filesystem::path native_path(const std::string& utf8);

// fopen with a UTF-8 name; the mode as fopen takes it.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// Opens an existing file for writing from its start without emptying it, so that nothing is lost before every
// output of the run could be opened.
std::FILE* open_for_overwrite(const std::filesystem::path& path);

// Cuts an open file to nothing.
bool truncate_file(std::FILE* file);

// True when the file exists and this user may not write to it.
bool is_write_protected(const std::filesystem::path& path);

// Creates the file, empty, only if there is no file of that name yet. False when it exists or cannot be made.
bool create_new_empty(const std::filesystem::path& path);

// Creates a new file under a fresh name of the form ".kobu-XXXXXX" in `directory`, exclusively, and opens it for
// writing. Its permissions are those of `replaced` where that file exists, else what creating a file gives (0666
// less the umask). Null when no such file can be made; `name` then stays empty.
std::FILE* create_temporary(const std::filesystem::path& directory, const std::filesystem::path& replaced,
                            std::filesystem::path& name);

// Puts `from` in the place of `to` in one step, replacing what was there. False when that cannot be done.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file, ignoring a failure.
void remove_file(const std::filesystem::path& path);

// Removes the file only while it is still the empty file that this run made (a run beside it may have put a whole
// output there since).
void remove_if_empty(const std::filesystem::path& path);

} // namespace kobu::file_system

namespace kobu::file_system {

// The temporaries of unfinished outputs, which an interrupt or termination removes before the process ends. There
// is room for a handful: the run has one per output.
void install_interrupt_cleanup();
bool register_temporary(const std::filesystem::path& temporary); // false when there is no room left
void forget_temporary(const std::filesystem::path& temporary);

} // namespace kobu::file_system
