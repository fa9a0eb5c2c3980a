// Waiting for a key costs no wake-ups: in every state that waits for a key with nothing timed
// pending, ten idle minutes are one read of the terminal.
#include <gtest/gtest.h>

#include "support/program_run.h"

namespace quillbox::support {
namespace {

struct IdleCase {
  const char* state;
  const char* keys;                // from the menu to the state
  std::vector<std::string> after;  // then out to the end, a second apart
};

class IdleWait : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleWait, TenIdleMinutesAreOneRead) {
  const IdleCase& c = GetParam();
  ProgramRun run;
  int reads_before = 0;
  run.past_title().type(c.keys).check([&] { reads_before = run.terminal().reads(); });
  run.wait_seconds(600).check([&] {
    // The read that waited, and the one that now finds the next key.
    EXPECT_LE(run.terminal().reads() - reads_before, 2) << c.state;
  });
  for (std::size_t i = 0; i < c.after.size(); ++i) {
    if (i > 0) run.wait_seconds(1);
    run.type(c.after[i]);
  }
  run.run();
  EXPECT_FALSE(run.terminal().ran_out());
}

INSTANTIATE_TEST_SUITE_P(States, IdleWait,
                         ::testing::Values(IdleCase{"main menu", "", {"q", "x"}},
                                           IdleCase{
                                               "Y/N question", "w", {"y", "\x1b", "x", "q", "x"}},
                                           IdleCase{"editor", "wy", {"\x1b", "x", "q", "x"}},
                                           IdleCase{"file saved notice", "wy\x1b", {"x", "q", "x"}},
                                           IdleCase{"closing screen", "q", {"x"}}));

// Keys typed and then a rest: one wake-up saves them a second after the first key, and the
// rest costs nothing more.
TEST(IdleWaitAfterTyping, OneTimedWakeUpSavesTheKeysThenNone) {
  ProgramRun run;
  int reads_before = 0;
  run.past_title().type("w").type("y").wait_seconds(3).type("ab").check(
      [&] { reads_before = run.terminal().reads(); });
  run.wait_seconds(600).check([&] {
    // The read that ran out at the save, the one that waited, and the one that finds the key.
    EXPECT_LE(run.terminal().reads() - reads_before, 3);
    EXPECT_EQ(run.read_file("12-22-26"), "ab");
  });
  run.type(keys::esc).type("x").type("q").type("x");
  run.run();
  EXPECT_FALSE(run.terminal().ran_out());
}

}  // namespace
}  // namespace quillbox::support
