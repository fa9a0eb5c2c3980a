// The password asked for until the locked diary opens: at the start and after the idle lock.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "diary/program.h"

namespace quillbox {

// A typed password tried: the vault opened with it, the errno of a failure in `error`.
using OpenWith =
    std::function<DiaryVault::Opened(std::span<const std::uint8_t> password, int& error)>;

// Asks for the password until `open` gives anything but a wrong password, and returns that
// (its errno in `error`). Esc ends the program with status 0, the third wrong password with
// status 1, the screen blank.
DiaryVault::Opened ask_until_open(Program& program, const OpenWith& open, int& error);

// Ends the diary after `text`, with status 1.
[[noreturn]] void refuse_start(Program& program, std::string_view text);

// What the user reads for the errno of a failed step, in the run-time error's words.
std::string failure_words(int error);

}  // namespace quillbox
