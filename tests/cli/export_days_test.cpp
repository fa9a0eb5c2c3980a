// quillbox export over diary folders: the golden export of a small diary in both forms, the
// order of days, each index date once and the items too long for a date, the days that cannot
// be read, the output that cannot be written, and that the folder stays as it was.
#include "cli/export_days.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "store/seen_dates.h"
#include "support/diary_folder.h"
#include "support/faulty_files.h"

namespace quillbox::cli {
namespace {

using support::CommandRun;
using support::DiaryFolder;
using support::index_of;
using support::run_caught;

CommandRun run_export(const ExportRequest& request) {
  return run_caught([&](int out, int err) { return export_days(request, out, err); });
}

// An export of the folder as a command would ask for it. With `dates` left empty the days come
// from the index; otherwise the named ones are taken and the index is not needed.
ExportRequest in(const DiaryFolder& folder, std::vector<Bytes> dates = {}, bool json = false) {
  ExportRequest request;
  request.dir = folder.dir();
  request.dates = std::move(dates);
  request.json = json;
  return request;
}

std::string golden(const std::string& name) {
  // Binary, so that the bytes are compared as they stand. A file that cannot be opened yields an
  // empty string, and the comparison with the real output then fails.
  std::ifstream file(std::string(QUILLBOX_CLI_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A small diary: a day with corrections, quotes, a tab and code page 437 letters; an empty
// day; a day whose file bears its name in lower case; one date twice in the index.
void write_small_diary(const DiaryFolder& folder) {
  folder.write("QLDATES.LST", index_of({"12-25-93", "01-01-94", "ab-cd-ef", "12-25-93"}));
  // Byte 0x1d steps back one place and the next character replaces what stood there: "Christmaz",
  // one step and "s" make "Christmas".
  folder.write("12-25-93",
               "Dear diary,\rMerry Christmaz\x1ds!\r\r\t\"Snow\" \\ caf\x82 \x01\rThe end.");
  folder.write("01-01-94", "");
  // Six steps back over the six letters of "Second", so "First day" is written over it and nothing
  // of the old word is left. The literal is split because the F of "First" would otherwise be read
  // as part of the hex escape.
  folder.write("ab-cd-ef",
               "Second\x1d\x1d\x1d\x1d\x1d\x1d"
               "First day\rof the year");
}

TEST(ExportDays, GoldenTextOfASmallDiary) {
  DiaryFolder folder;
  write_small_diary(folder);
  const CommandRun run = run_export(in(folder));
  EXPECT_EQ(run.out, golden("small_diary.md"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(ExportDays, GoldenJsonOfASmallDiary) {
  DiaryFolder folder;
  write_small_diary(folder);
  const CommandRun run = run_export(in(folder, {}, true));
  EXPECT_EQ(run.out, golden("small_diary.json"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(ExportDays, NamedDatesInTheOrderNamed) {
  DiaryFolder folder;
  write_small_diary(folder);
  // Dates named on the command line are taken as often as they are named, whereas a date repeated
  // in the index is exported once.
  const CommandRun run = run_export(in(folder, {"ab-cd-ef", "01-01-94", "ab-cd-ef"}));
  const std::string day = "# ab-cd-ef\n\nFirst day\nof the year\n";
  // Three newlines follow the empty day's heading: one ends the heading, one is the empty line
  // under it, and the third parts it from the next day.
  EXPECT_EQ(run.out, day + "\n# 01-01-94\n\n\n" + day);
  EXPECT_EQ(run.status, 0);
}

struct FailureCase {
  const char* name;
  std::string index;  // empty: no index at all
  std::vector<Bytes> dates;
  bool json;
  std::string out;
  std::string err;
  int status;
};

TEST(ExportDays, DaysThatCannotBeReadAreSaidAndTheOthersStillWritten) {
  // Having no dates is a failure in text form but not in JSON, where "[]" is a full answer with
  // status 0. A missing day gives status 1 in both forms, and the days around it are still
  // written. Control bytes of a date are said as glyphs, so that the message cannot steer a
  // terminal.
  const std::vector<FailureCase> cases = {
      {"an index date without a day file",
       index_of({"11-11-11", "01-01-94"}),
       {},
       false,
       "# 01-01-94\n\n",
       "quillbox: no day file for 11-11-11\n",
       1},
      {"a named date without a day file",
       "",
       {"01-01-94", "11-11-11", "ab-cd-ef"},
       false,
       "# 01-01-94\n\n\n# ab-cd-ef\n\nx\n",
       "quillbox: no day file for 11-11-11\n",
       1},
      {"no index and no date named", "", {}, false, "", "quillbox: no dates on file\n", 1},
      {"no index and no date named, as JSON: no days", "", {}, true, "[]\n", "", 0},
      {"an empty index", "\x1a", {}, true, "[]\n", "", 0},
      {"no named day at all, as JSON",
       "",
       {"11-11-11"},
       true,
       "[]\n",
       "quillbox: no day file for 11-11-11\n",
       1},
      {"a date that names a file outside the folder",
       index_of({"../etc/x", "01-01-94"}),
       {},
       false,
       "# 01-01-94\n\n",
       "quillbox: no day file for ../etc/x\n",
       1},
      {"a date that is no file name",
       index_of({"12*25*93"}),
       {},
       false,
       "",
       "quillbox: 12*25*93: Bad file name\n",
       1},
      {"a date with control bytes is said as glyphs",
       index_of({"\x1b[31m"}),
       {},
       false,
       "",
       "quillbox: \u2190[31m: Bad file name\n",
       1},
  };
  for (const FailureCase& c : cases) {
    DiaryFolder folder;
    // An empty `index` must leave the file out altogether, since a folder without an index is a
    // case of its own beside an index with no items.
    if (!c.index.empty()) folder.write("QLDATES.LST", c.index);
    folder.write("01-01-94", "");
    // The file is in capitals while the cases ask for ab-cd-ef, so finding it shows that case is
    // ignored; the heading keeps the spelling asked for.
    folder.write("AB-CD-EF", "x");
    const CommandRun run = run_export(in(folder, c.dates, c.json));
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
  }
}

struct IndexCase {
  const char* name;
  std::string index;
  std::string out;
  std::string err;
  int status;
};

// `start` is the first twelve bytes of the item, the most that a message repeats, so that a huge
// item cannot flood the terminal.
std::string long_item_said(std::size_t length, const std::string& start) {
  return "quillbox: the date index holds an item of " + std::to_string(length) +
         " bytes, too long for a date: " + start + "...\n";
}

TEST(ExportDays, EachIndexDateOnceAndItemsTooLongForADateSaid) {
  const std::string huge(100000, 'x');
  // The limit lies between 255 and 256 bytes: "01-01-94.abc" is 12 long, so 243 more make an item
  // that is still read and 244 one that is just said. Repeats are told apart by the date's
  // spelling, not by its file, and an item that is too long is said each time. The open quote in
  // the last case takes in the closing line end too, hence size + 2.
  const std::vector<IndexCase> cases = {
      {"a date twice is exported once", index_of({"01-01-94", "ab-cd-ef", "01-01-94"}),
       "# 01-01-94\n\na\n\n# ab-cd-ef\n\nx\n", "", 0},
      {"a date without a day file twice is said once",
       index_of({"11-11-11", "01-01-94", "11-11-11"}), "# 01-01-94\n\na\n",
       "quillbox: no day file for 11-11-11\n", 1},
      {"two spellings of one day file are two dates",
       index_of({"ab-cd-ef", "AB-CD-EF", "ab-cd-ef"}), "# ab-cd-ef\n\nx\n\n# AB-CD-EF\n\nx\n", "",
       0},
      {"trailing spaces, however many, are no part of a date",
       "01-01-94" + std::string(5000, ' ') + "\r\n01-01-94\r\n", "# 01-01-94\n\na\n", "", 0},
      {"a full name of eight, a dot and three names its day file", index_of({"01-01-94.abc"}),
       "# 01-01-94.abc\n\nb\n", "", 0},
      {"a longer item is cut to a day file's name by the name rules, as a date typed is",
       index_of({"01-01-94.abcd", "01-01-94"}), "# 01-01-94.abcd\n\nb\n\n# 01-01-94\n\na\n", "", 0},
      {"an item of 255 bytes names a day", index_of({"01-01-94.abc" + std::string(243, 'x')}),
       "# 01-01-94.abc" + std::string(243, 'x') + "\n\nb\n", "", 0},
      {"an item of 256 bytes is said and not read",
       index_of({"01-01-94.abc" + std::string(244, 'x')}), "", long_item_said(256, "01-01-94.abc"),
       1},
      {"a huge item, each time it stands in the index", index_of({huge, "01-01-94", huge}),
       "# 01-01-94\n\na\n",
       long_item_said(huge.size(), "xxxxxxxxxxxx") + long_item_said(huge.size(), "xxxxxxxxxxxx"),
       1},
      {"a huge quoted item that runs to the end of the index",
       index_of({"01-01-94"}) + "\"" + huge + "\r\n", "# 01-01-94\n\na\n",
       long_item_said(huge.size() + 2, "xxxxxxxxxxxx"), 1},
  };
  for (const IndexCase& c : cases) {
    DiaryFolder folder;
    folder.write("QLDATES.LST", c.index);
    // The three files hold different letters, so the output shows which one an item led to:
    // 01-01-94.abcd gives "b", the text of 01-01-94.ABC.
    folder.write("01-01-94", "a");
    folder.write("AB-CD-EF", "x");
    folder.write("01-01-94.ABC", "b");
    const CommandRun run = run_export(in(folder));
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
  }
}

// The dates without a day file are remembered up to a bound: past it, a repeat is said again.
TEST(ExportDays, DatesWithoutADayFilePastTheRememberedOnesAreSaidAtEachRepeat) {
  DiaryFolder folder;
  std::string index;
  std::string said;
  // Gives names of eight characters, m0000000, m0000001 and so on, none of which has a day file.
  const auto missing = [](std::size_t n) {
    char date[16];
    std::snprintf(date, sizeof date, "m%07zu", n);
    return std::string(date);
  };
  // Fills the memory exactly to its bound with different dates, each of them said once.
  for (std::size_t n = 0; n < kRememberedMissing; ++n) {
    index += missing(n) + "\r\n";
    said += "quillbox: no day file for " + missing(n) + "\n";
  }
  const std::string first = missing(0);
  // Counting from 0, this is the first date that finds no room left.
  const std::string past = missing(kRememberedMissing);
  // Traced in order: `first` is remembered and stays silent, `past` is said, 01-01-94 is exported,
  // `past` is said again as it could not be kept, and `first` is silent once more. The second
  // 01-01-94 adds nothing, because it has been exported already.
  index += index_of({first, past, "01-01-94", past, first, "01-01-94"});
  said += "quillbox: no day file for " + past + "\n";
  said += "quillbox: no day file for " + past + "\n";
  folder.write("QLDATES.LST", index);
  folder.write("01-01-94", "a");
  const CommandRun run = run_export(in(folder));
  EXPECT_EQ(run.out, "# 01-01-94\n\na\n");
  EXPECT_EQ(run.err, said);
  EXPECT_EQ(run.status, 1);
}

TEST(ExportDays, AMessageComesAfterTheDaysWrittenBeforeIt) {
  DiaryFolder folder;
  write_small_diary(folder);
  // Output and messages in one file, as on a terminal or with 2>&1.
  const CommandRun run = run_caught([&](int out, int) {
    // The same descriptor serves for both, so the order in the file is the order of the writes.
    // Output still held in a buffer when the message goes out would land after it.
    return export_days(in(folder, {"ab-cd-ef", "11-11-11", "01-01-94"}), out, out);
  });
  // The empty line between days comes after the message: it is written with the day that follows,
  // not at the end of the one before.
  EXPECT_EQ(run.out,
            "# ab-cd-ef\n\nFirst day\nof the year\n"
            "quillbox: no day file for 11-11-11\n"
            "\n# 01-01-94\n\n");
  EXPECT_EQ(run.status, 1);
}

TEST(ExportDays, AMissingFolderIsSaidWithStatus2) {
  ExportRequest request;
  request.dir = "/nonexistent/quillbox-diary";
  const CommandRun run = run_export(request);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quillbox: /nonexistent/quillbox-diary: No such file or directory\n");
  EXPECT_EQ(run.status, 2);
}

TEST(ExportDays, AFullDiskGivesOneMessageAndStatus2) {
  DiaryFolder folder;
  folder.write("QLDATES.LST", index_of({"01-01-94"}));
  folder.write("01-01-94", std::string(200000, 'x'));
  // Opens like a file, but each write to it fails with ENOSPC. The output descriptor that
  // run_caught offers is left unused.
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const CommandRun run =
      run_caught([&](int, int err) { return export_days(in(folder), full, err); });
  ::close(full);
  EXPECT_EQ(run.err, "quillbox: cannot write the output: No space left on device\n");
  EXPECT_EQ(run.status, 2);
}

TEST(ExportDays, AReaderThatGoesAwayEndsTheExportQuietly) {
  DiaryFolder folder;
  support::write_february_1994(folder, 100000);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);  // the reader has gone before the first byte
  // The export runs in the test's own process, where SIGPIPE would by default end the whole test
  // program. Ignored, it lets the write fail with EPIPE, which the export takes as a quiet end.
  // The old handling is put back afterwards.
  const auto old = ::signal(SIGPIPE, SIG_IGN);
  const CommandRun run =
      run_caught([&](int, int err) { return export_days(in(folder), pipe_ends[1], err); });
  ::signal(SIGPIPE, old);
  ::close(pipe_ends[1]);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(ExportDays, NothingInTheFolderChangesAndADayBeingWrittenIsReadAsItStands) {
  DiaryFolder folder;
  write_small_diary(folder);
  const auto before = folder.contents();
  // Another diary writing the day holds its lock; the export takes none and is not held up.
  const int writer = ::open(folder.path("12-25-93").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  // A flock lock belongs to the open file, not to the process, so it would hold up an export that
  // locked the day through its own descriptor, even within this one process. LOCK_NB makes the
  // test fail rather than wait if the lock cannot be had.
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  const CommandRun text = run_export(in(folder));
  const CommandRun json = run_export(in(folder, {"12-25-93", "11-11-11"}, true));
  ::close(writer);
  EXPECT_EQ(text.out, golden("small_diary.md"));
  // The status is 1 because of 11-11-11, which has no day file; the locked day is not the cause.
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(folder.contents(), before);
}

TEST(ExportDays, NoByteOfADayReachesTheOutputAsAControlCharacter) {
  DiaryFolder folder;
  std::string every;
  for (int b = 0; b < 256; ++b) {
    // Byte 26 is DOS's end-of-file mark: a reader that stops at it would not get to the bytes from
    // 27 on, and they would go untested.
    if (b != 26) every.push_back(static_cast<char>(b));
  }
  folder.write("QLDATES.LST", index_of({"01-01-94"}));
  // Whole terminal sequences on top of the single bytes: one sets a window title, one clears the
  // screen, and one starts with 0x9b, the one-byte form of ESC [. The literal is split because the
  // 3 and 1 after \x9b are hex digits.
  folder.write("01-01-94", every +
                               "\x1b]0;title\x07\x1b[2J\x9b"
                               "31m");
  for (bool json : {false, true}) {
    const CommandRun run = run_export(in(folder, {}, json));
    EXPECT_EQ(run.status, 0);
    for (std::size_t i = 0; i < run.out.size(); ++i) {
      const auto byte = static_cast<unsigned char>(run.out[i]);
      // Newline is the one byte below 0x20 that may appear, as it ends the lines of both forms.
      EXPECT_TRUE(byte >= 0x20 || byte == '\n') << "byte " << int(byte) << " at " << i;
      EXPECT_NE(byte, 0x7f) << "at " << i;
      // In UTF-8, 0xc2 followed by 0x80 to 0x9f encodes the control characters U+0080 to U+009F,
      // which some terminals obey; from 0xa0 on the characters are printable. Were 0xc2 the last
      // byte, index i + 1 would give the string's closing null and the check would fail.
      if (byte == 0xc2) {
        EXPECT_GE(static_cast<unsigned char>(run.out[i + 1]), 0xa0);
      }
    }
  }
}

}  // namespace
}  // namespace quillbox::cli

namespace quillbox::cli {
namespace {

TEST(ExportDays, EmptyItemsAndTrailingBlanksNameNoDay) {
  struct Case {
    const char* name;
    std::string index;
  };
  // Each index names the same two days with empty or blank items in other places, so one expected
  // output fits all four. A blank item taken for a date would show as a heading, a message or an
  // extra JSON object.
  const Case cases[] = {
      {"empty lines", "\r\n12-25-93\r\n\r\n\r\n01-01-94\r\n\r\n"},
      {"blank lines and an empty quoted item", "   \r\n12-25-93\r\n\"\"\r\n01-01-94\r\n"},
      {"an empty item between commas", "12-25-93,,01-01-94\r\n"},
      {"blanks after the last line", "12-25-93\r\n01-01-94\r\n    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiaryFolder folder;
    folder.write("QLDATES.LST", c.index);
    folder.write("12-25-93", "one");
    folder.write("01-01-94", "two");
    const CommandRun text = run_export(in(folder));
    EXPECT_EQ(text.out, "# 12-25-93\n\none\n\n# 01-01-94\n\ntwo\n");
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.status, 0);
    const CommandRun json = run_export(in(folder, {}, true));
    EXPECT_EQ(json.out,
              "[\n{\"date\": \"12-25-93\", \"iso\": \"1993-12-25\", \"text\": \"one\"},\n"
              "{\"date\": \"01-01-94\", \"iso\": \"1994-01-01\", \"text\": \"two\"}\n]\n");
    EXPECT_EQ(json.status, 0);
  }
}

TEST(ExportDays, ADateAddedAfterPartOfAnIndexLineIsExported) {
  // What W leaves after an index that ended in "12-2": the new date on a line of its own.
  DiaryFolder folder;
  // The part of a date is followed by a whole line here, so it must be recognised away from the
  // end of the index as well.
  folder.write("QLDATES.LST", "12-2\r\n05-05-05\r\n");
  folder.write("05-05-05", "kept");
  const CommandRun run = run_export(in(folder));
  EXPECT_EQ(run.out, "# 05-05-05\n\nkept\n");
  // The part of a line is a date cut short by a crash: passed over with a note.
  EXPECT_EQ(run.err, "quillbox: the index's line '12-2' is a date cut short by a crash\n");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace quillbox::cli

namespace quillbox::cli {
namespace {

using Call = support::FaultyFiles::Call;

// The JSON export is one whole array however the reading ends once the index is open.
TEST(ExportDays, JsonIsOneWholeArrayWhateverFailsAfterTheIndexOpened) {
  struct Case {
    const char* name;
    int failing_read;  // the nth read of the host's file calls fails
    std::string out;
  };
  // The index of 10,000 lines (100,000 bytes) is read 64 KiB at a time: its first 65,536 bytes,
  // then the day of 160 bytes (a read and the one that finds its end), then the rest of the
  // index and the read that finds its end. A day that fails is closed with what it had handed on.
  const std::string day = "{\"date\": \"01-01-94\", \"iso\": \"1994-01-01\", \"text\": \"" +
                          std::string(80, 'a') + "\\u000A" + std::string(80, 'b') + "\"}";
  // By number of the read: 1 is the index's first block, 2 the day's text, 3 the day's end, 4 the
  // rest of the index and 5 its end. Failing the second leaves an object with an empty text, as it
  // was begun before the read; failing the fourth or fifth comes after the whole day and costs it
  // nothing.
  const Case cases[] = {
      {"the index fails before its first item", 1, "[]\n"},
      {"the day fails", 2,
       "[\n{\"date\": \"01-01-94\", \"iso\": \"1994-01-01\", \"text\": \"\"}\n]\n"},
      {"the index fails part-way, after the day", 4, "[\n" + day + "\n]\n"},
      {"the index fails at its end", 5, "[\n" + day + "\n]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiaryFolder folder;
    std::string index;
    // Ten bytes a line make 100,000, so 34,464 are left after the first block of 65,536 and need a
    // further read. All lines name one date, which is exported once, so the repeats add no reads
    // of the day and the numbering holds.
    for (int i = 0; i < 10000; ++i)
      index += "01-01-94\r\n";
    folder.write("QLDATES.LST", index);
    folder.write("01-01-94", std::string(80, 'a') + std::string(80, 'b'));
    support::FaultyFiles faulty;
    faulty.fail(Call::read, c.failing_read, EIO);
    ExportRequest request = in(folder, {}, true);
    request.host = &faulty;
    const CommandRun run = run_export(request);
    EXPECT_EQ(run.out, c.out);
    // The wording is left open, as the failure may concern the index or the day; what counts is
    // that a whole array does not hide it, and the status is 1 too.
    EXPECT_NE(run.err, "");
    EXPECT_EQ(run.status, 1);
  }
}

}  // namespace
}  // namespace quillbox::cli
