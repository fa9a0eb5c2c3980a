// The renderer: what its bytes make a terminal show, and how few bytes it sends.
#include "console/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/screen_emulator.h"

namespace quillbox {
namespace {

using testing::ScreenEmulator;

std::string readable(const std::string& bytes) {
  std::string s;
  for (char c : bytes)
    s += c == '\x1b' ? std::string("ESC") : std::string(1, c);
  return s;
}

// Every cell and the cursor of the emulated terminal against the model; bytes 0 and 255 show
// as blanks.
void expect_shows(const ScreenEmulator& term, const TextScreen& screen) {
  ASSERT_TRUE(term.unexpected().empty()) << term.unexpected().front();
  int differences = 0;
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      Cell want = screen.cell(r, c);
      if (want.ch == 0 || want.ch == 255) want.ch = 32;
      const Cell got = term.cell(r, c);
      if (got != want && ++differences <= 5) {
        ADD_FAILURE() << "row " << r << " column " << c << ": shows " << int(got.ch) << "/"
                      << int(got.attr) << ", screen has " << int(want.ch) << "/" << int(want.attr);
      }
    }
  }
  EXPECT_EQ(differences, 0);
  const DisplayCursor cursor = screen.display_cursor();
  ASSERT_EQ(term.cursor_visible(), cursor.visible);
  if (cursor.visible) {
    EXPECT_EQ(term.cursor_row(), cursor.row);
    EXPECT_EQ(term.cursor_column(), cursor.column);
    EXPECT_EQ(term.cursor_style(), Renderer::cursor_style_for(cursor.start, cursor.stop));
  }
}

std::string frame(Renderer& renderer, TextScreen& screen) {
  std::string out;
  renderer.render(screen, out);
  return out;
}

// A renderer that has drawn `screen` once, as at the start of a run.
Renderer drawn(TextScreen& screen, RenderOptions options = {}) {
  Renderer renderer;
  renderer.set_options(options);
  renderer.invalidate();
  frame(renderer, screen);
  return renderer;
}

void random_step(std::mt19937& rng, TextScreen& screen) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  switch (pick(0, 9)) {
    case 0:
    case 1:
      screen.set_colors(pick(0, 31), pick(0, 15));
      break;
    case 2:
    case 3:
      screen.place_cursor(pick(1, 25), pick(1, 80));
      break;
    case 4:
      if (pick(0, 3) == 0) screen.clear_view();
      break;
    case 5:
      screen.place_cursor({}, {}, pick(0, 1), pick(0, 31), pick(0, 31));
      break;
    default: {
      // Mostly glyphs, now and then any byte: control codes move, ring and clear.
      Bytes text(static_cast<std::size_t>(pick(0, 120)), ' ');
      for (char& c : text)
        c = static_cast<char>(pick(0, 9) == 0 ? pick(0, 255) : pick(32, 254));
      screen.print_text(text);
    }
  }
}

TEST(Renderer, RandomScreensReproduceTheModelAndAnUnchangedScreenCostsNothing) {
  for (int truecolor = 0; truecolor <= 1; ++truecolor) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " truecolor " + std::to_string(truecolor));
      std::mt19937 rng(seed);
      TextScreen screen;
      Renderer renderer;
      renderer.set_options({truecolor == 1, seed % 2 == 0});
      renderer.invalidate();
      ScreenEmulator term;
      term.feed("stale content from before the program");
      for (int frames = 0; frames < 30; ++frames) {
        const int steps = std::uniform_int_distribution<int>(1, 12)(rng);
        for (int i = 0; i < steps; ++i)
          random_step(rng, screen);
        term.feed(frame(renderer, screen));
        expect_shows(term, screen);
        ASSERT_EQ(frame(renderer, screen), "");
        if (frames == 15) renderer.invalidate();  // e.g. resumed after a stop
      }
    }
  }
}

TEST(Renderer, FirstFrameClearsInTheCommonestBlankAttributeAndDrawsOtherBlanks) {
  TextScreen screen;
  screen.set_colors(12, 11);
  screen.clear_view();
  screen.set_colors(7, 0);
  screen.place_cursor(5, 10);
  screen.print_text("   ");  // blanks on black among blanks on cyan: they must be drawn
  Renderer renderer;
  renderer.invalidate();
  const std::string out = frame(renderer, screen);
  EXPECT_EQ(out.rfind("\x1b[0;91;46m\x1b[r\x1b[?7h\x1b[2J", 0), 0u) << readable(out);
  ScreenEmulator term;
  term.feed(out);
  expect_shows(term, screen);
}

TEST(Renderer, ChangedCellsCostOneMoveAndTheirText) {
  TextScreen screen;
  Renderer renderer = drawn(screen);
  screen.place_cursor(10, 40);
  screen.print_text("x");
  EXPECT_EQ(frame(renderer, screen), "\x1b[10;40Hx");
  screen.place_cursor(3, 1);
  screen.print_text("abc");
  EXPECT_EQ(frame(renderer, screen), "\x1b[3Habc");
  // Byte 219 is U+2588, three bytes of UTF-8.
  screen.place_cursor(1, 1);
  screen.print_text("\xdb");
  EXPECT_EQ(frame(renderer, screen), "\x1b[H\xe2\x96\x88");
}

struct ColourCase {
  int foreground;
  int background;
  bool truecolor;
  const char* sgr;  // from the attribute 7 of a blank screen
};

TEST(Renderer, ColoursMapPcNumbersToSgr) {
  const ColourCase cases[] = {
      {1, 0, false, "34"},            // blue: bit 0 of the PC is bit 2 of ANSI
      {4, 0, false, "31"},            // red
      {6, 0, false, "33"},            // brown
      {3, 0, false, "36"},            // cyan
      {9, 0, false, "94"},            // bright blue
      {12, 0, false, "91"},           // bright red
      {15, 0, false, "97"},           // bright white
      {0, 1, false, "30;44"},         // black on blue
      {7, 6, false, "43"},            // white on brown
      {12, 11, false, "91;46"},       // background 11 shows as cyan, 3
      {23, 0, false, "5"},            // 16 and up: blinking
      {6, 0, true, "38;2;170;85;0"},  // brown is AA5500, not AAAA00
      {14, 1, true, "38;2;255;255;85;48;2;0;0;170"},
      {8, 0, true, "38;2;85;85;85"},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(std::string("SGR ") + c.sgr);
    TextScreen screen;
    Renderer renderer = drawn(screen, {c.truecolor, false});
    screen.set_colors(c.foreground, c.background);
    screen.print_text("A");
    const std::string out = frame(renderer, screen);
    EXPECT_EQ(out, std::string("\x1b[") + c.sgr + "mA") << readable(out);
    ScreenEmulator term;
    Renderer fresh;
    fresh.set_options({c.truecolor, false});
    fresh.invalidate();
    term.feed(frame(fresh, screen));
    expect_shows(term, screen);
  }
}

TEST(Renderer, BlinkGoesOffAgain) {
  TextScreen screen;
  Renderer renderer = drawn(screen);
  screen.set_colors(28, 0);  // bright red, blinking
  screen.print_text("A");
  screen.set_colors(12, 0);
  screen.print_text("B");
  EXPECT_EQ(frame(renderer, screen), "\x1b[5;91mA\x1b[25mB");
}

struct CursorCase {
  Arg start;
  Arg stop;
  int style;
};

TEST(Renderer, CursorShapesAndVisibility) {
  const CursorCase cases[] = {
      {0, 7, 1},    // the editor's full block
      {4, 7, 1},    // line input's half block
      {7, 7, 3},    // the start shape, an underline
      {6, 7, 3},    // a thicker underline
      {15, {}, 4},  // below the cell
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style));
    TextScreen screen;
    Renderer renderer = drawn(screen);
    screen.place_cursor(12, 30, 1, c.start, c.stop);
    const std::string out = frame(renderer, screen);
    EXPECT_EQ(out, "\x1b[12;30H\x1b[?25h\x1b[" + std::to_string(c.style) + " q") << readable(out);
    EXPECT_EQ(frame(renderer, screen), "");
  }

  TextScreen screen;
  Renderer renderer = drawn(screen);
  screen.place_cursor(2, 2, 1, 0, 7);
  frame(renderer, screen);
  // The screens' start line 15 alone: the shape changes, the cursor stays shown.
  screen.place_cursor({}, {}, {}, 15);
  EXPECT_EQ(frame(renderer, screen), "\x1b[4 q");
  // Text drawn moves the terminal's cursor: it is put back where the screen's cursor is.
  screen.print_text("ab");
  EXPECT_EQ(frame(renderer, screen), "ab");
  screen.place_cursor(2, 2);
  EXPECT_EQ(frame(renderer, screen), "\b\b");
  screen.place_cursor({}, {}, 0);
  EXPECT_EQ(frame(renderer, screen), "\x1b[?25l");
}

TEST(Renderer, PendingWrapShowsTheCursorOnColumn80) {
  TextScreen screen;
  screen.place_cursor(4, 79, 1, 0, 7);
  screen.print_text("xy");
  ScreenEmulator term;
  Renderer renderer;
  renderer.invalidate();
  term.feed(frame(renderer, screen));
  expect_shows(term, screen);
  EXPECT_EQ(term.cursor_row(), 4);
  EXPECT_EQ(term.cursor_column(), 80);
}

TEST(Renderer, LastCellOfTheScreenDoesNotScroll) {
  TextScreen screen;
  screen.place_cursor(25, 80);
  screen.print_text("z");
  screen.place_cursor(1, 1);
  screen.print_text("a");
  Renderer renderer;
  renderer.invalidate();
  ScreenEmulator term;
  term.feed(frame(renderer, screen));
  expect_shows(term, screen);
}

TEST(Renderer, BellsRingAtTheEndOfTheFrame) {
  TextScreen screen;
  Renderer renderer = drawn(screen);
  screen.ring_bell();
  screen.ring_bell();
  EXPECT_EQ(frame(renderer, screen), "\a");  // rung together: one bell
  screen.print_text("q\a");
  EXPECT_EQ(frame(renderer, screen), "q\a");
  EXPECT_EQ(frame(renderer, screen), "");
}

TEST(Renderer, SynchronizedFramesAreWrappedAndEmptyFramesStayEmpty) {
  TextScreen screen;
  Renderer renderer = drawn(screen, {false, true});
  EXPECT_EQ(frame(renderer, screen), "");
  screen.print_text("k");
  EXPECT_EQ(frame(renderer, screen),
            "\x1b[?2026h"
            "k\x1b[?2026l");
  screen.ring_bell();
  EXPECT_EQ(frame(renderer, screen), "\x1b[?2026h\a\x1b[?2026l");
}

TEST(Renderer, SmallTerminalGetsANoticeAndTheScreenComesBackWhenItGrows) {
  TextScreen screen;
  screen.set_colors(14, 1);
  screen.clear_view();
  screen.print_text("Dear diary");
  Renderer renderer;
  renderer.invalidate();
  ScreenEmulator term;
  term.feed(frame(renderer, screen));

  renderer.set_size({20, 60});
  const std::string notice = frame(renderer, screen);
  ScreenEmulator small(20, 60);
  small.feed(notice);
  ASSERT_TRUE(small.unexpected().empty()) << small.unexpected().front();
  std::string shown;
  for (int r = 1; r <= 4; ++r) {
    std::string row = small.row_text(r);
    row.erase(row.find_last_not_of(' ') + 1);
    if (!row.empty()) shown += (shown.empty() ? "" : " ") + row;
  }
  EXPECT_EQ(shown,
            "Quillbox needs a terminal of at least 80x25 (this one is 60x20). Keys typed "
            "meanwhile still count.");
  EXPECT_FALSE(small.cursor_visible());
  term.feed(notice);

  // No drawing while it is too small.
  screen.print_text(" and more");
  EXPECT_EQ(frame(renderer, screen), "");

  renderer.set_size({25, 80});
  term.feed(frame(renderer, screen));
  expect_shows(term, screen);

  // A very small terminal gets what fits of the notice.
  renderer.set_size({2, 12});
  ScreenEmulator tiny(2, 12);
  tiny.feed(frame(renderer, screen));
  EXPECT_TRUE(tiny.unexpected().empty());
  EXPECT_EQ(tiny.row_text(1), "Quillbox    ");
  EXPECT_EQ(tiny.row_text(2), "needs a     ");
}

TEST(Renderer, LargerTerminalShowsTheScreenTopLeftAndLeavesTheRestBlank) {
  TextScreen screen;
  screen.set_colors(12, 11);
  screen.clear_view();
  screen.place_cursor(25, 75);
  screen.print_text("corner");
  Renderer renderer;
  renderer.set_size({30, 100});
  renderer.invalidate();
  ScreenEmulator term(30, 100);
  term.feed(std::string(3000, '#'));
  term.feed(frame(renderer, screen));
  expect_shows(term, screen);
  for (int r = 1; r <= 30; ++r) {
    for (int c = r <= 25 ? 81 : 1; c <= 100; ++c) {
      ASSERT_EQ(term.cell(r, c), (Cell{32, 7})) << "row " << r << " column " << c;
    }
  }
}

TEST(Renderer, RestoreSequenceResetsAndShowsTheCursorWithoutMovingIt) {
  Renderer renderer;
  ScreenEmulator term;
  term.feed("\x1b[5;7H\x1b[?25l\x1b[?2026h\x1b[94m");
  term.feed(renderer.restore_sequence());
  EXPECT_TRUE(term.unexpected().empty());
  EXPECT_TRUE(term.cursor_visible());
  EXPECT_EQ(term.cursor_style(), 0);
  EXPECT_FALSE(term.in_synchronized_update());
  EXPECT_EQ(term.attribute(), 7);
  EXPECT_EQ(term.cursor_row(), 5);
  EXPECT_EQ(term.cursor_column(), 7);
  EXPECT_EQ(Renderer::cursor_style_sequence(2), "\x1b[2 q");
}

}  // namespace
}  // namespace quillbox
