// The main menu: its box and labels, the choice letters and the loop that takes a key; the
// closing screen.
#include "screens/main_menu.h"

#include <array>
#include <string>

#include "screens/cp437_text.h"
#include "screens/palette.h"
#include "screens/screen_pieces.h"

namespace quillbox {

namespace {

// Draws the menu, turns a key press into a choice, and shows the closing screen that ends the
// program. The box's rows are converted from UTF-8 once, on first use, and kept for later
// drawings. main_menu draws once and then loops on keys alone, so a wrong key costs no redraw.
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

// The 53 spaces make the row as wide as the box's bottom edge.
const Bytes& box_side() {
  static const Bytes row = cp437_text("║") + Bytes(53, ' ') + cp437_text("║");
  return row;
}

const Bytes& box_bottom() {
  static const Bytes row = cp437_text("╚═════════════════════════════════════════════════════╝");
  return row;
}

// The first letter is kept apart from the rest of its label so that it can take another color: "W"
// goes to column 30, "rite An Entry" to column 31.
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

void draw_menu(TextScreen& s) {
  s.clear_view();
  s.set_colors(kBrightRed, kBlack);
  park_cursor(s);
  s.clear_view();
  // The top's five pieces take rows 4 to 8 and leave `row` at 9, so the sides fill rows 9 to 16.
  // They come before the labels and the prompt, which share those rows and would be blanked by the
  // sides' spaces.
  int row = 4;
  for (const Bytes& text : box_top())
    line_at(s, row++, 14, text);
  for (; row <= 16; ++row)
    line_at(s, row, 14, box_side());
  line_at(s, 17, 14, box_bottom());
  for (const Choice& choice : kChoices)
    line_at(s, choice.row, 31, choice.label);
  s.set_colors(kRed, kBlack);
  prompt_at(s, 16, 25, "Press FIRST LETTER Of Your Choice.");
  for (const Choice& choice : kChoices)
    line_at(s, choice.row, 30, choice.letter);
  s.set_colors(kBrightRed, kBrightCyan);
  park_cursor(s);
}

MenuChoice main_menu(Console& console) {
  draw_menu(console.screen());
  for (;;) {
    park_cursor(console.screen());
    console.wait_for_key();
    const KeyText menu_key = console.poll_key();
    // The wait can end with no key to take; that is no wrong key, so it gets no beeps.
    if (menu_key.empty()) continue;
    // Compared whole and case-sensitively, capitals first.
    static constexpr std::pair<const char*, MenuChoice> kKeys[] = {
        {"W", MenuChoice::write_entry},
        {"R", MenuChoice::read_entry},
        {"L", MenuChoice::list_dates},
        {"C", MenuChoice::change_password},
        {"Q", MenuChoice::quit},
        {"w", MenuChoice::write_entry},
        {"r", MenuChoice::read_entry},
        {"l", MenuChoice::list_dates},
        {"c", MenuChoice::change_password},
        {"q", MenuChoice::quit},
    };
    for (const auto& [key, choice] : kKeys) {
      // The whole key text must match, so a key of more than one byte fits no choice and gets the
      // beeps.
      if (menu_key == key) return choice;
    }
    three_beeps(console);
  }
}

void quit_screen(Console& console) {
  TextScreen& s = console.screen();
  s.set_colors(kBrightRed, kBlack);
  s.clear_view();
  draw_heart_frame(s);
  park_cursor(s);
  s.place_cursor(10, 25);
  s.print_text(one_byte(kHeart));
  s.print_text(" THANK YOU FOR USING QUILLBOX ! ");
  s.print_line(one_byte(kHeart));
  prompt_at(s, 12, 31, "Press a Key to Quit.");
  park_cursor(s);
  // Which key it is does not matter, so the result is dropped.
  wait_key(console);
  s.clear_view();
  // The header declares this function as never returning, so control must not come back from this
  // call.
  console.end_program();
}

}  // namespace quillbox
