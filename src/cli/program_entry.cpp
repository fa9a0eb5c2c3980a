// The command line's dispatch: the diary, the usage, the version or a refusal.
#include "cli/program_entry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basics/descriptor_room.h"
#include "cli/command_line.h"
#include "cli/day_commands.h"
#include "cli/diary_run.h"
#include "cli/exit_status.h"
#include "cli/merge_commands.h"
#include "cli/sync_command.h"
#include "cli/usage.h"

namespace quillbox::cli {

namespace {

// Writes an answer to standard output; a stream that cannot take it (a full disk, a closed pipe)
// is reported on standard error.
int answer(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) {
    return kStatusDone;
  }
  const int failure = errno;
  if (failure != 0) {
    std::fprintf(stderr, "quillbox: cannot write to standard output: %s\n", std::strerror(failure));
  } else {
    std::fputs("quillbox: cannot write to standard output\n", stderr);
  }
  return kStatusPartly;
}

int refuse(const std::string& error) {
  std::fprintf(stderr, "quillbox: %s\n", error.c_str());
  const std::string_view hint = help_hint();
  std::fwrite(hint.data(), 1, hint.size(), stderr);
  return kStatusFailed;
}

// The diary and every command are refused at once, with nothing changed, when the process
// cannot open the descriptors they need.
bool room_for_descriptors() {
  if (descriptors_free(kDescriptorsNeeded)) return true;
  std::fprintf(stderr, "quillbox: %s\n", std::strerror(errno));
  return false;
}

}  // namespace

int run_command_line(std::span<const std::string_view> words) {
  const CommandLine line = parse_command_line(words);
  const bool opens_files = line.command != Command::help && line.command != Command::version &&
                           line.command != Command::refused;
  if (opens_files && !room_for_descriptors()) return kStatusPartly;
  switch (line.command) {
    case Command::diary:
      return run_diary(
          line.dir,
          line.screen_reader || screen_reader_asked(std::getenv("QUILLBOX_SCREEN_READER")),
          line.lock_after);
    case Command::export_days:
      return run_export(line);
    case Command::search:
      return run_search(line);
    case Command::write_day:
      return run_write(line);
    case Command::import_days:
      return run_import(line);
    case Command::sync:
      return run_sync(line);
    case Command::merge_file:
      return run_merge_file(line);
    case Command::merge_diary:
      return run_merge(line);
    case Command::help:
      return answer(usage_text());
    case Command::version:
      return answer(version_text());
    case Command::refused:
      return refuse(line.error);
  }
  return kStatusFailed;
}

}  // namespace quillbox::cli
