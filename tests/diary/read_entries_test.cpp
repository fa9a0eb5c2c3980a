// Reading entries, run whole: the replay, page turns, "+" through the index, a missing day.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/program_run.h"

namespace quillbox::support {
namespace {

// Counts the BEL bytes in raw terminal output. Output accumulates, so a test that wants the bells
// of one step calls clear_output just before it.
int bells(const std::string& output) {
  return static_cast<int>(std::count(output.begin(), output.end(), '\x07'));
}

// R, N and a typed date.
void read_day(ProgramRun& run, const std::string& date) {
  // These calls only queue the script, and nothing plays until run.run(). The checks that follow
  // therefore see the screen as it stands once the date has been entered.
  run.past_title().type("R").type("n").type(date + "\r");
}

// The day text needs its explicit length of 11: built from the literal alone, the string would
// stop at the NUL of the extended key, after 8 bytes, and the key and the "!" would never be
// tested.
TEST(ReadEntries, ReplaysTheKeysOfADay) {
  ProgramRun run;
  run.write_file("QLDATES.LST", "12-25-93\r\n");
  // Backspace as byte 29, a line break, an extended key (Up: 0, 72).
  run.write_file("12-25-93", std::string("abc\x1dX\rde\0H!", 11));
  read_day(run, "12-25-93");
  run.expect_screen("read_replay").type("x").expect_screen("main_menu").type("Q").type("x");
  run.run();
}

TEST(ReadEntries, AnEmptyDayShowsOnlyTheHeadingAndTheEnd) {
  ProgramRun run;
  // An empty file still counts as a day. It gets the heading and the end message, where a missing
  // file gets the "File Not Found" notice.
  run.write_file("12-25-93", "");
  read_day(run, "12-25-93");
  run.check([&] {
    EXPECT_EQ(text_at(run.screen(), 1, 30, 21), "Notes from 12-25-93 .");
    EXPECT_EQ(row_text(run.screen(), 3), std::string(80, ' '));
    EXPECT_EQ(text_at(run.screen(), 22, 19, 46), "End Of File..Press a key...or + for next date.");
  });
  run.type("x").type("Q").type("x");
  run.run();
}

TEST(ReadEntries, ADayLongerThanAPageTurnsThePage) {
  ProgramRun run;
  std::string text;
  for (int line = 1; line <= 30; ++line)
    text += "line " + std::to_string(line) + "\r";
  run.write_file("12-25-93", text);
  read_day(run, "12-25-93");
  run.expect_screen("read_first_page").type(" ").expect_screen("read_second_page");
  // The first space turned the page; this one answers the end message. Q then picks Quit at the
  // menu and the last key confirms it.
  run.type(" ").type("Q").type("x");
  run.run();
}

TEST(ReadEntries, ADayEndingExactlyOnAPageTurnEndsOnTheFirstPage) {
  ProgramRun run;
  std::string text;
  // 18 lines fill rows 3 to 20; their last line end leaves the cursor on row 21.
  for (int line = 1; line <= 18; ++line)
    text += "line " + std::to_string(line) + "\r";
  run.write_file("12-25-93", text);
  read_day(run, "12-25-93");
  run.check([&] {
    EXPECT_EQ(text_at(run.screen(), 20, 1, 7), "line 18");
    EXPECT_EQ(text_at(run.screen(), 22, 19, 12), "End Of File.");
  });
  run.type("x").type("Q").type("x");
  run.run();
}

TEST(ReadEntries, PlusStepsThroughTheIndexInFileOrderToTheLastDate) {
  ProgramRun run;
  // The dates are deliberately out of calendar order: "+" must follow the file, so 1995 leads to
  // 1991, and the last date is the last item, not the latest day.
  run.write_file("QLDATES.LST", "05-05-95\r\n01-01-91\r\n03-03-93\r\n");
  run.write_file("05-05-95", "fifth");
  run.write_file("01-01-91", "first");
  run.write_file("03-03-93", "third");
  auto shows = [&](const std::string& date, const std::string& text, const std::string& end) {
    // The strings are captured by value because the check runs later, inside run.run(), when the
    // parameters of this call are gone.
    run.check([&, date, text, end] {
      EXPECT_EQ(text_at(run.screen(), 1, 30, 21), "Notes from " + date + " .");
      EXPECT_EQ(text_at(run.screen(), 3, 5, text.size()), text);
      EXPECT_EQ(text_at(run.screen(), 22, 19, end.size()), end);
    });
  };
  const std::string more = "End Of File..Press a key...or + for next date.";
  const std::string last = "Last Date ....Press a key...";
  read_day(run, "05-05-95");
  shows("05-05-95", "fifth", more);
  run.type("+");
  shows("01-01-91", "first", more);
  run.type("+");
  shows("03-03-93", "third", more);
  // Reaching the last item by "+" still gives the usual ending. Only this further "+", with
  // nothing left to step to, shows the same day again as "Last Date".
  run.type("+");
  shows("03-03-93", "third", last);
  run.type("+");  // "+" on "Last Date" shows the last date again
  shows("03-03-93", "third", last);
  run.type("x");
  // A new reading starts afresh: its first showing ends with the usual message.
  run.type("R").type("n").type("03-03-93\r");
  shows("03-03-93", "third", more);
  run.type("x").type("Q").type("x");
  run.run();
}

// The search for 07-07-97 runs through the index without a match and ends on its last item, so
// this first "+" already says "Last Date". 01-01-91 has no day file and is passed over.
TEST(ReadEntries, PlusFromADateNotInTheIndexJumpsToTheLastDate) {
  ProgramRun run;
  run.write_file("QLDATES.LST", "01-01-91\r\n03-03-93\r\n");
  run.write_file("03-03-93", "third");
  run.write_file("07-07-97", "not indexed");
  read_day(run, "07-07-97");
  run.type("+").check([&] {
    EXPECT_EQ(text_at(run.screen(), 1, 30, 21), "Notes from 03-03-93 .");
    EXPECT_EQ(text_at(run.screen(), 22, 19, 9), "Last Date");
  });
  run.type("x").type("Q").type("x");
  run.run();
}

TEST(ReadEntries, AMissingDayFileSaysFileNotFound) {
  // The second and third dates carry a path separator and a drive colon. They must end in the same
  // notice as a plain date with no file.
  for (const std::string date : {"12-25-93", "1/-25-93", "c:-25-93"}) {
    ProgramRun run;
    read_day(run, date);
    run.check([&] { run.terminal().clear_output(); });
    // The beeps come with the notice, at the same wait: count them from the screen before.
    run.expect_screen("file_not_found").type("x").expect_screen("main_menu");
    run.type("Q").type("x");
    run.run();
  }
}

TEST(ReadEntries, FileNotFoundBeepsTwice) {
  ProgramRun run;
  read_day(run, "12-25-93");
  run.check([&] {
    EXPECT_EQ(run.console().bells_rung(), 2u);
    // Nothing clears the output beforehand, so the total also shows that no bell rang on the way
    // to the notice, and that each ring of the console sent one BEL.
    EXPECT_EQ(bells(run.terminal().output()), 2);
  });
  run.type("x").type("Q").type("x");
  run.run();
}

TEST(ReadEntries, EachBellOfADayFileIsOneBelUpTo256AFrame) {
  struct Case {
    const char* name;
    std::string day;
    int bells;  // BEL sent with the page
  };
  const Case cases[] = {
      {"four bells among the text", "a\ab\a\ac\rd\a", 4},
      {"one bell", "\a", 1},
      {"five megabytes of bells", std::string(5 << 20, '\x07'), 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    run.write_file("12-25-93", c.day);
    // Cleared while the program waits for the date, so that the next count holds the bells of the
    // page alone.
    run.past_title().type("R").type("n").check([&] { run.terminal().clear_output(); });
    run.type("12-25-93\r").check([&] {
      EXPECT_EQ(bells(run.terminal().output()), c.bells);
      EXPECT_EQ(text_at(run.screen(), 22, 19, 25), "End Of File..Press a key.");
      run.terminal().clear_output();
    });
    // The page's bells rang once: dismissing it rings none.
    run.type("x").check([&] { EXPECT_EQ(bells(run.terminal().output()), 0); });
    run.type("Q").type("x");
    run.run();
  }
}

// The day itself opens without an index, since its file is found by the typed date. Only "+" needs
// QLDATES.LST.
TEST(ReadEntries, PlusWithNoIndexSaysFileNotFound) {
  ProgramRun run;
  run.write_file("12-25-93", "text");
  read_day(run, "12-25-93");
  run.type("+").check([&] { EXPECT_EQ(text_at(run.screen(), 12, 33, 16), "File Not Found !"); });
  run.type("x").type("Q").type("x");
  run.run();
}

TEST(ReadEntries, NoByteOfADayFileReachesTheTerminalAsAControlCode) {
  ProgramRun run;
  // Byte 0x1b has a left arrow as its code page 437 glyph. The first ten cells are thus an arrow,
  // the eight characters "]0;title" and the arrow of the next escape; text_at counts cells, not
  // UTF-8 bytes.
  const std::string hostile = "\x1b]0;title\x1b\\\x1b[2J\x1b[31m\x9b\x1bP+q\x1b\\\x0e\x0f";
  run.write_file("12-25-93", hostile);
  run.past_title().type("R").type("n").check([&] { run.terminal().clear_output(); });
  run.type("12-25-93\r").check([&] {
    const std::string& out = run.terminal().output();
    // Every escape the terminal got is one of the renderer's own CSI sequences; no other
    // control byte went out.
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Where char is signed, the UTF-8 bytes of the glyphs would be negative and fail the
      // comparison with 0x20, hence the cast.
      const unsigned char b = static_cast<unsigned char>(out[i]);
      if (b == 0x1b) {
        // Has to be an ASSERT: it leaves the check before out[i + 1] is read past an escape that
        // ends the output.
        ASSERT_LT(i + 1, out.size());
        EXPECT_EQ(out[i + 1], '[') << "escape at " << i;
      } else {
        EXPECT_GE(b, 0x20) << "control byte " << int(b) << " at " << i;
      }
    }
    // The bytes show as their code page 437 glyphs.
    EXPECT_EQ(text_at(run.screen(), 3, 5, 10), "←]0;title←");
  });
  run.type("x").type("Q").type("x");
  run.run();
}

}  // namespace
}  // namespace quillbox::support
