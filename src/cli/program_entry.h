// What the program does with its command line: the diary, or an answer on the standard streams.
#pragma once

#include <span>
#include <string_view>

namespace quillbox::cli {

// Runs what the words after the program's name ask for and gives the exit status. Only the diary
// touches the terminal or a file; an answer is written to standard output or standard error.
int run_command_line(std::span<const std::string_view> words);

}  // namespace quillbox::cli
