// Export, search, write and import on standard output and standard error, on a locked diary
// with its password (cli/command_password.h). A reader of the output that goes away
// (`quillbox export | head -1`) ends the command quietly: the write then fails with EPIPE
// instead of a signal ending the program.
#include "cli/day_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "cli/command_password.h"
#include "cli/command_report.h"
#include "cli/day_range.h"
#include "cli/editor_text.h"
#include "cli/exit_status.h"
#include "cli/export_days.h"
#include "cli/folder_lock.h"
#include "cli/pasted_text.h"
#include "cli/progress_line.h"
#include "cli/search_days.h"
#include "cli/typed_text.h"
#include "cli/whole_files.h"
#include "cli/write_days.h"
#include "lock/sealed_files.h"
#include "store/diary_days.h"
#include "store/diary_names.h"

namespace quillbox::cli {

namespace {

void writes_to_a_closed_pipe_fail() {
  std::signal(SIGPIPE, SIG_IGN);
}

// Opens the diary of `line` (with its password when it is locked) through a seam of its own,
// and runs `command` on that seam; what the opening refused with, when it did. A command that
// only reads refuses a plain diary's sealed day file as it reads it (SealedDayFile).
template <typename Command>
int on_opened_diary(const CommandLine& line, bool writes, Command command) {
  if (!check_diary_folder(STDERR_FILENO, line.dir)) return kStatusFailed;
  // A command that writes holds the folder against a sync, as the diary does.
  FolderLock folder_lock;
  if (writes && !hold_for_diary(folder_lock, line.dir, STDERR_FILENO)) return kStatusPartly;
  OpenedDiary diary(line.dir);
  if (int refused = diary.open(line.password_fd, writes, nullptr, !writes)) return refused;
  if (writes) return command(diary.seam());
  try {
    return command(diary.seam());
  } catch (const SealedDayFile&) {
    return refuse_sealed_day(STDERR_FILENO);
  }
}

// The folder of --into, made (0700) when it is missing; false (said) when it cannot be.
bool make_folder(const std::string& dir) {
  if (dir.empty()) {
    report(STDERR_FILENO, "--into needs a folder");
    return false;
  }
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  }
  report(STDERR_FILENO, dir + ": " + (errno == EEXIST ? "not a folder" : std::strerror(errno)));
  return false;
}

}  // namespace

int run_export(const CommandLine& line) {
  writes_to_a_closed_pipe_fail();
  std::string refusal;
  const std::optional<DayRange> range = day_range(line, refusal);
  if (!range) {
    report(STDERR_FILENO, refusal);
    return kStatusFailed;
  }
  if (line.into && line.json) {
    report(STDERR_FILENO, "--into writes Markdown files: it does not go with --json");
    return kStatusFailed;
  }
  if (line.into && !make_folder(*line.into)) return kStatusFailed;
  return on_opened_diary(line, false, [&](SealedFiles& seam) {
    ExportRequest request;
    request.host = &seam;
    request.json = line.json;
    request.dir = line.dir;
    request.range = *range;
    if (line.into) request.into = *line.into;
    request.show_progress = ProgressLine::is_terminal(STDERR_FILENO);
    request.sealed_days_refused = seam.state() == SealedFiles::State::plain;
    for (const std::string& word : line.operands) {
      request.dates.push_back(date_of_word(plain_text(word)));
      if (!names_day(request.dates.back())) {
        report(STDERR_FILENO, "'" + word + "' names no day file");
        return kStatusFailed;
      }
    }
    return export_days(request, STDOUT_FILENO, STDERR_FILENO);
  });
}

int run_search(const CommandLine& line) {
  writes_to_a_closed_pipe_fail();
  std::string refusal;
  const std::optional<DayRange> range = day_range(line, refusal);
  if (!range) {
    report(STDERR_FILENO, refusal);
    return kStatusFailed;
  }
  return on_opened_diary(line, false, [&](SealedFiles& seam) {
    SearchRequest request;
    request.whole_words = line.whole_words;
    request.range = *range;
    request.show_progress = ProgressLine::is_terminal(STDERR_FILENO);
    request.host = &seam;
    request.dir = line.dir;
    request.text = plain_text(line.operands.front());
    if (seam.state() == SealedFiles::State::plain) {
      // A plain diary's files through the host's own calls: the days searched on several
      // processors, as other searching tools do. Past eight threads the opens of one folder's
      // files wait on each other in the kernel, and a search for a word found nowhere (nearly
      // all opens) takes longer.
      request.host = nullptr;
      request.sealed_days_refused = true;
      request.threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    }
    return search_days(request, STDOUT_FILENO, STDERR_FILENO);
  });
}

int run_write(const CommandLine& line) {
  return on_opened_diary(line, true, [&](SealedFiles& seam) {
    WriteRequest request;
    request.host = &seam;
    request.dir = line.dir;
    request.replace_unknown = line.replace_unknown;
    request.date_named = !line.operands.empty();
    if (!line.operands.empty()) request.date = line.operands.front();
    // Typed at a terminal, the text comes from the user's editor where one is named.
    const std::optional<std::string> editor =
        ::isatty(STDIN_FILENO) == 1 ? editor_of_environment() : std::nullopt;
    if (editor) {
      const bool locked = seam.state() != SealedFiles::State::plain;
      return write_with_editor(request, *editor, locked, STDERR_FILENO);
    }
    return write_day(request, STDIN_FILENO, STDERR_FILENO);
  });
}

int run_import(const CommandLine& line) {
  return on_opened_diary(line, true, [&](SealedFiles& seam) {
    ImportRequest request;
    request.host = &seam;
    request.dir = line.dir;
    request.dry_run = line.dry_run;
    request.show_progress = ProgressLine::is_terminal(STDERR_FILENO);
    request.replace_unknown = line.replace_unknown;
    if (!line.operands.empty()) request.file = line.operands.front();
    return import_days(request, STDIN_FILENO, STDERR_FILENO, STDOUT_FILENO);
  });
}

}  // namespace quillbox::cli
