// Reading a locked diary's password for a command, and opening the diary with it.
#include "cli/command_password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "basics/run_error.h"
#include "basics/write_all.h"
#include "cli/command_report.h"
#include "cli/exit_status.h"
#include "lock/lock_words.h"
#include "screens/password_screens.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace quillbox::cli {

namespace {

constexpr int kRefused = kStatusFailed;
// The longest line taken as a password (UTF-8 bytes).
constexpr std::size_t kLongestLine = 4 * SecretText::kMaxPassword;

void say(int fd, std::string_view text) {
  auto write_some = [](int to, const void* bytes, std::size_t length) {
    return ::write(to, bytes, length);
  };
  write_all(write_some, fd, text.data(), text.size());
}

// What reading a password's line came to.
enum class LineRead : std::uint8_t { line, nothing, too_long };

// Reads one line (without its line end) into guarded memory, each byte straight into its place:
// no copy of it is left elsewhere. The last byte of `line` takes the line end, and is wiped; a
// byte past the longest line ends the reading at once (too_long), so that a descriptor without
// an end is never read on. Nothing: no byte came, or the read failed (errno says why).
LineRead read_line(int fd, SecretBytes& line, std::size_t& length) {
  length = 0;
  bool any = false;
  bool too_long = false;
  const std::size_t room = line.size() - 1;
  std::uint8_t* const spare = line.data() + room;
  for (;;) {
    std::uint8_t* const at = length < room ? line.data() + length : spare;
    const ssize_t n = ::read(fd, at, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (*at == '\n') {
      *at = 0;
      break;
    }
    if (at == spare) {
      too_long = true;
      break;
    }
    ++length;
  }
  *spare = 0;
  if (length > 0 && line.data()[length - 1] == '\r') line.data()[--length] = 0;
  if (too_long) return LineRead::too_long;
  return any ? LineRead::line : LineRead::nothing;
}

enum class Taken { ok, foreign, too_long };

// The line's characters in code page 437 (a byte that is no UTF-8 is taken as it stands), as
// the diary's prompt takes them: `foreign` for a character without a code page 437 byte, or
// one whose byte acts as a control (no key of the prompt types it).
Taken in_cp437(const SecretBytes& line, std::size_t length, SecretText& password) {
  const std::string_view text(reinterpret_cast<const char*>(line.data()), length);
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint8_t byte = static_cast<std::uint8_t>(text[i]);
    if (const std::optional<char32_t> ch = next_code_point(text, i)) {
      const std::optional<std::uint8_t> cp437 = unicode_to_cp437(*ch);
      if (!cp437) return Taken::foreign;
      byte = *cp437;
    } else {
      ++i;
    }
    if (byte < 32 || byte == 127) return Taken::foreign;
    if (!password.push_back(byte)) return Taken::too_long;
  }
  return Taken::ok;
}

// The terminal's modes while the prompt waits, for the signal handler that gives them back.
int g_tty = -1;
struct termios g_saved {};

void give_back_and_die(int signal) {
  ::tcsetattr(g_tty, TCSAFLUSH, &g_saved);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// "Password:" on the terminal, read without echo. False when there is no terminal.
bool ask_terminal(std::string_view prompt, SecretBytes& line, std::size_t& length, bool& answered) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  struct termios modes {};
  if (::tcgetattr(tty, &modes) != 0) {
    ::close(tty);
    return false;
  }
  g_tty = tty;
  g_saved = modes;
  struct sigaction old[std::size(kEndSignals)] = {};
  struct sigaction restore {};
  restore.sa_handler = give_back_and_die;
  sigemptyset(&restore.sa_mask);
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    ::sigaction(kEndSignals[i], &restore, &old[i]);
  }
  struct termios quiet = modes;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ICANON;
  ::tcsetattr(tty, TCSAFLUSH, &quiet);
  say(tty, prompt);
  answered = read_line(tty, line, length) == LineRead::line;
  ::tcsetattr(tty, TCSAFLUSH, &modes);
  say(tty, "\n");
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    ::sigaction(kEndSignals[i], &old[i], nullptr);
  }
  g_tty = -1;
  ::close(tty);
  return true;
}

// What the opening gave, said on `err_fd`: 0 when the diary is open, else kRefused.
int opened_status(const DiaryVault& vault, DiaryVault::Opened opened, int error, int err_fd) {
  switch (opened) {
    case DiaryVault::Opened::ok:
      if (!vault.report().left_plain.empty()) {
        say(err_fd, "quillbox: " + lock_words::plain_files(vault.report().left_plain) + "\n");
        say(err_fd, "quillbox: " + std::string(lock_words::kPlainFilesHelp) + "\n");
      }
      return 0;
    case DiaryVault::Opened::refused:
      say(err_fd, "quillbox: " + lock_words::refusal(vault.report(), "nothing was changed") + "\n");
      return kRefused;
    case DiaryVault::Opened::foreign_key:
      say(err_fd, "quillbox: the key file QLPASS.KEY is not this diary's own\n");
      return kRefused;
    case DiaryVault::Opened::wrong_password:
      say(err_fd, "quillbox: wrong password\n");
      return kRefused;
    case DiaryVault::Opened::failed:
      if (error == EAGAIN && vault.days_to_rename()) {
        say(err_fd,
            "quillbox: the diary's days still bear their dates (locked by an earlier quillbox): "
            "start the diary to give them hidden names\n");
        return kRefused;
      }
      if (error == EAGAIN) {
        say(err_fd,
            "quillbox: the diary's locking or unlocking was cut short: start the diary to "
            "finish it\n");
        return kRefused;
      }
      say(err_fd,
          std::string("quillbox: the diary cannot be opened: ") + std::strerror(error) + "\n");
      return kRefused;
  }
  return kRefused;
}

}  // namespace

int ask_password(int password_fd, int err_fd, GivenPassword& given) {
  return ask_password(password_fd, err_fd, given, PasswordQuestion{});
}

int ask_password(int password_fd, int err_fd, GivenPassword& given,
                 const PasswordQuestion& question) {
  SecretBytes line(kLongestLine + 1);  // UTF-8, without its line end
  std::size_t length = 0;
  bool answered = false;
  if (password_fd >= 0) {
    const LineRead read = read_line(password_fd, line, length);
    const std::string named =
        "quillbox: " + std::string(question.option) + " " + std::to_string(password_fd) + ": ";
    if (read == LineRead::nothing && errno == EBADF) {
      say(err_fd, named + "no such open descriptor\n");
      return kRefused;
    }
    if (read == LineRead::nothing) {
      say(err_fd, named + "no password on it (the descriptor is empty)\n");
      return kRefused;
    }
    if (read == LineRead::too_long) {
      say(err_fd, named + "the first line is longer than " + std::to_string(kLongestLine) +
                      " bytes: no password\n");
      return kRefused;
    }
    answered = true;
  } else if (!ask_terminal(question.prompt, line, length, answered)) {
    say(err_fd, "quillbox: " + std::string(question.no_terminal) + "\n");
    return kRefused;
  }
  const Taken taken = answered ? in_cp437(line, length, given.password) : Taken::too_long;
  if (taken == Taken::foreign) {
    say(err_fd, std::string("quillbox: ") + std::string(kForeignRefusal) + "\n");
    return kRefused;
  }
  given.typable = taken == Taken::ok;
  return 0;
}

int refuse_sealed_day(int err_fd) {
  say(err_fd, "quillbox: the diary is locked, and its key file QLPASS.KEY is gone\n");
  return kRefused;
}

int open_for_command(DiaryVault& vault, int password_fd, int err_fd, bool writes,
                     GivenPassword* keep, bool days_checked_as_read) {
  if (password_fd == kBadPasswordFd) {
    say(err_fd, "quillbox: --password-fd takes the number of an open descriptor\n");
    return kRefused;
  }
  if (!vault.locked_at_start(writes, !days_checked_as_read)) return 0;
  if (vault.key_file_missing()) return refuse_sealed_day(err_fd);
  GivenPassword own;
  GivenPassword& given = keep != nullptr ? *keep : own;
  if (int refused = ask_password(password_fd, err_fd, given)) return refused;
  int error = 0;
  const DiaryVault::Opened opened = given.typable
                                        ? vault.open(given.password.bytes(), error, nullptr, writes)
                                        : DiaryVault::Opened::wrong_password;
  return opened_status(vault, opened, error, err_fd);
}

}  // namespace quillbox::cli
