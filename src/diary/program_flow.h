// The one loop that runs the diary's continuation points and hands each RunError to the trap.
#pragma once

#include "console/console.h"
#include "diary/program.h"
#include "lock/diary_key.h"
#include "lock/sealed_files.h"

namespace quillbox {

// Runs the diary from its title screen (after the password, when the diary is locked) to one of
// its ends. `seam`: the sealing layer that the console's file channels were handed (as their
// HostFiles). `new_password_limits`: the key derivation's cost for a new password;
// `lock_after`: how long a locked diary waits for a key before it locks itself (zero: never).
ProgramEnd run_program(Console& console, SealedFiles& seam,
                       diary_key::Limits new_password_limits = diary_key::moderate(),
                       Nanos lock_after = kLockAfter);

}  // namespace quillbox
