// The console's key queue, waits and date on the virtual terminal and clock.
#include "console/console.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "support/virtual_terminal.h"

namespace quillbox {
namespace {

using std::chrono::milliseconds;
using support::VirtualTerminal;

// Members are initialised in the order they are declared, so folder and terminal exist before the
// console that is built on them, and the console is destroyed before either. Moving console up
// would hand its constructor members that are not yet built.
struct Fixture {
  Fixture() : console(std::make_unique<Console>(terminal, terminal, folder.path())) {
    console->start();
  }
  support::TempFolder folder{"quillbox-console"};
  VirtualTerminal terminal;
  std::unique_ptr<Console> console;
};

TEST(Console, PollReturnsAtOnceAndTakesOneKeyAtATime) {
  Fixture f;
  f.terminal.wait(milliseconds(500)).type("a").wait(milliseconds(500));
  EXPECT_EQ(f.console->poll_key(), "");  // nothing yet; rests a moment only
  // The loop can end only if the empty polls themselves move the virtual clock through the
  // scripted 500 ms. A poll that returned without resting would spin here for ever.
  KeyText key;
  while (key.empty())
    key = f.console->poll_key();
  EXPECT_EQ(key, "a");
  EXPECT_EQ(f.console->poll_key(), "");
}

TEST(Console, AWaitForAKeyWakesOnlyWhenSomethingArrives) {
  Fixture f;
  f.terminal.wait(std::chrono::minutes(10)).type("a");
  // Reads are compared as a difference, because start() may already have read from the terminal. A
  // wait that polled would need far more than two reads to cross the ten minutes.
  const int reads_before = f.terminal.reads();
  f.console->wait_for_key();
  EXPECT_LE(f.terminal.reads() - reads_before, 2);
  EXPECT_EQ(f.console->poll_key(), "a");
}

TEST(Console, AWaitForAKeyWakesOnceMoreToTellALoneEscFromASequence) {
  Fixture f;
  // The byte \x1b is a key of its own and also the first byte of longer sequences, so the wait
  // must read again to see whether more follows. That is why this bound is one read higher than
  // for a plain key.
  f.terminal.type("\x1b").wait(std::chrono::minutes(10)).type("b");
  const int reads_before = f.terminal.reads();
  f.console->wait_for_key();
  EXPECT_LE(f.terminal.reads() - reads_before, 3);
  EXPECT_EQ(f.console->poll_key(), "\x1b");
  f.console->wait_for_key();
  EXPECT_EQ(f.console->poll_key(), "b");
}

// ESC followed by byte 3 uses up the first poll and gives empty text, while a byte 3 alone is
// returned as the key "\x03". The last two polls show that neither leaves anything behind in the
// queue.
TEST(Console, CtrlBreakGivesAPollNothingAndCtrlCIsAKey) {
  Fixture f;
  f.terminal
      .type(
          "\x1b\x03"
          "\x03")
      .wait(std::chrono::seconds(1));
  std::vector<KeyText> keys;
  keys.reserve(4);
  for (int i = 0; i < 4; ++i)
    keys.push_back(f.console->poll_key());
  EXPECT_EQ(keys, (std::vector<KeyText>{"", "\x03", "", ""}));
}

TEST(Console, APasteOf100000CharactersReachesTheQueueWholeAndInOrder) {
  Fixture f;
  std::string paste;
  // The characters run from 32 to 126 and start again at the space when i reaches 95, so the paste
  // holds no ESC or control byte that could be decoded as something else.
  for (int i = 0; i < 100000; ++i)
    paste += static_cast<char>(' ' + i % 95);
  f.terminal.type(paste).wait(milliseconds(100));
  std::string got;
  // The limit of two polls per character allows for empty polls, and turns a lost character into a
  // failed comparison instead of an endless loop.
  for (int polls = 0; polls < 200000 && got.size() < paste.size(); ++polls) {
    got += f.console->poll_key();
  }
  EXPECT_EQ(got, paste);
}

// The length is counted in whole ticks, 18 for each second and one more for each full five
// seconds: 15 * 18 + 15 / 5 = 273. At about 54.9 ms a tick that is roughly 14.995 s, so a check
// against 15 s would fail.
TEST(Console, SleepLasts273TicksForFifteenSeconds) {
  Fixture f;
  f.terminal.wait(std::chrono::seconds(20));
  const Nanos start = f.terminal.now();
  f.console->sleep_seconds(15);
  const auto waited =
      std::chrono::duration_cast<std::chrono::microseconds>(f.terminal.now() - start);
  // 273 ticks of 65536 / 1193182 s.
  EXPECT_NEAR(static_cast<double>(waited.count()), 273.0 * 65536.0 / 1193182.0 * 1e6, 2.0);
}

TEST(Console, SleepEndsAtANewKeyWhichStaysQueued) {
  Fixture f;
  f.terminal.wait(std::chrono::seconds(3)).type("k").wait(std::chrono::seconds(30));
  const Nanos start = f.terminal.now();
  f.console->sleep_seconds(15);
  // The sleep ends at the very moment the key arrives, and the poll below shows that the sleep
  // noticed the key without taking it.
  EXPECT_EQ(f.terminal.now() - start, std::chrono::seconds(3));
  EXPECT_EQ(f.console->poll_key(), "k");
}

// With no wait scripted before it, the key is there from the start and counts as old. The sleep
// therefore runs its full 36 ticks, about 1.977 s, and leaves the key for the poll.
TEST(Console, AKeyQueuedBeforeTheSleepDoesNotEndIt) {
  Fixture f;
  f.terminal.type("k").wait(std::chrono::seconds(30));
  const Nanos start = f.terminal.now();
  f.console->sleep_seconds(2);
  // 2 s: 36 ticks + 2/5 rounded down = 36 ticks.
  EXPECT_NEAR(std::chrono::duration<double>(f.terminal.now() - start).count(),
              36 * 65536.0 / 1193182.0, 1e-3);
  EXPECT_EQ(f.console->poll_key(), "k");
}

TEST(Console, SleepWithoutALimitWaitsForAKey) {
  for (int seconds : {0, -5, 131072}) {
    // A new fixture for each value starts the script and the queue afresh, so a key from one round
    // cannot end the sleep of the next.
    Fixture f;
    f.terminal.wait(std::chrono::hours(5)).type("k");
    const Nanos start = f.terminal.now();
    f.console->sleep_seconds(seconds);
    EXPECT_EQ(f.terminal.now() - start, std::chrono::hours(5)) << seconds;
  }
}

// The idle lock wakes only a wait for a key: a sleep or a pause that runs past its time waits
// out its length in one read, and the lock comes at the next key wait.
TEST(Console, AnIdleLockDueDuringASleepOrAPauseWakesNeitherOfThem) {
  Fixture f;
  int locks = 0;
  f.console->set_idle_lock(std::chrono::seconds(1), [&] { ++locks; });
  f.terminal.wait(std::chrono::minutes(1)).type("k");
  const int reads_before = f.terminal.reads();
  f.console->sleep_seconds(15);
  f.console->pause(std::chrono::seconds(5));
  EXPECT_LE(f.terminal.reads() - reads_before, 4);
  EXPECT_EQ(locks, 0);
  // The sleep and the pause have used about 20 s of the scripted minute, so some 40 s of idle time
  // are left for this wait, far more than the one second the lock needs.
  f.console->wait_for_key();
  EXPECT_GE(locks, 1);  // and again each idle second of the rest of the minute
  EXPECT_EQ(f.console->poll_key(), "k");
}

TEST(Console, TodayText) {
  Fixture f;
  // The date is given as year, month, day but shown as month, day, year, with one-digit parts
  // padded by a zero.
  f.terminal.set_today({2001, 1, 5});
  EXPECT_EQ(f.console->today_text(), "01-05-2001");
  f.terminal.set_today({1993, 12, 25});
  EXPECT_EQ(f.console->today_text(), "12-25-1993");
}

TEST(Console, PipedInputIsTakenByteByByteAndItsEndEndsTheProgram) {
  VirtualTerminal terminal;
  // This must be set before start() runs. Fixture calls start() in its constructor, so it cannot
  // be used here.
  terminal.set_interactive(false);
  support::TempFolder folder("quillbox-console");
  Console console(terminal, terminal, folder.path());
  console.start();
  terminal.type("\x1b[A");
  std::string got;
  // The loop has no exit of its own: poll_key throws ProgramEnd once the piped input is used up,
  // and the bytes gathered until then stay in got.
  try {
    for (;;)
      got += console.poll_key();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_EQ(got, "\x1b[A");  // no decoding of piped bytes
}

TEST(Console, OutputGoesOutOnlyWhenTheProgramWaits) {
  Fixture f;
  f.terminal.clear_output();
  f.console->screen().print_text("hello");
  f.console->beep();
  EXPECT_EQ(f.terminal.output(), "");
  f.terminal.type("x");
  // The poll that finds the queue empty draws first, then takes what arrived.
  EXPECT_EQ(f.console->poll_key(), "x");
  EXPECT_NE(f.terminal.output().find("hello"), std::string::npos);
  EXPECT_NE(f.terminal.output().find('\x07'), std::string::npos);
}

TEST(Console, KittyKeyboardIsPushedWhenTheTerminalAnswersAndPoppedAtTheEnd) {
  Fixture f;
  // These are the replies to the keyboard flags query and to the device attributes query. The poll
  // must take both without passing on a character of them as a key.
  f.terminal.type("\x1b[?0u\x1b[?62c").wait(milliseconds(100));
  EXPECT_EQ(f.console->poll_key(), "");
  EXPECT_NE(f.terminal.output().find("\x1b[>1u"), std::string::npos);
  f.terminal.clear_output();
  // end_program leaves by throwing ProgramEnd, which is caught so that the output can still be
  // examined.
  try {
    f.console->end_program();
  } catch (const ProgramEnd&) {
  }
  EXPECT_NE(f.terminal.output().find("\x1b[<u"), std::string::npos);
}

TEST(Console, TheStartUpQueriesGoToATerminalAndNotToANonTerminal) {
  // A query is a sequence the terminal answers: device attributes, a mode or flags report, a
  // status string.
  auto queries = [](const std::string& out) {
    int found = 0;
    for (const char* query : {"\x1b[c", "\x1b[?u", "$p", "\x1bP$q"})
      found += out.find(query) != std::string::npos ? 1 : 0;
    return found;
  };
  for (const bool interactive : {true, false}) {
    SCOPED_TRACE(interactive ? "terminal" : "not a terminal");
    VirtualTerminal terminal;
    terminal.set_interactive(interactive);
    support::TempFolder folder("quillbox-console");
    Console console(terminal, terminal, folder.path());
    console.start();
    if (interactive) {
      // Primary device attributes at least: every terminal answers it.
      EXPECT_NE(terminal.output().find("\x1b[c"), std::string::npos);
    } else {
      EXPECT_EQ(terminal.output(), "");
    }
    terminal.type("k");
    // The polls give a query sent later than start() its chance to appear. Without a terminal the
    // input can end within the three polls, and the ProgramEnd from that is expected.
    try {
      for (int i = 0; i < 3; ++i)
        console.poll_key();
    } catch (const ProgramEnd&) {
    }
    EXPECT_EQ(queries(terminal.output()) > 0, interactive);
  }
}

TEST(Console, ATerminalThatNeverAnswersWorksAsWell) {
  Fixture f;
  f.terminal.type("W");
  KeyText key;
  for (int i = 0; i < 3 && key.empty(); ++i)
    key = f.console->poll_key();
  EXPECT_EQ(key, "W");
  EXPECT_EQ(f.terminal.output().find("\x1b[>1u"), std::string::npos);
}

}  // namespace
}  // namespace quillbox
