// The replay of stored keys in runs (replay_until_row, replay_keys) against the replay of one
// byte at a time that the reader's loop stands for: before each byte that prints, the page
// test; then the byte by the one replay rule. Same cells, same cursor, same bells, same stop.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "store/key_replay.h"
#include "text/text_screen.h"

namespace quillbox {
namespace {

// One byte at a time: what the reader did before runs.
std::size_t replay_byte_by_byte(TextScreen& screen, std::string_view stored, int page_row) {
  std::size_t i = 0;
  for (; i < stored.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(stored[i]);
    if (!erases_left(byte) && screen.cursor_row() >= page_row) break;
    replay_byte(screen, byte);
  }
  return i;
}

void expect_same(const TextScreen& a, const TextScreen& b) {
  int differences = 0;
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      if (a.cell(r, c) != b.cell(r, c) && ++differences <= 3) {
        ADD_FAILURE() << "row " << r << " column " << c << ": " << int(a.cell(r, c).ch) << " and "
                      << int(b.cell(r, c).ch);
      }
    }
  }
  EXPECT_EQ(a.row(), b.row());
  EXPECT_EQ(a.column(), b.column());
}

// Text mostly of letters, with line ends, the stored Backspace, the other bytes that act and
// now and then any byte at all.
std::string random_keys(std::mt19937& rng, std::size_t length) {
  const std::string acting = "\x07\x09\x0a\x0b\x0c\x0d\x1c\x1d\x1e\x1f";
  std::string text(length, ' ');
  for (char& c : text) {
    const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
    if (kind < 80) {
      c = static_cast<char>(std::uniform_int_distribution<int>('a', 'z')(rng));
    } else if (kind < 86) {
      c = '\r';
    } else if (kind < 90) {
      c = '\x1d';
    } else if (kind < 95) {
      c = acting[std::uniform_int_distribution<std::size_t>(0, acting.size() - 1)(rng)];
    } else {
      c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    }
  }
  return text;
}

TEST(KeyReplay, RunsReplayAsByteByByteWithTheSamePageStops) {
  struct View {
    int top, bottom, page_row;
  };
  // The reader's page (view 1 to 24, pages at row 21), the command line's day text (view 1 to
  // 21, no page) and a view whose foot lies above the page row.
  for (const View v : {View{1, 24, 21}, View{1, 21, 26}, View{3, 12, 21}, View{1, 24, 5}}) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
      SCOPED_TRACE("view " + std::to_string(v.top) + "-" + std::to_string(v.bottom) + " page row " +
                   std::to_string(v.page_row) + " seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      TextScreen a;
      TextScreen b;
      for (TextScreen* s : {&a, &b}) {
        s->view_rows(v.top, v.bottom);
        s->set_colors(12, 0);
      }
      const std::string keys = random_keys(rng, 6000);
      std::string_view left_a = keys;
      std::string_view left_b = keys;
      int turns = 0;
      while (!left_a.empty() && turns < 400) {
        // Pieces of any length, as the channel's runs come.
        const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 700)(rng);
        std::string_view run_a = left_a.substr(0, piece);
        std::string_view run_b = left_b.substr(0, piece);
        while (!run_a.empty()) {
          const std::size_t done_a = replay_byte_by_byte(a, run_a, v.page_row);
          const std::size_t done_b = replay_until_row(b, run_b, v.page_row);
          ASSERT_EQ(done_a, done_b);
          expect_same(a, b);
          run_a.remove_prefix(done_a);
          run_b.remove_prefix(done_b);
          left_a.remove_prefix(done_a);
          left_b.remove_prefix(done_b);
          if (run_a.empty()) break;
          // A page turn, as the reader's: the view cleared, the next page's place.
          ++turns;
          for (TextScreen* s : {&a, &b}) {
            s->clear_view();
            s->place_cursor(v.top + 1 <= v.bottom ? v.top + 1 : v.top, 1);
          }
        }
      }
      EXPECT_EQ(a.take_bells(), b.take_bells());
      if (v.page_row <= v.bottom) {
        EXPECT_GT(turns, 0);
      }
    }
  }
}

TEST(KeyReplay, ALongLineStopsWhereItsNextByteWouldStandOnThePageRow) {
  struct Case {
    int row, column;
    std::size_t printed;  // of 2,000 letters, before the page row 21
  };
  // From row 3 column 5 the rows 3 to 20 take 76 + 17 x 80 letters; from a pending wrap on
  // row 20 nothing more goes; from column 80 of row 20 one.
  for (const Case c :
       {Case{3, 5, 76 + 17 * 80}, Case{20, 80, 1}, Case{20, 1, 80}, Case{21, 1, 0}}) {
    TextScreen screen;
    screen.place_cursor(c.row, c.column);
    const std::string letters(2000, 'x');
    EXPECT_EQ(replay_until_row(screen, letters, 21), c.printed);
    EXPECT_EQ(screen.cursor_row(), 21);
  }
}

TEST(KeyReplay, GlyphRunsEndAtTheFirstByteThatActs) {
  struct Case {
    std::string text;
    std::size_t run;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"abcdefghijklmnop\r", 16},
      {"abcdefgh\x1d", 8},
      {"\x07", 0},
      // Bytes below 32 that show (0 to 6, 8, 14 to 27) belong to the run; 26 is only the end of
      // what a file holds, not of a run.
      {"a\0\x01\x08\x0e\x1a\x1b\xff\x7f z\x09"s, 11},
      {std::string(40, 'q') + "\x0c" + "q", 40},
      {std::string(13, 'q') + "\x1f", 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextScreen::glyph_run(c.text), c.run) << c.text;
  }
}

}  // namespace
}  // namespace quillbox
