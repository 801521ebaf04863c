#pragma once

// The console and file services that differ from one system to another. Everything above this layer writes "\n"
// and gets carriage return and line feed on every system, byte for byte the same on Windows and elsewhere.

#include <cstdio>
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
struct TextFile {
  std::string path; // as it was created
  std::FILE* file = nullptr;
  std::string pending; // translated bytes not yet handed to the system
  bool failed = false; // a write, the flush or the close went wrong
};

// Creates (or empties) the file. False when it cannot be created; the record is then left unopened.
bool create_text_file(const std::string& path, TextFile& out);

// Appends text to the file. Failures are remembered in `failed` and come out of close_text_file.
void write_text(TextFile& out, std::string_view text);

// Hands everything pending to the system and closes the file. False when any write, the flush or the close
// failed (a full disk, a failing device), so that nothing lost goes unnoticed.
bool close_text_file(TextFile& out);

// Appends text to a buffer with each line feed turned into carriage return and line feed.
void append_with_crlf(std::string& buffer, std::string_view text);

} // namespace kobu
