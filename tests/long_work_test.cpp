// Long work over a huge file (a replay, the index search of W, the list, the step to the next
// date) answers a signal to end within 0.1 s of its work, with the usual end. A slow disk is
// played by the clock moving on 1 ms for every read of the host (each asks for
// Files::kReadAhead bytes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include "support/faulty_files.h"
#include "support/program_run.h"
#include "support/screen_text.h"

namespace quillbox::support {
namespace {

using Call = FaultyFiles::Call;

const std::string kToday = "12-22-26";
constexpr off_t kHuge = 4 << 20;  // 64 reads: 64 ms of work at 1 ms a read
constexpr int kReadsIn100Ms = 100;
// Work that takes far longer than 0.1 s: 400 reads.
constexpr off_t kLonger = 400 * static_cast<off_t>(Files::kReadAhead);

void make_file(ProgramRun& run, const std::string& name, char byte, off_t size = kLonger) {
  run.write_file(name, std::string(static_cast<std::size_t>(size), byte));
}

TEST(LongWork, ASignalToEndIsAnsweredWithinATenthOfASecond) {
  struct Case {
    const char* name;
    std::function<void(ProgramRun&)> files;
    std::function<void(ProgramRun&)> keys;  // up to the start of the long work
  };
  const Case cases[] = {
      {"replay of cursor-left bytes", [](ProgramRun& run) { make_file(run, kToday, '\x1d'); },
       [](ProgramRun& run) { run.type("R").type("y"); }},
      {"index search of W", [](ProgramRun& run) { make_file(run, "QLDATES.LST", '\0'); },
       [](ProgramRun& run) { run.type("W").type("y"); }},
      {"list of the dates", [](ProgramRun& run) { make_file(run, "QLDATES.LST", '\0'); },
       [](ProgramRun& run) { run.type("L"); }},
      {"step to the next date",
       [](ProgramRun& run) {
         make_file(run, "QLDATES.LST", '\0');
         run.write_file(kToday, "abc");
       },
       [](ProgramRun& run) { run.type("R").type("y").type("+"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFiles faulty;
    ProgramRun run(&faulty);
    c.files(run);
    faulty.before_each(Call::read, [&] { run.terminal().advance(std::chrono::milliseconds(1)); });
    run.past_title();
    c.keys(run);
    run.terminal().terminate(SIGTERM);
    const ProgramEnd end = run.run();
    EXPECT_EQ(end.signal, SIGTERM);
    EXPECT_LE(faulty.calls(Call::read), kReadsIn100Ms);
    EXPECT_FALSE(run.console().files().is_open(1));
    // The terminal was given back: the renderer's restore came last.
    EXPECT_NE(run.terminal().output().rfind("\x1b[?25h"), std::string::npos);
  }
}

TEST(LongWork, TheScreenShowsHowFarTheWorkGot) {
  FaultyFiles faulty;
  ProgramRun run(&faulty);
  make_file(run, kToday, '\x1d', kHuge);
  std::size_t at_start = 0;
  std::size_t after_60_ms = 0;
  faulty.before_each(Call::read, [&] {
    run.terminal().advance(std::chrono::milliseconds(1));
    if (faulty.calls(Call::read) == 1) at_start = run.terminal().output().size();
    if (faulty.calls(Call::read) == 60) after_60_ms = run.terminal().output().size();
  });
  // The keys after the replay come once the program waits at its end (a look at the terminal
  // during the work does not take them).
  run.past_title().type("R").type("y").wait_seconds(0.001).type("x").type("Q").type("x");
  run.run();
  // The reading screen went out while the replay was still at work.
  EXPECT_GT(after_60_ms, at_start);
  EXPECT_EQ(faulty.calls(Call::read), kHuge / static_cast<off_t>(Files::kReadAhead) + 1);
}

// The list of an index of one huge item, and W's search of it: half a second into the work the
// last row says how far the reading got, and it is blank again once the work is done.
TEST(LongWork, HalfASecondIntoTheIndexTheLastRowShowsHowFarItGot) {
  struct Case {
    const char* name;
    std::function<void(ProgramRun&)> keys;   // up to the start of the work
    std::function<void(ProgramRun&)> after;  // from its end to the program's end
  };
  const Case cases[] = {
      {"list of the dates", [](ProgramRun& run) { run.type("L"); },
       [](ProgramRun& run) { run.type("x").type("Q").type("x"); }},
      {"index search of W", [](ProgramRun& run) { run.type("W").type("y"); },
       [](ProgramRun& run) { run.type("\x1b").type("Q").type("x"); }},
  };
  constexpr int kReads = 1000;  // a second of work
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFiles faulty;
    ProgramRun run(&faulty);
    make_file(run, "QLDATES.LST", ' ', kReads * static_cast<off_t>(Files::kReadAhead));
    std::string row_at_400;
    std::string row_at_600;
    std::string row_at_900;
    std::string sent_by_600;
    faulty.before_each(Call::read, [&] {
      run.terminal().advance(std::chrono::milliseconds(1));
      const int reads = faulty.calls(Call::read);
      if (reads == 400) row_at_400 = row_text(run.screen(), 25);
      if (reads == 600) {
        row_at_600 = row_text(run.screen(), 25);
        sent_by_600 = run.terminal().output();
      }
      if (reads == 900) row_at_900 = row_text(run.screen(), 25);
    });
    run.past_title();
    c.keys(run);
    std::string row_after;
    run.check([&] { row_after = row_text(run.screen(), 25); });
    c.after(run);
    run.run();
    EXPECT_EQ(row_at_400, std::string(80, ' '));
    EXPECT_EQ(row_at_600.substr(0, 26), "Reading the date list ... ");
    EXPECT_EQ(row_at_900.substr(0, 26), "Reading the date list ... ");
    // The work looks every 50 ms: the line last drawn at the 550th read and at the 850th.
    EXPECT_EQ(row_at_600.substr(26, 3), "54%") << row_at_600;
    EXPECT_EQ(row_at_900.substr(26, 3), "84%") << row_at_900;
    EXPECT_NE(sent_by_600.find("Reading the date list ... "), std::string::npos);
    EXPECT_EQ(row_after, std::string(80, ' '));
  }
}

TEST(LongWork, ADayFileOfBellsRingsAt256OnceItsReplayIsDone) {
  FaultyFiles faulty;
  ProgramRun run(&faulty);
  make_file(run, kToday, '\x07');
  // A millisecond for each 512 bytes of the replay.
  faulty.before_each(Call::read, [&] {
    run.terminal().advance(std::chrono::milliseconds(Files::kReadAhead / 512));
  });
  int reads = 0;
  run.past_title().type("R").type("n").check([&] {
    run.terminal().clear_output();
    reads = run.terminal().reads();
  });
  // Eight seconds of replay, with a frame and a look at the terminal every 50 ms: their bells
  // wait for the page's end.
  run.type(kToday + "\r").check([&] {
    const std::string& out = run.terminal().output();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 256);
    EXPECT_GT(run.terminal().reads() - reads, 100);
  });
  run.type("x").type("Q").type("x");
  run.run();
}

}  // namespace
}  // namespace quillbox::support
