// Listing dates, run whole: five to a row, 90 to a page, and the notice when there are none.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace quillbox::support {
namespace {

std::string dates(int count) {
  std::string index;
  for (int i = 1; i <= count; ++i) {
    char date[16];
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", i % 12 + 1, i % 28 + 1, i % 100);
    index += std::string(date) + "\r\n";
  }
  return index;
}

bool last_page(const TextScreen& screen) {
  return row_text(screen, 22).substr(29, 25) == "Last Page.. Press a Key..";
}
bool next_page(const TextScreen& screen) {
  return row_text(screen, 22).substr(21, 29) == "Press A Key For Next Page....";
}

TEST(ListDates, NoIndexGivesTheNotice) {
  ProgramRun run;
  run.past_title().type("L").expect_screen("no_dates").type("x").expect_screen("main_menu");
  run.type("Q").type("x");
  run.run();
}

TEST(ListDates, PagesOf90Dates) {
  struct Case {
    int count;  // dates in the index
    int turns;  // pages that end with "next page"
  };
  const Case cases[] = {{0, 0}, {1, 0}, {89, 0}, {90, 1}, {91, 1}, {181, 2}};
  for (const Case& c : cases) {
    ProgramRun run;
    run.write_file("QLDATES.LST", dates(c.count));
    run.past_title().type("L");
    for (int page = 0; page < c.turns; ++page) {
      run.check([&] { EXPECT_TRUE(next_page(run.screen())) << c.count; }).type(" ");
    }
    run.check([&] { EXPECT_TRUE(last_page(run.screen())) << c.count; });
    run.type("x").expect_screen("main_menu").type("Q").type("x");
    run.run();
    EXPECT_FALSE(run.terminal().ran_out()) << c.count;
  }
}

// A line of the index longer than a page shows as far as a page holds (1,520 characters):
// every page is the one of a line cut there, however long the line runs on.
TEST(ListDates, ALineLongerThanAPageIsShownAsFarAsThePageHolds) {
  const auto pages = [](const std::string& index) {
    ProgramRun run;
    run.write_file("QLDATES.LST", index);
    std::vector<std::string> shown;
    const auto look = [&] {
      std::string screen;
      for (int row = 1; row <= 25; ++row)
        screen += row_text(run.screen(), row) + "\n";
      shown.push_back(screen);
    };
    run.past_title().type("L").check(look).type(" ").check(look).type(" ").check(look);
    run.type("x").type("Q").type("x");
    run.run();
    return shown;
  };
  const std::string before = "01-02-03\r\n";
  const std::string after = "\r\n04-05-06\r\n";
  const std::vector<std::string> cut = pages(before + std::string(1520, 'x') + after);
  EXPECT_EQ(pages(before + std::string(1521, 'x') + after), cut);
  EXPECT_EQ(pages(before + std::string(3 << 20, 'x') + after), cut);
  EXPECT_NE(cut[0].find("01-02-03"), std::string::npos);
  EXPECT_NE(cut[0].find(std::string(80, 'x')), std::string::npos);
  EXPECT_NE(cut[1].find("04-05-06"), std::string::npos);
}

TEST(ListDates, AFullFirstPage) {
  ProgramRun run;
  run.write_file("QLDATES.LST", dates(91));
  run.past_title().type("L").expect_screen("list_first_page").type(" ");
  run.expect_screen("list_second_page").type("x").type("Q").type("x");
  run.run();
}

TEST(ListDates, AnIndexEditedByHand) {
  ProgramRun run;
  // Commas split a line, blanks are trimmed, quotes keep a comma, a byte 26 ends the file.
  run.write_file("QLDATES.LST",
                 "12-25-93\r\n  01-02-93  ,x\r\n\"a,b\"\r\n\r\nlonger than eight\r\n\x1a"
                 "05-05-05\r\n");
  run.past_title().type("L").expect_screen("list_edited").type("x").type("Q").type("x");
  run.run();
}

TEST(ListDates, LTwiceInARowListsTwice) {
  // The first listing closes channel 1 behind it: the second opens the index again.
  ProgramRun run;
  run.write_file("QLDATES.LST", "12-25-93\r\n01-02-94\r\n");
  run.past_title();
  for (int listing = 1; listing <= 2; ++listing) {
    run.type("L").check([&, listing] {
      EXPECT_EQ(text_at(run.screen(), 3, 1, 8), "12-25-93") << "listing " << listing;
      EXPECT_EQ(text_at(run.screen(), 3, 15, 8), "01-02-94") << "listing " << listing;
      EXPECT_TRUE(last_page(run.screen())) << "listing " << listing;
    });
    run.type("x").expect_screen("main_menu");
  }
  run.type("Q").type("x");
  run.run();
  EXPECT_FALSE(run.terminal().ran_out());
}

TEST(ListDates, AFailurePartWayLeavesTheNextListWorking) {
  ProgramRun run;
  // The index ends in blanks: the last read meets the end and fails part-way.
  run.write_file("QLDATES.LST", "12-25-93\r\n   ");
  run.past_title().type("L").check([&] {
    EXPECT_EQ(text_at(run.screen(), 12, 23, 38), "There are no dates currently on file .");
  });
  run.type("x").type("L").check([&] {
    EXPECT_EQ(text_at(run.screen(), 12, 23, 38), "There are no dates currently on file .");
  });
  run.type("x");
  // With the index mended, L lists again: channel 1 was closed by the notice.
  run.check([&] { run.write_file("QLDATES.LST", "12-25-93\r\n"); });
  run.type("L").check([&] {
    EXPECT_EQ(text_at(run.screen(), 3, 1, 8), "12-25-93");
    EXPECT_TRUE(last_page(run.screen()));
  });
  run.type("x").type("Q").type("x");
  run.run();
}

}  // namespace
}  // namespace quillbox::support
