// The password as a user meets it in a real terminal (a tmux pane): set through C, asked for at
// the next start (a wrong try, then the right one), removed again; export asking for it without
// echo; three wrong tries ending with status 1.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <thread>

#include "files/files.h"
#include "lock/diary_vault.h"
#include "lock/sealed_files.h"
#include "store/diary_names.h"
#include "support_e2e/tmux_session.h"

namespace quillbox::e2e {
namespace {

namespace fs = std::filesystem;

// Serves as the marker for leaked plain text: the tests look for it in raw file bytes and in what
// the terminal keeps, and a match there means the day could be read without the password.
const std::string kSentence = "The lake froze over tonight";

// Takes the contents along with the names, so the result can be examined, or seed another session,
// after the session that wrote the files has ended.
std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename().string()] = support::read_file(entry.path());
  }
  return files;
}

// The lambda captures the map by value because it is called after this function has returned, when
// a map passed as a temporary may be gone. The arguments begin with a space, as in " export",
// since they are joined to the program's command.
TmuxSession::Options with_files(const std::map<std::string, std::string>& files,
                                const std::string& arguments = "") {
  TmuxSession::Options options;
  options.prepare = [files](const fs::path& dir) {
    for (const auto& [name, bytes] : files)
      support::write_file(dir / name, bytes);
  };
  options.arguments = arguments;
  return options;
}

// Types `password` at a password prompt and ends it with Enter.
void answer(TmuxSession& tmux, const std::string& password) {
  tmux.type(password);
  tmux.press("Enter");
}

// Searches contents only; a file's name does not count.
bool sentence_in(const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) {
    if (bytes.find(kSentence) != std::string::npos) return true;
  }
  return false;
}

TEST(E2ePassword, SetAskedForAtTheNextStartAndRemoved) {
  std::map<std::string, std::string> locked;
  {
    TmuxSession tmux(with_files({{"QLDATES.LST", "12-25-93\r\n"}, {"12-25-93", kSentence + "."}}));
    ASSERT_TRUE(tmux.to_menu());
    tmux.type("c");
    ASSERT_TRUE(tmux.shows("New password:"));
    tmux.type("tmux pw");
    // One star for each typed character, the space included: "tmux pw" gives seven.
    ASSERT_TRUE(tmux.shows("New password: *******"));
    tmux.press("Enter");
    ASSERT_TRUE(tmux.shows("Once more:"));
    answer(tmux, "tmux pw");
    ASSERT_TRUE(tmux.shows("The diary is locked.", 60s));
    EXPECT_EQ(tmux.screen().find("tmux pw"), std::string::npos);
    // Copied while the notice is still up, so the checks below and the second session work from
    // what was on the disk when the diary said it was locked, not from what quitting might add.
    locked = files_of(tmux.dir());
    tmux.type("k");
    ASSERT_TRUE(tmux.shows("Write this recovery code down"));
    tmux.type("k");
    ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
    EXPECT_TRUE(tmux.quit());
  }
  EXPECT_TRUE(locked.count("QLPASS.KEY"));
  EXPECT_FALSE(sentence_in(locked));
  // A listing of the locked folder: the key file, the index and the day's hidden name.
  ASSERT_EQ(locked.size(), 3U);
  EXPECT_TRUE(locked.count("QLDATES.LST"));
  EXPECT_FALSE(locked.count("12-25-93"));
  // With three files in all and the other two accounted for, the name that reaches the inner check
  // is the day's.
  for (const auto& [name, bytes] : locked) {
    if (name != "QLDATES.LST" && name != "QLPASS.KEY") {
      EXPECT_TRUE(is_hidden_day_name(name)) << name;
    }
  }

  // The second session is seeded with nothing but the copied bytes, so the password has to be
  // recognised from the files alone.
  TmuxSession tmux(with_files(locked));
  ASSERT_TRUE(tmux.shows("Password:"));
  answer(tmux, "wrong");
  ASSERT_TRUE(tmux.shows("Wrong password.", 60s));
  answer(tmux, "tmux pw");
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.choose_date("r", "12-25-93"));
  ASSERT_TRUE(tmux.shows(kSentence));
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  tmux.type("c");
  ASSERT_TRUE(tmux.shows("Password:"));
  answer(tmux, "tmux pw");
  ASSERT_TRUE(tmux.shows("New password:", 60s));
  // Enter on an empty new password is what asks for the removal; there is no "Once more:" step on
  // this way.
  tmux.press("Enter");
  ASSERT_TRUE(tmux.shows("The password is removed", 60s));
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_TRUE(tmux.quit());
  const std::map<std::string, std::string> plain = files_of(tmux.dir());
  EXPECT_EQ(plain.size(), 2U) << "the day's date back as its name, no hidden name left";
  EXPECT_EQ(plain.at("12-25-93"), kSentence + ".");
  EXPECT_EQ(plain.at("QLDATES.LST"), "12-25-93\r\n");
  EXPECT_FALSE(plain.count("QLPASS.KEY"));
}

// A locked diary made by the program itself, for the tests below.
std::map<std::string, std::string> locked_diary() {
  // The checks here are EXPECT, not ASSERT, because ASSERT returns without a value and this
  // function must return the files. After a failed step it therefore goes on and returns whatever
  // the folder holds. Callers rely on the password being "pw" and on the single day 12-25-93.
  TmuxSession tmux(with_files({{"QLDATES.LST", "12-25-93\r\n"}, {"12-25-93", kSentence + "."}}));
  EXPECT_TRUE(tmux.to_menu());
  tmux.type("c");
  EXPECT_TRUE(tmux.shows("New password:"));
  answer(tmux, "pw");
  EXPECT_TRUE(tmux.shows("Once more:"));
  answer(tmux, "pw");
  EXPECT_TRUE(tmux.shows("The diary is locked.", 60s));
  tmux.type("k");
  EXPECT_TRUE(tmux.shows("Write this recovery code down"));
  tmux.type("k");
  EXPECT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_TRUE(tmux.quit());
  return files_of(tmux.dir());
}

TEST(E2ePassword, ThreeWrongTriesEndWithStatusOneAndTheTerminalGivenBack) {
  TmuxSession tmux(with_files(locked_diary()));
  for (const char* wrong : {"a", "b", "c"}) {
    ASSERT_TRUE(tmux.shows("Password:", 60s));
    answer(tmux, wrong);
  }
  EXPECT_TRUE(tmux.ended_cleanly(1));
}

// A day's text as the diary reads it, with the password.
std::string locked_day(const fs::path& dir, const std::string& date, const std::string& password) {
  // The seam is declared first because the vault and the files both refer to it, so it must be
  // destroyed last. It is also their only link: the vault has to be opened before the files read a
  // day through the same seam.
  SealedFiles seam;
  DiaryVault vault(seam, dir.string());
  int error = 0;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(password.data()),
                                            password.size());
  // A folder that is not locked, or a password that does not open it, gives "?", which matches no
  // expected day text, so the caller's comparison fails. The password is not tried when the folder
  // is not locked.
  if (!vault.locked_at_start() || vault.open(bytes, error) != DiaryVault::Opened::ok) return "?";
  Files files(dir.string(), &seam);
  files.open_file("i", 1, date);
  std::string text;
  // The byte stays an int until the end test, because a negative value marks the end and a char
  // could confuse it with a byte such as 0xFF.
  for (int b = files.next_byte(1); b >= 0; b = files.next_byte(1))
    text.push_back(char(b));
  return text;
}

TEST(E2ePassword, KillNineAfterARestLeavesEveryTypedKeySealedOnTheDisk) {
  TmuxSession tmux(with_files(locked_diary()));
  ASSERT_TRUE(tmux.shows("Password:"));
  answer(tmux, "pw");
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.to_editor("12-25-93"));
  tmux.type(" Written just before the end");
  ASSERT_TRUE(tmux.shows("Written just before the end"));
  // SIGKILL cannot be caught, so the keys must reach the disk during this pause; nothing can be
  // stored afterwards.
  std::this_thread::sleep_for(1500ms);
  const pid_t pid = tmux.program_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  EXPECT_TRUE(tmux.wait_for_exit().has_value());
  EXPECT_EQ(support::read_file(tmux.file("12-25-93")).find("Written"), std::string::npos);
  // The typed text starts with a space and follows the stored full stop, so the day reads
  // "tonight. Written just before the end".
  EXPECT_EQ(locked_day(tmux.dir(), "12-25-93", "pw"), kSentence + ". Written just before the end");
}

// The pane's screen and its whole scroll-back, as tmux keeps them.
std::string screen_and_history(const TmuxSession& tmux) {
  // "-S -" starts the capture at the oldest line of the history; without it, text that had
  // scrolled off the screen would go unnoticed.
  return tmux.tmux({"capture-pane", "-p", "-S", "-", "-t", "=0:"}).out;
}

TEST(E2ePassword, NothingTypedInALockedDiaryStaysInTheTerminalAfterQuit) {
  TmuxSession tmux(with_files(locked_diary()));
  ASSERT_TRUE(tmux.shows("Password:"));
  answer(tmux, "pw");
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.to_editor("01-01-94"));
  for (int line = 1; line <= 40; ++line) {
    tmux.type("Hidden line " + std::to_string(line));
    tmux.press("Enter");
  }
  // Only the last line contains this text, so seeing it means the earlier ones have been typed
  // too.
  ASSERT_TRUE(tmux.shows("Hidden line 40"));
  ASSERT_TRUE(tmux.save_entry());
  EXPECT_TRUE(tmux.quit());
  const std::string seen = screen_and_history(tmux);
  EXPECT_EQ(seen.find("Hidden line"), std::string::npos) << seen;
}

TEST(E2ePassword, ATerminationSignalWhileADayIsReadLeavesNoneOfItsText) {
  TmuxSession tmux(with_files(locked_diary()));
  ASSERT_TRUE(tmux.shows("Password:"));
  answer(tmux, "pw");
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.choose_date("r", "12-25-93"));
  ASSERT_TRUE(tmux.shows(kSentence));
  const pid_t pid = tmux.program_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // The capture has to wait for the exit, or it could catch the page before the program has
  // cleared it.
  EXPECT_TRUE(tmux.wait_for_exit().has_value());
  const std::string seen = screen_and_history(tmux);
  EXPECT_EQ(seen.find(kSentence), std::string::npos) << seen;
}

TEST(E2ePassword, TheIdleLockClearsTheTerminalAndTheRightPasswordBringsThePageBack) {
  TmuxSession tmux(with_files(locked_diary(), " --lock-after 2s"));
  ASSERT_TRUE(tmux.shows("Password:"));
  answer(tmux, "pw");
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.choose_date("r", "12-25-93"));
  ASSERT_TRUE(tmux.shows(kSentence));
  // Must be taken before the two idle seconds run out, as it is what the screen is compared with
  // after unlocking.
  const std::string page = tmux.screen();
  // No key is sent during this wait, so the diary stays idle and the prompt comes from the lock
  // itself.
  ASSERT_TRUE(tmux.shows("Password:", 20s));
  const std::string seen = screen_and_history(tmux);
  EXPECT_EQ(seen.find(kSentence), std::string::npos) << seen;
  answer(tmux, "pw");
  ASSERT_TRUE(tmux.shows(kSentence, 60s));
  EXPECT_EQ(tmux.screen(), page);
  tmux.type("k");
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_TRUE(tmux.quit());
}

TEST(E2ePassword, ExportAsksOnTheTerminalWithoutEcho) {
  TmuxSession tmux(with_files(locked_diary(), " export"));
  ASSERT_TRUE(tmux.shows("Password:"));
  answer(tmux, "pw");
  ASSERT_TRUE(tmux.shows(kSentence, 60s));
  EXPECT_TRUE(tmux.ended_cleanly(0));
  EXPECT_EQ(tmux.row(1).find("pw"), std::string::npos) << tmux.screen();
}

}  // namespace
}  // namespace quillbox::e2e
