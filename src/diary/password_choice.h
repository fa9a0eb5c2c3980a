// The password in the diary's flow: asked for before the title when the diary is locked, and
// the C choice, which sets a password on a plain diary (locking every file), or on a locked one
// changes it or, with Enter alone, removes it (every file plain again).
#pragma once

#include "diary/points.h"
#include "diary/program.h"

namespace quillbox {

// The start: a locked diary asks for its password (three tries; Esc ends the program), then
// the title screen.
Point open_diary(Program& program);

// The C choice; ends at the main menu.
Point change_password(Program& program);

}  // namespace quillbox
