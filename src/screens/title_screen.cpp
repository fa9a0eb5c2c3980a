// The title screen's rows, drawn in full, blanks included.
#include "screens/title_screen.h"

#include "screens/cp437_text.h"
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

void hearts(Program& program, int row, int column, int count) {
  program.screen.place_cursor(row, column);
  const Bytes heart = one_byte(kHeart);
  for (int i = 0; i < count; ++i)
    program.screen.print_text(heart);
}

void rows_at(Program& program, int first_row, const char* const* texts, int count) {
  for (int i = 0; i < count; ++i)
    line_at(program, first_row + i, 3, cp437_text(texts[i]));
}

}  // namespace

void show_title(Program& program) {
  TextScreen& s = program.screen;
  park_cursor(program);
  s.set_colors(11, 0);
  s.clear_view();
  hearts(program, 6, 3, 77);
  s.set_colors(12, 0);
  rows_at(program, 7, kName, 5);
  s.set_colors(11, 0);
  hearts(program, 12, 3, 77);
  s.set_colors(12, 0);
  rows_at(program, 13, kDiary, 5);
  s.set_colors(11, 0);
  hearts(program, 18, 17, 49);
  rows_at(program, 19, kVersion, 3);
  park_cursor(program);
  program.console.sleep_seconds(15);
}

}  // namespace quillbox
