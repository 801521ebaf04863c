#include "platform/platform.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace kobu {
namespace {

bool is_word_separator(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void write_console(std::FILE* stream, std::string_view text) {
  std::string translated;
  append_with_crlf(translated, text);
  std::fwrite(translated.data(), 1, translated.size(), stream);
}

} // namespace

void init_console() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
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
  return word;
}

void wait_for_character() { std::fgetc(stdin); }

} // namespace kobu
