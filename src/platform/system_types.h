#pragma once

// The one header outside the two systems' own files (file_system_posix.cpp, file_system_windows.cpp) that tells
// the systems apart: the members of file_system.h's types that each system fills its own way.

#include <cstdint>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <csignal>
#endif

namespace kobu::file_system {

#ifdef _WIN32
struct FolderHandle {
  std::filesystem::path path;
};
struct CleanupName {
  std::filesystem::path name; // the whole path
};
struct SavedSignals {}; // Windows holds no signals
#else
struct FolderHandle {
  int descriptor = -1; // O_PATH
  std::uint64_t device = 0, inode = 0;
};
struct CleanupName {
  int folder = -1; // the descriptor of its folder
  std::string name;
};
struct SavedSignals {
  sigset_t mask{}; // the mask before
};
#endif

} // namespace kobu::file_system
