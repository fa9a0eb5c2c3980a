// Any sequence of screen operations and texts through the printing rules and the renderer.
// Properties: the cursor stays on the screen; the renderer sends no control byte but the escape
// sequences and bells it means to send; and each frame, replayed on the tests' terminal
// emulator, makes it show the screen cell by cell, with its cursor.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/renderer.h"
#include "console/run_error.h"
#include "console/text_screen.h"
#include "support/screen_emulator.h"
#include "terminal_output_check.h"

using quillbox::Cell;
using quillbox::Renderer;
using quillbox::RunError;
using quillbox::TextScreen;

namespace {

void check_cursor(const TextScreen& s) {
  if (s.row() < 1 || s.row() > 25 || s.column() < 1 || s.column() > 81) std::abort();
  if (s.cursor_row() < 1 || s.cursor_row() > 25) std::abort();
  if (s.cursor_column() < 1 || s.cursor_column() > 80) std::abort();
  if (s.view_top() < 1 || s.view_top() > s.view_bottom() || s.view_bottom() > 25) std::abort();
}

// The emulated terminal shows what the screen holds (bytes 0 and 255 as blanks), and its cursor.
void check_shows(const quillbox::testing::ScreenEmulator& term, const TextScreen& s) {
  if (!term.unexpected().empty()) std::abort();
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      Cell want = s.cell(r, c);
      if (want.ch == 0 || want.ch == 255) want.ch = 32;
      if (term.cell(r, c) != want) std::abort();
    }
  }
  const quillbox::DisplayCursor cursor = s.display_cursor();
  if (term.cursor_visible() != cursor.visible) std::abort();
  if (!cursor.visible) return;
  if (term.cursor_row() != cursor.row || term.cursor_column() != cursor.column) std::abort();
  if (term.cursor_style() != Renderer::cursor_style_for(cursor.start, cursor.stop)) std::abort();
}

// One frame: its bytes checked, then replayed on the terminal, which must then show the screen.
void draw(Renderer& renderer, TextScreen& screen, quillbox::testing::ScreenEmulator& term) {
  std::string out;
  renderer.render(screen, out);
  check_terminal_output(out);
  term.feed(out);
  check_shows(term, screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TextScreen screen;
  Renderer renderer;
  renderer.set_options({(size & 1) != 0, (size & 2) != 0});
  quillbox::testing::ScreenEmulator term;
  std::size_t i = 0;
  auto next = [&]() -> int { return i < size ? data[i++] : 0; };
  while (i < size) {
    const int op = next() % 9;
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
          draw(renderer, screen, term);
          break;
      }
    } catch (const RunError& error) {
      if (error.number() != 5) std::abort();
    }
    check_cursor(screen);
  }
  draw(renderer, screen, term);
  return 0;
}
