// The built diary in terminals other than an 80x25 window: a tmux pane of 24 rows, and the
// terminal given back by the guard process after a kill -9 that the diary cannot see.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support_e2e/tmux_session.h"

namespace quillbox::e2e {
namespace {

// The pane's modes as tmux keeps them: keypad, cursor keys, cursor shown, scrolling region,
// alternate screen.
std::string pane_modes(const TmuxSession& tmux) {
  const std::string format =
      "keypad #{keypad_flag} cursor-keys #{keypad_cursor_flag} cursor #{cursor_flag} "
      "region #{scroll_region_upper}-#{scroll_region_lower} alternate #{alternate_on}";
  return tmux.tmux({"display-message", "-p", "-t", "=0:", format}).out;
}

std::string tty_modes(const TmuxSession& tmux) {
  std::string tty = tmux.tmux({"display-message", "-p", "-t", "=0:", "#{pane_tty}"}).out;
  while (!tty.empty() && tty.back() == '\n')
    tty.pop_back();
  return run_command({"stty", "-g", "-F", tty}).out;
}

TEST(E2eTerminal, APaneOf24RowsShowsTheScreensFirst24Rows) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  const std::vector<std::string> menu = tmux.rows();
  tmux.resize(80, 24);
  ASSERT_TRUE(tmux.wait_until([&](const std::string&) {
    const std::vector<std::string> now = tmux.rows();
    return std::equal(menu.begin(), menu.begin() + 24, now.begin());
  })) << tmux.screen();
  EXPECT_EQ(tmux.screen().find("80x24"), std::string::npos);
  // Typed on: the date line, the editor and its notice show where they belong.
  ASSERT_TRUE(tmux.to_editor("05-05-93"));
  tmux.type("typed at 24 rows");
  ASSERT_TRUE(tmux.shows("typed at 24 rows"));
  ASSERT_TRUE(tmux.save_entry());
  EXPECT_EQ(read_file(tmux.file("05-05-93")), "typed at 24 rows");
  // Smaller still: the notice; then back.
  tmux.resize(80, 23);
  ASSERT_TRUE(tmux.shows("80x24"));
  tmux.resize(80, 24);
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_TRUE(tmux.quit());
}

TEST(E2eTerminal, AKillNineInTheEditorLeavesTheTerminalAsItWas) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.to_editor("05-05-93"));
  tmux.type("abc");
  ASSERT_TRUE(tmux.shows("abc"));
  // tmux-256color has a keypad-transmit mode: the diary has it on, and the tty is raw.
  EXPECT_EQ(pane_modes(tmux), "keypad 1 cursor-keys 1 cursor 1 region 0-24 alternate 0\n");
  const std::string before = tmux.modes_before();
  ASSERT_FALSE(before.empty());
  EXPECT_NE(tty_modes(tmux), before);
  tmux.record_output();
  const pid_t pid = tmux.program_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(tmux.wait_for_exit().has_value());
  ASSERT_TRUE(tmux.wait_until(
      [&](const std::string&) {
        return pane_modes(tmux) == "keypad 0 cursor-keys 0 cursor 1 region 0-24 alternate 0\n" &&
               tty_modes(tmux) == before;
      },
      std::chrono::seconds(5)))
      << pane_modes(tmux) << tty_modes(tmux) << " before " << before;
  // What tmux keeps to itself went out too: bracketed paste, modifyOtherKeys, Alt sends Esc.
  const std::string sent = tmux.recorded_output();
  for (const std::string_view part :
       {"\x1b[?2004l", "\x1b[>4m", "\x1b[?1036;1039r", "\x1b[?1l\x1b>", "\x1b[0m", "\x1b[?25h"}) {
    EXPECT_NE(sent.find(part), std::string::npos) << part.substr(1);
  }
}

// After an end the diary saw, the give-back goes out once: the guard, told so, writes nothing.
TEST(E2eTerminal, ANormalEndLeavesTheGuardNothingToDo) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  tmux.record_output();
  EXPECT_TRUE(tmux.quit());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string sent = tmux.recorded_output();
  std::size_t count = 0;
  for (std::size_t at = sent.find("\x1b[?2004l"); at != std::string::npos;
       at = sent.find("\x1b[?2004l", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << "the give-back went out " << count << " times";
  EXPECT_EQ(pane_modes(tmux), "keypad 0 cursor-keys 0 cursor 1 region 0-24 alternate 0\n");
}

// QUILLBOX_SCREEN_READER=1: the title in words, no drawing, the cursor after the menu's prompt.
TEST(E2eTerminal, ForAScreenReaderTheTitleIsWordsAndTheCursorIsAtThePrompt) {
  TmuxSession tmux({.before_start = "export QUILLBOX_SCREEN_READER=1;"});
  ASSERT_TRUE(tmux.shows("VER.2.02"));
  const std::string title = tmux.screen();
  for (const char* word : {"QUILLBOX", "DIARY"})
    EXPECT_NE(title.find(word), std::string::npos) << title;
  for (const char* drawing : {"\u2665", "\u2593", "\u2591", "\u2500"})
    EXPECT_EQ(title.find(drawing), std::string::npos) << title;
  tmux.type("x");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_EQ(
      tmux.tmux({"display-message", "-p", "-t", "=0:", "#{cursor_flag} #{cursor_y},#{cursor_x}"})
          .out,
      "1 15,58\n");
  EXPECT_EQ(tmux.screen().find("\u2551"), std::string::npos);
  EXPECT_TRUE(tmux.quit());
}

// NO_COLOR: the screens in bold and reverse alone.
TEST(E2eTerminal, WithNoColourTheMenuIsBoldAndPlain) {
  TmuxSession tmux({.before_start = "export NO_COLOR=1;"});
  ASSERT_TRUE(tmux.to_menu());
  // The bytes of the password screen and of the menu again, as the program sent them.
  tmux.record_output();
  tmux.type("c");
  ASSERT_TRUE(tmux.shows("New password:"));
  tmux.press("Escape");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  support::ScreenEmulator sent;
  sent.feed(tmux.recorded_output());
  EXPECT_GT(tmux.recorded_output().size(), 1000u);
  EXPECT_EQ(sent.colour_parameters(), 0);
  const support::ScreenEmulator cells = tmux.cells();
  // "Read An Entry": its first letter plain, the rest bold (bright, as the emulator shows it).
  EXPECT_EQ(cells.cell(9, 30), (Cell{'R', 0x07}));
  EXPECT_EQ(cells.cell(9, 31), (Cell{'e', 0x0F}));
  EXPECT_TRUE(tmux.quit());
}

}  // namespace
}  // namespace quillbox::e2e
