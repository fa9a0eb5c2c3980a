// Export and search on standard output and standard error. A reader of the output that goes
// away (`quillbox export | head -1`) ends the command quietly: the write then fails with EPIPE
// instead of a signal ending the program.
#include "cli/day_commands.h"

#include <unistd.h>

#include <csignal>

#include "cli/export_days.h"
#include "cli/search_days.h"
#include "cli/typed_text.h"
#include "cli/write_days.h"

namespace quillbox::cli {

namespace {

void writes_to_a_closed_pipe_fail() {
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int run_export(const CommandLine& line) {
  writes_to_a_closed_pipe_fail();
  ExportRequest request;
  request.json = line.json;
  request.dir = line.dir;
  for (const std::string& word : line.operands)
    request.dates.push_back(date_of_word(word));
  return export_days(request, STDOUT_FILENO, STDERR_FILENO);
}

int run_search(const CommandLine& line) {
  writes_to_a_closed_pipe_fail();
  SearchRequest request;
  request.dir = line.dir;
  request.text = line.operands.front();
  return search_days(request, STDOUT_FILENO, STDERR_FILENO);
}

int run_write(const CommandLine& line) {
  WriteRequest request;
  request.dir = line.dir;
  if (!line.operands.empty()) request.date = line.operands.front();
  return write_day(request, STDIN_FILENO, STDERR_FILENO);
}

int run_import(const CommandLine& line) {
  ImportRequest request;
  request.dir = line.dir;
  if (!line.operands.empty()) request.file = line.operands.front();
  return import_days(request, STDIN_FILENO, STDERR_FILENO);
}

}  // namespace quillbox::cli
