#include "platform/console.h"

#include "platform/file_system.h"

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h> // after windows.h, which it builds on
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kobu {
namespace {

bool is_word_separator(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

#ifdef _WIN32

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

#endif

// Line by line, each line feed spelled as carriage return and line feed; on POSIX systems without a copy, so that
// writing needs no memory (the report of a run out of memory is written so).
void write_console(std::FILE* stream, std::string_view text) {
#ifdef _WIN32
  const std::string in_code_page = in_system_code_page(text);
  text = in_code_page;
#endif
  for (std::size_t end = 0; !text.empty(); text.remove_prefix(end)) {
    end = std::min(text.find('\n'), text.size());
    std::fwrite(text.data(), 1, end, stream);
    if (end < text.size()) {
      std::fwrite("\r\n", 1, 2, stream);
      ++end;
    }
  }
}

} // namespace

void set_up_process() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#else
  // Opened in order, each takes the lowest free descriptor: the one that was closed.
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
      open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
#endif
  file_system::install_interrupt_cleanup();
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

std::vector<std::string> command_line_words(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) {
      result.push_back(from_wide(words[i], CP_UTF8));
    }
    LocalFree(words);
    return result;
  }
#endif
  return {argv, argv + argc};
}

std::string in_system_code_page(std::string_view utf8) {
#ifdef _WIN32
  const std::wstring wide = to_wide(utf8, CP_UTF8, MB_ERR_INVALID_CHARS);
  if (!utf8.empty() && wide.empty()) {
    return std::string(utf8); // not UTF-8: bytes the tool did not make
  }
  return from_wide(wide, CP_ACP);
#else
  return std::string(utf8);
#endif
}

void write_stdout(std::string_view text) { write_console(stdout, text); }

void write_stderr(std::string_view text) { write_console(stderr, text); }

std::string read_word() {
  int c = std::fgetc(stdin);
  while (c != EOF && is_word_separator(c)) {
    c = std::fgetc(stdin);
  }
  std::string word;
  while (c != EOF && !is_word_separator(c)) {
    word.push_back(static_cast<char>(c));
    c = std::fgetc(stdin);
  }
#ifdef _WIN32
  return from_wide(to_wide(word, CP_ACP, 0), CP_UTF8);
#else
  return word;
#endif
}

void wait_for_character() { std::fgetc(stdin); }

} // namespace kobu
