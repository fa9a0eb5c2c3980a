// The title screen's rows, drawn in full, blanks included.
#include "screens/title_screen.h"

#include "screens/cp437_text.h"
#include "screens/palette.h"
#include "screens/screen_pieces.h"

namespace quillbox {

namespace {

// Strokes of dark shade, each run followed by one light shade as its shadow.
constexpr const char* kName[] = {
    " ▓▓▓▓▓▓░   ▓▓▓░ ▓▓▓░  ▓▓▓░  ▓▓▓░     ▓▓▓░     ▓▓▓▓▓▓░     ▓▓▓▓▓▓░   ▓▓▓░ ▓▓▓░",
    "▓▓▓░ ▓▓▓░  ▓▓▓░ ▓▓▓░  ▓▓▓░  ▓▓▓░     ▓▓▓░     ▓▓▓░ ▓▓▓░  ▓▓▓░ ▓▓▓░   ▓▓▓░▓▓░ ",
    "▓▓▓░ ▓▓▓░  ▓▓▓░ ▓▓▓░  ▓▓▓░  ▓▓▓░     ▓▓▓░     ▓▓▓▓▓▓▓░   ▓▓▓░ ▓▓▓░    ▓▓▓▓░  ",
    "▓▓▓░▓▓▓▓░  ▓▓▓░ ▓▓▓░  ▓▓▓░  ▓▓▓░     ▓▓▓░     ▓▓▓░ ▓▓▓░  ▓▓▓░ ▓▓▓░   ▓▓░▓▓▓░ ",
    " ▓▓▓▓▓▓▓░   ▓▓▓▓▓▓░   ▓▓▓░  ▓▓▓▓▓▓░  ▓▓▓▓▓▓░  ▓▓▓▓▓▓▓░    ▓▓▓▓▓▓░   ▓▓▓░ ▓▓▓░",
};

// DIARY between a quill and a padlock.
constexpr const char* kDiary[] = {
    "     ┌┐       ▓▓▓▓▓▓▓░   ▓▓▓▓▓▓▓░   ▓▓▓▓▓░   ▓▓▓▓▓▓▓░  ▓▓▓░  ▓▓▓░   ╔═══╗    ",
    "     │╞══     ▓▓▓░ ▓▓▓░    ▓▓▓░   ▓▓▓░  ▓▓▓░ ▓▓▓░  ▓▓░  ▓▓▓░▓▓▓░    ║   ║    ",
    "     │╞═      ▓▓▓░ ▓▓▓▓░   ▓▓▓░   ▓▓▓▓▓▓▓▓▓░ ▓▓▓░▓▓▓░     ▓▓▓░    ┌─╨───╨─┐  ",
    "    ┌┘└┐      ▓▓▓░ ▓▓▓░    ▓▓▓░   ▓▓▓░  ▓▓▓░ ▓▓▓░ ▓▓▓░    ▓▓▓░    ├   Φ   ┤  ",
    "    └──┘      ▓▓▓▓▓▓▓░   ▓▓▓▓▓▓▓░ ▓▓▓░  ▓▓▓░ ▓▓▓░ ▓▓▓░    ▓▓▓░    └───────┘  ",
};

// VER.2.02 in single-line box letters, with upper half blocks for the points.
constexpr const char* kVersion[] = {
    "                 ┐   ┌   ┬────┐  ┬───┐      ───┐   ┌───┐ ───┐    ",
    "                 └┐ ┌┘   ├──     ├──┬┘      ┌──┘   │   │ ┌──┘   ",
    "                  └─┘    ┴────┘  ┘  └─ ▀    └─── ▀ └───┘ └───        ",
};

void hearts(TextScreen& screen, int row, int column, int count) {
  screen.place_cursor(row, column);
  const Bytes heart = one_byte(kHeart);
  for (int i = 0; i < count; ++i)
    screen.print_text(heart);
}

void rows_at(TextScreen& screen, int first_row, const char* const* texts, int count) {
  for (int i = 0; i < count; ++i)
    line_at(screen, first_row + i, 3, cp437_text(texts[i]));
}

}  // namespace

// For a screen reader the block letters are their words, in plain letters on the middle row
// of each (the hearts, the quill and the padlock are drawing, shown as blanks).
void words(TextScreen& s) {
  s.set_colors(kBrightRed, kBlack);
  line_at(s, 9, 37, "QUILLBOX");
  line_at(s, 15, 38, "DIARY");
  s.set_colors(kBrightCyan, kBlack);
  line_at(s, 20, 37, "VER.2.02");
}

void show_title(Console& console) {
  TextScreen& s = console.screen();
  park_cursor(s);
  s.set_colors(kBrightCyan, kBlack);
  s.clear_view();
  hearts(s, 6, 3, 77);
  if (console.screen_reader()) {
    hearts(s, 12, 3, 77);
    hearts(s, 18, 17, 49);
    words(s);
    park_cursor(s);
    console.sleep_seconds(15);
    return;
  }
  s.set_colors(kBrightRed, kBlack);
  rows_at(s, 7, kName, 5);
  s.set_colors(kBrightCyan, kBlack);
  hearts(s, 12, 3, 77);
  s.set_colors(kBrightRed, kBlack);
  rows_at(s, 13, kDiary, 5);
  s.set_colors(kBrightCyan, kBlack);
  hearts(s, 18, 17, 49);
  rows_at(s, 19, kVersion, 3);
  park_cursor(s);
  console.sleep_seconds(15);
}

}  // namespace quillbox
