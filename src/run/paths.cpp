/*
 * Cuts a file name into its parts by its characters alone, then joins all but the extension with a
 * new one to name an output.
 */
#include "run/outputs.h"

namespace kobu {

PathParts split_path(std::string_view name) {
  PathParts parts;
  if (name.size() >= 2 && name[1] == ':') {
    parts.drive = name.substr(0, 2);
    name.remove_prefix(2);
  }
  const std::size_t separator = name.find_last_of("/\\");
  const std::size_t final_start = separator == std::string_view::npos ? 0 : separator + 1;
  parts.directory = name.substr(0, final_start);
  const std::string_view final_component = name.substr(final_start);
  const std::size_t dot = final_component.rfind('.');
  // Without a dot, npos makes this the whole component; "a.b.twl" gives "a.b", and ".twl" gives an
  // empty base name.
  parts.base_name = final_component.substr(0, dot);
  if (dot != std::string_view::npos) {
    parts.extension = final_component.substr(dot);
  }
  return parts;
}

std::string output_path(const PathParts& input, std::string_view extension) {
  std::string path = input.drive;
  path.append(input.directory).append(input.base_name).append(extension);
  return path;
}

} // namespace kobu
