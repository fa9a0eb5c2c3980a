// `quillbox merge-file` (git's merge driver for the diary's files, usable alone) and
// `quillbox merge OTHER` (another copy of the diary merged in without git).
#pragma once

#include <string>

#include "cli/command_line.h"
#include "lock/diary_lock.h"

namespace quillbox::cli {

// The words of the one conflict the merge cannot resolve.
inline constexpr const char* kPasswordClashWords =
    "The password was changed on both machines: change it on one, sync, then on the other.";
// The other machine's password, asked for when it was changed there since the last sync.
inline constexpr const char* kOtherPasswordPrompt = "Password on the other machine: ";
inline constexpr const char* kOtherPasswordNeeded =
    "the password was changed on the other machine: type its new password on a terminal, or "
    "give it on a descriptor with --other-password-fd N; nothing was changed";
inline constexpr const char* kOtherPasswordWrong =
    "wrong password for the other machine (its diary's password was changed): nothing was "
    "changed";
inline constexpr const char* kOtherPasswordTaken =
    "The password was changed on the other machine: this diary now opens with that password "
    "only.";
inline constexpr const char* kDiaryOpenWords =
    "The diary is open in another window; close it and sync again.";

class OpenedDiary;
struct GivenPassword;
// The key file of another copy of the diary whose password was changed there (`key_file`),
// taken for the locked diary `ours` (opened with `given`): that copy's password asked for (on
// the terminal as kOtherPasswordPrompt, or on `other_password_fd`), every file of ours sealed
// anew under its key (DiaryVault::take_key_file). 0 (the caller says kOtherPasswordTaken, once
// its progress is cleared), or the exit status (1: nothing changed, or a sealing cut short
// that the next start finishes) once the reason is said.
int take_other_key_file(OpenedDiary& ours, const GivenPassword& given, const std::string& key_file,
                        int other_password_fd, const diary_lock::Progress& progress);

// Whether --other-password-fd, when given, names a descriptor (said when it does not).
bool other_password_fd_usable(const CommandLine& line);

// merge-file BASE OURS THEIRS [PATH]: 0 merged into OURS, 1 a conflict (OURS untouched), 2 usage.
int run_merge_file(const CommandLine& line);

// merge OTHER: 0 merged (or nothing to merge), 1 the diary is open or a conflict, 2 refused.
int run_merge(const CommandLine& line);

}  // namespace quillbox::cli
