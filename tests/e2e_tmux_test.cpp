// The built diary as a user runs it: in a real terminal (a tmux pane), its files in a folder of
// its own, ended by the user, by a signal or by the terminal going away.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support_e2e/tmux_session.h"

namespace quillbox::e2e {
namespace {

const std::string kIndex = "QLDATES.LST";

std::string index_of(const std::vector<std::string>& dates) {
  std::string text;
  for (const std::string& date : dates) text += date + "\r\n";
  return text;
}

// Distinct dates in the diary's form: 00-00-00, 00-00-01, ...
std::string numbered_date(int n) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", n / 10000 % 100, n / 100 % 100, n % 100);
  return text;
}

std::vector<std::string> numbered_dates(int count) {
  std::vector<std::string> dates;
  for (int n = 0; n < count; ++n) dates.push_back(numbered_date(n));
  return dates;
}

// Presses a key until the diary has ended: the end after "*Break*" drops keys that come early.
std::optional<int> press_until_ended(const TmuxSession& tmux) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    tmux.type("k");
    if (auto status = tmux.wait_for_exit(250ms)) return status;
  }
  return std::nullopt;
}

// --- The title and the menu ---

TEST(E2eTitle, StaysUpWithoutAKeyThenGivesWayToTheMenu) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.title_drawn());
  const auto drawn = std::chrono::steady_clock::now();
  EXPECT_NE(tmux.row(6).find("\u2665\u2665\u2665"), std::string::npos);
  // Well before its 15 seconds the title is still there; well after them the menu is.
  EXPECT_FALSE(tmux.wait_until(
      [](const std::string& s) { return s.find("Press FIRST LETTER") != std::string::npos; }, 10s));
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER Of Your Choice.", 20s));
  EXPECT_GE(std::chrono::steady_clock::now() - drawn, 10s);
  EXPECT_TRUE(tmux.quit());
}

TEST(E2eTitle, KeyEndsItAndIsTheFirstMenuChoice) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.title_drawn());
  tmux.type("q");
  // Without the key the title would stay 15 seconds; this key chooses Quit straight away.
  ASSERT_TRUE(tmux.shows("THANK YOU FOR USING QUILLBOX !"));
  EXPECT_EQ(tmux.screen().find("Press FIRST LETTER"), std::string::npos);
  tmux.type("k");
  EXPECT_TRUE(tmux.ended_cleanly(0));
}

TEST(E2eMenu, ShowsItsChoicesInTheirColoursAndIgnoresOtherKeys) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  const std::string menu = tmux.screen();
  EXPECT_EQ(tmux.row(10), "             \u2551               Write An Entry                        \u2551");
  const CellRows cells = tmux.cells();
  // The choice letter in red (4), the rest of its label in bright red (12), all on black.
  for (int row : {9, 10, 11, 12, 14}) {
    const Cell& letter = cells.at(static_cast<std::size_t>(row - 1)).at(29);
    const Cell& label = cells.at(static_cast<std::size_t>(row - 1)).at(30);
    EXPECT_EQ(letter.fg, 31) << "row " << row << " letter " << letter.glyph;
    EXPECT_EQ(label.fg, 91) << "row " << row << " label " << label.glyph;
    EXPECT_EQ(letter.bg, 40) << "row " << row;
  }
  EXPECT_EQ(cells.at(15).at(24).glyph, "P");
  EXPECT_EQ(cells.at(15).at(24).fg, 31);
  EXPECT_EQ(cells.at(3).at(19).fg, 91);  // the box

  // Keys that are no choice leave the menu as it is.
  tmux.type("z");
  tmux.press("F1");
  tmux.press("Escape");
  // C (upper case) says there is no password; a key goes back to the menu.
  tmux.type("C");
  ASSERT_TRUE(tmux.shows("This diary has no password."));
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_EQ(tmux.screen(), menu);
  EXPECT_TRUE(tmux.quit());
  EXPECT_FALSE(fs::exists(tmux.file(kIndex)));
}

// --- Writing ---

TEST(E2eWrite, NewDayStoresEveryKeyAsTyped) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  tmux.type("W");
  ASSERT_TRUE(tmux.shows("Date = " + today_date()));
  tmux.type("y");
  ASSERT_TRUE(tmux.shows("New File ."));
  ASSERT_TRUE(tmux.shows("Press <esc> To Save."));
  tmux.type("ab");
  tmux.press("BSpace");
  tmux.press("Up");
  tmux.type("c");
  tmux.press("Enter");
  tmux.type("d");
  ASSERT_TRUE(tmux.wait_until([&](const std::string&) { return tmux.row(6) == "d"; }));
  ASSERT_TRUE(tmux.save_entry());
  EXPECT_EQ(read_file(tmux.file(today_date())), std::string("ab\x1d\0Hc\rd", 8));
  EXPECT_EQ(read_file(tmux.file(kIndex)), index_of({today_date()}));
  EXPECT_TRUE(tmux.quit());
}

TEST(E2eWrite, KnownDayGetsTheNewKeysAppended) {
  TmuxSession tmux({.before_start = "",
                    .prepare =
                        [](const fs::path& dir) {
                          write_file(dir / kIndex, index_of({"01-02-30", "01-03-30"}));
                          write_file(dir / "01-02-30", "old text\r");
                        }});
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.choose_date("w", "01-02-30"));
  ASSERT_TRUE(tmux.shows("Existing file ... appending text to end of file."));
  ASSERT_TRUE(tmux.shows("Press <esc> To Save."));
  tmux.type("more");
  ASSERT_TRUE(tmux.shows("more"));
  ASSERT_TRUE(tmux.save_entry());
  EXPECT_EQ(read_file(tmux.file("01-02-30")), "old text\rmore");
  EXPECT_EQ(read_file(tmux.file(kIndex)), index_of({"01-02-30", "01-03-30"}));
  EXPECT_TRUE(tmux.quit());
}

TEST(E2eDatePrompt, RefusesWrongDatesAndAsksAgainAfterTwoItems) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.choose_date("w", "12/25/93"));
  ASSERT_TRUE(tmux.shows("Invalid Date Format !"));
  // The entry comes back on a cleared screen, without the date and its question.
  ASSERT_TRUE(tmux.wait_until([](const std::string& s) {
    return s.find("Invalid Date Format") == std::string::npos &&
           s.find("Enter new date in the format mm-dd-yy ? ") != std::string::npos;
  }));
  EXPECT_EQ(tmux.screen().find("Is this correct"), std::string::npos);
  tmux.type("12,25,93");
  tmux.press("Enter");
  ASSERT_TRUE(tmux.shows("Redo from start"));
  tmux.type("12-25-93");
  tmux.press("Enter");
  ASSERT_TRUE(tmux.shows("Press <esc> To Save."));
  ASSERT_TRUE(tmux.save_entry());
  EXPECT_EQ(read_file(tmux.file(kIndex)), index_of({"12-25-93"}));
  EXPECT_TRUE(fs::exists(tmux.file("12-25-93")));
  EXPECT_EQ(fs::file_size(tmux.file("12-25-93")), 0u);
  EXPECT_TRUE(tmux.quit());
}

// --- Reading ---

TEST(E2eRead, TurnsPagesAndStepsToTheNextDateWithPlus) {
  std::string first_day;
  for (int line = 1; line <= 25; ++line) {
    char text[32];
    std::snprintf(text, sizeof text, "line %02d\r", line);
    first_day += text;
  }
  TmuxSession tmux({.before_start = "",
                    .prepare =
                        [&](const fs::path& dir) {
                          write_file(dir / kIndex, index_of({"01-01-30", "01-02-30"}));
                          write_file(dir / "01-01-30", first_day);
                          write_file(dir / "01-02-30", "second day");
                        }});
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.choose_date("r", "01-01-30"));
  ASSERT_TRUE(tmux.shows("Press a key for next page...."));
  EXPECT_NE(tmux.row(1).find("Notes from 01-01-30 ."), std::string::npos);
  EXPECT_EQ(tmux.row(3), "    line 01");
  EXPECT_EQ(tmux.row(20), "line 18");
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("End Of File..Press a key...or + for next date."));
  EXPECT_NE(tmux.row(1).find("Notes From 01-01-30 ."), std::string::npos);
  EXPECT_EQ(tmux.row(2), "line 19");
  EXPECT_EQ(tmux.row(8), "line 25");
  tmux.type("+");
  ASSERT_TRUE(tmux.shows("Notes from 01-02-30 ."));
  ASSERT_TRUE(tmux.shows("End Of File..Press a key...or + for next date."));
  EXPECT_EQ(tmux.row(3), "    second day");
  // "+" on the index's last date shows it again, as the last one.
  tmux.type("+");
  ASSERT_TRUE(tmux.shows("Last Date ....Press a key..."));
  EXPECT_NE(tmux.row(1).find("Notes from 01-02-30 ."), std::string::npos);
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_TRUE(tmux.quit());
  EXPECT_EQ(read_file(tmux.file("01-01-30")), first_day);
}

TEST(E2eRead, DayWithoutFileIsNotFound) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.choose_date("R", "05-05-55"));
  ASSERT_TRUE(tmux.shows("File Not Found !"));
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_TRUE(tmux.quit());
}

// --- Listing ---

TEST(E2eList, PagesThroughTheDatesNinetyToAPage) {
  const std::vector<std::string> dates = numbered_dates(95);
  TmuxSession tmux({.before_start = "",
                    .prepare = [&](const fs::path& dir) { write_file(dir / kIndex, index_of(dates)); }});
  ASSERT_TRUE(tmux.to_menu());
  tmux.type("L");
  ASSERT_TRUE(tmux.shows("Press A Key For Next Page...."));
  EXPECT_NE(tmux.row(1).find("Dates Currently On File :"), std::string::npos);
  EXPECT_EQ(tmux.row(3), "00-00-00      00-00-01      00-00-02      00-00-03      00-00-04");
  EXPECT_EQ(tmux.row(20), "00-00-85      00-00-86      00-00-87      00-00-88      00-00-89");
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Last Page.. Press a Key.."));
  EXPECT_EQ(tmux.row(3), "00-00-90      00-00-91      00-00-92      00-00-93      00-00-94");
  EXPECT_EQ(tmux.row(4), "");
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_TRUE(tmux.quit());
}

TEST(E2eList, WithoutAnIndexSaysThereAreNoDates) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  tmux.type("l");
  ASSERT_TRUE(tmux.shows("There are no dates currently on file ."));
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_TRUE(tmux.quit());
}

// --- The break end ---

struct BreakCase {
  const char* name;
  std::vector<std::string> bytes;
};

class E2eBreak : public ::testing::TestWithParam<BreakCase> {};

TEST_P(E2eBreak, WhileTypingTheDateEndsTheProgramCleanly) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.to_date_entry("w"));
  tmux.type("12-2");
  ASSERT_TRUE(tmux.shows("? 12-2"));
  tmux.send_bytes(GetParam().bytes);
  ASSERT_TRUE(tmux.shows("? 12-2*Break*"));
  ASSERT_TRUE(tmux.shows("Hit any key to return to system"));
  EXPECT_EQ(press_until_ended(tmux), 0);
  EXPECT_TRUE(tmux.ended_cleanly(0));
  EXPECT_FALSE(fs::exists(tmux.file(kIndex)));
}

INSTANTIATE_TEST_SUITE_P(Keys, E2eBreak,
                         ::testing::Values(BreakCase{"CtrlC", {"03"}},
                                           BreakCase{"CtrlAltC", {"1b", "03"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillbox::e2e
