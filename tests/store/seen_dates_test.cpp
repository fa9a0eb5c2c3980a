// The dates the command line remembers from the index: those with a day file and those without
// one, each up to its own bound, past which a date is not remembered.
#include "store/seen_dates.h"

#include <gtest/gtest.h>

namespace quillbox {
namespace {

TEST(SeenDates, EachKindRememberedUpToItsBound) {
  SeenDates seen(2, 1);
  EXPECT_FALSE(seen.seen("01-01-94"));
  seen.add_day("01-01-94");
  seen.add_day("01-02-94");
  seen.add_day("01-03-94");  // past the bound of days
  seen.add_missing("11-11-11");
  seen.add_missing("11-11-12");  // past the bound of dates without a day
  seen.add_day("01-01-94");      // again: still one place taken
  struct Case {
    const char* date;
    bool remembered;
  };
  for (const Case& c : {Case{"01-01-94", true}, Case{"01-02-94", true}, Case{"01-03-94", false},
                        Case{"11-11-11", true}, Case{"11-11-12", false}}) {
    EXPECT_EQ(seen.seen(c.date), c.remembered) << c.date;
  }
}

TEST(SeenDates, TheBoundsOfTheCommandLine) {
  SeenDates seen;
  for (std::size_t n = 0; n <= kRememberedMissing; ++n)
    seen.add_missing("m" + std::to_string(n));
  EXPECT_TRUE(seen.seen("m" + std::to_string(kRememberedMissing - 1)));
  EXPECT_FALSE(seen.seen("m" + std::to_string(kRememberedMissing)));
  for (std::size_t n = 0; n <= kRememberedDays; ++n)
    seen.add_day("d" + std::to_string(n));
  EXPECT_TRUE(seen.seen("d" + std::to_string(kRememberedDays - 1)));
  EXPECT_FALSE(seen.seen("d" + std::to_string(kRememberedDays)));
}

}  // namespace
}  // namespace quillbox
