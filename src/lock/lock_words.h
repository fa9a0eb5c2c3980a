// What the diary and its commands say of the locking work's refusals and of the plain files a
// locked diary holds: the same words on the screen and on standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lock/diary_lock.h"

namespace quillbox::lock_words {

// The longest line the words take (the password screen's width).
inline constexpr std::size_t kWidth = 76;

// Why the work was refused, ending in `outcome` ("the password stays", "nothing was changed").
std::string refusal(const diary_lock::Report& report, std::string_view outcome);
// The plain files of a locked diary, named (as many as the line takes).
std::string plain_files(const std::vector<std::string>& names);
// What to do about them.
inline constexpr std::string_view kPlainFilesHelp =
    "Remove the password and set it again, or remove the files.";

}  // namespace quillbox::lock_words
