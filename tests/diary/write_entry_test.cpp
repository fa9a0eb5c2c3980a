// Writing an entry, run whole: the index and the day file byte for byte, and the failures.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>

#include "files/sync_thread.h"
#include "support/faulty_files.h"
#include "support/program_run.h"

namespace quillbox::support {
namespace {

const std::string kToday = "12-22-26";

// W, accept today's date, let the notice's pause pass, type `text`, Esc, a key, then Q.
void write_today(ProgramRun& run, const std::string& text) {
  run.past_title().type("W").type("y").wait_seconds(1).type(text).type(keys::esc);
  run.type("x").type("Q").type("x");
}

TEST(WriteEntry, FirstRunCreatesTheIndexAndTheDayFile) {
  ProgramRun run;
  run.past_title().type("W").type("y").expect_screen("write_new_file_notice").wait_seconds(1);
  run.type("abc\rde").expect_screen("editor_typed").type(keys::esc);
  // Back at the menu; the cursor now shows, as it does from the first writing on.
  run.expect_screen("file_saved").type("x").expect_screen("main_menu_after_writing");
  run.type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file("QLDATES.LST"), kToday + "\r\n");
  EXPECT_EQ(run.read_file(kToday), "abc\rde");
}

TEST(WriteEntry, ASecondRunAppendsDirectlyAfterTheLastByte) {
  ProgramRun run;
  run.write_file("QLDATES.LST", "01-01-26\r\n" + kToday + "\r\n");
  run.write_file(kToday, "abc");
  run.past_title().type("W").type("y").check([&] {
    EXPECT_EQ(text_at(run.screen(), 18, 18, 48),
              "Existing file ... appending text to end of file.");
  });
  run.wait_seconds(1).type("xy").type(keys::esc).type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file(kToday), "abcxy");
  EXPECT_EQ(run.read_file("QLDATES.LST"), "01-01-26\r\n" + kToday + "\r\n");
}

TEST(WriteEntry, EscAsTheFirstKey) {
  {
    ProgramRun run;
    write_today(run, "");
    run.run();
    EXPECT_EQ(run.read_file("QLDATES.LST"), kToday + "\r\n");
    EXPECT_TRUE(run.exists(kToday));
    EXPECT_EQ(run.read_file(kToday), "");
  }
  {
    ProgramRun run;
    run.write_file("QLDATES.LST", kToday + "\r\n");
    run.write_file(kToday, "kept");
    write_today(run, "");
    run.run();
    EXPECT_EQ(run.read_file(kToday), "kept");
  }
}

TEST(WriteEntry, KeysAreStoredAsTyped) {
  struct Case {
    std::string name;
    std::string typed;
    std::string stored;
    std::string row5;  // what row 5 shows from column 1
  };
  const Case cases[] = {
      {"backspace", "ab\x7fx", "ab\x1dx", "ax  "},
      {"arrow and F1", keys::up + keys::f1, std::string("\0H\0;", 4), " H ;"},
      {"tab", "a\tb", "a\tb", "a       b"},
      {"control codes", "\x01\x02", "\x01\x02", "☺☻"},
  };
  for (const Case& c : cases) {
    ProgramRun run;
    run.past_title().type("W").type("y").wait_seconds(1).type(c.typed).check([&] {
      const auto columns =
          std::count_if(c.row5.begin(), c.row5.end(), [](char b) { return (b & 0xC0) != 0x80; });
      EXPECT_EQ(text_at(run.screen(), 5, 1, static_cast<int>(columns)), c.row5) << c.name;
    });
    run.type(keys::esc).type("x").type("Q").type("x");
    run.run();
    EXPECT_EQ(run.read_file(kToday), c.stored) << c.name;
  }
}

TEST(WriteEntry, ANewLineOnRow21ScrollsOnlyTheTextRows) {
  ProgramRun run;
  std::string typed = "top";
  for (int i = 0; i < 17; ++i) {
    typed += '\r';
    typed += std::to_string(i);
  }
  run.past_title().type("W").type("y").wait_seconds(1).type(typed).expect_screen("editor_scrolled");
  run.type(keys::esc).type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file(kToday), typed);
}

TEST(WriteEntry, KeysTypedDuringTheNoticeBecomeTheFirstKeysOfTheText) {
  ProgramRun run;
  run.past_title().type("W").type("y").type("early");
  run.wait_seconds(1).type(keys::esc).type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file(kToday), "early");
}

TEST(WriteEntry, APasteIsStoredWholeAndInOrder) {
  std::string paste;
  for (int i = 0; i < 20000; ++i)
    paste += static_cast<char>('a' + i % 26);
  ProgramRun run;
  run.past_title().type("W").type("y").wait_seconds(1).type(paste);
  run.type(keys::esc).type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file(kToday), paste);
}

// Typing that goes on without a pause: every key is on the disk a second after it was typed at
// the latest, with one sync a second, not one a key.
TEST(WriteEntry, KeysReachTheDiskWithinASecondWhileTypingGoesOn) {
  FaultyFiles faulty;
  ProgramRun run(&faulty);
  const std::string text = "steady typing, a key every 0.3 s";
  constexpr double kGap = 0.3;
  int syncs_before = 0;
  run.past_title().type("W").type("y").wait_seconds(3).check(
      [&] { syncs_before = faulty.calls(FaultyFiles::Call::fdatasync); });
  for (std::size_t i = 0; i < text.size(); ++i) {
    run.type(text.substr(i, 1)).wait_seconds(kGap).check([&, i] {
      // A disk that keeps up: the syncs handed over are made by now.
      SyncThread::instance().drain();
      // The keys typed a second or more before now: those up to key i - 3.
      const std::size_t due = i >= 3 ? i - 2 : 0;
      const std::string stored = run.read_file(kToday);
      EXPECT_GE(stored.size(), due) << "after key " << i;
      EXPECT_EQ(stored, text.substr(0, stored.size()));
    });
  }
  run.check([&] {
    SyncThread::instance().drain();
    const int syncs = faulty.calls(FaultyFiles::Call::fdatasync) - syncs_before;
    const double seconds = kGap * static_cast<double>(text.size());
    EXPECT_LE(syncs, static_cast<int>(seconds) + 1);
    EXPECT_GE(syncs, static_cast<int>(seconds) - 1);
  });
  run.type(keys::esc).type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file(kToday), text);
}

TEST(WriteEntry, ALostIndexNeverEmptiesADayFile) {
  ProgramRun run;
  run.write_file(kToday, "written before the index was lost");
  run.past_title().type("W").type("y").check(
      [&] { EXPECT_EQ(text_at(run.screen(), 18, 18, 13), "Existing file"); });
  run.wait_seconds(1).type(", and after").type(keys::esc).type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file(kToday), "written before the index was lost, and after");
  EXPECT_EQ(run.read_file("QLDATES.LST"), kToday + "\r\n");
}

TEST(WriteEntry, AnIndexEditedByHandIsSearchedItemByItem) {
  ProgramRun run;
  // Lower-case name, as from an old disk; blanks and a comma around the date.
  run.write_file("qldates.lst", "   " + kToday + "  ,other\r\n");
  run.write_file("12-22-26", "x");
  write_today(run, "y");
  run.run();
  EXPECT_EQ(run.read_file("qldates.lst"), "   " + kToday + "  ,other\r\n");
  EXPECT_EQ(run.read_file(kToday), "xy");
  EXPECT_FALSE(run.exists("QLDATES.LST"));
}

TEST(WriteEntry, ANewDateAfterPartOfAnIndexLineIsALineOfItsOwn) {
  // The index of an earlier version ended part-way through a line after a full disk.
  ProgramRun run;
  run.write_file("QLDATES.LST", "12-2");
  run.past_title().type("W").type("n").type("05-05-05\r").wait_seconds(3).type("t");
  run.type(keys::esc).type("x");
  // The date list shows the partial item and the new date apart, and "+" finds the day in the
  // index (its last date: it is shown again as such).
  run.type("L").check([&] {
    EXPECT_EQ(text_at(run.screen(), 3, 1, 8), "12-2    ");
    EXPECT_EQ(text_at(run.screen(), 3, 15, 8), "05-05-05");
  });
  run.type("x").type("R").type("n").type("05-05-05\r");
  run.type("+").check([&] {
    EXPECT_EQ(text_at(run.screen(), 1, 30, 21), "Notes from 05-05-05 .");
    EXPECT_EQ(text_at(run.screen(), 22, 19, 28), "Last Date ....Press a key...");
  });
  run.type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file("QLDATES.LST"), "12-2\r\n05-05-05\r\n");
  EXPECT_EQ(run.read_file("05-05-05"), "t");
}

std::string notice_text(const TextScreen& screen) {
  std::string text;
  for (int row = 10; row <= 13; ++row)
    text += row_text(screen, row) + "\n";
  return text;
}

TEST(WriteEntry, ADirectoryInTheDayFilesPlaceGivesANoticeAndTouchesNothing) {
  ProgramRun run;
  std::filesystem::create_directory(run.path(kToday));
  run.past_title().type("W").type("y").check([&] {
    const std::string text = notice_text(run.screen());
    EXPECT_NE(text.find("Could not create the day file:"), std::string::npos) << text;
    EXPECT_NE(text.find("Path/File access error"), std::string::npos) << text;
  });
  run.expect_screen("write_failed_notice").wait_seconds(0.6).type("x").expect_screen("main_menu");
  run.type("Q").type("x");
  run.run();
  EXPECT_FALSE(run.exists("QLDATES.LST"));
}

TEST(WriteEntry, ADateThatNamesAPathElsewhereNamesNoDayFile) {
  for (const std::string date : {"1/-22-26", "1\\-22-26", "c:-22-26"}) {
    ProgramRun run;
    run.past_title().type("W").type("n").type(date + "\r").check([&] {
      const std::string text = notice_text(run.screen());
      EXPECT_NE(text.find("Bad file name"), std::string::npos) << date << "\n" << text;
    });
    run.wait_seconds(0.6).type("x").type("Q").type("x");
    run.run();
    EXPECT_FALSE(run.terminal().ran_out()) << date;
    EXPECT_TRUE(std::filesystem::is_empty(run.dir())) << date;
  }
}

TEST(WriteEntry, AFullDiskKeepsWhatWasStoredAndReturnsToTheMenu) {
  // The file-size limit's signal (SIGXFSZ) as a process starts with it: its default action
  // ends the process. The program's own set-up keeps it from striking.
  std::signal(SIGXFSZ, SIG_DFL);
  ProgramRun run;
  run.write_file("QLDATES.LST", kToday + "\r\n");
  run.write_file(kToday, "old text|");
  // The 1,025th key fills the second block, whose store meets the limit; the keys behind it
  // (the rest of a paste) cannot be stored and do not run on into the menu.
  std::string typed(1025, 'k');
  typed += "QqWw";
  run.past_title().type("W").type("y").wait_seconds(1).type(typed).check([&] {
    const std::string text = notice_text(run.screen());
    EXPECT_NE(text.find("Could not store the typed text:"), std::string::npos) << text;
    EXPECT_NE(text.find("Disk full"), std::string::npos) << text;
  });
  // (No golden screen here: the file-size limit below would cut the golden file too.)
  run.wait_seconds(0.6).type("x").check([&] {
    EXPECT_EQ(text_at(run.screen(), 5, 20, 43), "│     M   A   I  N      M   E   N   U     │");
  });
  run.type("Q").type("x");

  // A file-size limit of 1,000 bytes stands for the full disk: the store meets EFBIG.
  struct rlimit old_limit {};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &limit);
  run.run();
  setrlimit(RLIMIT_FSIZE, &old_limit);

  const std::string stored = run.read_file(kToday);
  EXPECT_EQ(stored.substr(0, 9), "old text|");
  EXPECT_EQ(stored.size(), 1000u);
  EXPECT_EQ(stored.find_first_not_of('k', 9), std::string::npos);
  EXPECT_FALSE(run.terminal().ran_out());
  EXPECT_EQ(run.read_file("QLDATES.LST"), kToday + "\r\n");
}

TEST(WriteEntry, CtrlZSuspendsTheDiaryAndIsNeverStored) {
  ProgramRun run;
  run.past_title().type("W").type("y").wait_seconds(1).type("abc").check(
      [&] { run.terminal().clear_output(); });
  run.type("\x1a").check([&] {
    EXPECT_EQ(run.terminal().suspends(), 1);
    // Given back, taken again, then drawn again whole.
    const std::string& out = run.terminal().output();
    EXPECT_NE(out.find("\x1b[?2004l"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?2004h"), std::string::npos);
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(text_at(run.screen(), 5, 1, 4), "abc ");
  });
  run.type("def").type(keys::esc).type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file(kToday), "abcdef");
}

// Where no stop would be continued (a tmux pane's own command), Ctrl+Z changes nothing: not a
// byte goes to the terminal, so nothing flickers, and it is still not stored.
TEST(WriteEntry, CtrlZWithoutJobControlDoesNothingAtAll) {
  ProgramRun run;
  run.terminal().set_job_control(false);
  run.past_title().type("W").type("y").wait_seconds(1).type("abc").check(
      [&] { run.terminal().clear_output(); });
  run.type("\x1a").check([&] {
    EXPECT_EQ(run.terminal().suspends(), 0);
    EXPECT_EQ(run.terminal().output(), "");
  });
  run.type("def").type(keys::esc).type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file(kToday), "abcdef");
}

TEST(WriteEntry, KeysTypedOnIntoAFailureNoticeDoNotActAtItNorAtTheMenu) {
  // Typed on without a pause, " quite a day" would dismiss the notice, pick Quit and confirm it.
  struct Case {
    const char* name;
    double typed_after;  // seconds after the notice appeared; -1 before it
    const char* typed;
    bool dismissed;
  };
  const Case cases[] = {
      {"typed before the notice", -1, " quite a day", false},
      {"typed as it appears", 0, " quite a day", false},
      {"typed within half a second", 0.4, " quite a day", false},
      {"a key after half a second dismisses it", 0.6, "x", true},
  };
  for (const Case& c : cases) {
    ProgramRun run;
    run.past_title().type("W").type("n");
    if (c.typed_after < 0) {
      run.type(std::string("1/-22-26\r") + c.typed);
    } else {
      run.type("1/-22-26\r").wait_seconds(c.typed_after).type(c.typed);
    }
    run.wait_seconds(1).check([&] {
      const bool at_notice = notice_text(run.screen()).find("Bad file name") != std::string::npos;
      EXPECT_EQ(at_notice, !c.dismissed) << c.name;
    });
    if (!c.dismissed) run.type("x");
    run.type("Q").type("x");
    run.run();
    EXPECT_FALSE(run.terminal().ran_out()) << c.name;
  }
}

}  // namespace
}  // namespace quillbox::support
