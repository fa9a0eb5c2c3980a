// The command line's parse: the program's own words, and the parse loop on a grammar with a
// command word, an option with a value and an option that only a command word takes.
#include "cli/command_line.h"
#include "cli/diary_run.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillbox::cli {
namespace {

// Most tests here are tables of Case rows that expect_parse runs through parse_command_line with a
// given grammar, comparing the command, the operands and the error text. The rows use either the
// program's own grammar or kGrammar, a small one built below whose option handlers write into the
// operands, so that the order in which values were recorded can be compared as well. Options whose
// values land in fields of their own, such as lock_after and password_fd, have tests that call
// parse_command_line directly and read those fields.
struct Case {
  std::vector<std::string_view> words;
  Command command;
  std::vector<std::string> operands;
  std::string error;
};

// The brackets keep word boundaries visible in a failure message: one word "a b" shows as [a b],
// two words as [a][b], and an empty word as [].
std::string shown(const std::vector<std::string_view>& words) {
  std::string text;
  for (std::string_view word : words) {
    text += '[';
    text += word;
    text += ']';
  }
  return text;
}

// Operands are compared for refused lines too. The refused rows expect none, so a refusal must
// also drop what was gathered before it: `search a b -h` ends with no operands although "a" was
// acceptable.
void expect_parse(const Case& c, const Grammar& grammar) {
  const CommandLine line = parse_command_line(c.words, grammar);
  EXPECT_EQ(line.command, c.command) << shown(c.words);
  EXPECT_EQ(line.operands, c.operands) << shown(c.words);
  EXPECT_EQ(line.error, c.error) << shown(c.words);
}

TEST(CommandLine, TheProgramsWords) {
  // An answering option does not end the parse: `-hV` gives help and `-Vh` gives version, since
  // the first one decides, but `--help --bogus` is still refused for the later word. Long names
  // must be whole, so `--hel` is unknown, and a lone "-" counts as an argument, not as an option.
  const Case cases[] = {
      {{}, Command::diary, {}, ""},
      {{"--"}, Command::diary, {}, ""},
      {{"--help"}, Command::help, {}, ""},
      {{"-h"}, Command::help, {}, ""},
      {{"--version"}, Command::version, {}, ""},
      {{"-V"}, Command::version, {}, ""},
      {{"-hV"}, Command::help, {}, ""},
      {{"-Vh"}, Command::version, {}, ""},
      {{"--version", "--help"}, Command::version, {}, ""},
      {{"search", "--help"}, Command::help, {}, ""},
      {{"export", "--help", "12-25-93"}, Command::help, {"12-25-93"}, ""},
      {{"--help", "extra"}, Command::refused, {}, "unexpected argument 'extra'"},
      {{"-V", "extra"}, Command::refused, {}, "unexpected argument 'extra'"},
      {{"stray", "--help"}, Command::refused, {}, "unexpected argument 'stray'"},
      {{"search", "a", "b", "-h"}, Command::refused, {}, "unexpected argument 'b'"},
      {{"--help", "--bogus"}, Command::refused, {}, "unknown option '--bogus'"},
      {{"-hx"}, Command::refused, {}, "unknown option '-x'"},
      {{"--help", "-C"}, Command::refused, {}, "option '-C' needs a value"},
      {{"--help", "--json"}, Command::refused, {}, "option '--json' goes only with 'export'"},
      {{"--bogus"}, Command::refused, {}, "unknown option '--bogus'"},
      {{"--bogus=1"}, Command::refused, {}, "unknown option '--bogus'"},
      {{"--bogus", "--help"}, Command::refused, {}, "unknown option '--bogus'"},
      {{"--hel"}, Command::refused, {}, "unknown option '--hel'"},
      {{"-x"}, Command::refused, {}, "unknown option '-x'"},
      {{"-xh"}, Command::refused, {}, "unknown option '-x'"},
      {{"--help=yes"}, Command::refused, {}, "option '--help' takes no value"},
      {{"stray"}, Command::refused, {}, "unexpected argument 'stray'"},
      {{"one", "two"}, Command::refused, {}, "unexpected argument 'one'"},
      {{"-"}, Command::refused, {}, "unexpected argument '-'"},
      {{""}, Command::refused, {}, "unexpected argument ''"},
      {{"--", "--help"}, Command::refused, {}, "unexpected argument '--help'"},
      {{"--", "x"}, Command::refused, {}, "unexpected argument 'x'"},
      {{"--screen-reader"}, Command::diary, {}, ""},
      {{"-C", "d", "--screen-reader"}, Command::diary, {}, ""},
      {{"export", "--screen-reader"},
       Command::refused,
       {},
       "option '--screen-reader' goes only with the diary itself, without a command"},
      {{"--screen-reader=1"}, Command::refused, {}, "option '--screen-reader' takes no value"},
  };
  for (const Case& c : cases)
    expect_parse(c, program_grammar());
}

TEST(CommandLine, TheSyncAndMergeCommands) {
  // merge-file takes three or four operands: with two the error names the command word, with five
  // it names the fifth operand, 'q', the first one too many.
  const Case cases[] = {
      {{"sync"}, Command::sync, {}, ""},
      {{"sync", "-C", "d", "--password-fd", "3"}, Command::sync, {}, ""},
      {{"sync", "extra"}, Command::refused, {}, "unexpected argument 'extra'"},
      {{"merge-file", "o", "a", "b"}, Command::merge_file, {"o", "a", "b"}, ""},
      {{"merge-file", "o", "a", "b", "12-25-93"},
       Command::merge_file,
       {"o", "a", "b", "12-25-93"},
       ""},
      {{"merge-file", "o", "a"}, Command::refused, {}, "missing argument after 'merge-file'"},
      {{"merge-file", "o", "a", "b", "p", "q"}, Command::refused, {}, "unexpected argument 'q'"},
      // A file named like an option is given after "--".
      {{"merge-file", "--", "-o", "a", "b"}, Command::merge_file, {"-o", "a", "b"}, ""},
      {{"merge", "other"}, Command::merge_diary, {"other"}, ""},
      {{"merge"}, Command::refused, {}, "missing argument after 'merge'"},
  };
  for (const Case& c : cases)
    expect_parse(c, program_grammar());
}

TEST(CommandLine, TheScreenReaderOptionAndVariable) {
  const std::string_view with[] = {"--screen-reader"};
  EXPECT_TRUE(parse_command_line(with).screen_reader);
  EXPECT_FALSE(parse_command_line({}).screen_reader);
  EXPECT_TRUE(screen_reader_asked("1"));
  // The null pointer stands for a variable that is not set. It needs the cast because the braced
  // list must have one element type, and the message replaces it with a word because a null char
  // pointer must not be streamed. "11" shows that the whole value is compared, not just its first
  // character.
  for (const char* value : {static_cast<const char*>(nullptr), "", "0", "yes", "11"})
    EXPECT_FALSE(screen_reader_asked(value)) << (value != nullptr ? value : "unset");
}

// A grammar of the shape the program's commands take: `show [--long] [-C DIR] [WORD...]` and
// `find [-C DIR] TEXT`, with -C also in front of the command word and --long after `show` only.
// Each option's value is recorded as an operand of its own, so that the table shows where it went.
// The two commands borrow the labels Command::version and Command::help, which here mean nothing
// more.
void record_dir(CommandLine& line, std::string_view value) {
  // Uses append because the value is a string_view, which std::string's + need not accept. An
  // empty value still leaves a trace, "dir=", which tells `--dir=` from an option that was not
  // given.
  line.operands.push_back(std::string("dir=").append(value));
}
// An option without a value has the same handler signature, so the second parameter goes unused.
void record_long(CommandLine& line, std::string_view) {
  line.operands.push_back("long");
}

// The two numbers are the fewest and the most operands. The rule with the empty word applies when
// no command word is given, and it allows none, which is why "shows" is refused as an argument.
// Recorded option values count as operands here, so `find` with a TEXT but no -C would be one
// short.
constexpr CommandRule kCommands[] = {
    {"", Command::diary, 0, 0},
    {"show", Command::version, 0, 100},
    {"find", Command::help, 2, 2},  // the recorded -C value and TEXT
};
// -l is tied to the label Command::version, which is `show` in this grammar, and the refusal of
// `find -l x` names that word. -C has no such tie and is accepted before or after either command
// word.
constexpr OptionRule kOptions[] = {
    {'C', "dir", true, std::nullopt, std::nullopt, false, record_dir},
    {'l', "long", false, Command::version, std::nullopt, false, record_long},
};
constexpr Grammar kGrammar{kCommands, kOptions};

TEST(CommandLine, CommandWordsAndOptionValues) {
  // In a cluster, a letter that takes a value takes the rest of the word: `-lCd` records "long"
  // and then "dir=d", but `-Cdl` records only "dir=dl". With nothing left in the word, -C takes
  // the next word whatever it looks like, even "-l" or "--". The order of words matters for ties
  // as well: `-l show` is refused, though `show` follows. After "--" no command word is recognised
  // either.
  const Case cases[] = {
      {{"show"}, Command::version, {}, ""},
      {{"show", "a", "b"}, Command::version, {"a", "b"}, ""},
      {{"-C", "d", "show", "a"}, Command::version, {"dir=d", "a"}, ""},
      {{"show", "-C", "d", "a"}, Command::version, {"dir=d", "a"}, ""},
      {{"show", "--dir", "d"}, Command::version, {"dir=d"}, ""},
      {{"show", "--dir=d"}, Command::version, {"dir=d"}, ""},
      {{"show", "--dir="}, Command::version, {"dir="}, ""},
      {{"show", "-Cd"}, Command::version, {"dir=d"}, ""},
      {{"show", "-C", "-l"}, Command::version, {"dir=-l"}, ""},
      {{"show", "-C", "--"}, Command::version, {"dir=--"}, ""},
      {{"show", "-l"}, Command::version, {"long"}, ""},
      {{"show", "-lCd", "a"}, Command::version, {"long", "dir=d", "a"}, ""},
      {{"show", "-Cdl"}, Command::version, {"dir=dl"}, ""},
      {{"show", "--", "-C", "find"}, Command::version, {"-C", "find"}, ""},
      {{"show", "find"}, Command::version, {"find"}, ""},
      {{"--", "show"}, Command::refused, {}, "unexpected argument 'show'"},
      {{"-C", "d", "find", "text"}, Command::help, {"dir=d", "text"}, ""},
      {{"find"}, Command::refused, {}, "missing argument after 'find'"},
      {{"show", "-C"}, Command::refused, {}, "option '-C' needs a value"},
      {{"show", "--dir"}, Command::refused, {}, "option '--dir' needs a value"},
      {{"-C"}, Command::refused, {}, "option '-C' needs a value"},
      {{"-l", "show"}, Command::refused, {}, "option '-l' goes only with 'show'"},
      {{"find", "-l", "x"}, Command::refused, {}, "option '-l' goes only with 'show'"},
      {{"show", "--long=1"}, Command::refused, {}, "option '--long' takes no value"},
      {{"shows"}, Command::refused, {}, "unexpected argument 'shows'"},
  };
  for (const Case& c : cases)
    expect_parse(c, kGrammar);
}

// --lock-after: a time in seconds, minutes or hours, or off; anything else is refused later,
// when the diary would start.
TEST(CommandLine, LockAfterTakesATimeOrOff) {
  // A bare number is seconds, so "45" gives 45, while "10m" gives 10 * 60 = 600. Zero is reached
  // through "off" alone; "0m" gives -2, the mark of a value that cannot be used.
  const std::pair<std::string_view, long> cases[] = {
      {"90s", 90}, {"10m", 600}, {"1h", 3600}, {"45", 45},  {"off", 0},       {"0m", -2},
      {"", -2},    {"m", -2},    {"5x", -2},   {"-5s", -2}, {"1234567s", -2},
  };
  for (const auto& [value, seconds] : cases) {
    SCOPED_TRACE(std::string(value));
    // The word needs a named string: the array below holds only views, and a temporary's text
    // would be gone before the parse reads it.
    const std::string word = "--lock-after=" + std::string(value);
    const std::string_view words[] = {word};
    const CommandLine line = parse_command_line(words);
    // Holds for the unusable values too: the parse accepts the line and leaves -2 for later.
    EXPECT_EQ(line.command, Command::diary);
    EXPECT_EQ(line.lock_after, seconds);
  }
  // "1m" is a good value, so the refusal can come only from the command word.
  const std::string_view with_export[] = {"export", "--lock-after", "1m"};
  EXPECT_EQ(parse_command_line(with_export).command, Command::refused);
}

// --password-fd: a descriptor's number in up to six digits; anything else, the empty value
// among them, names no descriptor (refused when the diary is opened).
TEST(CommandLine, PasswordFdTakesOnlyADescriptorsDigits) {
  // 0 is a real descriptor, so the mark for an unusable value has to be negative. Six digits pass
  // and seven do not, and a sign or a leading space is refused even when digits follow.
  const std::pair<std::string_view, int> cases[] = {
      {"3", 3},   {"0", 0},   {"123456", 123456}, {"", -2},  {"1234567", -2},
      {"3x", -2}, {"-1", -2}, {" 3", -2},         {"x", -2},
  };
  for (const auto& [value, fd] : cases) {
    SCOPED_TRACE(std::string(value));
    const std::string word = "--password-fd=" + std::string(value);
    // The form with "=" keeps the empty value inside the same word.
    const std::string_view words[] = {"export", word};
    const CommandLine line = parse_command_line(words);
    EXPECT_EQ(line.command, Command::export_days);
    EXPECT_EQ(line.password_fd, fd);
  }
}

// The other machine's password goes with sync and merge, the keys' descriptor with merge-file;
// both read a descriptor's number as --password-fd does.
TEST(CommandLine, TheOtherPasswordAndTheKeysTakeADescriptorWithTheirCommands) {
  // In the two descriptor fields -1 means that the option was not given and -2 that its value
  // names no descriptor.
  const struct {
    std::vector<std::string_view> words;
    Command command;
    int other_password_fd;
    int keys_fd;
  } cases[] = {
      {{"sync", "--other-password-fd", "4"}, Command::sync, 4, -1},
      {{"merge", "--other-password-fd=5", "copy"}, Command::merge_diary, 5, -1},
      {{"sync", "--other-password-fd", "x"}, Command::sync, -2, -1},
      {{"merge-file", "--keys-fd", "6", "o", "a", "b"}, Command::merge_file, -1, 6},
      {{"merge-file", "--keys-fd=", "o", "a", "b"}, Command::merge_file, -1, -2},
      {{"export", "--other-password-fd", "4"}, Command::refused, -1, -1},
      {{"sync", "--keys-fd", "4"}, Command::refused, -1, -1},
  };
  for (const auto& c : cases) {
    // Reads the first two words without a check, so each row needs at least two.
    SCOPED_TRACE(std::string(c.words.front()) + " " + std::string(c.words[1]));
    const CommandLine line = parse_command_line(c.words);
    EXPECT_EQ(line.command, c.command);
    // The descriptors are not compared after a refusal; the -1 in those rows only fills the field.
    if (c.command == Command::refused) continue;
    EXPECT_EQ(line.other_password_fd, c.other_password_fd);
    EXPECT_EQ(line.keys_fd, c.keys_fd);
  }
}

}  // namespace
}  // namespace quillbox::cli
