// quillbox write and quillbox import: the day files and index lines they make, as W makes them;
// each refusal before anything is written; a day held by another diary; and the round trip of
// export, import into an empty folder and export again, byte for byte, over a table of diaries
// and generated ones.
#include "cli/write_days.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/export_days.h"
#include "files/files.h"
#include "support/diary_folder.h"

namespace quillbox::cli {
namespace {

using support::CommandRun;
using support::DiaryFolder;
using support::index_of;
using support::read_file;
using support::run_caught;

// A descriptor that reads `text` from its start.
class Input {
 public:
  explicit Input(const std::string& text) : file_(std::tmpfile()) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
    std::rewind(file_);
  }
  ~Input() { std::fclose(file_); }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  int fd() const { return fileno(file_); }

 private:
  std::FILE* file_;
};

CommandRun run_write(const DiaryFolder& folder, const std::string& date, const std::string& text) {
  const Input in(text);
  return run_caught([&](int, int err) { return write_day({folder.dir(), date}, in.fd(), err); });
}

CommandRun run_import(const std::string& dir, const std::string& text) {
  const Input in(text);
  return run_caught([&](int, int err) { return import_days({dir, ""}, in.fd(), err); });
}

CommandRun run_export(const std::string& dir, bool json) {
  ExportRequest request;
  request.dir = dir;
  request.json = json;
  return run_caught([&](int out, int err) { return export_days(request, out, err); });
}

TEST(WriteDay, ANewDayGetsItsFileAndItsLineAsWMakesThem) {
  DiaryFolder folder;
  const CommandRun run = run_write(folder, "05-05-05", "Dear diary,\nsnow\tall day: caf\u00e9\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(folder.path("QLDATES.LST")), "05-05-05\r\n");
  EXPECT_EQ(read_file(folder.path("05-05-05")), "Dear diary,\rsnow\tall day: caf\x82\r");
}

TEST(WriteDay, AnExistingDayIsAppendedTo) {
  DiaryFolder folder;
  folder.write("QLDATES.LST", index_of({"01-01-93", "05-05-05"}));
  folder.write("05-05-05", "old\x1d");
  const CommandRun run = run_write(folder, "05-05-05", "new\nline");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(folder.path("05-05-05")), "old\x1dnew\rline");
  EXPECT_EQ(read_file(folder.path("QLDATES.LST")), index_of({"01-01-93", "05-05-05"}));
}

TEST(WriteDay, TodayByDefault) {
  DiaryFolder folder;
  const CommandRun run = run_write(folder, "", "x");
  EXPECT_EQ(run.status, 0);
  const std::string index = read_file(folder.path("QLDATES.LST"));
  ASSERT_EQ(index.size(), 10u);
  EXPECT_EQ(index[2], '-');
  EXPECT_EQ(index[5], '-');
  EXPECT_EQ(read_file(folder.path(index.substr(0, 8))), "x");
}

TEST(WriteDay, ADayOpenInAnotherDiaryIsRefusedAndNothingChanges) {
  DiaryFolder folder;
  folder.write("QLDATES.LST", index_of({"05-05-05"}));
  folder.write("05-05-05", "being written");
  Files other(folder.dir());
  other.open_file("a", 1, "05-05-05");  // another diary's editor on that day
  const auto before = folder.contents();
  const CommandRun run = run_write(folder, "05-05-05", "x");
  EXPECT_EQ(run.err,
            "quillbox: 05-05-05: could not open the day file: This day is open in another "
            "diary.\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(folder.contents(), before);
}

TEST(WriteDay, TheIndexHeldForAnotherDiarysAppendIsWaitedFor) {
  DiaryFolder folder;
  folder.write("QLDATES.LST", index_of({"01-01-93"}));
  Files other(folder.dir());
  other.open_file("a", 1, "QLDATES.LST");  // another diary in the middle of its append
  other.write_line(1, "01-01-99");
  std::thread let_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.close_file(1);
  });
  const CommandRun run = run_write(folder, "05-05-05", "x");
  let_go.join();
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(folder.path("QLDATES.LST")), index_of({"01-01-93", "01-01-99", "05-05-05"}));
}

TEST(WriteDay, RefusalsComeBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string date;
    std::string text;
    std::string err;
  };
  const Case cases[] = {
      {"a character that is a control code (byte 13)", "05-05-05", "one\ntwo\nla \u266a la",
       "quillbox: line 3: '\u266a' cannot be stored\n"},
      {"the arrow of byte 29", "05-05-05", "\u2194",
       "quillbox: line 1: '\u2194' cannot be stored\n"},
      {"the arrow of byte 26, which would end the text", "05-05-05", "a\u2192",
       "quillbox: line 1: '\u2192' cannot be stored\n"},
      {"a character code page 437 lacks", "05-05-05", "\n\u65e5",
       "quillbox: line 2: '\u65e5' cannot be stored\n"},
      {"a control character", "05-05-05", "\x1b[2J", "quillbox: line 1: U+001B cannot be stored\n"},
      {"overlong UTF-8", "05-05-05", "a\xc0\xaf", "quillbox: line 1: the text is not UTF-8\n"},
      {"a date of another form", "5-5-5", "x",
       "quillbox: '5-5-5' is no date of the form mm-dd-yy\n"},
      {"a date that names a path elsewhere", "12/25/93", "x",
       "quillbox: '12/25/93' is no date of the form mm-dd-yy\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiaryFolder folder;
    folder.write("QLDATES.LST", index_of({"05-05-05"}));
    folder.write("05-05-05", "old");
    const auto before = folder.contents();
    const CommandRun run = run_write(folder, c.date, c.text);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(folder.contents(), before);
  }
}

TEST(WriteDay, ADateIsNamedAsTheDiaryShowsIt) {
  // é is byte 130 in the day file's name and the index, as typed in the diary.
  DiaryFolder folder;
  EXPECT_EQ(run_write(folder, "\u00e9\u00e9-01-93", "x").status, 0);
  EXPECT_EQ(read_file(folder.path("QLDATES.LST")), "\x82\x82-01-93\r\n");
  EXPECT_EQ(run_export(folder.dir(), false).out, "# \u00e9\u00e9-01-93\n\nx\n");
}

TEST(ImportDays, RefusalsSayWhereAndWriteNothing) {
  struct Case {
    const char* name;
    std::string input;
    std::string err;
  };
  const Case cases[] = {
      {"a heading that is no date", "# 5-5-5\n\nx\n",
       "quillbox: line 1: the heading names no date\n"},
      {"text before the first heading", "\nhello\n# 05-05-05\n\nx\n",
       "quillbox: line 2: text before the first heading\n"},
      {"a character that cannot be stored", "# 05-05-05\n\nok\nla \u266a\n",
       "quillbox: line 4: '\u266a' cannot be stored\n"},
      {"JSON that does not parse", "[{\"date\": \"05-05-05\", \"text\": \"x}]",
       "quillbox: position 35: not a JSON string\n"},
      {"JSON with no array", "  {\"date\": \"05-05-05\", \"text\": \"x\"}",
       "quillbox: position 3: no array of {\"date\", \"text\"} objects\n"},
      {"an object without its text", "[{\"date\": \"05-05-05\"}]",
       "quillbox: position 2: the object lacks its \"date\" or its \"text\"\n"},
      {"an object whose date is no date", "[{\"date\": \"x\", \"text\": \"\"}]",
       "quillbox: position 2: the object's date names no date\n"},
      {"more after the array", "[] x", "quillbox: position 4: more after the array\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiaryFolder folder;
    const CommandRun run = run_import(folder.dir(), c.input);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(folder.contents().empty());
  }
}

// The day files of a diary: an index of `days` in order, each with its bytes.
struct Day {
  std::string date;
  std::string bytes;
};

void write_diary(const DiaryFolder& folder, const std::vector<Day>& days) {
  std::string index;
  for (const Day& day : days) {
    index += day.date + "\r\n";
    folder.write(day.date, day.bytes);
  }
  folder.write("QLDATES.LST", index);
}

// export, import into an empty folder, export again: the same bytes, as text and as JSON.
void expect_round_trip(const std::vector<Day>& days) {
  DiaryFolder original;
  write_diary(original, days);
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "JSON" : "text");
    const CommandRun first = run_export(original.dir(), json);
    ASSERT_EQ(first.status, 0) << first.err;
    DiaryFolder copy;
    const CommandRun imported = run_import(copy.dir(), first.out);
    ASSERT_EQ(imported.status, 0) << imported.err;
    const CommandRun second = run_export(copy.dir(), json);
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(second.status, 0) << second.err;
  }
}

std::string times(std::size_t n, const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    out += text;
  return out;
}

TEST(ImportDays, TheRoundTripOverATableOfDiaries) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b)
    if (b != 26) every_byte.push_back(static_cast<char>(b));
  const std::vector<std::vector<Day>> diaries = {
      {{"12-25-93", "Dear diary,\rMerry Christmaz\x1ds!"}, {"01-01-94", ""}},
      {{"01-01-93", every_byte}},
      {{"01-02-93", std::string(79, 'a') + "\r" + std::string(80, 'b') + "\r" +
                        std::string(81, 'c') + "\r" + std::string(160, 'd') + "\rend"}},
      {{"01-03-93", std::string(80, 'x') + "\r\r" + std::string(160, 'y') + "\r\r\rz"}},
      {{"01-04-93", times(30, "row\r")}, {"01-05-93", "\r\r\rafter empty lines"}},
      {{"01-06-93", "abc" + times(5, "\x1d") + "de\x1d\x1d\x1d\x1d" + "f"}},
      {{"01-07-93", ""}, {"01-08-93", ""}, {"ab-cd-ef", "letters"}, {"\x82\x82-01-93", "\x82"}},
      {{"01-09-93",
        "a\tb\x0b\x1c\x1e\x1f\x0c"
        "cleared\x07"}},
      {{"01-10-93", std::string("\0H\0P\0;", 6) + "# 01-01-93\r\r# heading-like\r"}},
  };
  for (std::size_t i = 0; i < diaries.size(); ++i) {
    SCOPED_TRACE("diary " + std::to_string(i));
    expect_round_trip(diaries[i]);
  }
}

// A day file of random keys: every byte value, runs of Backspace, line ends, lines of every
// length around the row's 80 columns, more rows than the text view.
std::string generated_day(std::mt19937& random) {
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> run(1, 12);
  const int pieces = std::uniform_int_distribution<int>(0, 60)(random);
  std::string bytes;
  for (int p = 0; p < pieces; ++p) {
    switch (kind(random)) {
      case 0:
        bytes.append(static_cast<std::size_t>(run(random)), '\x1d');
        break;
      case 1:
        bytes.append(static_cast<std::size_t>(run(random) % 4), '\r');
        break;
      case 2:
        bytes.append(static_cast<std::size_t>(79 + run(random) % 3), 'w');
        break;
      case 3:
        bytes.append(160, 'v');
        break;
      default:
        for (int k = run(random); k > 0; --k) {
          const int b = byte(random);
          if (b != 26) bytes.push_back(static_cast<char>(b));
        }
        break;
    }
  }
  return bytes;
}

TEST(ImportDays, TheRoundTripOverGeneratedDiaries) {
  std::mt19937 random(20261225);
  for (int diary = 0; diary < 200; ++diary) {
    SCOPED_TRACE("generated diary " + std::to_string(diary));
    std::vector<Day> days;
    const int count = std::uniform_int_distribution<int>(1, 5)(random);
    for (int d = 0; d < count; ++d) {
      char date[32];
      std::snprintf(date, sizeof date, "%02d-%02d-%02d", d + 1, diary % 28 + 1, diary % 100);
      days.push_back({date, generated_day(random)});
    }
    expect_round_trip(days);
  }
}

}  // namespace
}  // namespace quillbox::cli
