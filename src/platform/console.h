#pragma once

// The console: the process's start, standard input, output and error. Everything above this layer writes "\n" and
// the console gets carriage return and line feed, on every system.

#include <string>
#include <string_view>
#include <vector>

namespace kobu {

// Sets up the process before anything is read, written or opened:
// - standard input, output and error that are closed are opened on the null device, so that no file the tool opens
//   takes their place and receives its messages;
// - a closed pipe on the console is not a reason to end the run (SIGPIPE is ignored; the write just fails);
// - an interrupt or termination (SIGINT, SIGTERM, SIGHUP, SIGQUIT) first removes what unfinished outputs made, and
//   a file past the size limit is a write that fails (SIGXFSZ is ignored);
// - standard output and standard error are unbuffered, so that every text reaches the console at once and in the
//   order written, and on Windows the three standard streams are in binary mode, so that nothing is translated twice
//   and a typed name arrives unchanged.
void set_up_process();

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

} // namespace kobu
