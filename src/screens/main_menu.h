// The main menu and the choice it takes, and the closing screen.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "text/text_screen.h"

namespace quillbox {

// The menu's choices, by their labels; the diary goes to the action of each.
enum class MenuChoice : std::uint8_t {
  write_entry,
  read_entry,
  list_dates,
  change_password,
  quit,
};

void draw_menu(TextScreen& screen);
// Draws the menu and polls until a key is one of its choices; any other key gets three beeps
// and the menu stays as it is.
MenuChoice main_menu(Console& console);
// Ends the program through end_program.
[[noreturn]] void quit_screen(Console& console);

}  // namespace quillbox
