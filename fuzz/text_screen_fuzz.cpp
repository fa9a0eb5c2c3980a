// Any sequence of screen operations and texts through the printing rules and the renderer, in
// every drawing (UTF-8, Latin-1, ASCII; with and without back colour erase).
// Properties: the cursor stays on the screen; the renderer sends only its own sequences, at
// most one bell a frame and text in the terminal's encoding; and a terminal fed the frames
// shows every cell of the screen, however it scrolled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/cp437.h"
#include "console/fallback_glyphs.h"
#include "console/renderer.h"
#include "console/run_error.h"
#include "console/text_screen.h"
#include "support/screen_emulator.h"
#include "terminal_output_check.h"

using quillbox::Renderer;
using quillbox::RunError;
using quillbox::TextScreen;
using quillbox::testing::ScreenEmulator;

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
  std::size_t bells = 0;
  for (char c : out)
    bells += c == '\a';
  if (bells > 1) std::abort();
  term.feed(out);
  if (!term.unexpected().empty()) std::abort();
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      const quillbox::Cell want = screen.cell(r, c);
      if (term.glyph(r, c) != shown(want.ch, renderer.options())) std::abort();
      if (term.cell(r, c).attr != want.attr || term.cell(r, c).ch == 0) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TextScreen screen;
  Renderer renderer;
  quillbox::RenderOptions options;
  options.truecolor = (size & 1) != 0;
  options.synchronized = (size & 2) != 0;
  options.utf8 = (size & 4) == 0;
  options.latin1 = (size & 8) != 0;
  options.back_colour_erase = (size & 16) == 0;
  renderer.set_options(options);
  renderer.invalidate();
  const OutputText text = options.utf8     ? OutputText::utf8
                          : options.latin1 ? OutputText::latin1
                                           : OutputText::ascii;
  ScreenEmulator term;
  term.set_encoding(options.utf8     ? ScreenEmulator::Encoding::utf8
                    : options.latin1 ? ScreenEmulator::Encoding::latin1
                                     : ScreenEmulator::Encoding::ascii);
  term.set_back_colour_erase(options.back_colour_erase);
  std::size_t i = 0;
  auto next = [&]() -> int { return i < size ? data[i++] : 0; };
  while (i < size) {
    const int op = next() % 10;
    try {
      switch (op) {
        case 0:
        case 1:
        case 2: {
          const int length = next() % 100;
          std::string text;
          for (int k = 0; k < length && i < size; ++k)
            text.push_back(static_cast<char>(next()));
          if (op == 0) screen.print_text(text);
          if (op == 1) screen.print_line(text);
          if (op == 2) screen.print_zone(text);
          break;
        }
        case 3:
          screen.place_cursor(next() - 3, next() - 3);
          break;
        case 4:
          screen.place_cursor({}, {}, next() % 3, next() % 40, {});
          break;
        case 5:
          screen.set_colors(next() % 40, next() % 20);
          break;
        case 6:
          screen.clear_view();
          break;
        case 7:
          screen.view_rows(next() % 27, next() % 27);
          break;
        case 8:
          frame(renderer, screen, term, text);
          break;
        case 9: {
          // The console's own writes (the error report, the break end): the whole screen
          // scrolls at row 25.
          std::string written;
          for (int k = next() % 8; k > 0; --k)
            written += "\r\n";
          written += "x";
          screen.console_write(written);
          break;
        }
      }
    } catch (const RunError& error) {
      if (error.number() != 5) std::abort();
    }
    check_cursor(screen);
  }
  frame(renderer, screen, term, text);
  return 0;
}
