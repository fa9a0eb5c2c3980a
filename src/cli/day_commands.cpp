// Export, search, write and import on standard output and standard error, on a locked diary
// with its password (cli/command_password.h). A reader of the output that goes away
// (`quillbox export | head -1`) ends the command quietly: the write then fails with EPIPE
// instead of a signal ending the program.
#include "cli/day_commands.h"

#include <unistd.h>

#include <csignal>

#include "cli/command_password.h"
#include "cli/command_report.h"
#include "cli/exit_status.h"
#include "cli/export_days.h"
#include "cli/search_days.h"
#include "cli/typed_text.h"
#include "cli/write_days.h"
#include "files/file_names.h"
#include "lock/diary_vault.h"
#include "lock/sealed_files.h"

namespace quillbox::cli {

namespace {

void writes_to_a_closed_pipe_fail() {
  std::signal(SIGPIPE, SIG_IGN);
}

// Opens the diary of `line` (with its password when it is locked) through a seam of its own,
// and runs `command` on that seam; what the opening refused with, when it did.
template <typename Command>
int on_opened_diary(const CommandLine& line, bool writes, Command command) {
  if (!check_diary_folder(STDERR_FILENO, line.dir)) return kStatusFailed;
  SealedFiles seam;
  DiaryVault vault(seam, absolute_dir(line.dir));
  if (int refused = open_for_command(vault, line.password_fd, STDERR_FILENO, writes))
    return refused;
  return command(seam);
}

}  // namespace

int run_export(const CommandLine& line) {
  writes_to_a_closed_pipe_fail();
  return on_opened_diary(line, false, [&](SealedFiles& seam) {
    ExportRequest request;
    request.host = &seam;
    request.json = line.json;
    request.dir = line.dir;
    for (const std::string& word : line.operands)
      request.dates.push_back(date_of_word(word));
    return export_days(request, STDOUT_FILENO, STDERR_FILENO);
  });
}

int run_search(const CommandLine& line) {
  writes_to_a_closed_pipe_fail();
  return on_opened_diary(line, false, [&](SealedFiles& seam) {
    SearchRequest request;
    request.host = &seam;
    request.dir = line.dir;
    request.text = line.operands.front();
    return search_days(request, STDOUT_FILENO, STDERR_FILENO);
  });
}

int run_write(const CommandLine& line) {
  return on_opened_diary(line, true, [&](SealedFiles& seam) {
    WriteRequest request;
    request.host = &seam;
    request.dir = line.dir;
    if (!line.operands.empty()) request.date = line.operands.front();
    return write_day(request, STDIN_FILENO, STDERR_FILENO);
  });
}

int run_import(const CommandLine& line) {
  return on_opened_diary(line, true, [&](SealedFiles& seam) {
    ImportRequest request;
    request.host = &seam;
    request.dir = line.dir;
    if (!line.operands.empty()) request.file = line.operands.front();
    return import_days(request, STDIN_FILENO, STDERR_FILENO);
  });
}

}  // namespace quillbox::cli
