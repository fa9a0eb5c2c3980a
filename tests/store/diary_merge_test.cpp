// The merge rules of the diary's files: the day file, the index and the key file, over tables of
// cases and over random histories (a base, and two sides that each append to it).
#include "store/diary_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/day_text.h"

namespace quillbox::diary_merge {
namespace {

TEST(DiaryMerge, DayFileCases) {
  struct Case {
    const char* base;
    const char* ours;
    const char* theirs;
    const char* merged;
  };
  for (const Case& c : {
           Case{"ab", "abc", "ab", "abc"},               // theirs unchanged
           Case{"ab", "ab", "abcd", "abcd"},             // ours unchanged
           Case{"ab", "abc", "abcd", "abcd"},            // theirs is ours plus more
           Case{"ab", "abX", "abY", "abX\rY"},           // an Enter between the two additions
           Case{"ab", "abX\r", "abY", "abX\rY"},         // ours' addition ends a line already
           Case{"", "one", "two", "one\rtwo"},           // a day begun on both sides
           Case{"ab", "abX\x1a rest", "abY", "abX\rY"},  // read up to byte 26
           Case{"abZZ", "abX", "abY", "abX\rY"},         // a base neither side kept whole
           // Both added a Backspace first: theirs' added keys are all after the base.
           // they would reach the row above, so an empty row stands between.
           Case{"ab", "ab\x1dX", "ab\x1d\x1dY", "ab\x1dX\r\r\x1d\x1dY"},
           Case{"ab", "abX\r", "ab\x1e\x1eY", "abX\r\r\r\x1e\x1eY"},  // two rows up: two empty rows
       }) {
    EXPECT_EQ(merge_day(c.base, c.ours, c.theirs), c.merged) << c.ours << " / " << c.theirs;
  }
}

// A day is read off from the editor's first row, with rows above it: where ours' keys took the
// cursor up there (home), theirs' cursor-up keys must still find empty rows, not ours' words.
TEST(DiaryMerge, TheirsKeysMovingUpLeaveOursLinesAsTheyWere) {
  const std::string base = "line one\rline two\x1e\x1e\x0b";
  const std::string ours = base + "more";
  const std::string theirs = base + "\x1e\x1e\x1eup\x1f\x1f";
  const Bytes merged = merge_day(base, ours, theirs);
  const std::vector<Bytes> our_lines = day_lines(ours);
  const std::vector<Bytes> merged_lines = day_lines(merged);
  ASSERT_GE(merged_lines.size(), our_lines.size());
  EXPECT_TRUE(std::equal(our_lines.begin(), our_lines.end(), merged_lines.begin()));
  EXPECT_EQ(merged.substr(merged.size() - 7), "\x1e\x1e\x1eup\x1f\x1f");
}

TEST(DiaryMerge, IndexCases) {
  struct Case {
    const char* base;
    const char* ours;
    const char* theirs;
    const char* merged;
  };
  const std::string a = "01-01-93\r\n";
  const std::string b = "01-02-93\r\n";
  const std::string c = "01-03-93\r\n";
  for (const Case& k : {
           Case{"A\r\n", "A\r\nB\r\n", "A\r\n", "A\r\nB\r\n"},
           Case{"", "01-01-93\r\n", "01-02-93\r\n", "01-01-93\r\n01-02-93\r\n"},
           // Both added the same date, and each one more: each date once, ours first.
           Case{"01-01-93\r\n", "01-01-93\r\n01-02-93\r\n01-03-93\r\n",
                "01-01-93\r\n01-03-93\r\n01-04-93\r\n",
                "01-01-93\r\n01-02-93\r\n01-03-93\r\n01-04-93\r\n"},
           // A last line without its line end, and a line that is no date, kept as it stands.
           Case{"", "01-01-93\r\nnot a date\r\n", "not a date\r\n01-02-93",
                "01-01-93\r\nnot a date\r\nnot a date\r\n01-02-93\r\n"},
           // A date with blanks around it is the same date; up to byte 26 only.
           Case{"",
                "01-01-93\r\n\x1a"
                "01-05-93\r\n",
                "  01-01-93 \r\n01-02-93\r\n", "01-01-93\r\n01-02-93\r\n"},
       }) {
    EXPECT_EQ(merge_index(k.base, k.ours, k.theirs), k.merged) << k.ours << " / " << k.theirs;
  }
  EXPECT_EQ(merge_index(a, a + b, a + c), a + b + c);
}

TEST(DiaryMerge, CopiesWithoutABase) {
  // The ancestor ends at the last line end the copies share: "three" stays whole.
  EXPECT_EQ(merge_day_copies("one\rtwo\r", "one\rthree\r"), "one\rtwo\rthree\r");
  EXPECT_EQ(merge_day_copies("onetwo", "onethree"), "onetwo\ronethree");
  // A copy merged in before brings nothing again; nor does a copy that is ours' beginning.
  const Bytes once = merge_day_copies("one\rtwo\r", "one\rthree\r");
  EXPECT_EQ(merge_day_copies(once, "one\rthree\r"), once);
  EXPECT_EQ(merge_day_copies(once + "four", "one\rthree\r"), once + "four");
  EXPECT_EQ(merge_day_copies("one\rtwo", "one\r"), "one\rtwo");
  // The index: whole lines, never a piece of one, and merging again changes nothing.
  const Bytes index = merge_index_copies("01-01-93\r\n01-02-93\r\n", "01-01-93\r\n01-03-93\r\n");
  EXPECT_EQ(index, "01-01-93\r\n01-02-93\r\n01-03-93\r\n");
  EXPECT_EQ(merge_index_copies(index, "01-01-93\r\n01-03-93\r\n"), index);
  EXPECT_EQ(common_ancestor("ab\r\ncd", "ab\r\nce"), "ab\r\n");
  EXPECT_EQ(common_ancestor("ab\rcd", "ab\rce"), "ab\r");
}

TEST(DiaryMerge, KeyFile) {
  EXPECT_EQ(merge_key_file("k0", "k0", "k1"), "k1");
  EXPECT_EQ(merge_key_file("k0", "k1", "k0"), "k1");
  EXPECT_EQ(merge_key_file("k0", "k1", "k1"), "k1");
  EXPECT_EQ(merge_key_file("", "k1", "k1"), "k1");
  EXPECT_FALSE(merge_key_file("k0", "k1", "k2").has_value());
  EXPECT_FALSE(merge_key_file("", "k1", "k2").has_value());
}

TEST(DiaryMerge, KindsByName) {
  EXPECT_EQ(kind_of("QLDATES.LST"), FileKind::index);
  EXPECT_EQ(kind_of("sub/qldates.lst"), FileKind::index);
  EXPECT_EQ(kind_of("12-25-93"), FileKind::day);
  EXPECT_EQ(kind_of("a/12-25-93"), FileKind::day);
  EXPECT_EQ(kind_of("QLPASS.KEY"), FileKind::key_file);
  EXPECT_EQ(kind_of("notes.txt"), FileKind::other);
}

// Keys as typed: letters, spaces, Enter and Backspace.
std::string typed(std::mt19937& random, std::size_t most) {
  static constexpr char kKeys[] = "abcdefgh  \r\x1d";
  std::uniform_int_distribution<std::size_t> length(0, most);
  std::uniform_int_distribution<std::size_t> key(0, sizeof kKeys - 2);
  std::string keys(length(random), ' ');
  for (char& k : keys)
    k = kKeys[key(random)];
  return keys;
}

TEST(DiaryMerge, RandomDayHistoriesLoseNoKey) {
  std::mt19937 random(20270103);
  for (int round = 0; round < 3000; ++round) {
    const std::string base = typed(random, 200);
    const std::string ours_added = typed(random, 200);
    const std::string theirs_added = typed(random, 200);
    const std::string ours = base + ours_added;
    const std::string theirs = base + theirs_added;
    const Bytes merged = merge_day(base, ours, theirs);
    SCOPED_TRACE(round);
    // Ours whole first; then theirs' added keys whole at the end.
    ASSERT_EQ(merged.substr(0, ours.size()), ours);
    if (ours.substr(0, theirs.size()) == theirs || theirs.substr(0, ours.size()) == ours) {
      ASSERT_EQ(merged, ours.size() >= theirs.size() ? ours : theirs);
      continue;
    }
    const std::string& theirs_new = theirs_added;
    ASSERT_GE(merged.size(), ours.size() + theirs_new.size());
    ASSERT_EQ(merged.substr(merged.size() - theirs_new.size()), theirs_new);
    const std::string between =
        merged.substr(ours.size(), merged.size() - ours.size() - theirs_new.size());
    ASSERT_EQ(between.find_first_not_of('\r'), std::string::npos);
    ASSERT_GE(between.size(), ours.back() == '\r' ? 0U : 1U);
    // The reader shows ours' lines as they were, theirs' text after them on lines of its own.
    const std::vector<Bytes> our_lines = day_lines(ours);
    const std::vector<Bytes> merged_lines = day_lines(merged);
    ASSERT_GE(merged_lines.size(), our_lines.size());
    for (std::size_t i = 0; i < our_lines.size(); ++i)
      ASSERT_EQ(merged_lines[i], our_lines[i]) << i;
    // Merged once, merging ours again changes nothing.
    ASSERT_EQ(merge_day(ours, merged, ours), merged);
  }
}

std::vector<std::string> random_dates(std::mt19937& random, std::size_t most) {
  std::uniform_int_distribution<std::size_t> count(0, most);
  std::uniform_int_distribution<int> day(1, 28);
  std::vector<std::string> dates(count(random));
  for (std::string& d : dates) {
    const int n = day(random);
    d = "01-" + std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10) +
        "-93";
  }
  return dates;
}

std::string index_text(const std::vector<std::string>& dates) {
  std::string text;
  std::set<std::string> seen;
  for (const std::string& d : dates) {
    if (seen.insert(d).second) text += d + "\r\n";
  }
  return text;
}

TEST(DiaryMerge, RandomIndexHistoriesKeepEachDateOnce) {
  std::mt19937 random(1993);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> base = random_dates(random, 6);
    std::vector<std::string> ours = base;
    std::vector<std::string> theirs = base;
    for (const std::string& d : random_dates(random, 6))
      ours.push_back(d);
    for (const std::string& d : random_dates(random, 6))
      theirs.push_back(d);
    const std::string merged = merge_index(index_text(base), index_text(ours), index_text(theirs));
    SCOPED_TRACE(round);
    // Ours' lines whole first, then every date of theirs once, in their order.
    ASSERT_EQ(merged.substr(0, index_text(ours).size()), index_text(ours));
    std::vector<std::string> all = ours;
    all.insert(all.end(), theirs.begin(), theirs.end());
    ASSERT_EQ(merged, index_text(all));
  }
}

}  // namespace
}  // namespace quillbox::diary_merge
