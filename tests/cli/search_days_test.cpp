// quillbox search over diary folders: lines found without regard to case, in index order and
// line order, and grep's exit statuses.
#include "cli/search_days.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "cli/case_fold.h"
#include "cli/command_runs.h"
#include "cli/utf8_out.h"
#include "store/day_text.h"
#include "support/diary_folder.h"

namespace quillbox::cli {
namespace {

using support::CommandRun;
using support::DiaryFolder;
using support::index_of;
using support::run_caught;

// Two days in index order 12-25-93, 01-01-94 (not calendar order), the first with a word
// typed wrong and corrected, the second with code page 437 letters in both cases.
void write_diary(const DiaryFolder& folder) {
  folder.write("QLDATES.LST", index_of({"12-25-93", "01-01-94", "12-25-93"}));
  folder.write("12-25-93", "Snow all day.\rSNOW\x1d\x1d\x1d\x1dsnowman built\rNo sno");
  folder.write("01-01-94",
               "More snow\r\x8e"
               "rger \x84rger\r\xe4\xe5 \x1b[2J");
}

struct SearchCase {
  const char* name;
  std::string text;
  std::string out;
  int status;
};

TEST(SearchDays, LinesFoundWithoutRegardToCase) {
  const std::vector<SearchCase> cases = {
      {"small letters find capitals and small letters", "snow",
       "12-25-93: Snow all day.\n12-25-93: snowman built\n01-01-94: More snow\n", 0},
      {"capitals find them too", "SNOWMAN", "12-25-93: snowman built\n", 0},
      {"what the backspace erased is not found", "wSNOW", "", 1},
      {"a text across a line break is not found", "sno more", "", 1},
      {"nothing found", "rain", "", 1},
      {"code page 437 letters in both cases", "\u00e4RGER", "01-01-94: \u00c4rger \u00e4rger\n", 0},
      {"Greek capital and small sigma", "\u03c3\u03c3", "01-01-94: \u03a3\u03c3 \u2190[2J\n", 0},
      {"a character code page 437 lacks", "\u65e5", "", 1},
      {"an escape is found as its glyph", "\u2190[2j", "01-01-94: \u03a3\u03c3 \u2190[2J\n", 0},
      {"the empty text finds every line", "",
       "12-25-93: Snow all day.\n12-25-93: snowman built\n12-25-93: No sno\n"
       "01-01-94: More snow\n01-01-94: \u00c4rger \u00e4rger\n01-01-94: \u03a3\u03c3 \u2190[2J\n",
       0},
  };
  for (const SearchCase& c : cases) {
    DiaryFolder folder;
    write_diary(folder);
    const CommandRun run = run_search(folder, c.text);
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
  }
}

// Byte 255 shows as a blank and a day's lines hold it as one: a no-break space searched for
// (code page 437's byte 255) finds a blank, whichever of the two the day holds there.
TEST(SearchDays, ANoBreakSpaceFindsTheBlankItShows) {
  const std::vector<SearchCase> cases = {
      {"a no-break space where the day holds byte 255", "ten\u00a0past", "12-25-93: ten past\n", 0},
      {"a no-break space where the day holds a blank", "two\u00a0o'", "12-25-93: two o'clock\n", 0},
      {"a blank where the day holds byte 255", "ten past", "12-25-93: ten past\n", 0},
      {"a no-break space alone", "\u00a0", "12-25-93: ten past\n12-25-93: two o'clock\n", 0},
  };
  for (const SearchCase& c : cases) {
    DiaryFolder folder;
    folder.write("QLDATES.LST", index_of({"12-25-93"}));
    folder.write("12-25-93", "ten\xffpast\rtwo o'clock\rnoon");
    const CommandRun run = run_search(folder, c.text);
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
  }
}

// Days typed at random from a few letters, the keys that move the cursor and Backspace, some
// of them longer than one read of a channel: search finds exactly the replayed lines that hold
// the text, those whose letters the file holds only apart included.
// The lines the reader shows as one: rows of 80 characters run on into the next.
std::vector<Bytes> logical_lines(const std::vector<Bytes>& rows) {
  std::vector<Bytes> lines;
  bool open = false;
  for (const Bytes& row : rows) {
    if (open) {
      lines.back() += row;
    } else {
      lines.push_back(row);
    }
    open = !row.empty() && row.size() % 80 == 0;
  }
  return lines;
}

TEST(SearchDays, AWordCutByTheWrapIsFoundAndItsWholeLineShown) {
  DiaryFolder folder;
  const std::string day =
      std::string(77, 'x') + " snowfall all day\rnext line\r" + std::string(160, 'y') + "z";
  folder.write("QLDATES.LST", index_of({"02-02-95"}));
  folder.write("02-02-95", day);
  const CommandRun run = run_search(folder, "snowfall");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "02-02-95: " + std::string(77, 'x') + " snowfall all day\n");
  EXPECT_EQ(run_search(folder, "yz").out, "02-02-95: " + std::string(160, 'y') + "z\n");
}

TEST(SearchDays, WholeWordsOnly) {
  DiaryFolder folder;
  folder.write("QLDATES.LST", index_of({"02-02-95"}));
  folder.write("02-02-95", "snow\rsnowfall\rthe Snow, again\rsnow_man\r\x82t\x82 snow\x82");
  struct Case {
    std::string text;
    std::string out;
  };
  const Case cases[] = {
      {"snow", "02-02-95: snow\n02-02-95: the Snow, again\n"},
      {"the snow", "02-02-95: the Snow, again\n"},
      {"snow,", "02-02-95: the Snow, again\n"},
      {"\u00e9t\u00e9", "02-02-95: \u00e9t\u00e9 snow\u00e9\n"},
      {"fall", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SearchRequest request;
    request.dir = folder.dir();
    request.text = c.text;
    request.whole_words = true;
    const CommandRun run =
        run_caught([&](int out, int err) { return search_days(request, out, err); });
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.out.empty() ? 1 : 0);
  }
}

TEST(SearchDays, FindsEveryReplayedLineThatHoldsTheText) {
  std::mt19937 rng(11);
  const std::string keys = "ab \rzZ\x1c\x1d\x1e\x1f\x0b\x09";
  DiaryFolder folder;
  std::vector<std::string> dates;
  std::vector<std::string> days;
  std::string index;
  for (int d = 0; d < 60; ++d) {
    char date[9];
    std::snprintf(date, sizeof date, "01-%02d-95", d);
    const std::size_t length =
        d % 10 == 0 ? 70000 : std::uniform_int_distribution<std::size_t>(0, 400)(rng);
    std::string day(length, ' ');
    // Every third day without z or Z: those are not worth a replay.
    const std::size_t letters = d % 3 == 0 ? 2 : keys.size();
    for (char& c : day)
      c = keys[std::uniform_int_distribution<std::size_t>(0, letters - 1)(rng)];
    folder.write(date, day);
    dates.emplace_back(date);
    days.push_back(day);
    index += std::string(date) + "\r\n";
  }
  folder.write("QLDATES.LST", index);
  for (const std::string text : {"z", "zb", "ZAB", "b z", "zz", "ab", "b a"}) {
    SCOPED_TRACE(text);
    const CaseFreeText needle(text);
    std::string expected;
    for (std::size_t d = 0; d < days.size(); ++d) {
      for (const Bytes& line : logical_lines(day_lines(days[d]))) {
        if (needle.found_in(line)) expected += dates[d] + ": " + glyphs_utf8(line) + "\n";
      }
    }
    const CommandRun run = run_search(folder, text);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.status, expected.empty() ? 1 : 0);
  }
}

TEST(SearchDays, WhatCannotBeReadGivesStatus2) {
  {
    DiaryFolder folder;
    const CommandRun run = run_search(folder, "snow");
    EXPECT_EQ(run.err, "quillbox: no dates on file\n");
    EXPECT_EQ(run.status, 2);
  }
  {
    // A missing day is said; the lines found in the others are still written.
    DiaryFolder folder;
    write_diary(folder);
    folder.write("QLDATES.LST", index_of({"11-11-11", "12-25-93"}));
    const CommandRun run = run_search(folder, "snowman");
    EXPECT_EQ(run.out, "12-25-93: snowman built\n");
    EXPECT_EQ(run.err, "quillbox: no day file for 11-11-11\n");
    EXPECT_EQ(run.status, 2);
  }
  {
    // An item too long for a date is said each time; a date twice is searched once.
    DiaryFolder folder;
    write_diary(folder);
    const std::string huge(50000, 'q');
    folder.write("QLDATES.LST", index_of({huge, "12-25-93", huge, "12-25-93"}));
    const CommandRun run = run_search(folder, "snowman");
    const std::string said =
        "quillbox: the date index holds an item of 50000 bytes, too long for a date: "
        "qqqqqqqqqqqq...\n";
    EXPECT_EQ(run.out, "12-25-93: snowman built\n");
    EXPECT_EQ(run.err, said + said);
    EXPECT_EQ(run.status, 2);
  }
  {
    DiaryFolder folder;
    write_diary(folder);
    const CommandRun run = run_search(folder, "\xff snow");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quillbox: the search text is not UTF-8\n");
    EXPECT_EQ(run.status, 2);
  }
}

TEST(SearchDays, AFullDiskGivesOneMessageAndStatus2) {
  DiaryFolder folder;
  write_diary(folder);
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  SearchRequest request;
  request.dir = folder.dir();
  request.text = "snow";
  const CommandRun run = run_caught([&](int, int err) { return search_days(request, full, err); });
  ::close(full);
  EXPECT_EQ(run.err, "quillbox: cannot write the output: No space left on device\n");
  EXPECT_EQ(run.status, 2);
}

TEST(SearchDays, NothingInTheFolderChanges) {
  DiaryFolder folder;
  write_diary(folder);
  const auto before = folder.contents();
  run_search(folder, "snow");
  EXPECT_EQ(folder.contents(), before);
}

}  // namespace
}  // namespace quillbox::cli

namespace quillbox::cli {
namespace {

TEST(SearchDays, EmptyItemsNameNoDay) {
  DiaryFolder folder;
  folder.write("QLDATES.LST", "\r\n12-25-93\r\n\r\n,\r\n01-01-94\r\n   ");
  folder.write("12-25-93", "snow");
  folder.write("01-01-94", "rain");
  const CommandRun found = run_search(folder, "snow");
  EXPECT_EQ(found.out, "12-25-93: snow\n");
  EXPECT_EQ(found.err, "");
  EXPECT_EQ(found.status, 0);
  const CommandRun none = run_search(folder, "sun");
  EXPECT_EQ(none.err, "");
  EXPECT_EQ(none.status, 1);
}

}  // namespace
}  // namespace quillbox::cli
