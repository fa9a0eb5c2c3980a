// Any sequence of screen operations and texts through the printing rules and the renderer.
// Properties: the cursor stays on the screen, and the renderer sends no control byte but the
// escape sequences and bells it means to send.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/renderer.h"
#include "console/run_error.h"
#include "console/text_screen.h"
#include "terminal_output_check.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TextScreen screen;
  Renderer renderer;
  renderer.set_options({(size & 1) != 0, (size & 2) != 0});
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
        case 8: {
          std::string out;
          renderer.render(screen, out);
          check_terminal_output(out);
          break;
        }
      }
    } catch (const RunError& error) {
      if (error.number() != 5) std::abort();
    }
    check_cursor(screen);
  }
  std::string out;
  renderer.render(screen, out);
  check_terminal_output(out);
  return 0;
}
