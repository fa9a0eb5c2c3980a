// The password of a locked diary for a command on the command line: read from the descriptor
// that --password-fd names (its first line), or asked for as "Password:" on the terminal
// without echo. A locked diary with neither is refused. The text is UTF-8 and is taken in
// code page 437, as the diary's own prompt takes the keys.
#pragma once

#include <string>
#include <string_view>

#include "basics/secret_bytes.h"
#include "lock/diary_vault.h"

namespace quillbox::cli {

// No --password-fd on the command line; a word there that names no descriptor.
inline constexpr int kNoPasswordFd = -1;
inline constexpr int kBadPasswordFd = -2;

// Opens the diary of `vault` for a command: a plain diary at once, a locked one with its
// password. A command that only reads (`writes` false) changes nothing: a locking or unlocking
// that a crash left unfinished is refused, for the diary itself to finish. Returns 0, or the
// exit status (2) once the reason is said on `err_fd`.
// `keep`: where the password given is kept, for the caller to pass on (a sync to its merges).
// `days_checked_as_read`: the command refuses a sealed day file of a plain diary as it reads
// it (SealedDayFile, said by refuse_sealed_day), so the day files are not looked at first.
struct GivenPassword;
int open_for_command(DiaryVault& vault, int password_fd, int err_fd, bool writes,
                     GivenPassword* keep = nullptr, bool days_checked_as_read = false);
// What a plain diary's command says when it meets a sealed file: the exit status (2).
int refuse_sealed_day(int err_fd);

// A password as given, in its code page 437 form.
struct GivenPassword {
  SecretText password;
  bool typable = false;  // every character has its code page 437 byte
};

// Reads the password from `password_fd` (its first line) or asks it on the terminal. 0, or the
// exit status (2) once the reason is said on `err_fd`.
int ask_password(int password_fd, int err_fd, GivenPassword& given);

// How a password other than the diary's own is asked for: the terminal's prompt, the option
// that gives it on a descriptor, and what is said when there is neither.
struct PasswordQuestion {
  std::string_view prompt = "Password: ";
  std::string_view option = "--password-fd";
  std::string_view no_terminal =
      "the diary is locked: type its password on a terminal, or give it on a descriptor with "
      "--password-fd N";
};
int ask_password(int password_fd, int err_fd, GivenPassword& given,
                 const PasswordQuestion& question);

}  // namespace quillbox::cli
