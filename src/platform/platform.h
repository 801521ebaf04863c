#pragma once

// The console and file services that differ from one system to another. Everything above this layer writes "\n"
// and gets carriage return and line feed on every system, byte for byte the same on Windows and elsewhere.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

// --- Console ---------------------------------------------------------------------------------------------------

// Sets up the process before anything is read, written or opened:
// - standard input, output and error that are closed are opened on the null device, so that no file the tool opens
//   takes their place and receives its messages;
// - a closed pipe on the console is not a reason to end the run (SIGPIPE is ignored; the write just fails);
// - an interrupt or termination (SIGINT, SIGTERM, SIGHUP) first removes the temporaries of unfinished outputs;
// - standard output and standard error are unbuffered, so that every text reaches the console at once and in the
//   order written, and on Windows the three standard streams are in binary mode, so that nothing is translated twice
//   and a typed name arrives unchanged.
void init_console();

// The command line as UTF-8 words, entry 0 the program name as invoked. On Windows it is read from the system's
// wide command line, so that a name outside the ANSI code page arrives whole.
std::vector<std::string> command_line_words(int argc, char** argv);

// A UTF-8 text as the programs of this system's ANSI code page read it: unchanged except on Windows, where a
// character the code page lacks becomes "?". Text that is not UTF-8 is left as it is.
std::string in_system_code_page(std::string_view utf8);

// Writes text to standard output or standard error at once, each line feed as carriage return and line feed; on
// Windows UTF-8 is written in the ANSI code page. A write that fails (a closed pipe) is let go.
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

// Reads one word from standard input: skips blanks, tabs, line feeds, vertical tabs, form feeds and carriage
// returns, then takes every byte up to the next of these or the end of input. Empty when the input ends first. On
// Windows the word is read in the ANSI code page and given as UTF-8.
std::string read_word();

// Waits for one character from standard input and discards it; the end of input also ends the wait.
void wait_for_character();

// --- Files -----------------------------------------------------------------------------------------------------
// Names are UTF-8 inside the tool; on Windows they reach the system through its wide calls.

// Opens a file for reading raw bytes. Null when it cannot be opened, and also when the name is a directory (which
// some systems would open, only to fail on the first read).
std::FILE* open_input_file(const std::string& path);

// True when both names lead to one and the same existing file on disk, under any spelling the system accepts.
bool same_file(const std::string& first, const std::string& second);

// True when a file of that name exists that this user may not write.
bool is_write_protected(const std::string& path);

// An output file that takes text: every line feed written reaches the file as carriage return and line feed.
// Bytes gather in a buffer of fixed size and go to the system a block at a time.
struct TextFile {
  std::string path; // as it was named
  std::FILE* file = nullptr;
  std::string* memory = nullptr;  // where the bytes go instead of a file, for a text gathered before it is written
  std::unique_ptr<char[]> buffer; // bytes in file form, not yet handed to the system
  std::size_t capacity = 0;
  std::size_t used = 0;
  bool failed = false; // a write, the flush or the close went wrong
  // Where the bytes go until the file is complete, when it replaces its name whole: the temporary, the file it
  // replaces (a symbolic link followed), and whether this run made that name, empty, as a place-holder.
  std::filesystem::path temporary;
  std::filesystem::path target;
  bool made_name = false;
  bool truncate_first = false; // written in place over an earlier file, which is emptied at the first hand-over
};

inline constexpr std::size_t text_file_buffer_size = std::size_t{64} * 1024;

// Creates (or empties) the file and writes to it directly. False when it cannot be created; the record is then left
// unopened.
bool create_text_file(const std::string& path, TextFile& out);

// Opens an output so that a file of its name is always one whole run's output. The bytes go to a temporary beside
// the file (a symbolic link's target), which replaces it when the output is closed complete. Where no file of the
// name exists it is made, empty, now, so that a name the system refuses is known at once. An existing file that is
// not a regular file (a device, a FIFO), and a writable file in a folder where no temporary can be made, are written
// in place. False when the output cannot be opened; whatever was made for it is then removed again.
bool open_output_file(const std::string& path, TextFile& out);

// Closes an output that is not to be kept: its temporary, and the empty file made for its name, are removed.
void discard_text_file(TextFile& out);

// Takes an open stream as the file to write to, as create_text_file does with the file it creates (whose own
// buffering it turns off; an attached stream keeps its own).
void attach_text_file(std::FILE* stream, TextFile& out);

// Gathers the bytes written in `bytes` instead of a file: each hand-over appends to it, and closing hands over the
// rest.
void attach_text_memory(std::string& bytes, TextFile& out);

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

// Hands everything written to the system and closes the file; an output's temporary then takes the place of its
// name. False when any write, the flush, the close or the replacement failed (a full disk, a failing device), so
// that nothing lost goes unnoticed; the earlier file of the name is then left as it was.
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
