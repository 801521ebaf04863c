#pragma once

// The command line: the TWL file's name and the switches, and the usage text.

#include "run/conversion.h"

#include <string>
#include <string_view>
#include <vector>

namespace kobu {

// Reads the command line (entry 0 is the program name) into the TWL file name and the switches, or, when there is
// nothing after the program name, asks for the file name at a prompt. Flags are "+" or "-" and W, R, K or H in
// either case, G, C and D; "--" ends the flags; any other argument is the file name. Gives 0 when the run may go on,
// and -1 after showing the usage text for a wrong flag or a second file name.
int parse_arguments(const std::vector<std::string>& words, std::string& twl_file_name, ConversionOptions& options);

// Shows the usage text, naming the program as it was invoked, and waits for one character.
void print_usage(std::string_view program_name);

} // namespace kobu
