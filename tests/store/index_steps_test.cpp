// "+" through the date index: each step from where the last one ended gives what a search from
// the index's top gives, over indexes with repeated dates, blank lines and dates added between
// the steps, and a step from the end of a long index reads only what follows its place.
#include "store/index_steps.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files/files.h"
#include "store/date_index.h"
#include "support/diary_folder.h"
#include "support/faulty_files.h"
#include "support/temp_folder.h"

namespace quillbox {
namespace {

using support::FaultyFiles;

// The step as a search from the top makes it.
IndexSteps::Step step_from_top(const std::vector<std::string>& items, const std::string& date) {
  IndexSteps::Step step;
  for (std::size_t i = 0; i < items.size(); ++i) {
    step.item = items[i];
    if (items[i] == date) {
      if (i + 1 == items.size()) return {false, date};
      return {true, items[i + 1]};
    }
  }
  return step;
}

TEST(IndexSteps, EveryStepIsTheStepFromTheTop) {
  std::mt19937 random(33);
  for (int round = 0; round < 40; ++round) {
    support::TempFolder folder("quillbox-steps");
    const int count = 1 + static_cast<int>(random() % 12);
    std::vector<std::string> items;
    items.reserve(static_cast<std::size_t>(count) + 20);
    for (int i = 0; i < count; ++i)
      items.push_back("01-0" + std::to_string(1 + random() % 6) + "-94");
    folder.write("QLDATES.LST", support::index_of(items));
    Files files(folder.path());
    IndexSteps steps;
    std::string date = items[random() % items.size()];
    for (int n = 0; n < 20; ++n) {
      if (random() % 5 == 0) {  // another date added meanwhile
        items.push_back("02-0" + std::to_string(1 + random() % 3) + "-94");
        folder.write("QLDATES.LST", support::index_of(items));
      }
      if (random() % 7 == 0) date = items[random() % items.size()];  // a date picked anew
      open_index(files, 1);
      const IndexSteps::Step step = steps.next_after(files, 1, date);
      files.close_file(1);
      const IndexSteps::Step expected = step_from_top(items, date);
      ASSERT_EQ(step.stepped, expected.stepped) << "round " << round << " step " << n;
      ASSERT_EQ(step.item, expected.item) << "round " << round << " step " << n;
      date = step.item;
    }
  }
}

TEST(IndexSteps, AStepAtTheEndOfALongIndexReadsOnlyWhatFollows) {
  support::TempFolder folder("quillbox-steps");
  std::vector<std::string> items;
  items.reserve(20000);
  for (int i = 0; i < 20000; ++i)
    items.push_back(std::to_string(10 + i % 90) + "-" + std::to_string(10 + i / 90 % 90) + "-" +
                    std::to_string(10 + i / 8100));
  folder.write("QLDATES.LST", support::index_of(items));
  FaultyFiles faulty;
  Files files(folder.path(), &faulty);
  IndexSteps steps;
  open_index(files, 1);
  EXPECT_EQ(steps.next_after(files, 1, items[19990]).item, items[19991]);  // from the top
  files.close_file(1);
  const int reads_before =
      faulty.calls(FaultyFiles::Call::read) + faulty.calls(FaultyFiles::Call::pread);
  std::string date = items[19991];
  for (int i = 19992; i < 20000; ++i) {
    open_index(files, 1);
    const IndexSteps::Step step = steps.next_after(files, 1, date);
    files.close_file(1);
    EXPECT_TRUE(step.stepped);
    EXPECT_EQ(step.item, items[i]);
    date = step.item;
  }
  // One read of what follows each place (and one that finds the end), not the index again.
  EXPECT_LE(
      faulty.calls(FaultyFiles::Call::read) + faulty.calls(FaultyFiles::Call::pread) - reads_before,
      2 * 8);
  open_index(files, 1);
  EXPECT_FALSE(steps.next_after(files, 1, date).stepped);
  files.close_file(1);
}

// An index cut shorter than the place kept (edited by hand) is searched from its top.
TEST(IndexSteps, AnIndexCutShorterIsSearchedFromTheTop) {
  support::TempFolder folder("quillbox-steps");
  folder.write("QLDATES.LST", support::index_of({"01-01-94", "01-02-94", "01-03-94"}));
  Files files(folder.path());
  IndexSteps steps;
  open_index(files, 1);
  EXPECT_EQ(steps.next_after(files, 1, "01-01-94").item, "01-02-94");
  files.close_file(1);
  folder.write("QLDATES.LST", support::index_of({"01-02-94"}));
  open_index(files, 1);
  const IndexSteps::Step step = steps.next_after(files, 1, "01-02-94");
  files.close_file(1);
  EXPECT_FALSE(step.stepped);
  EXPECT_EQ(step.item, "01-02-94");
}

}  // namespace
}  // namespace quillbox
