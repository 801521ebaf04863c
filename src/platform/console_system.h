#pragma once

// What each system does its own way for the console, in a file of its own (console_posix.cpp, console_windows.cpp):
// the standard streams' set-up and the code page of what the console reads and writes. The command line's words and
// in_system_code_page (console.h) are there too.

#include <string>
#include <string_view>

namespace kobu::console_system {

// Standard input, output and error made safe to use (see set_up_process).
void set_up_standard_streams();

// A UTF-8 text in the bytes the console takes: the text itself where it takes UTF-8, otherwise in `storage`.
std::string_view for_the_console(std::string_view utf8, std::string& storage);

// A word read from the console, as UTF-8.
std::string from_the_console(std::string word);

} // namespace kobu::console_system
