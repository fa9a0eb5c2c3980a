// The one loop that runs the diary's continuation points and hands each RunError to the trap.
#pragma once

#include "console/console.h"

namespace quillbox {

// Runs the diary from its title screen to one of its ends.
ProgramEnd run_program(Console& console);

}  // namespace quillbox
