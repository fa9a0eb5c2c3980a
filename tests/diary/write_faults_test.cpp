// Writing under faults put into the file calls: a store of the index that fails part-way, a
// second diary that appends while this one waits for its lock, a day held by another diary.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <functional>

#include "support/faulty_files.h"
#include "support/program_run.h"

namespace quillbox::support {
namespace {

using Call = FaultyFiles::Call;

const std::string kToday = "12-22-26";
const std::string kOldIndex = "12-25-93\r\n";

std::string notice_text(const TextScreen& screen) {
  std::string text;
  for (int row = 10; row <= 14; ++row)
    text += row_text(screen, row) + "\n";
  return text;
}

void expect_in(const std::string& text, const std::string& part) {
  EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part << "\n" << text;
}

TEST(WriteFaults, AFailedStoreOfTheNewDateLeavesTheIndexAsItWas) {
  struct Case {
    const char* name;
    std::function<void(FaultyFiles&)> fault;  // the index's store is the run's first write
    const char* message;
    const char* note;
    std::string index_after;  // after the failure
    std::string line_end;     // what the next date's line starts with: CR LF after part of one
  };
  const Case cases[] = {
      {"short store", [](FaultyFiles& f) { f.short_write(1, 6); }, "Disk full",
       "The index is left as it was before.", kOldIndex, ""},
      {"no space", [](FaultyFiles& f) { f.fail(Call::pwrite, 1, ENOSPC); }, "Disk full",
       "The index is left as it was before.", kOldIndex, ""},
      {"size limit", [](FaultyFiles& f) { f.fail(Call::pwrite, 1, EFBIG); }, "Disk full",
       "The index is left as it was before.", kOldIndex, ""},
      {"disk error", [](FaultyFiles& f) { f.fail(Call::pwrite, 1, EIO); }, "Path/File access error",
       "The index is left as it was before.", kOldIndex, ""},
      {"cut refused", [](FaultyFiles& f) { f.short_write(1, 6).fail(Call::ftruncate, 1, EIO); },
       "Disk full", "The index could not be cut back and may end in part of a line.",
       kOldIndex + kToday.substr(0, 6), "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFiles faulty;
    c.fault(faulty);
    ProgramRun run(&faulty);
    run.write_file("QLDATES.LST", kOldIndex);
    run.past_title().type("W").type("y").check([&] {
      const std::string text = notice_text(run.screen());
      expect_in(text, "Could not add the date to the index:");
      expect_in(text, c.message);
      expect_in(text, c.note);
      EXPECT_EQ(run.read_file("QLDATES.LST"), c.index_after);
    });
    // The next date, with the disk working again, is a whole line of its own.
    run.wait_seconds(0.6)
        .type("x")
        .type("W")
        .type("n")
        .type("02-02-99\r")
        .wait_seconds(1)
        .type("t");
    run.type(keys::esc).type("x").type("Q").type("x");
    run.run();
    EXPECT_EQ(run.read_file("QLDATES.LST"), c.index_after + c.line_end + "02-02-99\r\n");
    EXPECT_EQ(run.read_file("02-02-99"), "t");
    EXPECT_TRUE(run.exists(kToday));  // made before its date was to enter the index
  }
}

TEST(WriteFaults, ADateAppendedByAnotherDiaryWhileThisOneWaitsForTheLockIsKept) {
  FaultyFiles faulty;
  ProgramRun run(&faulty);
  run.write_file("QLDATES.LST", kOldIndex);
  // The first lock is the day file's, made before the index's; just before the index's lock
  // another diary in the same folder adds its date.
  faulty.before(Call::flock, 2, [&] {
    Files other(run.dir());
    other.open_file("a", 1, "qldates.lst");
    other.write_line(1, "01-01-99");
    other.close_file(1);
  });
  run.past_title().type("W").type("y").wait_seconds(1).type("mine").type(keys::esc);
  run.type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file("QLDATES.LST"), kOldIndex + "01-01-99\r\n" + kToday + "\r\n");
  EXPECT_EQ(run.read_file(kToday), "mine");
}

// Another diary holds the index for its own append; this one waits for it, up to 2 s.
TEST(WriteFaults, TwoDiariesAddingDatesAtOnceEachKeepALineOfItsOwn) {
  struct Case {
    const char* name;
    double held_seconds;  // how long the other diary holds the index
    bool added;           // this diary's date is added
  };
  const Case cases[] = {
      {"let go within the wait", 1.5, true},
      {"held past the wait", 2.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    run.write_file("QLDATES.LST", kOldIndex);
    Files other(run.dir());
    other.open_file("a", 1, "qldates.lst");  // in the middle of its append
    other.write_line(1, "01-01-99");
    run.past_title().type("W").type("y").wait_seconds(c.held_seconds).check([&] {
      other.close_file(1);
    });
    if (c.added) {
      run.wait_seconds(3).type("mine").type(keys::esc).type("x");
    } else {
      run.check([&] {
        const std::string text = notice_text(run.screen());
        expect_in(text, "Could not add the date to the index:");
        expect_in(text, "The date list is open in another diary.");
      });
      run.wait_seconds(0.6).type("x");
    }
    run.type("Q").type("x");
    run.run();
    EXPECT_EQ(run.read_file("QLDATES.LST"),
              kOldIndex + "01-01-99\r\n" + (c.added ? kToday + "\r\n" : ""));
    EXPECT_EQ(run.read_file(kToday), c.added ? "mine" : "");
  }
}

TEST(WriteFaults, ADayOpenInAnotherDiaryIsNamedSo) {
  struct Case {
    const char* name;
    std::string index;
    const char* step;
  };
  const Case cases[] = {
      {"known date", kToday + "\r\n", "Could not open the day file:"},
      {"new date", "", "Could not create the day file:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    if (!c.index.empty()) run.write_file("QLDATES.LST", c.index);
    run.write_file(kToday, "theirs");
    Files other(run.dir());
    other.open_file("a", 1, kToday);  // the other diary's editor holds the day
    run.past_title().type("W").type("y").wait_seconds(1).check([&] {
      const std::string text = notice_text(run.screen());
      expect_in(text, c.step);
      expect_in(text, "This day is open in another diary.");
    });
    run.wait_seconds(0.6).type("x").type("Q").type("x");
    run.run();
    other.write_text(1, " and more");
    other.close_file(1);
    EXPECT_EQ(run.read_file(kToday), "theirs and more");
  }
}

TEST(WriteFaults, ADayFileAtTheFileSizeLimitIsDiskFullAndTheProgramGoesOn) {
  // The limit's signal (SIGXFSZ) as a process starts with it: its default action ends the
  // process. The program's own set-up keeps it from striking.
  std::signal(SIGXFSZ, SIG_DFL);
  ProgramRun run;
  run.write_file("QLDATES.LST", kToday + "\r\n");
  run.write_file(kToday, std::string(1024, 'o'));
  run.past_title().type("W").type("y").wait_seconds(1).type("abc").type(keys::esc);
  run.check([&] {
    const std::string text = notice_text(run.screen());
    expect_in(text, "Could not save the day file:");
    expect_in(text, "Disk full");
  });
  run.wait_seconds(0.6).type("x").type("Q").type("x");
  struct rlimit old_limit {};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 1024;
  setrlimit(RLIMIT_FSIZE, &limit);
  const ProgramEnd end = run.run();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(run.read_file(kToday), std::string(1024, 'o'));
}

}  // namespace
}  // namespace quillbox::support
