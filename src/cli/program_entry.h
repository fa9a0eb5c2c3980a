// What the program does with its command line: the diary, or an answer on the standard streams.
#pragma once

#include <span>
#include <string_view>

namespace quillbox::cli {

// Exit statuses of the answers: 0 for help and version, 1 when the answer could not be written,
// 2 for a command line that is refused.
inline constexpr int kStatusWriteFailed = 1;
inline constexpr int kStatusRefused = 2;

// Runs what the words after the program's name ask for and gives the exit status. Only the diary
// touches the terminal or a file; an answer is written to standard output or standard error.
int run_command_line(std::span<const std::string_view> words);

}  // namespace quillbox::cli
