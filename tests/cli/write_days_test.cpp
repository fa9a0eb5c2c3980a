// quillbox write and quillbox import: the day files and index lines they make, as W makes them;
// each refusal before anything is written; a day held by another diary; and the round trip of
// export, import into an empty folder and export again, byte for byte, over a table of diaries
// and generated ones.
#include "cli/write_days.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_runs.h"
#include "cli/editor_text.h"
#include "cli/export_days.h"
#include "files/files.h"
#include "support/child_process.h"
#include "support/diary_folder.h"
#include "support/faulty_files.h"

namespace quillbox::cli {
namespace {

using support::CommandRun;
using support::DiaryFolder;
using support::index_of;
using support::Input;
using support::read_file;
using support::run_caught;

CommandRun run_write(const DiaryFolder& folder, const std::string& date, const std::string& text,
                     bool replace_unknown = false) {
  const Input in(text);
  WriteRequest request;
  request.dir = folder.dir();
  request.date = date;
  request.date_named = true;
  request.replace_unknown = replace_unknown;
  return run_caught([&](int, int err) { return write_day(request, in.fd(), err); });
}

CommandRun run_write_today(const DiaryFolder& folder, const std::string& text) {
  const Input in(text);
  WriteRequest request;
  request.dir = folder.dir();
  return run_caught([&](int, int err) { return write_day(request, in.fd(), err); });
}

// export --into `notes` from the diary in `dir`.
CommandRun run_export_into(const std::string& dir, const std::string& notes) {
  ExportRequest request;
  request.dir = dir;
  request.into = notes;
  return run_caught([&](int out, int err) { return export_days(request, out, err); });
}

// import of the folder of notes `notes` into the diary in `dir`.
CommandRun run_import_folder(const std::string& dir, const std::string& notes) {
  ImportRequest request;
  request.dir = dir;
  request.file = notes;
  return run_caught([&](int out, int err) { return import_days(request, -1, err, out); });
}

// Both "\n" and "\r\n" become one byte 13 in the day file, so the final "\r\n" leaves a single
// "\r" and not two. The tab stays as it is, and é shrinks from two UTF-8 bytes to the one byte
// 0x82. The index line, unlike the day's own lines, ends in "\r\n".
TEST(WriteDay, ANewDayGetsItsFileAndItsLineAsWMakesThem) {
  DiaryFolder folder;
  const CommandRun run = run_write(folder, "05-05-05", "Dear diary,\nsnow\tall day: caf\u00e9\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(folder.path("QLDATES.LST")), "05-05-05\r\n");
  EXPECT_EQ(read_file(folder.path("05-05-05")), "Dear diary,\rsnow\tall day: caf\x82\r");
}

// The new text follows the old bytes with nothing between them, and the byte 29 at the old end is
// kept, not applied. Text without a final line end gets none added. The index already lists the
// day, so it must not gain a second line for it.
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
  const CommandRun run = run_write_today(folder, "x");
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
  // This holds the day until the end of the test. The snapshot is taken after the opening, so
  // whatever opening the file does to the folder is not mistaken for a change by the command.
  Files other(folder.dir());
  other.open_file("a", 1, "05-05-05");  // another diary's editor on that day
  const auto before = folder.contents();
  const CommandRun run = run_write(folder, "05-05-05", "x");
  EXPECT_EQ(run.err,
            "quillbox: 05-05-05: could not open the day file: This day is open in another "
            "diary.\n");
  // A day that is held gives status 1, while input that is refused gives 2.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(folder.contents(), before);
}

TEST(WriteDay, TheIndexHeldForAnotherDiarysAppendIsWaitedFor) {
  DiaryFolder folder;
  folder.write("QLDATES.LST", index_of({"01-01-93"}));
  Files other(folder.dir());
  other.open_file("a", 1, "QLDATES.LST");  // another diary in the middle of its append
  other.write_line(1, "01-01-99");
  // The main thread leaves `other` alone while this thread runs, and the join comes before the
  // locals it refers to go away. The command starts while the index is still held for about 300
  // ms, so it has to retry or wait instead of failing.
  std::thread let_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.close_file(1);
  });
  const CommandRun run = run_write(folder, "05-05-05", "x");
  let_go.join();
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // The order shows the wait: 01-01-99 was finished first, and 05-05-05 came after it. An append
  // that did not wait could lose or mix one of the two lines.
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
       "quillbox: line 3, column 4: '\u266a' cannot be stored\n"},
      {"the arrow of byte 29", "05-05-05", "\u2194",
       "quillbox: line 1, column 1: '\u2194' cannot be stored\n"},
      {"the arrow of byte 26, which would end the text", "05-05-05", "a\u2192",
       "quillbox: line 1, column 2: '\u2192' cannot be stored\n"},
      {"a character code page 437 lacks", "05-05-05", "\n\u65e5",
       "quillbox: line 2, column 1: '\u65e5' cannot be stored\n"},
      {"a control character", "05-05-05", "\x1b[2J",
       "quillbox: line 1, column 1: U+001B cannot be stored\n"},
      {"overlong UTF-8", "05-05-05", "a\xc0\xaf",
       "quillbox: line 1, column 2: the text is not UTF-8\n"
       "quillbox: line 1, column 3: the text is not UTF-8\n"},
      {"every character that cannot be stored, each with its place", "05-05-05",
       "caf\u00e9 \U0001F600 ok\r\n\u20ac fine \u2603\n\u266a",
       "quillbox: line 1, column 6: '\U0001F600' cannot be stored\n"
       "quillbox: line 2, column 8: '\u2603' cannot be stored\n"
       "quillbox: line 3, column 1: '\u266a' cannot be stored\n"},
      {"an empty date", "", "x", "quillbox: '' is no date of the form mm-dd-yy\n"},
      {"a date the name rules refuse", "a*-25-93", "x",
       "quillbox: 'a*-25-93' is no date of the form mm-dd-yy\n"},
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

// The form mm-dd-yy is measured in characters of the code page: this date is 10 bytes of UTF-8 but
// 8 bytes once converted. Letters pass as well as digits. The export turns the bytes back into é.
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
      {"a heading that names no day", "# a*-25-93\n\nx\n",
       "quillbox: line 1: the heading names no day\n"},
      {"a heading after an empty line that names no day", "# 05-05-05\n\nx\n\n## notes\nmore\n",
       "quillbox: line 5: the heading names no day\n"},
      {"text before the first heading", "\nhello\n# 05-05-05\n\nx\n",
       "quillbox: line 2: text before the first heading\n"},
      {"a character that cannot be stored", "# 05-05-05\n\nok\nla \u266a\n",
       "quillbox: line 4, column 4: '\u266a' cannot be stored\n"},
      {"a byte-order mark and then no heading", "\xef\xbb\xbfhello\n",
       "quillbox: line 1: text before the first heading\n"},
      {"JSON that does not parse", "[{\"date\": \"05-05-05\", \"text\": \"x}]",
       "quillbox: position 35: not a JSON string\n"},
      {"JSON with no array", "  {\"date\": \"05-05-05\", \"text\": \"x\"}",
       "quillbox: position 3: no array of {\"date\", \"text\"} objects\n"},
      {"an object without its text", "[{\"date\": \"05-05-05\"}]",
       "quillbox: position 2: the object lacks its \"date\" or its \"text\"\n"},
      {"an object whose date names no day", "[{\"date\": \"a*\", \"text\": \"\"}]",
       "quillbox: position 2: the object's date names no day\n"},
      {"a member given twice", "[{\"date\": \"05-05-05\", \"text\": \"\", \"text\": \"x\"}]",
       "quillbox: position 35: the member \"text\" is given twice\n"},
      {"a member that is none of a day's", "[{\"date\": \"05-05-05\", \"txt\": \"\"}]",
       "quillbox: position 23: the member \"txt\" is none of a day's\n"},
      {"characters of a JSON text that cannot be stored",
       "[{\"date\": \"05-05-05\", \"text\": \"a\\n\\u2603\"}]",
       "quillbox: position 2: line 2, column 1: '\u2603' cannot be stored\n"},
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
  // The raw code page bytes, used both as the file name and as the index line.
  std::string date;
  std::string bytes;
};

// The files are written directly and not through write_day, so a diary can hold bytes that the
// command would refuse as input, such as control codes.
void write_diary(const DiaryFolder& folder, const std::vector<Day>& days) {
  std::string index;
  for (const Day& day : days) {
    index += day.date + "\r\n";
    folder.write(day.date, day.bytes);
  }
  folder.write("QLDATES.LST", index);
}

// Each file's name and bytes.
std::map<std::string, std::string> bytes_of(const DiaryFolder& folder) {
  std::map<std::string, std::string> bytes;
  for (const auto& [name, entry] : folder.contents())
    bytes[name] = std::get<2>(entry);
  return bytes;
}

// export, import into an empty folder, export again: the same bytes, as text and as JSON; the
// index holds the same items in the same order; importing the export again changes nothing;
// and the second export imported into another empty folder stores the same bytes.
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
    EXPECT_EQ(read_file(copy.path("QLDATES.LST")), read_file(original.path("QLDATES.LST")));
    const auto stored = copy.contents();
    EXPECT_EQ(run_import(copy.dir(), first.out).status, 0);
    EXPECT_EQ(copy.contents(), stored) << "imported twice";
    DiaryFolder again;
    EXPECT_EQ(run_import(again.dir(), second.out).status, 0);
    EXPECT_EQ(bytes_of(again), bytes_of(copy)) << "the bytes stored from the second export";
  }
  // The same through a folder of daily notes, in the index's order whatever it is.
  DiaryFolder notes;
  ASSERT_EQ(run_export_into(original.dir(), notes.dir()).status, 0);
  DiaryFolder copy;
  const CommandRun imported = run_import_folder(copy.dir(), notes.dir());
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(run_export(copy.dir(), false).out, run_export(original.dir(), false).out);
  EXPECT_EQ(read_file(copy.path("QLDATES.LST")), read_file(original.path("QLDATES.LST")));
}

// A folder of notes keeps the index's order, calendar or not: export --into names the notes in
// their order beside them, and import takes them in that order, a note the order does not name
// after them by its name, and passes over a name there whose note is gone.
TEST(ImportDays, AFolderOfNotesKeepsTheIndexOrder) {
  DiaryFolder original;
  write_diary(original, {{"05-05-05", "five"},
                         {"12-25-93", "xmas"},
                         {"ABC", "abc"},
                         {"01-01-80", "first"},
                         {"02-02-02", "gone"}});
  DiaryFolder notes;
  ASSERT_EQ(run_export_into(original.dir(), notes.dir()).status, 0);
  EXPECT_EQ(read_file(notes.path(kNoteOrderName)),
            "2005-05-05.md\n1993-12-25.md\nABC.md\n1980-01-01.md\n2002-02-02.md\n");
  std::filesystem::remove(notes.path("2002-02-02.md"));
  notes.write("1999-09-09.md", "# 09-09-99\n\nby hand\n");
  DiaryFolder copy;
  const CommandRun imported = run_import_folder(copy.dir(), notes.dir());
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(read_file(copy.path("QLDATES.LST")),
            index_of({"05-05-05", "12-25-93", "ABC", "01-01-80", "09-09-99"}));
}

// A note that cannot be stored (its disk full) is said by its path, status 1; the notes after
// it are written.
TEST(ImportDays, ANoteThatCannotBeStoredIsSaidByItsPath) {
  DiaryFolder original;
  write_diary(original, {{"05-05-05", "five"}, {"12-25-93", "xmas"}});
  DiaryFolder notes;
  std::filesystem::create_symlink("/dev/full", notes.path("2005-05-05.md"));
  const CommandRun exported = run_export_into(original.dir(), notes.dir());
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(exported.err,
            "quillbox: " + notes.path("2005-05-05.md") + ": " + std::strerror(ENOSPC) + "\n");
  EXPECT_EQ(read_file(notes.path("1993-12-25.md")), "# 12-25-93\n\nxmas\n");
}

// An order that cannot be written or read is said: the export's status is 1 (the notes are
// written), the import refuses the folder before anything is written.
TEST(ImportDays, ANoteOrderThatCannotBeWrittenOrReadIsSaid) {
  DiaryFolder original;
  write_diary(original, {{"05-05-05", "five"}});
  DiaryFolder notes;
  std::filesystem::create_directory(notes.path(kNoteOrderName));
  const CommandRun exported = run_export_into(original.dir(), notes.dir());
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(exported.err, "quillbox: " + notes.path(kNoteOrderName) + ": Is a directory\n");
  EXPECT_EQ(read_file(notes.path("2005-05-05.md")), "# 05-05-05\n\nfive\n");
  DiaryFolder copy;
  const CommandRun imported = run_import_folder(copy.dir(), notes.dir());
  EXPECT_EQ(imported.status, 2);
  EXPECT_EQ(imported.err, "quillbox: cannot read the note order " + notes.path(kNoteOrderName) +
                              ": Is a directory\n");
  EXPECT_TRUE(copy.contents().empty());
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
      {{"01-11-93", "# 12-25-93"}, {"abc", "\r\r# abc\r\r#\r\\\r\\#\r\\\\\r\\x"}, {"zz", ""}},
  };
  for (std::size_t i = 0; i < diaries.size(); ++i) {
    SCOPED_TRACE("diary " + std::to_string(i));
    expect_round_trip(diaries[i]);
  }
}

// A day file of random keys: every byte value, runs of Backspace, line ends, lines of every
// length around the row's 80 columns, more rows than the text view.
std::string generated_day(std::mt19937& random) {
  std::uniform_int_distribution<int> kind(0, 11);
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
      case 10:
        // Lines that an export could take for a heading, or for an escaped one.
        bytes += std::vector<std::string>{"\r\r# 12-25-93\r", "#",     "\r# abc\r", "\\", "\\#",
                                          "\r\\\\x",          "\r## x"}[static_cast<std::size_t>(
            run(random) % 7)];
        break;
      case 11:
        bytes.append(static_cast<std::size_t>(run(random) % 3), '\x1e');  // up, above the first row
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
      if (d == 4) std::snprintf(date, sizeof date, "abc%d", diary % 7);  // a hand-made item
      days.push_back({date, generated_day(random)});
    }
    expect_round_trip(days);
  }
}

}  // namespace
}  // namespace quillbox::cli

namespace quillbox::cli {
namespace {

TEST(PastedText, TakenAsTheDiaryCanStoreIt) {
  struct Case {
    const char* name;
    std::string text;
    std::string stored;
    std::string err;
  };
  const Case cases[] = {
      {"a decomposed letter is its composed one", "cafe\u0301 A\u030a \u212b", "caf\x82 \x8f \x8f",
       ""},
      {"typographic punctuation in its plain form, said once per kind",
       "\u2019a\u2018 \u201cb\u201d \u2013 \u2014 \u2026\u00a0\u2019", "'a' \"b\" - - ... '",
       "quillbox: '\u2019' is stored as '''\n"
       "quillbox: '\u2018' is stored as '''\n"
       "quillbox: '\u201c' is stored as '\"'\n"
       "quillbox: '\u201d' is stored as '\"'\n"
       "quillbox: '\u2013' is stored as '-'\n"
       "quillbox: '\u2014' is stored as '-'\n"
       "quillbox: '\u2026' is stored as '...'\n"
       "quillbox: U+00A0 is stored as a blank\n"},
      {"the euro sign and a zero-width space", "5\u20ac\u200b", "5EUR",
       "quillbox: '\u20ac' is stored as 'EUR'\nquillbox: U+200B is stored as nothing\n"},
      {"a byte-order mark at the start is passed over", "\xef\xbb\xbfhi", "hi", ""},
      {"CR LF is one Enter", "a\r\nb\r\n", "a\rb\r", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiaryFolder folder;
    const CommandRun run = run_write(folder, "05-05-05", c.text);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(read_file(folder.path("05-05-05")), c.stored);
  }
}

TEST(PastedText, ReplaceUnknownStoresAQuestionMarkAndSaysHowMany) {
  DiaryFolder folder;
  const CommandRun run = run_write(folder, "05-05-05", "a\U0001F600b\u2603\n\u266a", true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "quillbox: 3 characters that cannot be stored are stored as '?'\n");
  EXPECT_EQ(read_file(folder.path("05-05-05")), "a?b?\r?");
  DiaryFolder imported;
  const CommandRun import =
      run_import(imported.dir(), "# 05-05-05\n\n\u2603 \u2019\n", false, true);
  EXPECT_EQ(import.status, 0);
  EXPECT_EQ(import.err,
            "quillbox: '\u2019' is stored as '''\n"
            "quillbox: 1 character that cannot be stored is stored as '?'\n");
  EXPECT_EQ(read_file(imported.path("05-05-05")), "? '");
}

TEST(PastedText, EveryRefusalIsListedUpToALimit) {
  DiaryFolder folder;
  std::string text;
  for (int i = 0; i < 25; ++i)
    text += "x\u2603\n";
  const CommandRun run = run_write(folder, "05-05-05", text);
  EXPECT_EQ(run.status, 2);
  std::string expected;
  for (int line = 1; line <= 20; ++line)
    expected +=
        "quillbox: line " + std::to_string(line) + ", column 2: '\u2603' cannot be stored\n";
  expected += "quillbox: ... and 5 more that cannot be stored\n";
  EXPECT_EQ(run.err, expected);
  EXPECT_TRUE(folder.contents().empty());
}

TEST(ImportDays, IntoDaysThatHoldTextNeverDoublesOrRunsOn) {
  DiaryFolder folder;
  folder.write("QLDATES.LST", index_of({"01-01-93", "01-02-93", "01-03-93"}));
  folder.write("01-01-93", "abc");       // other text: the import on a line of its own
  folder.write("01-02-93", "one\r");     // the import continues it
  folder.write("01-03-93", "x\rfresh");  // it ends with the import
  const std::string input =
      "# 01-01-93\n\nXYZ\n\n# 01-02-93\n\none\ntwo\n\n# 01-03-93\n\nfresh\n\n# 01-04-93\n\nnew\n";
  const CommandRun dry = run_import(folder.dir(), input, true);
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "01-01-93: 1 line on a line of their own\n  XYZ\n"
            "01-02-93: 1 line after the day's own text\n  two\n"
            "01-03-93: nothing to add (the day ends with this text)\n"
            "01-04-93: a new day of 1 line\n  new\n");
  EXPECT_EQ(read_file(folder.path("01-01-93")), "abc") << "a dry run changes nothing";
  EXPECT_EQ(read_file(folder.path("QLDATES.LST")), index_of({"01-01-93", "01-02-93", "01-03-93"}));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "imported once" : "imported twice");
    const CommandRun run = run_import(folder.dir(), input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(folder.path("01-01-93")), "abc\rXYZ");
    EXPECT_EQ(read_file(folder.path("01-02-93")), "one\rtwo");
    EXPECT_EQ(read_file(folder.path("01-03-93")), "x\rfresh");
    EXPECT_EQ(read_file(folder.path("01-04-93")), "new");
    EXPECT_EQ(read_file(folder.path("QLDATES.LST")),
              index_of({"01-01-93", "01-02-93", "01-03-93", "01-04-93"}));
  }
  const CommandRun again = run_import(folder.dir(), input, true);
  EXPECT_EQ(again.out,
            "01-01-93: nothing to add (the day ends with this text)\n"
            "01-02-93: nothing to add (the day ends with this text)\n"
            "01-03-93: nothing to add (the day ends with this text)\n"
            "01-04-93: nothing to add (the day ends with this text)\n");
}

TEST(ImportDays, ADayFileTheIndexLacksIsCompletedByImportingAgain) {
  // What a crash between the day files and the index lines leaves: the import run again adds
  // the dates alone.
  DiaryFolder folder;
  folder.write("01-01-93", "abc");
  const CommandRun run = run_import(folder.dir(), "# 01-01-93\n\nabc\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(folder.path("01-01-93")), "abc");
  EXPECT_EQ(read_file(folder.path("QLDATES.LST")), index_of({"01-01-93"}));
}

}  // namespace
}  // namespace quillbox::cli

namespace quillbox::cli {
namespace {

// A stand-in editor: a script that writes its text into the file it is given, and notes the
// file's name and mode beside it.
std::string stand_in_editor(const DiaryFolder& scripts, const std::string& text) {
  std::string script = scripts.path("editor.sh");
  scripts.write("editor.sh", "#!/bin/sh\nstat -c %a \"$1\" > " + scripts.path("mode") +
                                 "\necho \"$1\" > " + scripts.path("name") + "\nprintf '" + text +
                                 "' > \"$1\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

TEST(WriteWithEditor, WhatWasSavedIsWrittenAndTheFileWipedAndRemoved) {
  DiaryFolder folder;
  DiaryFolder runtime;
  DiaryFolder scripts;
  ::setenv("XDG_RUNTIME_DIR", runtime.dir().c_str(), 1);
  WriteRequest request;
  request.dir = folder.dir();
  request.date = "05-05-05";
  request.date_named = true;
  const std::string editor = stand_in_editor(scripts, "from the editor\\nsecond line");
  const CommandRun run =
      run_caught([&](int, int err) { return write_with_editor(request, editor, false, err); });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(folder.path("05-05-05")), "from the editor\rsecond line");
  EXPECT_EQ(read_file(scripts.path("mode")), "600\n");
  const std::string name = read_file(scripts.path("name"));
  EXPECT_EQ(name.rfind(runtime.dir() + "/", 0), 0u) << name;
  EXPECT_TRUE(runtime.contents().empty()) << "the editor's file is removed";
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(WriteWithEditor, ALockedDiaryRefusesAFileOnADisk) {
  DiaryFolder folder;
  DiaryFolder runtime;  // a folder on the disk, not in memory
  DiaryFolder scripts;
  ::setenv("XDG_RUNTIME_DIR", runtime.dir().c_str(), 1);
  WriteRequest request;
  request.dir = folder.dir();
  request.date = "05-05-05";
  request.date_named = true;
  const std::string editor = stand_in_editor(scripts, "secret");
  const CommandRun run =
      run_caught([&](int, int err) { return write_with_editor(request, editor, true, err); });
  if (runtime.dir().starts_with("/dev/shm")) GTEST_SKIP() << "the test folder is in memory";
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "quillbox: an editor's file would hold the text in the clear: pipe the text in\n");
  EXPECT_TRUE(folder.contents().empty());
  EXPECT_TRUE(runtime.contents().empty());
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace quillbox::cli

namespace quillbox::cli {
namespace {

// Each day of a text export by its date: its heading and lines.
std::map<std::string, std::string> days_of(const std::string& text) {
  std::map<std::string, std::string> days;
  std::size_t at = 0;
  while ((at = text.find("# ", at)) != std::string::npos) {
    const std::size_t end = text.find("\n\n# ", at);
    std::string day = text.substr(at, end == std::string::npos ? end : end - at);
    while (day.ends_with('\n'))
      day.pop_back();
    days[day.substr(2, 8)] = day;
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return days;
}

// Makes the nth file call of one kind fail.
using Fault = std::function<void(support::FaultyFiles& faults, int nth)>;

// With `fault` at every point of an import in turn (up to the first run that meets it no
// more): days that are whole, or absent from the index, and the import run again gives the
// days a clean import gives.
void expect_whole_days_at_every_point(const Fault& fault) {
  const std::string input =
      "# 01-01-93\n\n" + std::string(700, 'a') + "\nend\n\n# 01-02-93\n\n\n# 01-03-93\n\nthree\n";
  DiaryFolder clean;
  ASSERT_EQ(run_import(clean.dir(), input).status, 0);
  const std::map<std::string, std::string> expected = days_of(run_export(clean.dir(), false).out);
  ASSERT_EQ(expected.size(), 3u);
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE("call " + std::to_string(nth) + " fails");
    DiaryFolder folder;
    support::FaultyFiles faults;
    fault(faults, nth);
    const Input in(input);
    ImportRequest request;
    request.dir = folder.dir();
    request.host = &faults;
    const CommandRun run =
        run_caught([&](int out, int err) { return import_days(request, in.fd(), err, out); });
    for (const auto& [date, day] : days_of(run_export(folder.dir(), false).out))
      EXPECT_EQ(day, expected.at(date)) << "a day the index names is whole";
    EXPECT_EQ(run_import(folder.dir(), input).status, 0);
    EXPECT_EQ(days_of(run_export(folder.dir(), false).out), expected);
    if (run.status == 0) break;  // past the last such call
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_LT(nth, 100) << "the fault never stops striking";
  }
}

// A failed store at every point of an import leaves days that are whole, or absent from the
// index, and the import run again gives the days a clean import gives.
TEST(ImportDays, AFailureAtEveryStoreLeavesWholeDaysAndTheImportCanBeRunAgain) {
  expect_whole_days_at_every_point([](support::FaultyFiles& faults, int nth) {
    faults.fail(support::FaultyFiles::Call::pwrite, nth, ENOSPC);
  });
}

// The same for every other file call an import makes: the opens (a day's, the index's, a
// sync's), a day held by another diary, the looks at an open file, the closes, the syncs and a
// store that takes only part of a day.
TEST(ImportDays, AFailureOfEveryOtherFileCallLeavesWholeDaysAndTheImportCanBeRunAgain) {
  using Call = support::FaultyFiles::Call;
  const struct {
    const char* what;
    Fault fault;
  } cases[] = {
      {"open", [](auto& f, int nth) { f.fail(Call::open, nth, EIO); }},
      {"lock", [](auto& f, int nth) { f.fail(Call::flock, nth, EWOULDBLOCK); }},
      {"fstat", [](auto& f, int nth) { f.fail(Call::fstat, nth, EIO); }},
      {"close", [](auto& f, int nth) { f.fail(Call::close, nth, EIO); }},
      {"fsync", [](auto& f, int nth) { f.fail(Call::fsync, nth, EIO); }},
      {"short store", [](auto& f, int nth) { f.short_write(nth, 100); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_whole_days_at_every_point(c.fault);
  }
}

// The input of an import of `count` new days of 2,000 characters each.
std::string days_to_import(int count) {
  std::string input;
  for (int day = 1; day <= count; ++day) {
    char heading[32];
    std::snprintf(heading, sizeof heading, "# 01-%02d-93\n\n", day);
    input += heading + std::string(2000, static_cast<char>('a' + day % 26)) + "\n\n";
  }
  return input;
}

// A new day in an empty folder costs one open (the create), one store of its whole keys, one
// lock, one look at the open file and one close: no look for a file that is not there, no look
// at the folder, no store block by block. Counted as the calls 40 days make beyond 20.
TEST(ImportDays, ANewDayCostsOneOpenOneStoreAndOneClose) {
  using Call = support::FaultyFiles::Call;
  const auto calls_of = [](int days) {
    DiaryFolder folder;
    support::FaultyFiles faults;
    const CommandRun run = run_import(folder.dir(), days_to_import(days), false, false, &faults);
    EXPECT_EQ(run.status, 0) << run.err;
    return faults;
  };
  const support::FaultyFiles twenty = calls_of(20);
  const support::FaultyFiles forty = calls_of(40);
  const struct {
    const char* what;
    Call call;
    int per_day;
  } cases[] = {
      {"open", Call::open, 1},   {"store", Call::pwrite, 1}, {"lock", Call::flock, 1},
      {"look", Call::fstat, 1},  {"close", Call::close, 1},  {"read", Call::read, 0},
      {"pread", Call::pread, 0}, {"fsync", Call::fsync, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(forty.calls(c.call) - twenty.calls(c.call), 20 * c.per_day) << c.what;
}

// A day file that another diary makes while the import runs, after the import found none, is
// not run on: the import rule gives what it gets.
TEST(ImportDays, ADayFileMadeMeanwhileGetsTheImportRule) {
  DiaryFolder folder;
  support::FaultyFiles faults;
  faults.before(support::FaultyFiles::Call::open, 1, [&] { folder.write("01-01-93", "abc"); });
  const CommandRun run = run_import(folder.dir(), "# 01-01-93\n\nXYZ\n", false, false, &faults);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(folder.path("01-01-93")), "abc\rXYZ");
  EXPECT_EQ(read_file(folder.path("QLDATES.LST")), index_of({"01-01-93"}));
}

// An import killed part-way, in a child process, into a diary that holds a day: before the
// store of a day (part of its bytes already on the disk, or none), and before the store of the
// index lines (part of them there, or none). What it leaves is whole days and an index that
// names only days on the disk; the import run again completes it.
TEST(ImportDays, AnImportKilledPartWayIsCompletedByRunningItAgain) {
  const std::string input = days_to_import(40);
  const auto diary_with_a_day = [](const DiaryFolder& folder) {
    folder.write("02-02-93", "old");
    folder.write("QLDATES.LST", index_of({"02-02-93"}));
  };
  DiaryFolder clean;
  diary_with_a_day(clean);
  ASSERT_EQ(run_import(clean.dir(), input).status, 0);
  const std::map<std::string, std::string> expected = days_of(run_export(clean.dir(), false).out);
  ASSERT_EQ(expected.size(), 41u);
  const struct {
    int nth;              // the store before which the import is killed (41: the index's)
    std::string written;  // what reached the file before
  } cases[] = {{1, ""},  {25, ""},    {25, std::string(1000, 'z')}, {40, std::string(1000, 'o')},
               {41, ""}, {41, "01-0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("killed before store " + std::to_string(c.nth) + " with '" + c.written +
                 "' written");
    DiaryFolder folder;
    diary_with_a_day(folder);
    char day[16];
    std::snprintf(day, sizeof day, "01-%02d-93", c.nth);
    const std::string file = folder.path(c.nth <= 40 ? day : "QLDATES.LST");
    const pid_t child = support::start_in_child([&] {
      support::FaultyFiles faults;
      faults.before(support::FaultyFiles::Call::pwrite, c.nth, [&] {
        std::ofstream(file, std::ios::binary | std::ios::app) << c.written;
        ::kill(::getpid(), SIGKILL);
      });
      const Input in(input);
      ImportRequest request;
      request.dir = folder.dir();
      request.host = &faults;
      const int null = ::open("/dev/null", O_WRONLY);
      return import_days(request, in.fd(), null, null);
    });
    ASSERT_EQ(support::wait_for_child(child), 128 + SIGKILL);
    const std::map<std::string, std::string> left = days_of(run_export(folder.dir(), false).out);
    EXPECT_EQ(left.count("02-02-93"), 1u);
    for (const auto& [date, text] : left)
      EXPECT_EQ(text, expected.at(date)) << "a day the index names is whole";
    const CommandRun again = run_import(folder.dir(), input);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(days_of(run_export(folder.dir(), false).out), expected);
  }
}

TEST(ImportRule, ADayCutShortByACrashGetsTheRestOfItsKeys) {
  // What a kill part-way through an import leaves: the first block of the keys, no index line.
  DiaryFolder folder;
  const std::string input = "# 01-01-93\n\n" + std::string(700, 'a') + "\nend\n";
  folder.write("01-01-93", std::string(512, 'a'));
  EXPECT_EQ(run_import(folder.dir(), input).status, 0);
  EXPECT_EQ(read_file(folder.path("01-01-93")), std::string(700, 'a') + "\rend");
  EXPECT_EQ(read_file(folder.path("QLDATES.LST")), index_of({"01-01-93"}));
}

}  // namespace
}  // namespace quillbox::cli

namespace quillbox::cli {
namespace {

TEST(BoundedInput, InputPastTheLimitIsRefusedBeforeAnythingIsWritten) {
  DiaryFolder folder;
  const std::string text(200000, 'x');  // more than one piece of the reading
  {
    const Input in(text);
    WriteRequest request;
    request.dir = folder.dir();
    request.date = "05-05-05";
    request.date_named = true;
    request.largest_input = 100000;
    const CommandRun run =
        run_caught([&](int, int err) { return write_day(request, in.fd(), err); });
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quillbox: the text is larger than 100000 bytes: nothing is written\n");
  }
  {
    const Input in("# 05-05-05\n\n" + text);
    ImportRequest request;
    request.dir = folder.dir();
    request.largest_input = 100000;
    const CommandRun run =
        run_caught([&](int out, int err) { return import_days(request, in.fd(), err, out); });
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quillbox: the input is larger than 100000 bytes: nothing is written\n");
  }
  EXPECT_TRUE(folder.contents().empty());
}

}  // namespace
}  // namespace quillbox::cli
