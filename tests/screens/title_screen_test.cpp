// The title screen and its 15-second wait, on the virtual clock.
#include <gtest/gtest.h>

#include "support/program_run.h"

namespace quillbox::support {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

TEST(TitleScreen, ShowsItsRowsAndWaits273Ticks) {
  ProgramRun run;
  Nanos started{0};
  Nanos menu_shown{0};
  run.check([&] { started = run.terminal().now(); })
      .expect_screen("title")
      .wait_seconds(14.99)
      .check([&] {
        // Still the title: 273 ticks are 14.9945 s.
        EXPECT_EQ(row_text(run.screen(), 4), std::string(80, ' '));
      })
      .wait_seconds(0.01)
      .check([&] { menu_shown = run.terminal().now(); })
      .expect_screen("main_menu")
      .type("Q")
      .type("x");
  run.run();
  const auto waited = duration_cast<milliseconds>(menu_shown - started).count();
  EXPECT_GE(waited, 14994);
  EXPECT_LE(waited, 15000);
}

TEST(TitleScreen, AKeyEndsTheWaitAndBecomesTheFirstChoice) {
  ProgramRun run;
  Nanos started{0};
  run.check([&] { started = run.terminal().now(); })
      .wait_seconds(3)
      .type("q")  // ends the title and chooses Quit
      .check([&] {
        EXPECT_EQ(duration_cast<milliseconds>(run.terminal().now() - started).count(), 3000);
      })
      .expect_screen("closing_screen")
      .type("x");
  run.run();
  EXPECT_FALSE(run.terminal().ran_out());
}

TEST(TitleScreen, AKeyTypedWhileTheTitleIsDrawnDoesNotShortenIt) {
  ProgramRun run;
  // The key is there before the wait begins: the title stays its full time, then the menu
  // takes the key as its first choice.
  run.type("q").wait_seconds(14.9).check([&] {
    EXPECT_EQ(row_text(run.screen(), 4), std::string(80, ' ')) << "the title ended early";
  });
  run.wait_seconds(0.2).expect_screen("closing_screen").type("x");
  run.run();
  EXPECT_FALSE(run.terminal().ran_out());
}

}  // namespace
}  // namespace quillbox::support
