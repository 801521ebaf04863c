// The console on Linux and other POSIX systems: the standard streams opened where they are closed, a closed pipe
// let go, and UTF-8 both ways, as the terminal takes it.

#include "platform/console.h"
#include "platform/console_system.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>

namespace kobu::console_system {

void set_up_standard_streams() {
  // Opened in order, each takes the lowest free descriptor: the one that was closed.
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
      open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}

std::string_view for_the_console(std::string_view utf8, std::string& /*storage*/) { return utf8; }

std::string from_the_console(std::string word) { return word; }

} // namespace kobu::console_system

namespace kobu {

std::vector<std::string> command_line_words(int argc, char** argv) { return {argv, argv + argc}; }

std::string in_system_code_page(std::string_view utf8) { return std::string(utf8); }

} // namespace kobu
