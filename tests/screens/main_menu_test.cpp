// The main menu, its wrong-key beeps and the closing screen, run whole.
#include <gtest/gtest.h>

#include "support/program_run.h"

namespace quillbox::support {
namespace {

TEST(MainMenu, DrawsTheMenuAndQuitsThroughTheClosingScreen) {
  ProgramRun run;
  run.past_title().expect_screen("main_menu").type("Q").expect_screen("closing_screen").type("x");
  ProgramEnd end = run.run();
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.signal, 0);
  EXPECT_FALSE(run.terminal().ran_out());
  // The closing screen is cleared before the end; nothing was written to the diary's folder.
  EXPECT_EQ(row_text(run.screen(), 10), std::string(80, ' '));
  EXPECT_TRUE(std::filesystem::is_empty(run.dir()));
}

TEST(MainMenu, LowerCaseQuitsToo) {
  ProgramRun run;
  run.past_title().type("q").expect_screen("closing_screen").type(keys::enter);
  EXPECT_EQ(run.run().status, 0);
  EXPECT_FALSE(run.terminal().ran_out());
}

TEST(MainMenu, AKeyThatIsNoChoiceBeepsThreeTimesWithoutARedraw) {
  ProgramRun run;
  std::string before;
  run.past_title().check([&] {
    before = screen_dump(run.screen());
    run.terminal().clear_output();
  });
  std::uint64_t beeps = 0;
  for (const std::string& key : {std::string("x"), keys::esc, keys::f1, std::string("1")}) {
    run.type(key).check([&] {
      beeps += 3;
      EXPECT_EQ(run.console().bells_rung(), beeps);
      EXPECT_EQ(screen_dump(run.screen()), before);
      // Three BEL and nothing else went to the terminal: the menu was not drawn again.
      EXPECT_EQ(run.terminal().output(), "\a\a\a");
      run.terminal().clear_output();
    });
  }
  run.type("Q").type("x");
  run.run();
}

}  // namespace
}  // namespace quillbox::support
