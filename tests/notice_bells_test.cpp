// The bells of every notice and refusal: each notice rings exactly its own number, none rings
// where none belongs, and the terminal hears each of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/screen_emulator.h"

namespace quillbox::support {
namespace {

const std::string kToday = "12-22-26";  // the virtual terminal's date

struct NoticeCase {
  const char* name;
  std::vector<std::string> index_and_day;  // files placed first: the index, then today's text
  std::vector<std::string> keys;           // from the main menu to the notice
  int bells;
};

const NoticeCase kNotices[] = {
    {"a key that is no choice", {}, {"z"}, 3},
    {"no dates on file", {}, {"L"}, 0},
    {"the last page of the dates", {kToday + "\r\n", "x"}, {"L"}, 0},
    {"File Not Found !", {}, {"R", "y"}, 2},
    {"the end of a day", {kToday + "\r\n", "some text"}, {"R", "y"}, 0},
    {"Invalid Date Format !", {}, {"W", "n", "1/2/93\r"}, 3},
    {"Redo from start", {}, {"W", "n", "1,2\r"}, 0},
    {"New File . and File saved.", {}, {"W", "y", "", keys::esc}, 0},
    {"Existing file and File saved.", {kToday + "\r\n", "x"}, {"W", "y", "", keys::esc}, 0},
    {"New password:", {}, {"C"}, 0},
    {"The two passwords differ.", {}, {"C", "one\r", "two\r"}, 3},
    {"the closing screen", {}, {"Q"}, 0},
};

TEST(NoticeBells, EachNoticeRingsItsOwnNumberOfBells) {
  for (const NoticeCase& c : kNotices) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    if (!c.index_and_day.empty()) {
      run.write_file("QLDATES.LST", c.index_and_day[0]);
      run.write_file(kToday, c.index_and_day[1]);
    }
    std::uint64_t before = 0;
    run.past_title().check([&] {
      run.terminal().clear_output();
      before = run.console().bells_rung();
    });
    for (const std::string& key : c.keys) {
      if (key.empty()) {
        run.wait_seconds(2);  // the editor's notice pauses before it takes keys
      } else {
        run.type(key);
      }
    }
    bool counted = false;
    run.wait_seconds(2).check([&] {
      counted = true;
      EXPECT_EQ(run.console().bells_rung() - before, static_cast<std::uint64_t>(c.bells));
      EXPECT_EQ(bells_in(run.terminal().output()), c.bells);
    });
    run.terminal().hang_up();
    run.run();
    EXPECT_TRUE(counted) << "the program ended before the notice";
  }
}

}  // namespace
}  // namespace quillbox::support
