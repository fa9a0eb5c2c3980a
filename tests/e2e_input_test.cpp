// The diary's keyboard and terminal modes in a real terminal (tmux): bracketed pastes, Ctrl+Z
// with and without a shell's job control, the character set under LANG=C, and the paste mode
// given back at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support_e2e/tmux_session.h"

namespace quillbox::e2e {
namespace {

// A paste as a terminal sends it when the program asked for bracketed paste (tmux wraps it
// only then).
void paste_bracketed(const TmuxSession& tmux, const std::string& bytes, const fs::path& scratch) {
  write_file(scratch, bytes);
  tmux.tmux({"load-buffer", "-b", "bracketed", scratch.string()});
  tmux.tmux({"paste-buffer", "-p", "-r", "-b", "bracketed", "-d", "-t", "=0:"});
}

TEST(E2ePaste, InTheEditorIsTextAndNeverEndsIt) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.to_editor());
  paste_bracketed(tmux, "Dear diary,\r\ntoday\twas good\x1b[A\x1b.", tmux.dir() / "paste");
  tmux.type("!");
  ASSERT_TRUE(tmux.shows("was good[A.!"));
  ASSERT_TRUE(tmux.shows("Press <esc> To Save."));
  ASSERT_TRUE(tmux.save_entry());
  EXPECT_EQ(read_file(tmux.file(today_date())), "Dear diary,\rtoday\twas good[A.!");
  fs::remove(tmux.dir() / "paste");
  EXPECT_TRUE(tmux.quit());
}

TEST(E2ePaste, AtTheMenuIsOneWrongKeyAndWritesNothing) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  const fs::path scratch = tmux.dir().parent_path() / "menu-paste";
  paste_bracketed(tmux, "Dear diary, today was good", scratch);
  // Were the paste taken as keys, its "w" would have opened the date prompt.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_EQ(tmux.screen().find("Is this correct"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(tmux.dir()));
  EXPECT_TRUE(tmux.quit());
}

TEST(E2eSuspend, CtrlZWhereTheDiaryCannotStopDoesNothing) {
  // The pane's own command has no shell's job control: its process group is orphaned.
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.to_editor());
  tmux.type("ab");
  tmux.press("C-z");
  tmux.type("c");
  ASSERT_TRUE(tmux.wait_until([&](const std::string&) { return tmux.row(5) == "abc"; }));
  ASSERT_TRUE(tmux.save_entry());
  EXPECT_EQ(read_file(tmux.file(today_date())), "abc");
  EXPECT_TRUE(tmux.quit());
}

TEST(E2eCharset, AUtf8TerminalUnderLangCStillGetsTheRealGlyphs) {
  // tmux shows UTF-8 and answers the check; the locale alone would say 7-bit ASCII.
  TmuxSession tmux({.before_start = "export LANG=C LC_ALL=C;", .prepare = nullptr});
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.shows("\u250c\u2500\u2500\u2500"));
  ASSERT_TRUE(tmux.shows("\u2551"));
  EXPECT_TRUE(tmux.quit());
}

TEST(E2eSuspend, CtrlZStopsTheDiaryAsAJobAndFgRepaintsIt) {
  TmuxSession pane({.job_control = true});
  ASSERT_TRUE(pane.start_from_shell());
  ASSERT_TRUE(pane.to_menu());
  ASSERT_TRUE(pane.to_editor());
  pane.type("ab");
  ASSERT_TRUE(pane.shows("ab"));
  pane.press("C-z");
  ASSERT_TRUE(pane.shows("Stopped"));
  // The shell has its terminal back: a command typed now echoes and runs.
  pane.type("echo back-at-the-shell");
  pane.press("Enter");
  ASSERT_TRUE(pane.shows("\nback-at-the-shell"));
  pane.press("C-l");
  pane.type("fg");
  pane.press("Enter");
  ASSERT_TRUE(pane.shows("Press <esc> To Save."));
  ASSERT_TRUE(pane.shows("QUILLBOX Diary Ver. 2.02."));
  pane.type("c");
  pane.press("Escape");
  ASSERT_TRUE(pane.shows("File saved."));
  pane.type("k");
  ASSERT_TRUE(pane.shows("Press FIRST LETTER"));
  pane.type("q");
  ASSERT_TRUE(pane.shows("Press a Key to Quit."));
  pane.type("k");
  ASSERT_TRUE(pane.shows("$"));
  EXPECT_EQ(read_file(pane.dir() / today_date()), "abc");
}

TEST(E2eModes, BracketedPasteIsOffAgainAfterTheDiary) {
  // After the diary, cat reads the pane: a paste reaches it without the paste brackets.
  TmuxSession tmux({.after_end = "cat -v > ../after-paste"});
  const fs::path out = tmux.dir().parent_path() / "after-paste";
  ASSERT_TRUE(tmux.to_menu());
  tmux.type("q");
  ASSERT_TRUE(tmux.shows("Press a Key to Quit."));
  tmux.type("k");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  paste_bracketed(tmux, "pasted\n", tmux.dir().parent_path() / "paste");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.press("C-d");
  for (int i = 0; i < 200 && read_file(out).find("pasted") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(read_file(out), "pasted\n");
}

}  // namespace
}  // namespace quillbox::e2e
