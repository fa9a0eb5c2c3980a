// The one loop that runs the diary's continuation points and hands each RunError to the trap.
#pragma once

#include "console/console.h"
#include "diary/program.h"
#include "store/diary_key.h"

namespace quillbox {

// Runs the diary from its title screen (after the password, when the diary is locked) to one of
// its ends. `new_password_limits`: the key derivation's cost for a new password; `lock_after`:
// how long a locked diary waits for a key before it locks itself (zero: never).
ProgramEnd run_program(Console& console,
                       diary_key::Limits new_password_limits = diary_key::moderate(),
                       Nanos lock_after = kLockAfter);

}  // namespace quillbox
