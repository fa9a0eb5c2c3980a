// The date prompt: today's date accepted on any key but N, a typed date and its refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/program_run.h"

namespace quillbox::support {
namespace {

int bells(const std::string& output) {
  return static_cast<int>(std::count(output.begin(), output.end(), '\x07'));
}

// W, then the date prompt's keys, then Esc at once in the editor and a key on "File saved.":
// the day chosen is the one whose (empty) day file exists afterwards.
std::string chosen_day(const std::vector<std::string>& prompt_keys) {
  ProgramRun run;
  run.past_title().type("W");
  for (const std::string& k : prompt_keys)
    run.type(k);
  run.wait_seconds(1).type(keys::esc).type("x").type("Q").type("x");
  run.run();
  std::string day;
  for (const auto& entry : std::filesystem::directory_iterator(run.dir())) {
    const std::string name = entry.path().filename().string();
    if (name != "QLDATES.LST") day = name;
  }
  return day;
}

TEST(DatePrompt, AnyKeyButNAcceptsTodaysDate) {
  for (const std::string key : {"y", "Y", "\r", "x", "\x1bOP"}) {
    EXPECT_EQ(chosen_day({key}), "12-22-26") << "key " << key;
  }
}

TEST(DatePrompt, TypedDatesAreTakenAsTheirFirstItem) {
  struct Case {
    std::string typed;
    std::string day;
  };
  const Case cases[] = {
      {"12-25-93\r", "12-25-93"},
      {"  12-25-93  \r", "12-25-93"},
      {"\"12-25-93\"\r", "12-25-93"},
      {"ab-cd-ef\r", "AB-CD-EF"},
      {"99-99-99\r", "99-99-99"},
      // Esc clears what was typed and the entry goes on.
      {"11-11-11\x1b", "12-24-93"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> k = {"n", c.typed};
    if (c.typed.back() == '\x1b') k.push_back("12-24-93\r");
    EXPECT_EQ(chosen_day(k), c.day) << c.typed;
  }
}

TEST(DatePrompt, ShowsTodayAndTheQuestion) {
  ProgramRun run;
  run.past_title()
      .type("W")
      .expect_screen("date_prompt")
      .type("N")
      .expect_screen("date_prompt_entry");
  run.type("12/25/93\r").check([&] {
    EXPECT_EQ(run.console().bells_rung(), 3u);
    EXPECT_EQ(bells(run.terminal().output()), 3);
  });
  run.expect_screen("date_prompt_refused");
  run.wait_seconds(1.1).expect_screen("date_prompt_after_refusal");
  run.type("12-25-93\r").wait_seconds(1).type(keys::esc).type("x").type("Q").type("x");
  run.run();
}

TEST(DatePrompt, RefusesWhatIsNotOfTheFormMmDdYy) {
  for (const std::string bad : {"12/25/93\r", "12-25-1993\r", "1-2-93\r", "\r", "ab\r"}) {
    ProgramRun run;
    run.past_title().type("W").type("n").type(bad).check([&] {
      EXPECT_EQ(run.console().bells_rung(), 3u) << bad;
      EXPECT_EQ(text_at(run.screen(), 16, 31, 21), "Invalid Date Format !") << bad;
      run.terminal().clear_output();
    });
    // A key typed during the pause goes to the next entry.
    run.type("0").wait_seconds(1.1).check([&] {
      EXPECT_EQ(row_text(run.screen(), 12).find("Date ="), std::string::npos);
      EXPECT_EQ(text_at(run.screen(), 14, 23, 42), "Enter new date in the format mm-dd-yy ? 0 ");
    });
    run.type("1-01-01\r").wait_seconds(1).type(keys::esc).type("x").type("Q").type("x");
    run.run();
    EXPECT_TRUE(run.exists("01-01-01")) << bad;
  }
}

TEST(DatePrompt, MoreThanOneItemAsksAgainWithoutABeep) {
  ProgramRun run;
  run.past_title().type("W").type("n").check([&] { run.terminal().clear_output(); });
  run.type("12,25,93\r").check([&] {
    EXPECT_EQ(bells(run.terminal().output()), 0);
    EXPECT_EQ(text_at(run.screen(), 16, 1, 15), "Redo from start");
    EXPECT_EQ(text_at(run.screen(), 17, 1, 2), "? ");
  });
  run.type("12-25-93\r").wait_seconds(1).type(keys::esc).type("x").type("Q").type("x");
  run.run();
  EXPECT_TRUE(run.exists("12-25-93"));
}

}  // namespace
}  // namespace quillbox::support
