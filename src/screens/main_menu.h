// The main menu and its dispatch, the closing screen, and the C choice's notice.
#pragma once

#include "screens/points.h"
#include "screens/program.h"

namespace quillbox {

void draw_menu(Program& program);
Point main_menu(Program& program);
Point password_notice(Program& program);
// Ends the program through end_program.
[[noreturn]] void quit_screen(Program& program);

}  // namespace quillbox
