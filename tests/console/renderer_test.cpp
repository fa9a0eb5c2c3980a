// The renderer: what its bytes make a terminal show, and how few bytes it sends.
#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "support/screen_emulator.h"
#include "support/short_view.h"

namespace quillbox {
namespace {

using support::ScreenEmulator;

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

// A renderer that has drawn `screen` once, as at the start of a run, and a terminal that got
// that frame. Each next() sends the frame for what changed since and says how long it was.
struct Drawn {
  explicit Drawn(TextScreen& s, RenderOptions options = {}) : screen(s) {
    renderer.set_options(options);
    renderer.invalidate();
    term.feed(frame(renderer, screen));
  }
  std::size_t next() {
    const std::string out = frame(renderer, screen);
    term.feed(out);
    return out.size();
  }
  TextScreen& screen;
  Renderer renderer;
  ScreenEmulator term;
};

// The length of a sequence written out, to bound what a frame may cost.
std::size_t cost(std::string_view bytes) {
  return bytes.size();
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
  ScreenEmulator term;
  term.feed(std::string(2000, '#'));
  term.feed(out);
  expect_shows(term, screen);
  // One clear in the cyan of 1,997 blanks, then the three black ones: were the cyan blanks
  // drawn one by one, they would cost a byte each at the least.
  EXPECT_LT(out.size(), 100u) << readable(out);
}

TEST(Renderer, ChangedCellsCostOneMoveAndTheirText) {
  struct Change {
    int row;
    int column;
    const char* text;
    std::size_t at_most;
  };
  const Change changes[] = {
      {10, 40, "x", cost("\x1b[10;40Hx")},
      {3, 1, "abc", cost("\x1b[3Habc")},
      {1, 1, "\xdb", cost("\x1b[H\xe2\x96\x88")},  // byte 219 is U+2588, three bytes of UTF-8
  };
  TextScreen screen;
  Drawn drawn(screen);
  for (const Change& c : changes) {
    SCOPED_TRACE(c.text);
    screen.place_cursor(c.row, c.column);
    screen.print_text(c.text);
    EXPECT_LE(drawn.next(), c.at_most);
    expect_shows(drawn.term, screen);
  }
}

// Byte 255 shows as a blank, and the terminal is sent a blank for it, not its glyph (U+00A0).
TEST(Renderer, Byte255IsSentAsABlank) {
  TextScreen screen;
  Renderer renderer;
  renderer.invalidate();
  frame(renderer, screen);
  screen.place_cursor(2, 1);
  screen.print_text(
      "a\xff\xff"
      "b");
  const std::string out = frame(renderer, screen);
  EXPECT_NE(out.find("a  b"), std::string::npos) << readable(out);
  EXPECT_EQ(out.find("\xc2\xa0"), std::string::npos) << readable(out);
}

TEST(Renderer, ACellLeftOfTheTerminalsCursorOnItsRowIsDrawnWhereItBelongs) {
  // The terminal's cursor stands right of the changed cell, on the same row: the move back must
  // land on the cell's own column, also for columns 1 to 3 and from the pending wrap.
  for (const int from : {3, 4, 10, 41, 80}) {
    for (const int to : {1, 2, 3}) {
      if (to >= from) continue;
      SCOPED_TRACE("from column " + std::to_string(from) + " to " + std::to_string(to));
      TextScreen screen;
      screen.place_cursor(7, 1);
      screen.print_text(std::string(80, '.'));
      Drawn drawn(screen);
      screen.place_cursor(7, from);
      screen.print_text("x");
      drawn.next();
      screen.place_cursor(7, to);
      screen.print_text("y");
      EXPECT_LE(drawn.next(), cost("\x1b[7;3Hy"));
      expect_shows(drawn.term, screen);
    }
  }
}

TEST(Renderer, ColoursShowAsTheirPcNumbersAtTheCostOfOneSgr) {
  struct ColourCase {
    int foreground;
    int background;
    bool truecolor;
    const char* sgr;  // the parameters of one SGR that sets the colour, for its cost
  };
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
    Drawn drawn(screen, {c.truecolor, false});
    screen.set_colors(c.foreground, c.background);
    screen.print_text("A");
    EXPECT_LE(drawn.next(), cost("\x1b[H\x1b[mA") + std::strlen(c.sgr));
    expect_shows(drawn.term, screen);
    // The same screen drawn whole by a fresh renderer.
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
  Drawn drawn(screen);
  screen.set_colors(28, 0);  // bright red, blinking
  screen.print_text("A");
  screen.set_colors(12, 0);
  screen.print_text("B");
  EXPECT_LE(drawn.next(), cost("\x1b[H\x1b[5;91mA\x1b[25mB"));
  expect_shows(drawn.term, screen);
  EXPECT_EQ(drawn.term.cell(1, 2).attr, 12);
}

TEST(Renderer, CursorShapesAndVisibility) {
  struct CursorCase {
    Arg start;
    Arg stop;
    int style;
  };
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
    Drawn drawn(screen);
    screen.place_cursor(12, 30, 1, c.start, c.stop);
    EXPECT_LE(drawn.next(), cost("\x1b[12;30H\x1b[?25h\x1b[1 q"));
    expect_shows(drawn.term, screen);
    EXPECT_EQ(drawn.term.cursor_style(), c.style);
    EXPECT_EQ(drawn.next(), 0u);
  }

  TextScreen screen;
  Drawn drawn(screen);
  screen.place_cursor(2, 2, 1, 0, 7);
  drawn.next();
  struct Step {
    std::function<void()> change;
    std::size_t at_most;
  };
  const Step steps[] = {
      // The screens' start line 15 alone: the shape changes, the cursor stays shown.
      {[&] { screen.place_cursor({}, {}, {}, 15); }, cost("\x1b[4 q")},
      // Text drawn moves the terminal's cursor to where the screen's cursor goes: no move.
      {[&] { screen.print_text("ab"); }, cost("ab")},
      {[&] { screen.place_cursor(2, 2); }, cost("\x1b[2;2H")},
      {[&] { screen.place_cursor({}, {}, 0); }, cost("\x1b[?25l")},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_LE(drawn.next(), step.at_most);
    expect_shows(drawn.term, screen);
  }
  EXPECT_EQ(drawn.term.cursor_style(), 4);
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

TEST(Renderer, EachBellIsOneBelAtTheEndOfItsFrame) {
  TextScreen screen;
  Drawn drawn(screen);
  screen.ring_bell();
  screen.ring_bell();
  const std::string two = frame(drawn.renderer, screen);
  drawn.term.feed(two);
  EXPECT_EQ(two, "\a\a");
  EXPECT_EQ(drawn.term.bells(), 2);
  screen.print_text("q\a");
  const std::string out = frame(drawn.renderer, screen);
  drawn.term.feed(out);
  EXPECT_LE(out.size(), cost("\x1b[Hq\a"));
  EXPECT_EQ(out.back(), '\a');  // after the text it goes with
  EXPECT_EQ(drawn.term.bells(), 3);
  EXPECT_EQ(drawn.renderer.bells_rung(), 3u);
  expect_shows(drawn.term, screen);
  EXPECT_EQ(drawn.next(), 0u);
}

TEST(Renderer, AFrameRingsAtMost256Bells) {
  TextScreen screen;
  Drawn drawn(screen);
  // Five million bells between two frames, as a day file of nothing but byte 7 rings them.
  for (int i = 0; i < 5'000'000; ++i)
    screen.ring_bell();
  const std::string out = frame(drawn.renderer, screen);
  EXPECT_EQ(out, std::string(256, '\a'));
  EXPECT_EQ(drawn.renderer.bells_rung(), 256u);
  // The count starts again with the next frame.
  screen.ring_bell();
  EXPECT_EQ(frame(drawn.renderer, screen), "\a");
  EXPECT_EQ(drawn.next(), 0u);
}

TEST(Renderer, SynchronizedFramesAreWrappedAndEmptyFramesStayEmpty) {
  TextScreen screen;
  Drawn drawn(screen, {false, true});
  EXPECT_EQ(drawn.next(), 0u);
  const std::string begin = "\x1b[?2026h";
  const std::string end = "\x1b[?2026l";
  for (const bool text : {true, false}) {
    if (text) screen.print_text("k");
    screen.ring_bell();
    const std::string out = frame(drawn.renderer, screen);
    drawn.term.feed(out);
    EXPECT_EQ(out.rfind(begin, 0), 0u) << readable(out);
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end) << readable(out);
    EXPECT_LE(out.size(), begin.size() + end.size() + (text ? cost("\x1b[Hk\a") : cost("\a")));
    EXPECT_FALSE(drawn.term.in_synchronized_update());
    expect_shows(drawn.term, screen);
  }
  EXPECT_EQ(drawn.term.bells(), 2);
}

TEST(Renderer, AChangeOfTheWidthAloneOrTheHeightAloneIsSeen) {
  struct SizeCase {
    int rows;
    int columns;
    bool notice;  // too small: the notice instead of the screen
  };
  const SizeCase cases[] = {
      {25, 100, false}, {30, 80, false}, {25, 79, true}, {23, 80, true}, {23, 100, true}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    TextScreen screen;
    screen.set_colors(14, 1);
    screen.clear_view();
    screen.print_text("Dear diary");
    Renderer renderer;
    renderer.invalidate();
    ScreenEmulator term(c.rows, c.columns);
    term.feed(std::string(static_cast<std::size_t>(c.rows * c.columns - 1), '#'));
    term.feed(frame(renderer, screen));
    renderer.set_size({c.rows, c.columns});
    term.feed(frame(renderer, screen));
    ASSERT_TRUE(term.unexpected().empty()) << term.unexpected().front();
    if (c.notice) {
      EXPECT_EQ(term.row_text(1).substr(0, 14), "Quillbox needs");
      continue;
    }
    expect_shows(term, screen);
    for (int r = 1; r <= c.rows; ++r) {
      for (int col = r <= 25 ? 81 : 1; col <= c.columns; ++col)
        ASSERT_EQ(term.cell(r, col), (Cell{32, 7})) << "row " << r << " column " << col;
    }
  }
}

// A terminal of 24 rows shows rows 1 to 24 while row 25 is blank and rows 2 to 25 once it is
// not, frame after frame, the cursor with them; and the view moves back when row 25 clears.
TEST(Renderer, TwentyFourRowsShowTheRowsThatHoldSomething) {
  for (unsigned seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    TextScreen screen;
    Renderer renderer;
    renderer.set_options({false, seed % 2 == 0});
    renderer.set_size({24, 80});
    renderer.invalidate();
    ScreenEmulator term(24, 80);
    int views[2] = {0, 0};
    for (int frames = 0; frames < 40; ++frames) {
      const int steps = std::uniform_int_distribution<int>(1, 8)(rng);
      for (int i = 0; i < steps; ++i)
        random_step(rng, screen);
      if (frames % 7 == 3) {
        // Row 25 blank again, in one colour, the cursor above it.
        screen.place_cursor(25, 1);
        screen.print_text(std::string(79, ' '));
        screen.place_cursor(3, 3);
      }
      term.feed(frame(renderer, screen));
      const int top = support::last_row_blank(screen) ? 1 : 2;
      ++views[top - 1];
      ASSERT_TRUE(term.unexpected().empty()) << term.unexpected().front();
      for (int r = 1; r <= 24; ++r) {
        for (int c = 1; c <= 80; ++c) {
          Cell want = screen.cell(r + top - 1, c);
          if (want.ch == 0 || want.ch == 255) want.ch = 32;
          ASSERT_EQ(term.cell(r, c), want) << "row " << r << " column " << c << " frame " << frames;
        }
      }
      const DisplayCursor cursor = screen.display_cursor();
      const bool visible = cursor.visible && cursor.row >= top;
      ASSERT_EQ(term.cursor_visible(), visible);
      if (visible) {
        EXPECT_EQ(term.cursor_row(), cursor.row - top + 1);
        EXPECT_EQ(term.cursor_column(), cursor.column);
        EXPECT_EQ(renderer.terminal_row(cursor.row), cursor.row - top + 1);
      }
      ASSERT_EQ(frame(renderer, screen), "");
    }
    EXPECT_GT(views[0], 0);
    EXPECT_GT(views[1], 0);
  }
}

// Without colour (NO_COLOR, a terminal of fewer than 8 colours) no colour sequence goes out:
// a bright foreground is bold, a background other than black is reverse video, text in its own
// background's colour is a blank, and blink stays. The emulator shows bold as bright and reverse
// as 0x70, so what it shows is that look as a PC attribute.
Cell mono_look(Cell c) {
  const int fg = c.attr & 15;
  const int bg = (c.attr >> 4) & 7;
  if (c.ch == 0 || c.ch == 255 || fg == bg) c.ch = 32;
  int attr = bg != 0 ? 0x70 : 0x07;
  if (c.ch != 32) attr |= (fg & 8) | (c.attr & 0x80);
  return Cell{c.ch, static_cast<std::uint8_t>(attr)};
}

TEST(Renderer, WithoutColourBoldAndReverseKeepApartWhatColourDid) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    TextScreen screen;
    Renderer renderer;
    RenderOptions options;
    options.colour = false;
    options.truecolor = seed % 3 == 0;  // no matter: no colour at all
    renderer.set_options(options);
    renderer.invalidate();
    ScreenEmulator term;
    for (int frames = 0; frames < 30; ++frames) {
      const int steps = std::uniform_int_distribution<int>(1, 12)(rng);
      for (int i = 0; i < steps; ++i)
        random_step(rng, screen);
      term.feed(frame(renderer, screen));
      ASSERT_TRUE(term.unexpected().empty()) << term.unexpected().front();
      for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c)
          ASSERT_EQ(term.cell(r, c), mono_look(screen.cell(r, c)))
              << "row " << r << " column " << c;
      }
      ASSERT_EQ(frame(renderer, screen), "");
    }
    EXPECT_EQ(term.colour_parameters(), 0);
  }
  // The screens' own pairs: the menu's first letter (red) beside the rest (bright red), a
  // notice's bright white on red, the title's bright red blocks on cyan beside the cyan.
  struct Pair {
    std::uint8_t attr;
    const char* sgr;
  };
  const Pair pairs[] = {{0x04, "\x1b[0m\x1b[r\x1b[?7h\x1b[2J"},
                        {0x0C, "\x1b[0;1m"},
                        {0x4F, "\x1b[0;1;7m"},
                        {0x3C, "\x1b[0;1;7m"},
                        {0x30, "\x1b[0;7m"},
                        {0x8E, "\x1b[0;1;5m"}};
  for (const Pair& pair : pairs) {
    TextScreen screen;
    screen.place_cursor(1, 1);
    screen.set_colors((pair.attr & 15) | ((pair.attr & 0x80) != 0 ? 16 : 0), (pair.attr >> 4) & 7);
    screen.print_text("x");
    Renderer renderer;
    RenderOptions options;
    options.colour = false;
    renderer.set_options(options);
    renderer.invalidate();
    const std::string out = frame(renderer, screen);
    EXPECT_NE(out.find(std::string(pair.sgr) + "x"), std::string::npos)
        << int(pair.attr) << ": " << readable(out);
  }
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
            "Quillbox needs a terminal of at least 80x24 (this one is 60x20). Keys typed "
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
