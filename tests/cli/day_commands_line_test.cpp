// The program's command lines for export and search, and -C DIR for every command, as the
// program's own grammar parses them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"

namespace quillbox::cli {
namespace {

// Passes lists of words to parse_command_line and compares the command, operands and error it
// returns with a table. The folder and the JSON flag are compared only for lines that were
// accepted. The words hold the arguments alone, without the program's name before them.
struct LineCase {
  std::vector<std::string_view> words;
  Command command;
  std::vector<std::string> operands;
  std::string dir;
  bool json;
  // Empty for a line that parses. The comparison is exact, so both the wording of a refusal and
  // the word it quotes are fixed here.
  std::string error;
};

TEST(DayCommandsLine, ExportSearchAndTheDiarysFolder) {
  // Rows give their values in the field order of LineCase. The folder option may stand before the
  // command, after it or between operands: export a -C d b gives the operands a and b and the
  // folder d. --json is taken only after export, and after -- it is an operand like any other
  // word.
  const LineCase cases[] = {
      {{"export"}, Command::export_days, {}, "", false, ""},
      {{"export", "--json"}, Command::export_days, {}, "", true, ""},
      {{"export", "12-25-93", "01-01-94"},
       Command::export_days,
       {"12-25-93", "01-01-94"},
       "",
       false,
       ""},
      {{"-C", "d", "export"}, Command::export_days, {}, "d", false, ""},
      {{"export", "--dir=~/diary", "--json", "a"},
       Command::export_days,
       {"a"},
       "~/diary",
       true,
       ""},
      {{"export", "a", "-C", "d", "b"}, Command::export_days, {"a", "b"}, "d", false, ""},
      {{"export", "--", "--json"}, Command::export_days, {"--json"}, "", false, ""},
      {{"search", "snow"}, Command::search, {"snow"}, "", false, ""},
      {{"search", "-C", "d", "Merry Christmas"},
       Command::search,
       {"Merry Christmas"},
       "d",
       false,
       ""},
      {{"--dir", "d", "search", "--", "-x"}, Command::search, {"-x"}, "d", false, ""},
      {{"-C", "d"}, Command::diary, {}, "d", false, ""},
      {{"-Cd"}, Command::diary, {}, "d", false, ""},
      {{"--dir=d"}, Command::diary, {}, "d", false, ""},
      {{"search"}, Command::refused, {}, "", false, "missing argument after 'search'"},
      {{"search", "a", "b"}, Command::refused, {}, "", false, "unexpected argument 'b'"},
      {{"search", "--json", "a"},
       Command::refused,
       {},
       "",
       false,
       "option '--json' goes only with 'export'"},
      {{"--json", "export"},
       Command::refused,
       {},
       "",
       false,
       "option '--json' goes only with 'export'"},
      {{"--json"}, Command::refused, {}, "", false, "option '--json' goes only with 'export'"},
      {{"export", "--json=yes"}, Command::refused, {}, "", false, "option '--json' takes no value"},
      {{"export", "-C"}, Command::refused, {}, "", false, "option '-C' needs a value"},
      {{"export", "-j"}, Command::refused, {}, "", false, "unknown option '-j'"},
      {{"-C", "d", "12-25-93"}, Command::refused, {}, "", false, "unexpected argument '12-25-93'"},
      {{"exports"}, Command::refused, {}, "", false, "unexpected argument 'exports'"},
  };
  for (const LineCase& c : cases) {
    const CommandLine line = parse_command_line(c.words);
    std::string shown;
    // The brackets keep word boundaries visible in a failure: -C and d as two words show as
    // [-C][d], the joined form as [-Cd].
    for (std::string_view word : c.words)
      shown.append("[").append(word).append("]");
    EXPECT_EQ(line.command, c.command) << shown;
    EXPECT_EQ(line.operands, c.operands) << shown;
    EXPECT_EQ(line.error, c.error) << shown;
    // For a refused line the folder and flag in the row are only fillers, so they are not
    // compared.
    if (line.command != Command::refused) {
      EXPECT_EQ(line.dir, c.dir) << shown;
      EXPECT_EQ(line.json, c.json) << shown;
    }
  }
}

}  // namespace
}  // namespace quillbox::cli
