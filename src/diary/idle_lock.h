// The idle lock of a locked diary: after a while without a key, what was typed is saved, the
// data key forgotten and the terminal cleared, and "Password:" asked for; the right password
// brings back the screen that was left, as it was.
#pragma once

#include "diary/program.h"

namespace quillbox {

// Arms the idle lock when the diary is locked and `program.lock_after` is not zero; disarms
// it otherwise (a diary whose password was removed).
void arm_idle_lock(Program& program);

}  // namespace quillbox
