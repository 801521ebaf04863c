#pragma once

// The console and file services that differ from one system to another. Everything above this layer writes "\n"
// and gets carriage return and line feed on every system, byte for byte the same on Windows and elsewhere.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace kobu {

// --- Console ---------------------------------------------------------------------------------------------------

// Makes standard output and standard error unbuffered, so that every text reaches the console at once and in the
// order written, and on Windows puts the three standard streams in binary mode, so that nothing is translated twice
// and a typed name arrives unchanged. Call once, before anything is read or written.
void init_console();

// Writes text to standard output or standard error at once, each line feed as carriage return and line feed.
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

// Reads one word from standard input: skips blanks, tabs, line feeds, vertical tabs, form feeds and carriage
// returns, then takes every byte up to the next of these or the end of input. Empty when the input ends first.
std::string read_word();

// Waits for one character from standard input and discards it; the end of input also ends the wait.
void wait_for_character();

// --- Files -----------------------------------------------------------------------------------------------------

// Opens a file for reading raw bytes. Null when it cannot be opened, and also when the name is a directory (which
// some systems would open, only to fail on the first read).
std::FILE* open_input_file(const std::string& path);

// True when both names lead to one and the same existing file on disk, under any spelling the system accepts.
bool same_file(const std::string& first, const std::string& second);

// An output file that takes text: every line feed written reaches the file as carriage return and line feed.
// Bytes gather in a buffer of fixed size and go to the system a block at a time.
struct TextFile {
  std::string path; // as it was created
  std::FILE* file = nullptr;
  std::unique_ptr<char[]> buffer; // bytes in file form, not yet handed to the system
  std::size_t capacity = 0;
  std::size_t used = 0;
  bool failed = false; // a write, the flush or the close went wrong
};

inline constexpr std::size_t text_file_buffer_size = std::size_t{64} * 1024;

// Creates (or empties) the file. False when it cannot be created; the record is then left unopened.
bool create_text_file(const std::string& path, TextFile& out);

// Takes an open stream as the file to write to, as create_text_file does with the file it creates (whose own
// buffering it turns off; an attached stream keeps its own).
void attach_text_file(std::FILE* stream, TextFile& out);

// Appends text, each line feed as carriage return and line feed. Failures are remembered in `failed` and come out
// of close_text_file.
void write_text(TextFile& out, std::string_view text);

// Appends bytes that are in file form already (as FILE_TEXT makes them), without looking at them.
void write_file_form(TextFile& out, std::string_view bytes);
void write_file_form_through(TextFile& out, std::string_view bytes); // the slow path: hands the buffer over first

// Room for up to `count` bytes (at most text_file_buffer_size) at the end of the file, to be written in place and
// then taken in with commit_room.
char* room_for(TextFile& out, std::size_t count);
void make_room(TextFile& out); // hands the buffer over to the system
inline void commit_room(TextFile& out, const char* end) { out.used = static_cast<std::size_t>(end - out.buffer.get()); }

// Hands everything written to the system and closes the file. False when any write, the flush or the close failed
// (a full disk, a failing device), so that nothing lost goes unnoticed.
bool close_text_file(TextFile& out);

// Appends text to a buffer with each line feed turned into carriage return and line feed.
void append_with_crlf(std::string& buffer, std::string_view text);

// A literal text in file form, its line feeds turned into carriage return and line feed when compiling.
template <std::size_t N> struct FileFormText {
  char bytes[2 * N] = {};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {bytes, size}; }
};
template <std::size_t N> constexpr FileFormText<N> in_file_form(const char (&text)[N]) {
  FileFormText<N> result;
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (text[i] == '\n') {
      result.bytes[result.size++] = '\r';
    }
    result.bytes[result.size++] = text[i];
  }
  return result;
}

inline char* room_for(TextFile& out, std::size_t count) {
  if (count > out.capacity - out.used) {
    make_room(out);
  }
  return out.buffer.get() + out.used;
}

inline void write_file_form(TextFile& out, std::string_view bytes) {
  if (bytes.size() <= out.capacity - out.used) {
    std::memcpy(out.buffer.get() + out.used, bytes.data(), bytes.size());
    out.used += bytes.size();
  } else {
    write_file_form_through(out, bytes);
  }
}

} // namespace kobu

// A literal text as a file gets it: FILE_TEXT("WGS 84\n") is "WGS 84\r\n", worked out when compiling.
#define FILE_TEXT(literal)                                                                                             \
  ([]() {                                                                                                              \
    static constexpr auto file_form = ::kobu::in_file_form(literal);                                                   \
    return file_form.view();                                                                                           \
  }())
