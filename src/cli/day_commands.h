// The commands that read a diary from the command line, export and search, on the standard
// streams.
#pragma once

#include "cli/command_line.h"

namespace quillbox::cli {

// `quillbox export`: the days to standard output; the exit status of export_days.
int run_export(const CommandLine& line);

// `quillbox search`: the lines found to standard output; grep's exit status.
int run_search(const CommandLine& line);

}  // namespace quillbox::cli
