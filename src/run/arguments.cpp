#include "kobu/version.h"
#include "platform/console.h"
#include "run/command_line.h"

namespace kobu {
namespace {

// The place in flags of the switch that a flag's second character names, in either case, or flags.size().
std::size_t chosen_switch(char letter) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::size_t i = 0;
  while (i < flags.size() && lower(flags[i].letter) != lower(letter)) {
    ++i;
  }
  return i;
}

} // namespace

void print_usage(std::string_view program_name) {
  std::string usage = "usage:\n\t";
  usage.append(program_name);
  for (const Flag& flag : flags) {
    usage.append(" [-").append(1, flag.letter).append("]");
  }
  usage.append(" [<twl_filename>]\n"
               "\t\t where <twl_filename> is a filename of a TWL file.\n"
               "\t\t and you can use either + or -  as a prefix to the flag,\n"
               // The quotes around "-" do not match: the usage text has always read so, and is kept as it is.
               "\t\t where \"+\" activate the option and \"-' deactivate it\n");
  for (const Flag& flag : flags) {
    usage.append("\t\t\t ").append(1, flag.letter).append(" stands for ").append(flag.stands_for).append("\n");
  }
  usage.append("\t\t  Default is");
  const ConversionOptions defaults;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    usage.append(switch_is_on(defaults, i) ? " +" : " -").append(1, flags[i].letter);
  }
  usage.append("\n"
               "\t\t  -- before a file name that starts with + or -\n"
               "\n\n\t Version ");
  usage.append(tool_version);
  usage.append("\n\n\t\t Hit any key to continue.....");
  write_stdout(usage);
  wait_for_character();
}

int parse_arguments(const std::vector<std::string>& words, std::string& twl_file_name, ConversionOptions& options) {
  twl_file_name.clear();
  const std::string_view program_name = words.empty() ? std::string_view() : words[0];
  if (words.size() <= 1) {
    // The name is taken as typed, also when it starts with "+" or "-".
    write_stdout("Enter TWL file name:  ");
    twl_file_name = read_word();
    return 0;
  }
  bool flags_ended = false; // after "--" every argument is a file name
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view argument = words[i];
    if (!flags_ended && argument == "--") {
      flags_ended = true;
    } else if (!flags_ended && !argument.empty() && (argument[0] == '+' || argument[0] == '-')) {
      const std::size_t flag = argument.size() < 2 ? flags.size() : chosen_switch(argument[1]);
      if (flag == flags.size()) {
        print_usage(program_name);
        return -1;
      }
      set_switch(options, flag, argument[0] == '+');
    } else if (!twl_file_name.empty()) {
      print_usage(program_name);
      return -1;
    } else {
      twl_file_name = argument;
    }
  }
  return 0;
}

} // namespace kobu
