// The editor in a real terminal (a tmux pane) after lines that wrap, backspaces, and enough
// Enters to scroll its view many times: the pane shows the text exactly as typed, the help
// rows below the view stay, and every text cell keeps the editor's colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support_e2e/tmux_session.h"

namespace quillbox::e2e {
namespace {

TEST(E2eEditorScroll, WrappedBackspacedAndScrolledTextShowsAsTyped) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.to_menu());
  tmux.type("W");
  ASSERT_TRUE(tmux.shows("Date = " + today_date()));
  tmux.type("y");
  ASSERT_TRUE(tmux.shows("Press <esc> To Save."));
  const std::vector<std::string> before = tmux.rows();

  // The text view's rows as typed, oldest first: a line of 100 keys takes two rows.
  std::vector<std::string> typed_rows;
  for (int i = 0; i < 30; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    const std::size_t length = i % 3 == 0 ? 100 : 40 + static_cast<std::size_t>(i);
    while (line.size() < length)
      line += static_cast<char>('a' + line.size() % 26);
    tmux.type(line + "xy");
    tmux.press("BSpace");
    tmux.press("BSpace");
    tmux.press("Enter");
    for (std::size_t k = 0; k < line.size(); k += 80)
      typed_rows.push_back(line.substr(k, 80));
  }
  typed_rows.push_back("");  // the row of the cursor
  const std::vector<std::string> view(typed_rows.end() - 21, typed_rows.end());
  ASSERT_TRUE(tmux.wait_until([&](const std::string&) {
    const std::vector<std::string> rows = tmux.rows();
    return std::equal(view.begin(), view.end(), rows.begin());
  })) << tmux.screen();
  const std::vector<std::string> rows = tmux.rows();
  for (int r = 22; r <= 24; ++r)
    EXPECT_EQ(rows[static_cast<std::size_t>(r - 1)], before[static_cast<std::size_t>(r - 1)]);
  const support::ScreenEmulator cells = tmux.cells();
  EXPECT_TRUE(cells.unexpected().empty()) << cells.unexpected().front();
  const int back = cells.cell(1, 1).attr >> 4;
  for (int r = 1; r <= 21; ++r) {
    for (int c = 1; c <= static_cast<int>(view[static_cast<std::size_t>(r - 1)].size()); ++c)
      ASSERT_EQ(cells.cell(r, c).attr >> 4, back) << "row " << r << " column " << c;
  }
  ASSERT_TRUE(tmux.save_entry());
  EXPECT_TRUE(tmux.quit());
}

}  // namespace
}  // namespace quillbox::e2e
