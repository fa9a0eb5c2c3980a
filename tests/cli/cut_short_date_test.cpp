// A date cut short by a crash inside the index's append (the last line a part of a date, no
// day file for it) is passed over by export and search with a note, not a failure; anything
// else missing stays a failure, and the index is never rewritten.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "cli/command_runs.h"
#include "cli/export_days.h"
#include "cli/search_days.h"
#include "store/diary_names.h"
#include "support/diary_folder.h"

namespace quillbox::cli {
namespace {

using support::CommandRun;
using support::DiaryFolder;

TEST(CutShortDate, TheFormOfADateCutShort) {
  for (const char* item : {"0", "01", "01-", "01-0", "01-05", "01-05-", "01-05-2", "99-99-9"})
    EXPECT_TRUE(is_cut_short_date(item)) << item;
  for (const char* item :
       {"", "01-05-27", "01-05-271", "a", "01-a", "010", "01-05x", "01/05", "-1", "01--"})
    EXPECT_FALSE(is_cut_short_date(item)) << item;
}

struct TornCase {
  std::string tail;   // what stands after the whole lines
  bool day_file;      // a day file of that name exists
  std::string note;   // on standard error
  int export_status;  // and search's, for a word found
};

TEST(CutShortDate, ExportAndSearchPassOverIt) {
  const std::string cut_note = "quillbox: the index's line '01-0' is a date cut short by a crash\n";
  const TornCase cases[] = {
      {"01-0", false, cut_note, 0},
      {"01-0\r", false, cut_note, 0},
      {"01-0", true, "", 0},  // a day of that name is a day
      {"01-0x", false, "quillbox: no day file for 01-0x\n", 1},
      {"01-05-94", false, "quillbox: no day file for 01-05-94\n", 1},
  };
  for (const TornCase& c : cases) {
    SCOPED_TRACE(c.tail);
    DiaryFolder folder;
    const std::string index = "12-25-93\r\n" + c.tail;
    folder.write("QLDATES.LST", index);
    folder.write("12-25-93", "Snow");
    if (c.day_file) folder.write(c.tail, "Rain");
    const CommandRun e = run_export(folder.dir());
    EXPECT_EQ(e.status, c.export_status);
    EXPECT_EQ(e.err, c.note);
    EXPECT_EQ(e.out.substr(0, 17), "# 12-25-93\n\nSnow\n");
    const CommandRun s = run_search(folder, "snow");
    EXPECT_EQ(s.out, "12-25-93: Snow\n");
    EXPECT_EQ(s.err, c.note);
    EXPECT_EQ(s.status, c.export_status == 0 ? 0 : 2);
    EXPECT_EQ(std::get<2>(folder.contents().at("QLDATES.LST")), index);  // not rewritten
  }
}

}  // namespace
}  // namespace quillbox::cli
