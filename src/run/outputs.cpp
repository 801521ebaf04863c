// The outputs of a run: which the switches ask for, their names beside the input, and opening them on disk or in
// memory.

#include "run/outputs.h"
#include "run/report.h"

namespace kobu {
namespace {

void name_outputs(const std::string& twl_file_name, RunOutputs& run) {
  const PathParts parts = split_path(twl_file_name);
  for (std::size_t i = 0; i < output_formats.size(); ++i) {
    run.paths[i] = output_path(parts, output_formats[i].extension);
  }
}

int refuse(std::size_t index, const std::string& path, std::string_view why) {
  report_error(std::string("Cannot open ") + output_formats[index].label + " file " + path + std::string(why) + "\n");
  return -1;
}

} // namespace

int open_outputs_beside(const std::string& twl_file_name, const ConversionOptions& options, RunOutputs& run) {
  name_outputs(twl_file_name, run);
  const auto& paths = run.paths;
  const auto enabled = [&](std::size_t i) { return writes_output(options, i); };
  // Creating an output that is the input file itself (trip.wpt, or TRIP.WPT where names are blind to case) would
  // empty it before it is read, two outputs that are one file (walk.kml a link to walk.wpt) would each overwrite the
  // other, and a file the user may not write is not to be replaced.
  for (std::size_t i = 0; i < output_formats.size(); ++i) {
    if (enabled(i) && same_file(paths[i], twl_file_name)) {
      return refuse(i, paths[i], ": it is the input file");
    }
  }
  for (std::size_t i = 0; i < output_formats.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (enabled(i) && enabled(j) && same_file(paths[i], paths[j])) {
        return refuse(i, paths[i], std::string(": it is the ") + output_formats[j].label + " file");
      }
    }
  }
  for (std::size_t i = 0; i < output_formats.size(); ++i) {
    if (enabled(i) && is_write_protected(paths[i])) {
      return refuse(i, paths[i], "");
    }
  }
  for (std::size_t i = 0; i < output_formats.size(); ++i) {
    if (enabled(i)) {
      if (!run.files[i].open_output(paths[i])) {
        // The outputs opened before it are discarded with `run`, so that a failed start changes nothing on disk.
        return refuse(i, paths[i], "");
      }
      run.outputs[i] = &run.files[i];
    }
  }
  remove_abandoned_temporaries(run.files.data(), run.files.size(), twl_file_name);
  return 0;
}

int close_outputs(RunOutputs& run) {
  TextFile* files[output_formats.size()];
  for (std::size_t i = 0; i < output_formats.size(); ++i) {
    files[i] = run.outputs[i] != nullptr ? &run.files[i] : nullptr;
  }
  bool closed[output_formats.size()];
  close_all(files, output_formats.size(), closed);
  int status = 0;
  for (std::size_t i = 0; i < output_formats.size(); ++i) {
    if (!closed[i]) {
      report_error(std::string("Cannot write ") + output_formats[i].label + " file " + run.files[i].name() + "\n");
      status = -1;
    }
  }
  return status;
}

void gather_outputs(const std::string& twl_file_name, const ConversionOptions& options, RunOutputs& run) {
  name_outputs(twl_file_name, run);
  for (std::size_t i = 0; i < output_formats.size(); ++i) {
    if (writes_output(options, i)) {
      run.outputs[i] = &run.gathered[i].emplace(run.bytes[i], run.paths[i]);
    }
  }
}

} // namespace kobu
