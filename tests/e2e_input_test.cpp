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

// A piece of the title's picture: the title is on the screen.
const std::string kTitleDrawn = "\u2500\u2500\u2500 \u2580 \u2514";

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

// A pane with an interactive shell: the diary started from it is a job that can stop.
class ShellPane {
 public:
  ShellPane() {
    char pattern[] = "/tmp/quillbox-e2e-shell-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directory(root_ / "diary");
    socket_ = "quillbox-e2e-shell-" + std::to_string(getpid());
    tmux({"new-session", "-d", "-x", "80", "-y", "25", "-e", "TERM=tmux-256color", "-e", "PS1=$ ",
          "bash", "--norc", "--noprofile", "-i"});
  }
  ~ShellPane() {
    tmux({"kill-server"});
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  CommandResult tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    return run_command(args);
  }
  void type(const std::string& text) const { tmux({"send-keys", "-t", "=0:", "-l", text}); }
  void press(const std::string& key) const { tmux({"send-keys", "-t", "=0:", key}); }
  std::string screen() const { return tmux({"capture-pane", "-p", "-t", "=0:"}).out; }
  ::testing::AssertionResult shows(const std::string& text) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (screen().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) {
        return ::testing::AssertionFailure() << "never showed \"" << text << "\":\n" << screen();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return ::testing::AssertionSuccess();
  }
  fs::path dir() const { return root_ / "diary"; }

 private:
  fs::path root_;
  std::string socket_;
};

TEST(E2eSuspend, CtrlZStopsTheDiaryAsAJobAndFgRepaintsIt) {
  ShellPane pane;
  ASSERT_TRUE(pane.shows("$"));
  pane.type("cd '" + pane.dir().string() + "' && " + QUILLBOX_BINARY);
  pane.press("Enter");
  ASSERT_TRUE(pane.shows(kTitleDrawn));
  pane.type("x");
  ASSERT_TRUE(pane.shows("Press FIRST LETTER"));
  pane.type("w");
  ASSERT_TRUE(pane.shows("Is this correct (Y/N) ?"));
  pane.type("y");
  ASSERT_TRUE(pane.shows("Press <esc> To Save."));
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
  TmuxSession probe;  // only for its tmux server's name and folder
  const fs::path out = probe.dir().parent_path() / "after-paste";
  const std::string socket = "quillbox-e2e-modes-" + std::to_string(getpid());
  auto tmux = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket, "-f", "/dev/null"});
    return run_command(args);
  };
  tmux({"new-session", "-d", "-x", "80", "-y", "25", "-e", "TERM=tmux-256color", "sh", "-c",
        "cd '" + probe.dir().string() + "' && " + QUILLBOX_BINARY + "; cat -v > '" + out.string() +
            "'; sleep 600"});
  auto screen = [&] { return tmux({"capture-pane", "-p", "-t", "=0:"}).out; };
  auto wait_for = [&](const std::string& text) {
    for (int i = 0; i < 400 && screen().find(text) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return screen().find(text) != std::string::npos;
  };
  ASSERT_TRUE(wait_for(kTitleDrawn));
  tmux({"send-keys", "-t", "=0:", "-l", "x"});
  ASSERT_TRUE(wait_for("Press FIRST LETTER"));
  tmux({"send-keys", "-t", "=0:", "-l", "q"});
  ASSERT_TRUE(wait_for("Press a Key to Quit."));
  tmux({"send-keys", "-t", "=0:", "-l", "k"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  write_file(probe.dir().parent_path() / "paste", "pasted\n");
  tmux({"load-buffer", "-b", "p", (probe.dir().parent_path() / "paste").string()});
  tmux({"paste-buffer", "-p", "-b", "p", "-t", "=0:"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux({"send-keys", "-t", "=0:", "C-d"});
  for (int i = 0; i < 200 && read_file(out).find("pasted") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  tmux({"kill-server"});
  EXPECT_EQ(read_file(out), "pasted\n");
}

}  // namespace
}  // namespace quillbox::e2e
