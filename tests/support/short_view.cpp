// The screen on a terminal of 24 rows, drawn by the renderer and read back by the emulator.
#include "support/short_view.h"

#include <string>

#include "support/screen_emulator.h"
#include "terminal/renderer.h"

namespace quillbox::support {

namespace {

// Checks what a terminal one row too short for the screen is made to show. last_row_blank decides
// which 24 rows should be visible; short_view_difference renders a copy, feeds the bytes to a
// ScreenEmulator and compares cells and cursor with those rows. Both take bytes 0, 32 and 255 as
// the same blank.
bool blank_glyph(std::uint8_t ch) {
  return ch == 32 || ch == 0 || ch == 255;
}

}  // namespace

bool last_row_blank(const TextScreen& screen) {
  const DisplayCursor cursor = screen.display_cursor();
  if (cursor.visible && cursor.row == TextScreen::kRows) return false;
  // Column 1 sets the background for the row. The mask drops the foreground, which a blank does
  // not show: 0x07 and 0x0C both give 0, while 0x3C gives 0x30.
  const int background = screen.cell(TextScreen::kRows, 1).attr & 0x70;
  for (int c = 1; c <= TextScreen::kColumns; ++c) {
    const Cell cell = screen.cell(TextScreen::kRows, c);
    if (!blank_glyph(cell.ch) || (cell.attr & 0x70) != background) return false;
  }
  return true;
}

std::string short_view_difference(const TextScreen& screen) {
  constexpr int kShortRows = TextScreen::kRows - 1;
  TextScreen copy = screen;
  Renderer renderer;
  renderer.set_size({kShortRows, TextScreen::kColumns});
  renderer.invalidate();
  std::string bytes;
  renderer.render(copy, bytes);
  ScreenEmulator term(kShortRows, TextScreen::kColumns);
  term.feed(bytes);
  if (!term.unexpected().empty()) return "unexpected output: " + term.unexpected().front();
  // With offset 1, terminal row 1 is compared with screen row 2, and row 24 with row 25.
  const int offset = last_row_blank(screen) ? 0 : 1;
  std::string difference;
  int found = 0;
  for (int r = 1; r <= kShortRows; ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      Cell want = screen.cell(r + offset, c);
      // The emulator reports a blank as byte 32, so the wanted byte is folded to match; the
      // attribute is still compared in full.
      if (blank_glyph(want.ch)) want.ch = 32;
      const Cell got = term.cell(r, c);
      // The count rises on mismatches alone, and those after the fifth are left out of the report.
      if (got != want && ++found <= 5) {
        difference += "row " + std::to_string(r) + " column " + std::to_string(c) + ": shows " +
                      std::to_string(got.ch) + "/" + std::to_string(got.attr) + ", screen row " +
                      std::to_string(r + offset) + " has " + std::to_string(want.ch) + "/" +
                      std::to_string(want.attr) + "\n";
      }
    }
  }
  const DisplayCursor cursor = screen.display_cursor();
  // A cursor on screen row 1 with offset 1 would land on row 0, above the view, so it must be
  // hidden.
  const bool shown = cursor.visible && cursor.row - offset >= 1;
  if (term.cursor_visible() != shown) {
    // The message names what the terminal did, the opposite of what was wanted.
    difference += std::string("cursor ") + (shown ? "hidden" : "shown") + "\n";
  } else if (shown &&
             (term.cursor_row() != cursor.row - offset || term.cursor_column() != cursor.column)) {
    difference += "cursor at " + std::to_string(term.cursor_row()) + "," +
                  std::to_string(term.cursor_column()) + ", not " +
                  std::to_string(cursor.row - offset) + "," + std::to_string(cursor.column) + "\n";
  }
  return difference;
}

}  // namespace quillbox::support
