// The date index through the store: a new date is always one whole line of its own, whatever the
// index ended in, and nothing before it is ever rewritten; the writer's search.
#include "store/date_index.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "basics/run_error.h"
#include "support/diary_folder.h"

namespace quillbox {
namespace {

using support::DiaryFolder;

TEST(DateIndex, ANewDateStartsALineOfItsOwn) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;  // the index once 05-05-05 is appended
  };
  const Case cases[] = {
      {"no index yet", "", "05-05-05\r\n"},
      {"whole lines", "01-01-93\r\n", "01-01-93\r\n05-05-05\r\n"},
      {"part of a line (a full disk)", "12-2", "12-2\r\n05-05-05\r\n"},
      {"part of a line and blanks", "12-2  ", "12-2  \r\n05-05-05\r\n"},
      {"a line end alone", "01-01-93\r", "01-01-93\r05-05-05\r\n"},
      // A lone LF joins two lines, and the CR directly after it is dropped: a blank ends that.
      {"a lone line feed", "01-01-93\n", "01-01-93\n \r\n05-05-05\r\n"},
      {"a lone line feed and blanks", "01-01-93\n  ", "01-01-93\n   \r\n05-05-05\r\n"},
      {"a CR after a lone line feed", "01-01-93\n\r", "01-01-93\n\r \r\n05-05-05\r\n"},
      {"blanks after CR LF", "01-01-93\r\n  ", "01-01-93\r\n  05-05-05\r\n"},
      {"blanks after a line end (no item)", "01-01-93\r\n   ", "01-01-93\r\n   05-05-05\r\n"},
      {"only blanks", "   ", "   05-05-05\r\n"},
      // Appending starts at a byte 26 among the last 128 bytes: what stands before it counts.
      {"part of a line before byte 26", "01-01-93\r\n12-2\x1ajunk",
       "01-01-93\r\n12-2\r\n05-05-05\r\n"},
      {"a whole line before byte 26", "01-01-93\r\n\x1ajunk", "01-01-93\r\n05-05-05\r\n"},
      // The blanks are looked back over past one block of the channel.
      {"part of a line before many blanks", "12-2" + std::string(1500, ' '),
       "12-2" + std::string(1500, ' ') + "\r\n05-05-05\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiaryFolder folder;
    if (!c.before.empty()) folder.write("QLDATES.LST", c.before);
    Files files(folder.dir());
    IndexAfterFailure after = IndexAfterFailure::cut_back;
    append_date_line(files, 1, "05-05-05", after);
    EXPECT_EQ(after, IndexAfterFailure::untouched);
    EXPECT_FALSE(files.is_open(1));
    EXPECT_EQ(support::read_file(folder.path("QLDATES.LST")), c.after);
    // Read back as the date list reads it, the new date is one item of its own.
    open_index(files, 1);
    Bytes last;
    try {
      while (!index_at_end(files, 1))
        last = next_index_item(files, 1);
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), err::input_past_end);
    }
    files.close_file(1);
    EXPECT_EQ(last, "05-05-05");
  }
}

TEST(DateIndex, TheWritersSearch) {
  struct Case {
    const char* name;
    const char* index;  // nullptr: no index
    bool holds;
  };
  const Case cases[] = {
      {"no index", nullptr, false},
      {"the date on a line", "01-01-93\r\n05-05-05\r\n", true},
      {"only other dates", "01-01-93\r\n", false},
      {"blanks after the last date", "01-01-93\r\n   ", false},
      {"the date with blanks around it", "  05-05-05  \r\n", true},
      {"the date run on to part of a line", "12-205-05-05\r\n", false},
      {"an item that begins with the date", "05-05-0512\r\n", false},
      {"an item that begins with the date, then the date", "05-05-05x\r\n05-05-05\r\n", true},
  };
  // An item of any length is passed over, and what follows it is still searched: the date
  // begins an item of 300 bytes, and stands on its own after one of 3 MB.
  const std::string long_then_date =
      "05-05-05" + std::string(292, 'x') + "\r\n" + std::string(3 << 20, 'y') + "\r\n05-05-05\r\n";
  const std::string only_long = "05-05-05" + std::string(292, 'x') + "\r\n";
  for (const auto& [index, holds] : {std::pair{long_then_date, true}, {only_long, false}}) {
    DiaryFolder folder;
    folder.write("QLDATES.LST", index);
    Files files(folder.dir());
    EXPECT_EQ(index_holds(files, 1, "05-05-05"), holds);
    EXPECT_FALSE(files.is_open(1));
    EXPECT_EQ(index_dates(files, 1).count("05-05-05"), holds ? 1u : 0u);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiaryFolder folder;
    if (c.index) folder.write("QLDATES.LST", c.index);
    Files files(folder.dir());
    EXPECT_EQ(index_holds(files, 1, "05-05-05"), c.holds);
    EXPECT_FALSE(files.is_open(1));
  }
}

}  // namespace
}  // namespace quillbox
