// The renderer's short forms, each checked by what a terminal then shows and by its length:
// rows that scrolled sent as a scroll of their region, cursor moves by CR, LF, BS and the
// terminal's own wrap, and the drawing for a terminal without back colour erase.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "support/screen_emulator.h"
#include "terminal/renderer.h"
#include "text/cp437.h"
#include "text/fallback_glyphs.h"

namespace quillbox {
namespace {

using support::ScreenEmulator;

std::string readable(const std::string& bytes) {
  std::string s;
  for (char c : bytes) {
    if (c == '\x1b') {
      s += "ESC";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      s += "^" + std::string(1, static_cast<char>(c + 64));
    } else {
      s += c;
    }
  }
  return s;
}

// What the terminal shows for a screen's byte in this drawing.
char32_t shown(std::uint8_t ch, const RenderOptions& options) {
  if (ch == 0 || ch == 255) return U' ';
  if (options.utf8) return cp437_to_unicode(ch);
  const FallbackGlyph g = fallback_glyph(ch, options.latin1);
  return g.graphics ? ScreenEmulator::line_drawing(static_cast<char>(g.byte)) : g.byte;
}

ScreenEmulator terminal_for(const RenderOptions& options) {
  ScreenEmulator term;
  term.set_encoding(options.utf8     ? ScreenEmulator::Encoding::utf8
                    : options.latin1 ? ScreenEmulator::Encoding::latin1
                                     : ScreenEmulator::Encoding::ascii);
  term.set_back_colour_erase(options.back_colour_erase);
  return term;
}

// Every cell (its glyph and colours; never the terminal's own background) and the cursor.
void expect_shows(const ScreenEmulator& term, const TextScreen& screen,
                  const RenderOptions& options = {}) {
  ASSERT_TRUE(term.unexpected().empty()) << term.unexpected().front();
  int differences = 0;
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      const Cell want = screen.cell(r, c);
      const bool same = term.glyph(r, c) == shown(want.ch, options) &&
                        term.cell(r, c).attr == want.attr && term.cell(r, c).ch != 0;
      if (!same && ++differences <= 5) {
        ADD_FAILURE() << "row " << r << " column " << c << ": shows U+" << std::hex
                      << static_cast<std::uint32_t>(term.glyph(r, c)) << "/"
                      << int(term.cell(r, c).attr) << " (byte " << std::dec
                      << int(term.cell(r, c).ch) << "), screen has " << int(want.ch) << "/"
                      << int(want.attr);
      }
    }
  }
  EXPECT_EQ(differences, 0);
  const DisplayCursor cursor = screen.display_cursor();
  ASSERT_EQ(term.cursor_visible(), cursor.visible);
  if (cursor.visible) {
    EXPECT_EQ(term.cursor_row(), cursor.row);
    EXPECT_EQ(term.cursor_column(), cursor.column);
  }
  // The scrolling region is the whole screen, or the text view that scrolls in it.
  const bool whole = term.region_top() == 1 && term.region_bottom() == TextScreen::kRows;
  const bool view =
      term.region_top() == screen.view_top() && term.region_bottom() == screen.view_bottom();
  EXPECT_TRUE(whole || view) << "region " << term.region_top() << " to " << term.region_bottom();
  EXPECT_FALSE(term.line_drawing());
}

std::string frame(Renderer& renderer, TextScreen& screen) {
  std::string out;
  renderer.render(screen, out);
  return out;
}

// The editor's screen: text view rows 1 to 21 full of typed lines, the help rows below it,
// the cursor shown as a block on the last row.
TextScreen full_editor_view() {
  TextScreen screen;
  screen.set_colors(11, 0);
  screen.clear_view();
  screen.place_cursor(22, 1);
  screen.print_text(std::string(80, '-'));
  screen.place_cursor(23, 3);
  screen.print_text("Esc saves the day");
  screen.view_rows(1, 21);
  screen.set_colors(12, 0);
  for (int r = 1; r <= 21; ++r) {
    const std::string line = "Line " + std::to_string(r) + " of what happened today";
    screen.print_text(line);
    if (r < 21) screen.print_text("\r");
  }
  screen.place_cursor({}, {}, 1, 0, 7);
  return screen;
}

struct Drawn {
  TextScreen screen;
  Renderer renderer;
  ScreenEmulator term;
};

// A screen drawn once on a terminal, as at the start of a run.
void draw(Drawn& d, const RenderOptions& options = {}) {
  d.renderer.set_options(options);
  d.renderer.invalidate();
  d.term = terminal_for(options);
  d.term.feed(frame(d.renderer, d.screen));
}

// One step of the editor between two waits: `typed` printed, then a frame.
std::string step(Drawn& d, std::string_view typed, const RenderOptions& options = {}) {
  d.screen.print_text(typed);
  std::string out = frame(d.renderer, d.screen);
  d.term.feed(out);
  expect_shows(d.term, d.screen, options);
  return out;
}

TEST(RendererShortForms, EnterAtTheBottomOfAFullViewScrollsTheViewOnly) {
  for (const bool bce : {true, false}) {
    SCOPED_TRACE(bce ? "back colour erase" : "no back colour erase");
    RenderOptions options;
    options.back_colour_erase = bce;
    Drawn d;
    d.screen = full_editor_view();
    draw(d, options);
    const std::string enter = step(d, "\r", options);
    EXPECT_NE(enter.find("\x1b[1;21r"), std::string::npos) << readable(enter);
    // Without back colour erase the new row is drawn in blanks of its colour.
    EXPECT_LE(enter.size(), bce ? 26u : 110u) << readable(enter);
    // The region stays set: a short line typed there costs its letters, and its Enter a
    // carriage return and a line feed.
    std::size_t line = 0;
    for (char c : std::string("Today was good."))
      line += step(d, std::string(1, c), options).size();
    const std::string next_enter = step(d, "\r", options);
    if (bce) {
      EXPECT_EQ(line, 15u);
      EXPECT_EQ(next_enter, "\r\n");
    }
    EXPECT_EQ(d.term.row_text(22), std::string(80, '-'));
    EXPECT_EQ(d.term.region_bottom(), 21);
  }
}

TEST(RendererShortForms, ALetterThatWrapsAtTheBottomOfTheViewScrollsByTheTerminalsOwnWrap) {
  for (const bool bce : {true, false}) {
    SCOPED_TRACE(bce ? "back colour erase" : "no back colour erase");
    RenderOptions options;
    options.back_colour_erase = bce;
    Drawn d;
    d.screen = full_editor_view();
    draw(d, options);
    step(d, "\r", options);  // the region is set
    step(d, std::string(79, 'w'), options);
    EXPECT_EQ(step(d, "x", options), "x");  // column 80: the wrap is pending
    const std::string wrapped = step(d, "y", options);
    if (bce) {
      EXPECT_EQ(wrapped, "y");
    } else {
      EXPECT_LE(wrapped.size(), 110u) << readable(wrapped);
    }
    // A glyph of two bytes, and a wrap that comes in a frame with other changes above it.
    step(d, std::string(79, 'w'), options);
    if (bce) {
      EXPECT_EQ(step(d, "\x82\x82", options), "\xc3\xa9\xc3\xa9");
    }
    d.screen.place_cursor(21, 80);
    d.screen.print_text("z");
    d.screen.place_cursor(3, 1);
    d.screen.print_text("changed");
    d.screen.place_cursor(21, 80);
    d.screen.print_text("z");
    d.screen.print_text("q");
    d.term.feed(frame(d.renderer, d.screen));
    expect_shows(d.term, d.screen, options);
  }
}

TEST(RendererShortForms, TheRegionGoesBackToTheWholeScreenWhenTheViewDoes) {
  Drawn d;
  d.screen = full_editor_view();
  draw(d);
  step(d, "\r");
  EXPECT_EQ(d.term.region_bottom(), 21);
  // The editor ends: its view goes back to rows 1 to 24.
  d.screen.clear_view();
  d.screen.view_rows(1, 24);
  d.screen.clear_view();
  d.screen.place_cursor(12, 33);
  d.screen.print_text("File saved.");
  step(d, "");
  EXPECT_EQ(d.term.region_top(), 1);
  EXPECT_EQ(d.term.region_bottom(), 25);
  // A repaint sets the whole screen as the region too, and so do the bytes of every end.
  step(d, "\r");
  d.screen.view_rows(1, 21);
  d.screen.place_cursor(21, 1);
  step(d, "\r");
  EXPECT_EQ(d.term.region_bottom(), 21);
  d.renderer.invalidate();
  step(d, "");
  EXPECT_EQ(d.term.region_bottom(), 25);
  step(d, "\r");
  EXPECT_EQ(d.term.region_bottom(), 21);
  d.term.feed(d.renderer.restore_sequence());
  EXPECT_EQ(d.term.region_bottom(), 25);
}

TEST(RendererShortForms, ScrollsOfAnyRangeAreShownExactly) {
  struct Case {
    int top, bottom, lines;
  };
  for (const Case c : {Case{1, 24, 1}, Case{1, 24, 3}, Case{1, 21, 30}, Case{5, 9, 2},
                       Case{1, 25, 2}, Case{25, 25, 1}}) {
    SCOPED_TRACE("rows " + std::to_string(c.top) + " to " + std::to_string(c.bottom) + ", " +
                 std::to_string(c.lines) + " new lines");
    Drawn d;
    for (int r = 1; r <= 25; ++r) {
      d.screen.place_cursor(r == 25 ? 25 : r, 1);
      d.screen.print_text("row " + std::to_string(r));
    }
    draw(d);
    d.screen.view_rows(c.top, c.bottom);
    d.screen.set_colors(14, 1);
    for (int i = 0; i < c.lines; ++i)
      d.screen.print_line("new " + std::to_string(i));
    d.term.feed(frame(d.renderer, d.screen));
    expect_shows(d.term, d.screen);
  }
}

TEST(RendererShortForms, AScrollNotWorthItsBytesIsNotSent) {
  Drawn d;
  d.screen = full_editor_view();
  draw(d);
  d.screen.print_text("\r");
  // Every row is new: a scroll would spare nothing.
  d.screen.view_rows(1, 21);
  for (int r = 0; r < 21; ++r)
    d.screen.print_text(std::string(80, 'x'));
  const std::string out = frame(d.renderer, d.screen);
  d.term.feed(out);
  expect_shows(d.term, d.screen);
  EXPECT_EQ(out.find("r\x1b["), std::string::npos) << readable(out);
}

struct MoveCase {
  const char* what;
  int row, column;    // where the cursor stands, after an "a" typed just before it
  const char* typed;  // printed between the two frames
  const char* bytes;  // the frame
};

TEST(RendererShortForms, SmallMovesTakeTheShortestForm) {
  const MoveCase cases[] = {
      {"Backspace", 5, 12, "\x1d \x1d", "\b \b"},
      {"Enter", 5, 12, "\r", "\r\n"},
      {"Enter on the first column", 5, 1, "\r", "\n"},
      {"letters after the last column", 5, 81, "xy", "xy"},
      {"Backspace after the last column", 5, 81, "\x1d \x1d", "\r\x1b[79C "},
      {"Backspace on the first column", 5, 1, "\x1d \x1d", "\x1b[4;80H"},
      {"a letter after the last column of the view", 21, 81, "xy", nullptr},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    Drawn d;
    d.screen.view_rows(1, 21);
    d.screen.place_cursor(c.row, std::max(c.column - 1, 1), 1, 0, 7);
    if (c.column > 1) d.screen.print_text("a");
    draw(d);
    const std::string out = step(d, c.typed);
    if (c.bytes != nullptr) {
      EXPECT_EQ(readable(out), readable(c.bytes));
    }
  }
}

TEST(RendererShortForms, NoBackColourEraseDrawsEveryClearedCellInItsColours) {
  RenderOptions options;
  options.back_colour_erase = false;
  Drawn d;
  d.screen.set_colors(12, 11);
  d.screen.clear_view();
  d.screen.print_text("Dear diary");
  draw(d, options);
  expect_shows(d.term, d.screen, options);
  // A terminal that lacks it, given the usual drawing, shows its own background: the check
  // above would see it.
  Renderer usual;
  usual.invalidate();
  ScreenEmulator plain = terminal_for(options);
  plain.feed(frame(usual, d.screen));
  EXPECT_EQ(plain.cell(10, 10).ch, 0);
  // A clear later, and a resize, draw the blanks too.
  d.screen.set_colors(7, 1);
  d.screen.clear_view();
  d.term.feed(frame(d.renderer, d.screen));
  expect_shows(d.term, d.screen, options);
}

TEST(RendererShortForms, BackColourEraseIsExpectedOutsideGnuScreen) {
  struct Case {
    const char* term;
    const char* sty;
    const char* tmux;
    bool expected;
  };
  const Case cases[] = {
      {"xterm-256color", nullptr, nullptr, true},
      {"screen", nullptr, nullptr, false},  // GNU screen's own TERM
      {"screen.xterm-256color", nullptr, nullptr, false},
      {"screen-256color", nullptr, "/tmp/tmux-1/default,1,0", true},  // tmux calls itself so
      {"tmux-256color", nullptr, "/tmp/tmux-1/default,1,0", true},
      {"xterm", "1234.pts-0.host", nullptr, false},  // screen sets STY in its windows
      {"screen", "1234.pts-0.host", "/tmp/tmux-1/default,1,0", false},
      {nullptr, nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term ? c.term : "(no TERM)") + (c.sty ? " STY" : "") +
                 (c.tmux ? " TMUX" : ""));
    EXPECT_EQ(back_colour_erase_expected(c.term, c.sty, c.tmux), c.expected);
  }
}

// Random screens and scrolls, frame after frame, in every drawing.
void random_step(std::mt19937& rng, TextScreen& screen) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  switch (pick(0, 11)) {
    case 0:
      screen.set_colors(pick(0, 31), pick(0, 15));
      break;
    case 1:
      screen.place_cursor(pick(screen.view_top(), screen.view_bottom()), pick(1, 80));
      break;
    case 2:
      if (pick(0, 3) == 0) screen.clear_view();
      break;
    case 3:
      screen.place_cursor({}, {}, pick(0, 1), pick(0, 31), pick(0, 31));
      break;
    case 4: {
      const int top = pick(1, 25);
      screen.view_rows(top, pick(top, 25));
      break;
    }
    case 5:
      screen.console_write("\r\n" + std::string(static_cast<std::size_t>(pick(0, 90)), 'c'));
      break;
    case 6:
    case 7:
      for (int n = pick(1, 4); n > 0; --n)
        screen.print_line(std::string(static_cast<std::size_t>(pick(0, 30)), 'l'));
      break;
    default: {
      Bytes text(static_cast<std::size_t>(pick(0, 120)), ' ');
      for (char& c : text)
        c = static_cast<char>(pick(0, 9) == 0 ? pick(0, 255) : pick(32, 254));
      screen.print_text(text);
    }
  }
}

TEST(RendererShortForms, RandomScreensWithScrollsShowExactlyInEveryDrawing) {
  for (int drawing = 0; drawing < 6; ++drawing) {
    RenderOptions options;
    options.utf8 = drawing % 3 == 0;
    options.latin1 = drawing % 3 == 1;
    options.back_colour_erase = drawing < 3;
    for (unsigned seed = 1; seed <= 8; ++seed) {
      SCOPED_TRACE("drawing " + std::to_string(drawing) + " seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      TextScreen screen;
      Renderer renderer;
      renderer.set_options(options);
      renderer.invalidate();
      ScreenEmulator term = terminal_for(options);
      term.feed("stale content from before the program");
      for (int frames = 0; frames < 40; ++frames) {
        const int steps = std::uniform_int_distribution<int>(1, 6)(rng);
        for (int i = 0; i < steps; ++i)
          random_step(rng, screen);
        term.feed(frame(renderer, screen));
        expect_shows(term, screen, options);
        ASSERT_EQ(frame(renderer, screen), "");
        if (frames == 20) renderer.invalidate();
      }
    }
  }
}

}  // namespace
}  // namespace quillbox
