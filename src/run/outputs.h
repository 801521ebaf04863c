#pragma once

// The outputs of a run: their names beside the input, and opening them on disk or in memory.

#include "platform/text_file.h"
#include "run/conversion.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kobu {

// A file name taken apart; joined in field order the four give the name back.
struct PathParts {
  std::string drive;     // "C:" when the second character is a colon; else empty
  std::string directory; // up to and including the last "/" or "\"
  std::string base_name; // the final component without its extension
  std::string extension; // from the last "." of the final component, dot included
};

PathParts split_path(std::string_view name);

// The name of an output file: beside the input, under its base name, with the given extension (".wpt" and so on).
std::string output_path(const PathParts& input, std::string_view extension);

// The outputs of one run, in the order of output_formats: their names beside the input, the files or, for a run in
// memory, the bytes written and the sinks that gather them.
struct RunOutputs {
  std::array<std::string, output_formats.size()> paths;
  std::array<TextFile, output_formats.size()> files;
  std::array<std::string, output_formats.size()> bytes;
  std::array<std::optional<StringSink>, output_formats.size()> gathered;
  Outputs outputs{};
};

// Opens on disk every output the switches ask for, beside the TWL file. Nothing is made before every output is known
// to be possible: an output that is the input, two outputs that are one file and a file the user may not write are
// refused first. Gives 0, or -1 once the refusal or failure is reported; nothing on disk has then changed.
int open_outputs_beside(const std::string& twl_file_name, const ConversionOptions& options, RunOutputs& run);

// Closes the outputs opened on disk as a run must (close_all), after the conversion, and reports each that could not
// be written in full by the name it goes by in messages. Gives 0, or -1 once such a file is reported.
int close_outputs(RunOutputs& run);

// Gathers every output the switches ask for in memory, in `run.bytes`, named as on disk.
void gather_outputs(const std::string& twl_file_name, const ConversionOptions& options, RunOutputs& run);

} // namespace kobu
