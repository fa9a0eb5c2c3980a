// The diary on the POSIX terminal and the system clock, and its end as the caller expects it.
#include "cli/diary_run.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <system_error>

#include "basics/system_clock.h"
#include "cli/command_report.h"
#include "cli/exit_status.h"
#include "cli/folder_lock.h"
#include "console/console.h"
#include "diary/program_flow.h"
#include "lock/sealed_files.h"
#include "terminal/posix_terminal.h"
#include "terminal/terminal_environment.h"

namespace quillbox::cli {

bool screen_reader_asked(const char* value) {
  return value != nullptr && std::string_view(value) == "1";
}

int run_diary(const std::string& dir, bool screen_reader, long lock_after) {
  if (lock_after == -2) {
    std::fputs("quillbox: --lock-after takes a time such as 90s, 10m or 1h, or off\n", stderr);
    return kStatusFailed;
  }
  if (!check_diary_folder(STDERR_FILENO, dir)) return kStatusFailed;
  // Refused before anything reaches the terminal, as other full-screen programs do.
  if (auto refusal = terminal_refusal(::isatty(0), ::isatty(1), std::getenv("TERM"))) {
    std::fprintf(stderr, "quillbox: %s\n", refusal->c_str());
    return kStatusPartly;
  }
  // Held until the end: a sync of the folder waits for the diary to close.
  FolderLock folder_lock;
  if (!hold_for_diary(folder_lock, dir, STDERR_FILENO)) return kStatusPartly;
  std::optional<PosixTerminal> taken;
  try {
    taken.emplace();
  } catch (const std::system_error& failure) {
    // No descriptor for the terminal's wake-ups: nothing was changed yet.
    std::fprintf(stderr, "quillbox: %s\n", std::strerror(failure.code().value()));
    return kStatusPartly;
  }
  PosixTerminal& terminal = *taken;
  SystemClock clock;
  SealedFiles seam;
  Console console(terminal, clock, dir, &seam);
  console.set_screen_reader(screen_reader);
  ProgramEnd end;
  try {
    console.start();
    end = run_program(console, seam, diary_key::moderate(),
                      lock_after < 0 ? kLockAfter : std::chrono::seconds(lock_after));
  } catch (const std::exception& fault) {
    // A fault of the program itself: the files keep what reached them, the terminal comes back.
    console.files().close_all_quietly();
    terminal.restore();
    std::fprintf(stderr, "quillbox: %s\n", fault.what());
    return kStatusPartly;
  }
  terminal.restore();
  if (end.signal != 0) {
    // Ended by a hang-up or termination signal: end by it too, as the caller expects.
    std::signal(end.signal, SIG_DFL);
    std::raise(end.signal);
  }
  return end.status;
}

}  // namespace quillbox::cli
