// The program's command line: the words after the program's name parsed into what they ask
// for, with the standard library only. The words are read by a grammar of two tables, the
// command words and the options, so that a new command or option is one more row.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::cli {

// What a command line asks the program to do.
enum class Command {
  diary,        // no command word: the full-screen diary, in the current directory or -C DIR
  help,         // --help: the usage text on standard output
  version,      // --version: the name and version on standard output
  export_days,  // export [--json] [DATE...]: days written out as text or JSON
  search,       // search TEXT: the lines of the days that hold a text
  write_day,    // write [DATE]: the text on standard input added to a day as keystrokes
  import_days,  // import [FILE]: what export wrote, written back day by day
  sync,         // sync: the diary's folder committed, merged with its git remote and pushed
  merge_file,   // merge-file BASE OURS THEIRS [PATH]: three versions of one file merged (git's)
  merge_diary,  // merge OTHER: another copy of the diary merged into this one, without git
  refused,      // a word the grammar does not take: CommandLine::error says which
};

struct CommandLine {
  Command command = Command::diary;
  std::vector<std::string> operands;  // the words that are not options, after any command word
  std::string error;                  // for Command::refused: one line naming the word
  std::string dir;                    // -C DIR: the diary's folder; empty: the current directory
  bool json = false;                  // export --json
  bool screen_reader = false;         // --screen-reader: the diary drawn for a screen reader
  int password_fd = -1;               // --password-fd N: a locked diary's password on N; -2 bad
  int other_password_fd = -1;         // sync, merge --other-password-fd N: the other copy's; -2 bad
  int keys_fd = -1;                 // merge-file --keys-fd N: the data keys on N (a sync's); -2 bad
  bool dry_run = false;             // import --dry-run
  bool replace_unknown = false;     // write, import --replace-unknown
  bool whole_words = false;         // search -w
  std::optional<std::string> from;  // export, search --from DATE
  std::optional<std::string> to;    // export, search --to DATE
  std::optional<std::string> last;  // export, search --last N
  std::optional<std::string> into;  // export --into DIR
  // --lock-after DURATION: a locked diary's idle lock in seconds; 0 off, -1 the default, -2 bad
  long lock_after = -1;
};

// A command word (the empty word is the command of a line without one) and the operands it takes.
struct CommandRule {
  std::string_view word;
  Command command;
  std::size_t min_operands;
  std::size_t max_operands;
};

// An option by its short name (a letter, or 0 for none) and its long name (without "--", or
// empty). A value comes from the rest of the word (-CDIR, --dir=DIR) or from the next word. An
// option with `only` is taken after that command's word alone; any other anywhere on the line.
// `apply` records it in the command line; an option that `answers` (--help) is the line's command
// in place of any command word, once every other word of the line is one the grammar takes.
struct OptionRule {
  char short_name;
  std::string_view long_name;
  bool takes_value;
  std::optional<Command> only;
  std::optional<Command> also;  // a second command the option goes with
  bool answers;
  void (*apply)(CommandLine& line, std::string_view value);
};

struct Grammar {
  std::span<const CommandRule> commands;  // the first row is the line without a command word
  std::span<const OptionRule> options;
};

// The program's own grammar: the command words export, search, write and import, --help (-h),
// --version (-V),
// -C DIR (--dir DIR) anywhere, --json after export and --screen-reader for the diary itself.
const Grammar& program_grammar();

// Parses the words after the program's name. The first of --help and --version answers, the
// command's operands then being optional; "--" ends the options; a refused line stops at the
// first word that is refused.
CommandLine parse_command_line(std::span<const std::string_view> words,
                               const Grammar& grammar = program_grammar());

}  // namespace quillbox::cli
