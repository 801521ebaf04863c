// The console, the same on every system: what each system does its own way (the standard streams' set-up, the
// command line, the code page) is in its own file, behind console_system.h.

#include "platform/console.h"

#include "platform/console_system.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cstdio>

namespace kobu {
namespace {

bool is_word_separator(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Line by line, each line feed spelled as carriage return and line feed; where the console takes UTF-8 (POSIX
// systems) without a copy, so that writing needs no memory (the report of a run out of memory is written so).
void write_console(std::FILE* stream, std::string_view text) {
  std::string in_code_page;
  text = console_system::for_the_console(text, in_code_page);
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
  console_system::set_up_standard_streams();
  file_system::install_interrupt_cleanup();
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
  return console_system::from_the_console(std::move(word));
}

void wait_for_character() { std::fgetc(stdin); }

} // namespace kobu
