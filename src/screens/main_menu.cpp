// The main menu: its box and labels, the choice letters, and the loop that takes a key.
#include "screens/main_menu.h"

#include <array>
#include <string>

#include "screens/cp437_text.h"
#include "screens/screen_pieces.h"

namespace quillbox {

namespace {

const std::array<Bytes, 5>& box_top() {
  static const std::array<Bytes, 5> rows = {
      cp437_text("      ┌─────────────────────────────────────────┐"),
      cp437_text("      │     M   A   I  N      M   E   N   U     │"),
      cp437_text("      └────────┬───────────────────────┬────────┘      "),
      cp437_text("               │ Quillbox Version 2.02 │               "),
      cp437_text("╔══════════════╧═══════════════════════╧══════════════╗"),
  };
  return rows;
}

const Bytes& box_side() {
  static const Bytes row = cp437_text("║") + Bytes(53, ' ') + cp437_text("║");
  return row;
}

const Bytes& box_bottom() {
  static const Bytes row = cp437_text("╚═════════════════════════════════════════════════════╝");
  return row;
}

struct Choice {
  int row;
  const char* letter;
  const char* label;
};

// In the order they are drawn.
constexpr Choice kChoices[] = {
    {10, "W", "rite An Entry"},  {9, "R", "ead An Entry"}, {12, "L", "ist Current Dates On File"},
    {11, "C", "hange Password"}, {14, "Q", "uit"},
};

}  // namespace

void draw_menu(Program& program) {
  TextScreen& s = program.screen;
  s.clear_view();
  s.set_colors(12, 0);
  park_cursor(program);
  s.clear_view();
  int row = 4;
  for (const Bytes& text : box_top())
    line_at(program, row++, 14, text);
  for (; row <= 16; ++row)
    line_at(program, row, 14, box_side());
  line_at(program, 17, 14, box_bottom());
  for (const Choice& choice : kChoices)
    line_at(program, choice.row, 31, choice.label);
  s.set_colors(4, 0);
  line_at(program, 16, 25, "Press FIRST LETTER Of Your Choice.");
  for (const Choice& choice : kChoices)
    line_at(program, choice.row, 30, choice.letter);
  s.set_colors(12, 11);
  park_cursor(program);
}

Point main_menu(Program& program) {
  draw_menu(program);
  for (;;) {
    park_cursor(program);
    program.console.wait_for_key();
    program.menu_key = program.console.poll_key();
    if (program.menu_key.empty()) continue;
    // Compared whole and case-sensitively, capitals first.
    static constexpr std::pair<const char*, Point> kDispatch[] = {
        {"W", Point::write_entry},     {"R", Point::read_entries}, {"L", Point::list_dates},
        {"C", Point::password_notice}, {"Q", Point::quit_screen},  {"w", Point::write_entry},
        {"r", Point::read_entries},    {"l", Point::list_dates},   {"c", Point::password_notice},
        {"q", Point::quit_screen},
    };
    for (const auto& [key, point] : kDispatch) {
      if (program.menu_key == key) return point;
    }
    three_beeps(program);
  }
}

Point password_notice(Program& program) {
  // The diary keeps no password and its files are plain text: the C choice says so plainly
  // instead of pretending to protect anything.
  TextScreen& s = program.screen;
  s.set_colors(12, 0);
  s.clear_view();
  draw_heart_frame(program);
  static constexpr const char* kLines[] = {
      "This diary has no password.",
      "Its entries are stored as plain text files",
      "in the folder the diary runs in, and anyone",
      "who can read that folder can read them.",
  };
  int row = 9;
  for (const char* line : kLines) {
    const int length = static_cast<int>(std::char_traits<char>::length(line));
    line_at(program, row++, (80 - length) / 2 + 1, line);
  }
  line_at(program, 14, 33, "Press a key....");
  park_cursor(program);
  wait_key(program);
  return Point::main_menu;
}

void quit_screen(Program& program) {
  TextScreen& s = program.screen;
  s.set_colors(12, 0);
  s.clear_view();
  draw_heart_frame(program);
  park_cursor(program);
  s.place_cursor(10, 25);
  s.print_text(one_byte(kHeart));
  s.print_text(" THANK YOU FOR USING QUILLBOX ! ");
  s.print_line(one_byte(kHeart));
  line_at(program, 12, 31, "Press a Key to Quit.");
  park_cursor(program);
  wait_key(program);
  s.clear_view();
  program.console.end_program();
}

}  // namespace quillbox
