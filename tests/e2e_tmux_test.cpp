// The built diary as a user runs it: in a real terminal (a tmux pane), its files in a folder of
// its own, ended by the user, by a signal or by the terminal going away.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support_e2e/tmux_session.h"
#include "terminal/renderer.h"
#include "terminal/terminal_description.h"
#include "terminal/terminal_modes.h"

namespace quillbox::e2e {
namespace {

// Each test drives a TmuxSession of its own: it sends keys, waits for a text to show in the pane,
// and then compares rows, cell colours or the bytes of the day files and the index. The waits
// carry the order, since the program draws at its own pace and a key sent too soon could meet the
// wrong screen. Files that must exist beforehand are written by the prepare callback in the
// session's options. The signal and resize suites share go_to, which brings a session to a chosen
// screen, and with_one_day, which gives it a day to show.
const std::string kIndex = "QLDATES.LST";
// A failure notice takes no key for its first half second (and a little more, for the pane).
constexpr auto kNoticeGuard = std::chrono::milliseconds(700);

// Serves both as the index a test starts with and as the one it expects afterwards. The last date
// gets its CR LF too, so an eight-character date takes ten bytes and two dates take twenty; no
// dates give an empty string.
std::string index_of(const std::vector<std::string>& dates) {
  std::string text;
  for (const std::string& date : dates)
    text += date + "\r\n";
  return text;
}

// Distinct dates in the diary's form: 00-00-00, 00-00-01, ...
std::string numbered_date(int n) {
  char text[64];
  // Splits n into three pairs of decimal digits: 95 gives 00-00-95 and 12345 gives 01-23-45. The
  // dates are distinct for n from 0 to 999999; 1000000 would give 00-00-00 again.
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", n / 10000 % 100, n / 100 % 100, n % 100);
  return text;
}

// The dates come out in rising order, from number 0 to count - 1. The count must not be negative:
// the cast would make it a huge size and reserve would throw.
std::vector<std::string> numbered_dates(int count) {
  std::vector<std::string> dates;
  dates.reserve(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n)
    dates.push_back(numbered_date(n));
  return dates;
}

// Presses a key until the diary has ended: the end after "*Break*" drops keys that come early.
std::optional<int> press_until_ended(const TmuxSession& tmux) {
  // Forty tries of 250 ms each give the program about ten seconds to end.
  for (int attempt = 0; attempt < 40; ++attempt) {
    tmux.type("k");
    // This wait is also the pause between two keys, so a key that was dropped is followed by
    // another a quarter of a second later.
    if (auto status = tmux.wait_for_exit(250ms)) return status;
  }
  // An empty optional equals no status, so a caller's comparison with 0 fails if the program is
  // still running.
  return std::nullopt;
}

// --- The title and the menu ---

TEST(E2eTitle, StaysUpWithoutAKeyThenGivesWayToTheMenu) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.title_drawn());
  // Taken once the title has been seen, so the time measured from here cannot be longer than the
  // title has really been up.
  const auto drawn = std::chrono::steady_clock::now();
  EXPECT_NE(tmux.row(6).find("\u2665\u2665\u2665"), std::string::npos);
  // Well before its 15 seconds the title is still there; well after them the menu is.
  EXPECT_FALSE(tmux.wait_until(
      [](const std::string& s) { return s.find("Press FIRST LETTER") != std::string::npos; }, 10s));
  // About ten seconds have gone by in the wait above, so twenty more reach to about thirty, twice
  // the title's own time.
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
  // Quit shows its thanks and then waits for one more key before the program ends.
  tmux.type("k");
  EXPECT_TRUE(tmux.ended_cleanly(0));
}

TEST(E2eMenu, ShowsItsChoicesInTheirColoursAndIgnoresOtherKeys) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  // Kept whole, to be compared with the menu that comes back after the password screen.
  const std::string menu = tmux.screen();
  // Thirteen blanks, the side of the box and fifteen more blanks put the W in column 30, counted
  // from 1. That is why the cells below are read at column 30 for the choice letter and 31 for its
  // label.
  EXPECT_EQ(tmux.row(10),
            "             \u2551               Write An Entry                        \u2551");
  const support::ScreenEmulator cells = tmux.cells();
  // The streamed message is evaluated when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(cells.unexpected().empty()) << cells.unexpected().front();
  // The choice letter in red (4), the rest of its label in bright red (12), all on black.
  for (int row : {9, 10, 11, 12, 14}) {
    // The attribute holds the background in its upper four bits and the foreground in its lower
    // four. 0x04 is thus red on black, and a wrong background fails the check as well.
    EXPECT_EQ(cells.cell(row, 30).attr, 0x04)
        << "row " << row << " letter " << cells.cell(row, 30).ch;
    EXPECT_EQ(cells.cell(row, 31).attr, 0x0C)
        << "row " << row << " label " << cells.cell(row, 31).ch;
  }
  // The first letter of the prompt "Press FIRST LETTER", in the same red as the choice letters.
  EXPECT_EQ(cells.cell(16, 25), (Cell{'P', 0x04}));
  EXPECT_EQ(cells.cell(4, 20).attr, 0x0C);  // the box
  // The diary draws on the terminal's own screen, not the alternate one.
  EXPECT_EQ(tmux.tmux({"display-message", "-p", "-t", "=0:", "#{alternate_on}"}).out, "0\n");

  // Keys that are no choice leave the menu as it is.
  tmux.type("z");
  // These keys draw nothing that could be waited for. The password prompt asked for next shows
  // that the program has got past them, since keys are read in order.
  tmux.press("Escape");
  tmux.press("F1");
  // C (upper case) asks for a new password; Esc goes back to the menu with nothing changed.
  tmux.type("C");
  ASSERT_TRUE(tmux.shows("New password:"));
  tmux.press("Escape");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_EQ(tmux.screen(), menu);
  EXPECT_TRUE(tmux.quit());
  // Neither starting, nor a cancelled password, nor quitting makes an index; it takes a written
  // day.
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
  // The d is the last key sent and stands alone on its row because of the Enter before it, so once
  // it shows, the earlier keys have been handled too.
  ASSERT_TRUE(tmux.wait_until([&](const std::string&) { return tmux.row(6) == "d"; }));
  ASSERT_TRUE(tmux.save_entry());
  // Keys are stored, not their effect: a, b, 0x1D for the backspace, the pair 0x00 and H for Up,
  // then c, CR and d. The length 8 must be given, because the literal holds a zero byte at which
  // the string would otherwise end.
  EXPECT_EQ(read_file(tmux.file(today_date())), std::string("ab\x1d\0Hc\rd", 8));
  EXPECT_EQ(read_file(tmux.file(kIndex)), index_of({today_date()}));
  EXPECT_TRUE(tmux.quit());
}

TEST(E2eWrite, KnownDayGetsTheNewKeysAppended) {
  TmuxSession tmux({.before_start = "", .prepare = [](const fs::path& dir) {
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
  // The new keys follow the old last byte directly, with nothing put between them.
  EXPECT_EQ(read_file(tmux.file("01-02-30")), "old text\rmore");
  // The chosen date was in the index already, so it is not added a second time, and the other date
  // keeps its place.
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
    // Both conditions are needed: the prompt was shown before the refusal too, so its text alone
    // would not prove that the entry has come back.
    return s.find("Invalid Date Format") == std::string::npos &&
           s.find("Enter new date in the format mm-dd-yy ? ") != std::string::npos;
  }));
  EXPECT_EQ(tmux.screen().find("Is this correct"), std::string::npos);
  // The slashes above were refused as a wrong format; commas are refused in another way, as they
  // split the answer into several items. The program then asks again with "Redo from start".
  tmux.type("12,25,93");
  tmux.press("Enter");
  ASSERT_TRUE(tmux.shows("Redo from start"));
  tmux.type("12-25-93");
  tmux.press("Enter");
  // A date typed in is not asked about again: Enter leads straight on to the editor.
  ASSERT_TRUE(tmux.shows("Press <esc> To Save."));
  ASSERT_TRUE(tmux.save_entry());
  // Neither refused answer has left a trace in the index.
  EXPECT_EQ(read_file(tmux.file(kIndex)), index_of({"12-25-93"}));
  EXPECT_TRUE(fs::exists(tmux.file("12-25-93")));
  // No key was typed before the save, so the day has a file of no bytes but still counts as a day.
  EXPECT_EQ(fs::file_size(tmux.file("12-25-93")), 0u);
  EXPECT_TRUE(tmux.quit());
}

// --- Reading ---

TEST(E2eRead, TurnsPagesAndStepsToTheNextDateWithPlus) {
  std::string first_day;
  // Twenty-five short lines need two pages: the first shows 18 of them in rows 3 to 20, the second
  // the other 7 in rows 2 to 8.
  for (int line = 1; line <= 25; ++line) {
    char text[32];
    std::snprintf(text, sizeof text, "line %02d\r", line);
    first_day += text;
  }
  TmuxSession tmux({.before_start = "", .prepare = [&](const fs::path& dir) {
                      write_file(dir / kIndex, index_of({"01-01-30", "01-02-30"}));
                      write_file(dir / "01-01-30", first_day);
                      write_file(dir / "01-02-30", "second day");
                    }});
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.choose_date("r", "01-01-30"));
  ASSERT_TRUE(tmux.shows("Press a key for next page...."));
  EXPECT_NE(tmux.row(1).find("Notes from 01-01-30 ."), std::string::npos);
  // The first line of a day is shown four columns in; the lines after it start at the left edge.
  EXPECT_EQ(tmux.row(3), "    line 01");
  EXPECT_EQ(tmux.row(20), "line 18");
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("End Of File..Press a key...or + for next date."));
  // The heading of a later page has a capital F in "From", where the first page has "from", so the
  // two checks also tell the pages apart.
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
  // Reading leaves the day file as it was.
  EXPECT_EQ(read_file(tmux.file("01-01-30")), first_day);
}

TEST(E2eDiary, WriteTwoDaysReadTheFirstStepToTheSecondListAndQuit) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  // Written through the program, as a user would: two days, each a new file.
  for (const auto& [date, text] :
       {std::pair<std::string, std::string>{"03-04-30", "first day"}, {"03-05-30", "second day"}}) {
    ASSERT_TRUE(tmux.choose_date("w", date));
    ASSERT_TRUE(tmux.shows("New File ."));
    ASSERT_TRUE(tmux.shows("Press <esc> To Save."));
    tmux.type(text);
    ASSERT_TRUE(tmux.shows(text));
    ASSERT_TRUE(tmux.save_entry());
  }
  // The dates stand in the order in which the days were written.
  EXPECT_EQ(read_file(tmux.file(kIndex)), index_of({"03-04-30", "03-05-30"}));
  ASSERT_TRUE(tmux.choose_date("r", "03-04-30"));
  ASSERT_TRUE(tmux.shows("End Of File..Press a key...or + for next date."));
  EXPECT_EQ(tmux.row(3), "    first day");
  tmux.type("+");
  ASSERT_TRUE(tmux.shows("Notes from 03-05-30 ."));
  ASSERT_TRUE(tmux.shows("End Of File..Press a key...or + for next date."));
  EXPECT_EQ(tmux.row(3), "    second day");
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  tmux.type("l");
  ASSERT_TRUE(tmux.shows("Last Page.. Press a Key.."));
  // Dates on one row are 14 columns apart: eight characters and six blanks.
  EXPECT_EQ(tmux.row(3), "03-04-30      03-05-30");
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_TRUE(tmux.quit());
  EXPECT_EQ(read_file(tmux.file("03-04-30")), "first day");
  EXPECT_EQ(read_file(tmux.file("03-05-30")), "second day");
}

TEST(E2eRead, DayWithoutFileIsNotFound) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  // The folder has neither an index nor a file for this day; the reader reports that and goes back
  // to the menu after a key.
  ASSERT_TRUE(tmux.choose_date("R", "05-05-55"));
  ASSERT_TRUE(tmux.shows("File Not Found !"));
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_TRUE(tmux.quit());
}

// --- Listing ---

TEST(E2eList, PagesThroughTheDatesNinetyToAPage) {
  // A page holds 18 rows of 5 dates, so 95 dates fill one page and leave 5 for a second.
  const std::vector<std::string> dates = numbered_dates(95);
  TmuxSession tmux({.before_start = "", .prepare = [&](const fs::path& dir) {
                      write_file(dir / kIndex, index_of(dates));
                    }});
  ASSERT_TRUE(tmux.to_menu());
  tmux.type("L");
  ASSERT_TRUE(tmux.shows("Press A Key For Next Page...."));
  EXPECT_NE(tmux.row(1).find("Dates Currently On File :"), std::string::npos);
  EXPECT_EQ(tmux.row(3), "00-00-00      00-00-01      00-00-02      00-00-03      00-00-04");
  // The eighteenth row of dates starts with number 17 * 5 = 85 and ends with 89, the ninetieth
  // date.
  EXPECT_EQ(tmux.row(20), "00-00-85      00-00-86      00-00-87      00-00-88      00-00-89");
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Last Page.. Press a Key.."));
  EXPECT_EQ(tmux.row(3), "00-00-90      00-00-91      00-00-92      00-00-93      00-00-94");
  // Row 4 held dates on the first page; it must be blank now, which shows that the page was
  // cleared before the shorter one was drawn.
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
  // Becomes the end of the test's name, so it must be unique in the suite and made of letters,
  // digits or underscores.
  const char* name;
  // One string of two hex digits for each byte: 03 is Ctrl-C, and 1b before it is the Esc a
  // terminal sends for Alt.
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
  // The mark comes straight after the half-typed date, so the break was taken in the middle of the
  // entry without an Enter.
  ASSERT_TRUE(tmux.shows("? 12-2*Break*"));
  ASSERT_TRUE(tmux.shows("Hit any key to return to system"));
  EXPECT_EQ(press_until_ended(tmux), 0);
  // Ctrl-C ends the program with status 0, unlike the signals below, which give 128 plus their
  // number.
  EXPECT_TRUE(tmux.ended_cleanly(0));
  EXPECT_FALSE(fs::exists(tmux.file(kIndex)));
}

INSTANTIATE_TEST_SUITE_P(Keys, E2eBreak,
                         ::testing::Values(BreakCase{"CtrlC", {"03"}},
                                           BreakCase{"CtrlAltC", {"1b", "03"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Signals: the files keep every key, the terminal gets its modes back ---

enum class Screen { title, menu, date_entry, editor, reader, list };

// A folder that holds one written day, 01-01-30, in its index.
TmuxSession::Options with_one_day() {
  // The index and the file agree, so the editor appends to the day and the reader finds it. The
  // callback captures nothing, so it may outlive this function. The day ends with a CR, which puts
  // text added in the editor on a new line.
  return {.before_start = "", .prepare = [](const fs::path& dir) {
            write_file(dir / kIndex, index_of({"01-01-30"}));
            write_file(dir / "01-01-30", "read me\r");
          }};
}

// Brings the program to `screen` (from the title, or from the menu if it is there already);
// in the editor of 01-01-30 it types `editor_text`.
void go_to(TmuxSession& tmux, Screen screen, const std::string& editor_text) {
  // The title must be dealt with before to_menu, which would leave it. A failed ASSERT returns
  // from this function alone, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
  if (screen == Screen::title) {
    ASSERT_TRUE(tmux.title_drawn());
    return;
  }
  ASSERT_TRUE(tmux.to_menu());
  switch (screen) {
    // Not reached, since the title has returned above; the case keeps every value of Screen named
    // in the switch.
    case Screen::title:
    case Screen::menu:
      break;
    case Screen::date_entry:
      ASSERT_TRUE(tmux.to_date_entry("w"));
      // Left half typed on purpose: the resize test later adds "5-93" to complete the date
      // 12-25-93.
      tmux.type("12-2");
      ASSERT_TRUE(tmux.shows("? 12-2"));
      break;
    case Screen::editor:
      ASSERT_TRUE(tmux.to_editor("01-01-30"));
      tmux.type(editor_text);
      ASSERT_TRUE(tmux.shows(editor_text));
      break;
    case Screen::reader:
      ASSERT_TRUE(tmux.choose_date("r", "01-01-30"));
      ASSERT_TRUE(tmux.shows("End Of File..Press a key"));
      break;
    case Screen::list:
      tmux.type("l");
      ASSERT_TRUE(tmux.shows("Last Page.. Press a Key.."));
      break;
  }
}

struct SignalCase {
  const char* name;
  // Used twice: it is sent to the program, and 128 plus its number is the exit status expected.
  int signal;
  Screen screen;
};

class E2eSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(E2eSignal, EndsTheProgramWithItsFilesWhole) {
  const SignalCase& c = GetParam();
  TmuxSession tmux(with_one_day());
  ASSERT_NO_FATAL_FAILURE(go_to(tmux, c.screen, "typed before the signal"));
  const pid_t pid = tmux.program_pid();
  // The check must come before kill: a pid of 0 would signal the test's own process group, and -1
  // every process it may signal.
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, c.signal), 0);
  // The status follows the shell's rule for signals: SIGTERM is 15 and gives 143, SIGHUP is 1 and
  // gives 129.
  EXPECT_TRUE(tmux.ended_cleanly(128 + c.signal));
  // In the editor no Esc has been pressed, yet the typed text must be in the file; on the other
  // screens the day keeps its old bytes.
  const std::string day =
      c.screen == Screen::editor ? "read me\rtyped before the signal" : "read me\r";
  EXPECT_EQ(read_file(tmux.file("01-01-30")), day);
  EXPECT_EQ(read_file(tmux.file(kIndex)), index_of({"01-01-30"}));
}

INSTANTIATE_TEST_SUITE_P(Screens, E2eSignal,
                         ::testing::Values(SignalCase{"TermInTitle", SIGTERM, Screen::title},
                                           SignalCase{"TermInMenu", SIGTERM, Screen::menu},
                                           SignalCase{"HupInMenu", SIGHUP, Screen::menu},
                                           SignalCase{"TermInDateEntry", SIGTERM,
                                                      Screen::date_entry},
                                           SignalCase{"HupInDateEntry", SIGHUP, Screen::date_entry},
                                           SignalCase{"TermInEditor", SIGTERM, Screen::editor},
                                           SignalCase{"HupInEditor", SIGHUP, Screen::editor},
                                           SignalCase{"TermInReader", SIGTERM, Screen::reader},
                                           SignalCase{"HupInReader", SIGHUP, Screen::reader},
                                           SignalCase{"TermInList", SIGTERM, Screen::list}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pause after "New File ." (half a second) ended by SIGTERM a few tens of milliseconds into
// it: the program ends at once, with the keys typed during the pause stored and every mode
// given back.
TEST(E2eSignalInPause, TermDuringTheNewFilePauseEndsAtOnceWithTheUsualEnd) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  // Started on the menu, so the record covers the whole way to the program's last bytes.
  tmux.record_output();
  ASSERT_TRUE(tmux.to_date_entry("w"));
  tmux.type("12-31-99");
  ASSERT_TRUE(tmux.shows("? 12-31-99"));
  // Asked for before Enter, so that looking up the pid takes nothing from the half second of the
  // pause.
  const pid_t pid = tmux.program_pid();
  ASSERT_GT(pid, 0);
  tmux.press("Enter");
  ASSERT_TRUE(tmux.shows("New File ."));
  tmux.type("abc");
  // Gives the three keys time to reach the program; the total stays well inside the half-second
  // pause.
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // No key comes: the program must not wait for one.
  EXPECT_TRUE(tmux.ended_cleanly(128 + SIGTERM));
  EXPECT_EQ(read_file(tmux.file(kIndex)), index_of({"12-31-99"}));
  EXPECT_EQ(read_file(tmux.file("12-31-99")), "abc");
  // The last bytes the terminal got give every mode back, then the drawing's own state.
  TerminalModes modes;
  // The expected bytes are built with the program's own classes and the description of the pane's
  // terminal, so the test need not spell them out. An unknown terminal leaves keypad transmit off,
  // as the left side of the && is checked first.
  const auto description = find_terminal_description("tmux-256color");
  modes.set_keypad_transmit(description && description->keypad_transmit);
  // The modes are taken before leave_bytes is asked for, in the order the program itself goes
  // through.
  modes.start_bytes();
  const std::string modes_back = modes.leave_bytes();
  const std::string drawing_back = Renderer().restore_sequence();
  std::string output;
  // The program's end may be seen before its last output is in the record, hence the wait. The
  // text is kept in output, outside the lambda, so the checks below work on the very record that
  // passed.
  ASSERT_TRUE(tmux.wait_until([&](const std::string&) {
    output = tmux.recorded_output();
    return output.find(drawing_back) != std::string::npos;
  })) << "the drawing's give-back never came";
  // Searched from the end, so that the last time the modes were given back counts.
  const std::size_t at = output.rfind(modes_back);
  ASSERT_NE(at, std::string::npos) << "the modes were not given back";
  // Searching from that place on checks the order as well: modes first, then the drawing's state.
  EXPECT_NE(output.find(drawing_back, at), std::string::npos);
  EXPECT_EQ(output.find("\x1b[?2004h", at), std::string::npos);  // nothing took them again
}

// --- The terminal going away while a day is written ---

class E2eTerminalCloses : public ::testing::TestWithParam<const char*> {};

TEST_P(E2eTerminalCloses, DuringTheEditorKeepsEveryTypedKey) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.to_editor());
  const std::string text = "every key typed reaches the file";
  tmux.type(text);
  tmux.press("Enter");
  tmux.type("!");
  ASSERT_TRUE(tmux.wait_until([&](const std::string&) { return tmux.row(6) == "!"; }));
  // Asked for while tmux still runs; after kill-server there is nobody left to ask.
  const pid_t pid = tmux.program_pid();
  ASSERT_GT(pid, 0);
  const std::string way = GetParam();
  // kill-server ends all of tmux and takes no target, while the other two commands must be told
  // which session or pane to close.
  if (way == "kill-server") {
    tmux.tmux({way});
  } else {
    tmux.tmux({way, "-t", "=0:"});
  }
  // With its pane gone, the program is watched through its pid, every 25 ms for at most ten
  // seconds.
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (process_alive(pid) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(25ms);
  }
  ASSERT_FALSE(process_alive(pid)) << "the diary went on without its terminal";
  // No Esc was pressed, so these bytes were stored without a save by the user: the text, the CR of
  // the Enter and the last key.
  EXPECT_EQ(read_file(tmux.file(today_date())), text + "\r!");
  EXPECT_EQ(read_file(tmux.file(kIndex)), index_of({today_date()}));
}

INSTANTIATE_TEST_SUITE_P(Ways, E2eTerminalCloses,
                         ::testing::Values("kill-pane", "kill-session", "kill-server"),
                         [](const auto& info) {
                           std::string name = info.param;
                           // GoogleTest takes no dash in a test name, so "kill-pane" becomes
                           // "killpane". Each value listed needs a dash: without one find would
                           // give npos and erase would throw.
                           name.erase(name.find('-'), 1);
                           return name;
                         });

// --- Files that cannot be written ---

TEST(E2eDiskFull, WritingStopsWithANoticeAndKeepsWhatWasStored) {
  // 4 blocks of 512 bytes: the day file can hold 2048 bytes.
  TmuxSession tmux({.before_start = "ulimit -f 4; trap '' XFSZ;", .prepare = nullptr});
  // With XFSZ ignored, a write past the limit fails with an error instead of killing the program,
  // so it lives to show its notice.
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.to_editor());
  // Digits only: whatever keys are left when writing fails, no menu choice takes them.
  const std::string text = std::string(2048, '7') + "8";
  // The 2048 sevens fill the file to its limit, and the 8 is the first key with no room.
  tmux.type(text);
  ASSERT_TRUE(tmux.wait_until([](const std::string& s) {
    return s.find("78") != std::string::npos || s.find("Disk full") != std::string::npos;
  }));
  // The failure may show while the keys are still being typed or not until the entry is saved; Esc
  // is sent for the second case.
  if (tmux.screen().find("Disk full") == std::string::npos) tmux.press("Escape");
  ASSERT_TRUE(tmux.shows("Disk full"));
  // A key sent earlier would be dropped by the notice, and the menu would not come.
  std::this_thread::sleep_for(kNoticeGuard);
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  const std::string stored = read_file(tmux.file(today_date()));
  EXPECT_EQ(stored.size(), 2048u);
  // What is stored must be the start of the typed text, without gaps or changed bytes; the 8 is
  // the part that is lost.
  EXPECT_EQ(stored, text.substr(0, stored.size()));
  EXPECT_EQ(read_file(tmux.file(kIndex)), index_of({today_date()}));
  EXPECT_TRUE(tmux.quit());
}

TEST(E2eBlockedFile, DirectoryInPlaceOfTheDayFileIsReported) {
  TmuxSession tmux({.before_start = "", .prepare = [](const fs::path& dir) {
                      fs::create_directory(dir / today_date());
                    }});
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.choose_date("w"));
  ASSERT_TRUE(tmux.shows("The entry could not be written."));
  std::this_thread::sleep_for(kNoticeGuard);
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_TRUE(fs::is_directory(tmux.file(today_date())));
  // The index names no date whose file could not be made.
  EXPECT_FALSE(fs::exists(tmux.file(kIndex)) && !read_file(tmux.file(kIndex)).empty());
  EXPECT_TRUE(tmux.quit());
}

TEST(E2eBlockedFile, DirectoryInPlaceOfTheIndexIsReported) {
  TmuxSession tmux({.before_start = "",
                    .prepare = [](const fs::path& dir) { fs::create_directory(dir / kIndex); }});
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.choose_date("w"));
  ASSERT_TRUE(tmux.shows("The entry could not be written."));
  std::this_thread::sleep_for(kNoticeGuard);
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  // After the failure the list must still work: a directory in place of the index counts as an
  // index without dates.
  tmux.type("l");
  ASSERT_TRUE(tmux.shows("There are no dates currently on file ."));
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_TRUE(fs::is_directory(tmux.file(kIndex)));
  EXPECT_TRUE(tmux.quit());
}

// --- Large files ---

TEST(E2eLargeFiles, IndexOfAHundredThousandDatesIsListedAndSearched) {
  // The dates run from 00-00-00 to 09-99-99, which is number 99999.
  const std::vector<std::string> dates = numbered_dates(100000);
  TmuxSession tmux({.before_start = "", .prepare = [&](const fs::path& dir) {
                      write_file(dir / kIndex, index_of(dates));
                    }});
  ASSERT_TRUE(tmux.to_menu());
  tmux.type("l");
  ASSERT_TRUE(tmux.shows("Press A Key For Next Page...."));
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("00-00-90      00-00-91"));
  tmux.type("k");
  // The third page starts with number 2 * 90 = 180, written 00-01-80.
  ASSERT_TRUE(tmux.shows("00-01-80      00-01-81"));
  // The other 1,109 page turns arrive as one burst of keys: the last page holds the last ten.
  tmux.type(std::string(1109, ' '));
  // At 90 dates a page, 1111 full pages hold 99990 dates and the last ten need page 1112. The
  // burst starts on page 3, and 3 + 1109 = 1112. The limit is raised to 60 seconds for so many
  // pages.
  ASSERT_TRUE(tmux.shows("Last Page.. Press a Key..", 60s));
  EXPECT_EQ(tmux.row(3), "09-99-90      09-99-91      09-99-92      09-99-93      09-99-94");
  EXPECT_EQ(tmux.row(4), "09-99-95      09-99-96      09-99-97      09-99-98      09-99-99");
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  // The last date of the index, so finding it means going through all the others.
  ASSERT_TRUE(tmux.choose_date("w", "09-99-99"));
  ASSERT_TRUE(tmux.shows("Existing file ... appending text to end of file.", 30s));
  ASSERT_TRUE(tmux.shows("Press <esc> To Save."));
  tmux.type("z");
  ASSERT_TRUE(tmux.shows("z"));
  ASSERT_TRUE(tmux.save_entry());
  // The index knew the date but there was no file for it, so the file is made now and holds the
  // one key.
  EXPECT_EQ(read_file(tmux.file("09-99-99")), "z");
  // 100000 dates of ten bytes each: the known date was not added again.
  EXPECT_EQ(fs::file_size(tmux.file(kIndex)), 1000000u);
  EXPECT_TRUE(tmux.quit());
}

TEST(E2eLargeFiles, DayOfSeveralMegabytesIsAppendedToAndRead) {
  std::string big;
  // The shift binds tighter than the comparison, so lines are added until the text holds at least
  // 4 MiB, or 4194304 bytes.
  for (int line = 0; big.size() < 4u << 20; ++line)
    big += "line " + std::to_string(line) + "\r";
  TmuxSession tmux({.before_start = "", .prepare = [&](const fs::path& dir) {
                      write_file(dir / kIndex, index_of({"01-01-30"}));
                      write_file(dir / "01-01-30", big);
                    }});
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.choose_date("w", "01-01-30"));
  ASSERT_TRUE(tmux.shows("Existing file ... appending text to end of file."));
  ASSERT_TRUE(tmux.shows("Press <esc> To Save."));
  tmux.type("tail");
  ASSERT_TRUE(tmux.shows("tail"));
  ASSERT_TRUE(tmux.save_entry());
  EXPECT_EQ(read_file(tmux.file("01-01-30")), big + "tail");
  ASSERT_TRUE(tmux.choose_date("r", "01-01-30"));
  ASSERT_TRUE(tmux.shows("Press a key for next page...."));
  EXPECT_EQ(tmux.row(3), "    line 0");
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Notes From 01-01-30 ."));
  EXPECT_EQ(tmux.row(2), "line 18");
  // Thousands of pages are still to come, so the reader is ended by a signal in the middle of the
  // day instead of being paged to the end.
  const pid_t pid = tmux.program_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_TRUE(tmux.ended_cleanly(128 + SIGTERM));
}

// --- The window resized on each screen ---

std::string screen_name(Screen screen) {
  switch (screen) {
    case Screen::title:
      return "Title";
    case Screen::menu:
      return "Menu";
    case Screen::date_entry:
      return "DateEntry";
    case Screen::editor:
      return "Editor";
    case Screen::reader:
      return "Reader";
    case Screen::list:
      return "List";
  }
  // Reached by a value without a case above. Two such values in one suite would get the same test
  // name, which GoogleTest refuses.
  return "Other";
}

class E2eResize : public ::testing::TestWithParam<Screen> {};

TEST_P(E2eResize, SmallWindowGetsANoticeAndTheScreenComesBackWhole) {
  TmuxSession tmux(with_one_day());
  ASSERT_NO_FATAL_FAILURE(go_to(tmux, GetParam(), "typed text"));
  const std::string before = tmux.screen();
  // Too small both ways, 60 columns and 20 rows, so the notice takes the place of the screen.
  tmux.resize(60, 20);
  ASSERT_TRUE(tmux.shows("80x24"));
  tmux.resize(80, 25);
  // The text must come back exactly as it was, including anything half typed, and with no row of
  // the notice left over.
  EXPECT_TRUE(tmux.wait_until([&](const std::string& s) { return s == before; }))
      << "before:\n"
      << before << "after:\n"
      << tmux.screen();
  // The screen goes on taking keys.
  if (GetParam() == Screen::editor) {
    tmux.type("+more");
    ASSERT_TRUE(tmux.shows("typed text+more"));
    ASSERT_TRUE(tmux.save_entry());
    // The resizes have put no bytes of their own into the day: the text typed before and after
    // them joins up.
    EXPECT_EQ(read_file(tmux.file("01-01-30")), "read me\rtyped text+more");
  } else if (GetParam() == Screen::date_entry) {
    // Completes the "12-2" that go_to typed, which shows that the entry kept its characters
    // through the resizes.
    tmux.type("5-93");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.shows("New File ."));
    ASSERT_TRUE(tmux.save_entry());
  } else if (GetParam() != Screen::menu) {
    // The reader and the list go back to the menu on a key; the menu itself is there already and
    // needs none.
    tmux.type("k");
    ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  }
  EXPECT_TRUE(tmux.quit());
}

// The title is left out here and has a test of its own below.
INSTANTIATE_TEST_SUITE_P(Screens, E2eResize,
                         ::testing::Values(Screen::menu, Screen::date_entry, Screen::editor,
                                           Screen::reader, Screen::list),
                         [](const auto& info) { return screen_name(info.param); });

TEST(E2eResizeLarger, LargerWindowShowsTheScreenAtItsTopLeft) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  const std::vector<std::string> before = tmux.rows();
  tmux.resize(100, 30);
  // Compares as many rows as the first window had; the rows further down in the larger window are
  // not looked at.
  ASSERT_TRUE(tmux.wait_until([&](const std::string&) {
    const std::vector<std::string> now = tmux.rows();
    return std::equal(before.begin(), before.end(), now.begin());
  })) << tmux.screen();
  // Going to another screen and back shows that drawing goes on working at the larger size.
  tmux.type("c");
  ASSERT_TRUE(tmux.shows("New password:"));
  tmux.press("Escape");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_TRUE(tmux.quit());
}

TEST(E2eResizeTitle, SmallWindowDuringTheTitleGetsANoticeAndTheTitleComesBack) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.title_drawn());
  const std::string before = tmux.screen();
  tmux.resize(60, 20);
  ASSERT_TRUE(tmux.shows("80x24"));
  tmux.resize(80, 25);
  EXPECT_TRUE(tmux.wait_until([&](const std::string& s) { return s == before; })) << "after:\n"
                                                                                  << tmux.screen();
  // Shows that the title still gives way to the menu after being drawn again.
  EXPECT_TRUE(tmux.to_menu());
  EXPECT_TRUE(tmux.quit());
}

// --- Input in bursts and in single bytes ---

TEST(E2eInput, PasteOfSixtyFourKibibytesIsStoredExactly) {
  std::string pasted;
  // Each line is 57 bytes long. The loop stops once 65456 bytes are reached, which takes 1149
  // lines or 65493 bytes and leaves room for the filling and the end mark.
  for (int line = 0; pasted.size() < 65536 - 80; ++line) {
    char text[80];
    std::snprintf(text, sizeof text, "pasted line %05d the quick brown fox jumps over the dog\n",
                  line);
    pasted += text;
  }
  // END-OF-PASTE is 12 bytes long, so 65536 - 12 - 65493 = 31 dots fill the gap. The loop ends
  // with at most 65455 + 57 = 65512 bytes, so this unsigned subtraction cannot wrap around.
  pasted += std::string(65536 - 12 - pasted.size(), '.') + "END-OF-PASTE";
  ASSERT_EQ(pasted.size(), 65536u);
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.to_editor());
  tmux.paste(pasted);
  // The mark is the very end of the paste, so once it shows, the program has taken what came
  // before it.
  ASSERT_TRUE(tmux.shows("END-OF-PASTE", 60s));
  ASSERT_TRUE(tmux.save_entry());
  std::string expected = pasted;
  // A line end in the paste is stored as the Enter key is, as CR, so the length stays the same.
  for (char& c : expected) {
    if (c == '\n') c = '\r';
  }
  const std::string stored = read_file(tmux.file(today_date()));
  EXPECT_EQ(stored.size(), expected.size());
  // Compared inside EXPECT_TRUE so that a failure does not print both 64 KiB texts; the sizes
  // checked before tell whether bytes were lost.
  EXPECT_TRUE(stored == expected) << "the day file differs from the pasted text";
  EXPECT_TRUE(tmux.quit());
}

TEST(E2eInput, KeysArrivingOneByteAtATimeAreStoredWhole) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.to_editor());
  // h, i, e acute (two bytes in UTF-8), Enter, a box line (three bytes): one byte per write.
  for (const char* byte : {"68", "69", "c3", "a9", "0d", "e2", "94", "80", "21"}) {
    // Each byte goes out in a call of its own, so the program must hold the first bytes of a UTF-8
    // character until the rest has come.
    tmux.send_bytes({byte});
  }
  ASSERT_TRUE(tmux.wait_until([&](const std::string&) { return tmux.row(6) == "\u2500!"; }));
  EXPECT_EQ(tmux.row(5), "hi\u00e9");
  ASSERT_TRUE(tmux.save_entry());
  // Each character is stored as one byte of code page 437: e acute as 0x82 and the box line as
  // 0xC4. The nine bytes sent thus become six in the file.
  EXPECT_EQ(read_file(tmux.file(today_date())), "hi\x82\r\xc4!");
  EXPECT_TRUE(tmux.quit());
}

}  // namespace
}  // namespace quillbox::e2e
