// The day's text view of characters against the text screen it stands for: the same stored
// bytes replayed on both, in pieces of any length, leave the same characters in the view, the
// same cursor and the same rows scrolled out, for random days of every kind of byte.
#include "store/character_view.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/key_replay.h"
#include "text/text_screen.h"

namespace quillbox {
namespace {

constexpr int kBottom = 21;  // the day's text view

std::string row_text(std::span<const Cell, TextScreen::kColumns> cells) {
  std::string text;
  for (const Cell& cell : cells)
    text.push_back(static_cast<char>(cell.ch));
  return text;
}

// Days typed at random: mostly letters and blanks, Enter and Backspace often (runs of them
// too, to climb back over rows and wraps), now and then every other byte that acts and any
// byte at all.
std::string random_day(std::mt19937& rng, std::size_t length) {
  const std::string acting = "\x07\x09\x0a\x0b\x0c\x0d\x1c\x1d\x1e\x1f";
  std::string day;
  while (day.size() < length) {
    const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
    if (kind < 70) {
      day.push_back(static_cast<char>(std::uniform_int_distribution<int>('a', 'z')(rng)));
    } else if (kind < 76) {
      day.push_back(' ');
    } else if (kind < 82) {
      day.push_back('\r');
    } else if (kind < 88) {
      day.append(std::uniform_int_distribution<std::size_t>(1, 90)(rng), '\x1d');
    } else if (kind < 91) {
      day.append(std::uniform_int_distribution<std::size_t>(70, 170)(rng), 'w');  // wraps
    } else if (kind < 96) {
      day.push_back(acting[std::uniform_int_distribution<std::size_t>(0, acting.size() - 1)(rng)]);
    } else {
      day.push_back(static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng)));
    }
  }
  return day;
}

TEST(CharacterView, LeavesTheViewAsTheTextScreenDoes) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<std::string> screen_rows;
    std::vector<std::string> view_rows;
    TextScreen screen;
    screen.view_rows(1, kBottom);
    screen.set_scroll_observer([&screen_rows](std::span<const Cell, TextScreen::kColumns> row) {
      screen_rows.push_back(row_text(row));
    });
    CharacterView view(kBottom, [&view_rows](CharacterView::Row row) {
      view_rows.emplace_back(row.data(), row.size());
    });
    const std::string day = random_day(rng, seed % 7 == 0 ? 20000 : 3000);
    std::string_view left = day;
    while (!left.empty()) {
      const std::size_t piece =
          std::min(left.size(), std::uniform_int_distribution<std::size_t>(1, 900)(rng));
      replay_keys(screen, left.substr(0, piece));
      replay_keys(view, left.substr(0, piece));
      left.remove_prefix(piece);
      ASSERT_EQ(view.row_now(), screen.row());
      ASSERT_EQ(view.column(), screen.column());
      ASSERT_EQ(view.cursor_row(), screen.cursor_row());
      ASSERT_EQ(view_rows, screen_rows);
      for (int r = 1; r <= kBottom; ++r) {
        const CharacterView::Row row = view.row(r);
        ASSERT_EQ(std::string(row.data(), row.size()),
                  row_text(std::span<const Cell, TextScreen::kColumns>(&screen.cell(r, 1),
                                                                       TextScreen::kColumns)))
            << "row " << r;
      }
    }
  }
}

TEST(CharacterView, GlyphRunsAndPageStopsAsOnTheTextScreen) {
  // A run of glyphs stops before the byte that would stand on the stop row, as the reader's
  // page test has it; the cursor then stands where the text screen's does.
  for (const int stop_row : {2, 5, 21}) {
    for (const int column : {1, 40, 80}) {
      TextScreen screen;
      screen.view_rows(1, kBottom);
      CharacterView view(kBottom, {});
      const std::string lead(static_cast<std::size_t>(column - 1), 'a');
      replay_keys(screen, lead);
      replay_keys(view, lead);
      const std::string letters(3000, 'x');
      EXPECT_EQ(view.print_glyphs(letters, stop_row), screen.print_glyphs(letters, stop_row));
      EXPECT_EQ(view.row_now(), screen.row());
      EXPECT_EQ(view.column(), screen.column());
    }
  }
}

}  // namespace
}  // namespace quillbox
