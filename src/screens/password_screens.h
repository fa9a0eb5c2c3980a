// The password's screens, in the diary's style: a heart frame, a small box with the heading,
// the prompt with the typed password shown as "*", a line for a notice and one of help. Keys:
// any character types (a paste types its characters), Backspace erases the last, Enter ends,
// Esc leaves; a character without a byte in code page 437 is refused with three beeps.
#pragma once

#include <string_view>

#include "basics/secret_bytes.h"
#include "console/console.h"

namespace quillbox {

// The most characters a password takes (one row of "*" after the longest prompt).
inline constexpr std::size_t kLongestPassword = 40;

enum class Typed { entered, left };

// What the prompt, and a command reading a password, say of a character that code page 437
// lacks (or whose byte acts as a control): no key of the diary types it.
inline constexpr std::string_view kForeignRefusal = "This character cannot be part of a password.";

// Asks for a password at `prompt` ("Password:", "New password:", "Once more:"), with `notice`
// (a wrong password, for instance) and `help` under it. What is typed goes into `into`.
Typed ask_password(Console& console, std::string_view prompt, SecretText& into,
                   std::string_view notice, std::string_view help);

// The framed password screen with `text` alone, drawn now, while long work goes on (no key).
void password_work(Console& console, std::string_view text);

// The framed password screen with `text` (and `more` under it) and "Press a key....", until a
// key; `beeps` bells.
void password_message(Console& console, std::string_view text, int beeps = 0,
                      std::string_view more = {});

// The framed password screen with `question`, until Y or N (either case) is typed: true for Y.
bool ask_yes_no(Console& console, std::string_view question);

// The recovery code on a screen of its own, with what to do with it, until a key.
void show_recovery_code(Console& console, const SecretText& code);

}  // namespace quillbox
