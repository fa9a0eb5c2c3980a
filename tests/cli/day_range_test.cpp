// The days a command takes: calendar dates with their century, the ranges of --from and --to
// across a century, --last N, and export through them.
#include "cli/day_range.h"

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "cli/export_days.h"
#include "support/diary_folder.h"

namespace quillbox::cli {
namespace {

using support::CommandRun;
using support::DiaryFolder;
using support::index_of;
using support::run_caught;

// A year of 80 to 99 belongs to 1900 and one of 00 to 79 to 2000, so 01-01-80 is the earliest date
// an item can name and 12-31-79 the latest.
TEST(CalendarDates, TwoDigitYearsAreRead1980To2079) {
  struct Case {
    const char* item;
    std::optional<CalendarDate> date;
  };
  // February 29 is tried in both kinds of year: 2000 (divisible by 400) and 1984 have it, 1993
  // does not. Month and day need two digits each, so 1-1-93 is no date.
  const Case cases[] = {
      {"12-25-93", CalendarDate{1993, 12, 25}},
      {"01-01-80", CalendarDate{1980, 1, 1}},
      {"12-31-79", CalendarDate{2079, 12, 31}},
      {"02-29-00", CalendarDate{2000, 2, 29}},
      {"02-29-84", CalendarDate{1984, 2, 29}},
      {"02-29-93", std::nullopt},
      {"13-01-93", std::nullopt},
      {"00-10-93", std::nullopt},
      {"ab-cd-ef", std::nullopt},
      {"abc", std::nullopt},
      {"1-1-93", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(calendar_date(c.item), c.date) << c.item;
  }
  EXPECT_EQ(calendar_date_argument("1999-12-31"), (CalendarDate{1999, 12, 31}));
  // 2100 is divisible by 100 but not by 400, so it has no February 29.
  EXPECT_EQ(calendar_date_argument("2100-02-29"), std::nullopt);
  EXPECT_EQ(iso_text({1993, 12, 25}), "1993-12-25");
}

// Goes the way of a typed command, from words to CommandLine to DayRange. A refused range comes
// back as status 2 with the bare refusal as `err`, and the export is not run.
CommandRun export_with(const DiaryFolder& folder, std::vector<std::string_view> words) {
  words.insert(words.begin(), "export");
  const CommandLine line = parse_command_line(words);
  std::string refusal;
  const std::optional<DayRange> range = day_range(line, refusal);
  if (!range) return {2, "", refusal};
  ExportRequest request;
  request.dir = folder.dir();
  request.range = *range;
  return run_caught([&](int out, int err) { return export_days(request, out, err); });
}

// Gathers the dates in the headings, each followed by a space. For "# abc\n" the mark is at 0 and
// the newline at 5, so 5 - 0 - 2 = 3 characters are taken. The days' texts must not contain "# "
// themselves.
std::string headings(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; (at = text.find("# ", at)) != std::string::npos; at += 2)
    out += text.substr(at + 2, text.find('\n', at) - at - 2) + " ";
  return out;
}

TEST(DayRange, FromToAndLastChooseTheDays) {
  DiaryFolder folder;
  // Deliberately out of calendar order: 03-01-79 is 2079 and so the latest, and abc has no
  // calendar date, which leaves it out as soon as --from or --to is given.
  const std::vector<std::string> dates = {"12-31-99", "01-01-00", "06-15-85", "abc", "03-01-79"};
  for (const std::string& date : dates)
    folder.write(date, "text of " + date);
  folder.write("QLDATES.LST", index_of({"12-31-99", "01-01-00", "06-15-85", "abc", "03-01-79"}));
  struct Case {
    std::vector<std::string_view> words;
    std::string days;
  };
  // Both ends of a range are included. --last counts index entries, abc among them, before the
  // range applies: the last three are 06-15-85, abc and 03-01-79, and from 1990 on just 03-01-79
  // remains. The other order would give 12-31-99 and 01-01-00 as well.
  const Case cases[] = {
      {{}, "12-31-99 01-01-00 06-15-85 abc 03-01-79 "},
      {{"--from", "12-31-99"}, "12-31-99 01-01-00 03-01-79 "},
      {{"--from", "2000-01-01"}, "01-01-00 03-01-79 "},
      {{"--to", "12-31-99"}, "12-31-99 06-15-85 "},
      {{"--from", "1985-06-15", "--to", "01-01-00"}, "12-31-99 01-01-00 06-15-85 "},
      {{"--last", "2"}, "abc 03-01-79 "},
      {{"--last", "0"}, ""},
      {{"--last", "99"}, "12-31-99 01-01-00 06-15-85 abc 03-01-79 "},
      {{"--last", "3", "--from", "1990-01-01"}, "03-01-79 "},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view word : c.words)
      shown += std::string(word) + " ";
    SCOPED_TRACE(shown);
    const CommandRun run = export_with(folder, c.words);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(headings(run.out), c.days);
  }
  EXPECT_EQ(export_with(folder, {"--from", "x"}).err,
            "--from 'x' is no date (mm-dd-yy or yyyy-mm-dd)");
  // A count below zero is refused, while 0 above is a valid request for no days.
  EXPECT_EQ(export_with(folder, {"--last", "-1"}).status, 2);
}

}  // namespace
}  // namespace quillbox::cli
