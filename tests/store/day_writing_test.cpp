// The rules of writing a day without a screen: the files it makes and in which order, the day
// file that the index lacks kept, the names refused, and the step named when a failure comes.
#include "store/day_writing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "basics/run_error.h"
#include "support/diary_folder.h"
#include "support/faulty_files.h"

namespace quillbox {
namespace {

using support::DiaryFolder;
using support::read_file;

TEST(DayWriting, ANewDayGetsItsFileThenItsLine) {
  DiaryFolder folder;
  Files files(folder.dir());
  DayWriting writing(files);
  ASSERT_FALSE(writing.date_on_file("05-05-05"));
  // True means that the day file was not there before. The call makes that file and adds the index
  // line, and open_day comes after it.
  EXPECT_TRUE(writing.add_day("05-05-05"));
  writing.open_day("05-05-05");
  writing.store_keys("ab");
  writing.store_keys(std::string(1, '\x1d'));
  writing.store_keys("c\r");
  writing.save_day();
  EXPECT_EQ(read_file(folder.path("QLDATES.LST")), "05-05-05\r\n");
  // A Backspace is stored as a key of its own, so the file keeps five bytes, the erased b among
  // them. The literal is split because the c would otherwise be read as part of the hex escape.
  EXPECT_EQ(read_file(folder.path("05-05-05")),
            "ab\x1d"
            "c\r");
  EXPECT_TRUE(writing.date_on_file("05-05-05"));
  EXPECT_FALSE(files.is_open(1));
}

TEST(DayWriting, ADayFileThatTheIndexLacksKeepsItsText) {
  DiaryFolder folder;
  folder.write("05-05-05", "old");
  Files files(folder.dir());
  DayWriting writing(files);
  // The result speaks of the day file, not of the index: the file was there, so it is false,
  // although the index line is still added. The old text stays and the new keys go after it.
  EXPECT_FALSE(writing.add_day("05-05-05"));  // not new
  writing.open_day("05-05-05");
  writing.store_keys("new");
  writing.save_day();
  EXPECT_EQ(read_file(folder.path("05-05-05")), "oldnew");
  EXPECT_EQ(read_file(folder.path("QLDATES.LST")), "05-05-05\r\n");
}

TEST(DayWriting, ADateThatNamesAPathElsewhereIsRefusedBeforeAnythingIsMade) {
  for (const char* date : {"12/25/93", "12\\25\\93", "C:-25-93"}) {
    SCOPED_TRACE(date);
    DiaryFolder folder;
    Files files(folder.dir());
    DayWriting writing(files);
    try {
      writing.add_day(date);
      // Without this, a call that throws nothing would skip the check in the catch block
      // unnoticed.
      ADD_FAILURE() << "not refused";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), err::bad_file_name);
    }
    EXPECT_EQ(writing.step(), WriteStep::use_date_as_name);
    EXPECT_EQ(step_words(writing.step()), "use this date as a file name");
    EXPECT_TRUE(folder.contents().empty());
  }
}

TEST(DayWriting, KeptDatesReadTheIndexOnceAndTakeInTheDatesAdded) {
  support::FaultyFiles faulty;
  DiaryFolder folder;
  folder.write("QLDATES.LST", "01-01-93\r\n \r\n02-02-93\r\n");
  // The first reading of the index fails: it is raised for that date and tried again.
  faulty.fail(support::FaultyFiles::Call::open, 1, EIO);
  Files files(folder.dir(), &faulty);
  DayWriting writing(files);
  writing.keep_dates();
  EXPECT_THROW(writing.date_on_file("01-01-93"), RunError);
  EXPECT_EQ(writing.step(), WriteStep::read_index);
  // A reading that failed must not be kept as an empty list, or this call would answer false for a
  // date that is there.
  EXPECT_TRUE(writing.date_on_file("01-01-93"));
  // Counted after the one good reading and compared before add_day, which has to open files to
  // write them.
  const int opens = faulty.calls(support::FaultyFiles::Call::open);
  EXPECT_TRUE(writing.date_on_file("02-02-93"));
  EXPECT_FALSE(writing.date_on_file("05-05-05"));
  EXPECT_EQ(faulty.calls(support::FaultyFiles::Call::open), opens) << "the index read again";
  EXPECT_TRUE(writing.add_day("05-05-05"));
  EXPECT_TRUE(writing.date_on_file("05-05-05"));
  EXPECT_FALSE(writing.date_on_file("06-06-06"));
  EXPECT_EQ(read_file(folder.path("QLDATES.LST")), "01-01-93\r\n \r\n02-02-93\r\n05-05-05\r\n");
}

TEST(DayWriting, AFailedIndexStoreIsCutBackAndNamed) {
  support::FaultyFiles faulty;
  DiaryFolder folder;
  folder.write("QLDATES.LST", "01-01-93\r\n");
  // The day file's creation stores nothing; the index's store is the first write.
  faulty.fail(support::FaultyFiles::Call::pwrite, 1, ENOSPC);
  Files files(folder.dir(), &faulty);
  DayWriting writing(files);
  try {
    writing.add_day("05-05-05");
    ADD_FAILURE() << "not refused";
  } catch (const RunError& e) {
    EXPECT_EQ(writing.failure_words(e.number()), "Disk full");
  }
  // The day file comes first and the index line second, so the failed write belongs to the second
  // step. The step and the state of the index can still be asked for after the throw.
  EXPECT_EQ(writing.step(), WriteStep::add_date);
  EXPECT_EQ(writing.index_after(), IndexAfterFailure::cut_back);
  EXPECT_EQ(writing.index_words(), "The index is left as it was before.");
  EXPECT_EQ(read_file(folder.path("QLDATES.LST")), "01-01-93\r\n");
  EXPECT_FALSE(files.is_open(1));
}

TEST(DayWriting, ALockRefusalOnTheDayFileIsAnotherDiary) {
  DiaryFolder folder;
  folder.write("QLDATES.LST", "05-05-05\r\n");
  folder.write("05-05-05", "old");
  // A second Files stands in for the other diary: each has its own channels, so both can use
  // number 1, and only the lock on the file clashes.
  Files other(folder.dir());
  other.open_file("a", 1, "05-05-05");  // another diary writing that day
  Files files(folder.dir());
  DayWriting writing(files);
  try {
    writing.open_day("05-05-05");
    ADD_FAILURE() << "not refused";
  } catch (const RunError& e) {
    EXPECT_EQ(writing.step(), WriteStep::open_day_file);
    // The words depend on the step as well as on the error: a lock refusal while the date is being
    // added names the date list instead.
    EXPECT_EQ(writing.failure_words(e.number()), "This day is open in another diary.");
  }
  other.close_file(1);
  EXPECT_EQ(read_file(folder.path("05-05-05")), "old");
}

}  // namespace
}  // namespace quillbox

namespace quillbox {
namespace {

TEST(DayWriting, ALockRefusalOnTheIndexIsAnotherDiaryAndChangesNothing) {
  DiaryFolder folder;
  folder.write("QLDATES.LST", "01-01-93\r\n");
  Files other(folder.dir());
  other.open_file("a", 1, "QLDATES.LST");  // another diary adding its own date
  Files files(folder.dir());
  DayWriting writing(files);
  try {
    writing.add_day("05-05-05");
    ADD_FAILURE() << "not refused";
  } catch (const RunError& e) {
    // The same step as with the full disk, but the refusal comes at the opening, before a byte is
    // stored, so there is nothing to cut back and nothing to say about the index.
    EXPECT_EQ(writing.step(), WriteStep::add_date);
    EXPECT_EQ(writing.failure_words(e.number()), "The date list is open in another diary.");
    EXPECT_EQ(writing.index_words(), "");  // the index was never open here
  }
  other.close_file(1);
  EXPECT_EQ(support::read_file(folder.path("QLDATES.LST")), "01-01-93\r\n");
}

}  // namespace
}  // namespace quillbox
