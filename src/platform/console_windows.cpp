// The console on Windows: the standard streams in binary mode, the command line read as the system's wide words, and
// the console's text in the ANSI code page, the tool's own in UTF-8.

#include "platform/console.h"
#include "platform/console_system.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h> // after windows.h, which it builds on

namespace kobu::console_system {
namespace {

// Converts between a code page and UTF-16; `flags` as the system calls take them. Empty on failure.
std::wstring to_wide(std::string_view text, UINT code_page, DWORD flags) {
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(code_page, flags, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, flags, text.data(), size, wide.data(), length);
  return wide;
}
std::string from_wide(std::wstring_view wide, UINT code_page) {
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(code_page, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(code_page, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

} // namespace

void set_up_standard_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::string_view for_the_console(std::string_view utf8, std::string& storage) {
  storage = in_system_code_page(utf8);
  return storage;
}

std::string from_the_console(std::string word) { return from_wide(to_wide(word, CP_ACP, 0), CP_UTF8); }

} // namespace kobu::console_system

namespace kobu {

std::vector<std::string> command_line_words(int argc, char** argv) {
  int count = 0;
  if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) {
      result.push_back(console_system::from_wide(words[i], CP_UTF8));
    }
    LocalFree(words);
    return result;
  }
  return {argv, argv + argc};
}

std::string in_system_code_page(std::string_view utf8) {
  const std::wstring wide = console_system::to_wide(utf8, CP_UTF8, MB_ERR_INVALID_CHARS);
  if (!utf8.empty() && wide.empty()) {
    return std::string(utf8); // not UTF-8: bytes the tool did not make
  }
  return console_system::from_wide(wide, CP_ACP);
}

} // namespace kobu
