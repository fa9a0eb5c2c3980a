// The program's entry: its command line, which with no word runs the diary.
#include <string_view>
#include <vector>

#include "cli/program_entry.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  return quillbox::cli::run_command_line(words);
}
