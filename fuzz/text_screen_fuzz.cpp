// Any sequence of screen operations and texts through the printing rules and the renderer, in
// every drawing (UTF-8, Latin-1, ASCII; with and without back colour erase).
// Properties: the cursor stays on the screen; the renderer sends only its own sequences, its
// bells (at most 256 a frame) after the drawing, and text in the terminal's encoding; and a
// terminal fed the frames shows every cell of the screen, however it scrolled, and the
// screen's cursor.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "basics/run_error.h"
#include "support/screen_emulator.h"
#include "terminal/renderer.h"
#include "terminal_output_check.h"
#include "text/cp437.h"
#include "text/fallback_glyphs.h"
#include "text/text_screen.h"

using quillbox::Renderer;
using quillbox::RunError;
using quillbox::TextScreen;
using quillbox::support::ScreenEmulator;

namespace {

void check_cursor(const TextScreen& s) {
  if (s.row() < 1 || s.row() > 25 || s.column() < 1 || s.column() > 81) std::abort();
  if (s.cursor_row() < 1 || s.cursor_row() > 25) std::abort();
  if (s.cursor_column() < 1 || s.cursor_column() > 80) std::abort();
  if (s.view_top() < 1 || s.view_top() > s.view_bottom() || s.view_bottom() > 25) std::abort();
}

// What the terminal shows for a cell of the screen in this drawing.
char32_t shown(std::uint8_t ch, const quillbox::RenderOptions& options) {
  if (ch == 0 || ch == 255) return U' ';
  if (options.utf8) return quillbox::cp437_to_unicode(ch);
  const quillbox::FallbackGlyph g = quillbox::fallback_glyph(ch, options.latin1);
  return g.graphics ? ScreenEmulator::line_drawing(static_cast<char>(g.byte)) : g.byte;
}

void frame(Renderer& renderer, TextScreen& screen, ScreenEmulator& term, OutputText text) {
  std::string out;
  renderer.render(screen, out);
  check_terminal_output(out, text);
  // The bells come together after the frame's drawing, one BEL each, at most kMaxBells.
  std::size_t bells = 0;
  for (char c : out)
    bells += c == '\a';
  if (bells > static_cast<std::size_t>(TextScreen::kMaxBells)) std::abort();
  if (bells > 0) {
    std::string_view tail(out);
    constexpr std::string_view kSyncEnd = "\x1b[?2026l";
    if (tail.ends_with(kSyncEnd)) tail.remove_suffix(kSyncEnd.size());
    if (tail.substr(tail.size() - bells).find_first_not_of('\a') != std::string_view::npos) {
      std::abort();
    }
  }
  term.feed(out);
  if (!term.unexpected().empty()) std::abort();
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      const quillbox::Cell want = screen.cell(r, c);
      if (term.glyph(r, c) != shown(want.ch, renderer.options())) std::abort();
      if (term.cell(r, c).attr != want.attr || term.cell(r, c).ch == 0) std::abort();
    }
  }
  const quillbox::DisplayCursor cursor = screen.display_cursor();
  if (term.cursor_visible() != cursor.visible) std::abort();
  if (!cursor.visible) return;
  if (term.cursor_row() != cursor.row || term.cursor_column() != cursor.column) std::abort();
  if (term.cursor_style() != Renderer::cursor_style_for(cursor.start, cursor.stop)) std::abort();
}

// The fuzzer's input, byte by byte; zeros once it has run out.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t i = 0;
  bool more() const { return i < size; }
  int next() { return i < size ? data[i++] : 0; }
};

// A screen, its renderer, and the terminal that its frames go to, in one of the drawings.
struct Drawing {
  TextScreen screen;
  Renderer renderer;
  ScreenEmulator term;
  OutputText text = OutputText::utf8;
};

void set_up(Drawing& d, std::size_t size) {
  quillbox::RenderOptions options;
  options.truecolor = (size & 1) != 0;
  options.synchronized = (size & 2) != 0;
  options.utf8 = (size & 4) == 0;
  options.latin1 = (size & 8) != 0;
  options.back_colour_erase = (size & 16) == 0;
  d.renderer.set_options(options);
  d.renderer.invalidate();
  d.text = options.utf8     ? OutputText::utf8
           : options.latin1 ? OutputText::latin1
                            : OutputText::ascii;
  d.term.set_encoding(options.utf8     ? ScreenEmulator::Encoding::utf8
                      : options.latin1 ? ScreenEmulator::Encoding::latin1
                                       : ScreenEmulator::Encoding::ascii);
  d.term.set_back_colour_erase(options.back_colour_erase);
}

// Up to 99 bytes of the input as a text.
std::string some_text(Input& in) {
  const int length = in.next() % 100;
  std::string text;
  for (int k = 0; k < length && in.more(); ++k)
    text.push_back(static_cast<char>(in.next()));
  return text;
}

void step(int op, Input& in, Drawing& d) {
  TextScreen& screen = d.screen;
  switch (op) {
    case 0:
      screen.print_text(some_text(in));
      break;
    case 1:
      screen.print_line(some_text(in));
      break;
    case 2:
      screen.print_zone(some_text(in));
      break;
    case 3:
      screen.place_cursor(in.next() - 3, in.next() - 3);
      break;
    case 4:
      screen.place_cursor({}, {}, in.next() % 3, in.next() % 40, {});
      break;
    case 5:
      screen.set_colors(in.next() % 40, in.next() % 20);
      break;
    case 6:
      screen.clear_view();
      break;
    case 7:
      screen.view_rows(in.next() % 27, in.next() % 27);
      break;
    case 8:
      frame(d.renderer, screen, d.term, d.text);
      break;
    default: {
      // The console's own writes (the error report, the break end): the whole screen scrolls
      // at row 25.
      std::string written;
      for (int k = in.next() % 8; k > 0; --k)
        written += "\r\n";
      written += "x";
      screen.console_write(written);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  Drawing d;
  set_up(d, size);
  while (in.more()) {
    const int op = in.next() % 10;
    try {
      step(op, in, d);
    } catch (const RunError& error) {
      if (error.number() != 5) std::abort();
    }
    check_cursor(d.screen);
  }
  frame(d.renderer, d.screen, d.term, d.text);
  return 0;
}
