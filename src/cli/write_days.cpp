// Writing days from the command line: the input read whole and checked before anything is
// written, then each day as W writes it.
#include "cli/write_days.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "basics/clock.h"
#include "basics/run_error.h"
#include "basics/system_clock.h"
#include "cli/command_report.h"
#include "cli/exit_status.h"
#include "cli/typed_text.h"
#include "cli/utf8_out.h"
#include "files/files.h"
#include "store/day_writing.h"
#include "store/diary_names.h"

namespace quillbox::cli {

namespace {

// Every byte of `fd` up to its end; false with errno when a read fails.
bool read_all(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}

// One day written: the date added when the index lacks it, the keys appended, the day saved.
void write_one(DayWriting& writing, const ImportedDay& day) {
  if (writing.date_on_file(day.date)) {
    writing.check_name(day.date);
  } else {
    writing.add_day(day.date);
  }
  writing.open_day(day.date);
  writing.store_keys(day.keys);
  writing.save_day();
}

// The date of a write: named, or today's in diary form.
Bytes date_to_write(const std::string& named) {
  if (!named.empty()) return date_of_word(named);
  SystemClock clock;
  return diary_date(civil_date_text(clock.today()));
}

}  // namespace

int write_days(const std::string& dir, const std::vector<ImportedDay>& days, int err_fd,
               HostFiles* host) {
  Files files(dir, host);
  // The index held by another diary is waited for, as W waits for it.
  SystemClock clock;
  files.set_clock(clock);
  files.set_lock_wait([](Nanos length) {
    std::this_thread::sleep_for(length);
    return true;
  });
  DayWriting writing(files);
  writing.keep_dates();
  int status = kStatusDone;
  for (const ImportedDay& day : days) {
    try {
      write_one(writing, day);
    } catch (const RunError& failure) {
      files.close_all_quietly();
      std::string text = glyphs_utf8(day.date) + ": could not ";
      text += step_words(writing.step());
      text += ": ";
      text += writing.failure_words(failure.number());
      if (!writing.index_words().empty()) text += " " + std::string(writing.index_words());
      report(err_fd, text);
      status = kStatusPartly;
    }
  }
  return status;
}

int write_day(const WriteRequest& request, int in_fd, int err_fd) {
  if (!check_diary_folder(err_fd, request.dir)) return kStatusFailed;
  const Bytes date = date_to_write(request.date);
  if (!is_date_form(date) || !names_file_in_diary_folder(date)) {
    report(err_fd, "'" + glyphs_utf8(date) + "' is no date of the form mm-dd-yy");
    return kStatusFailed;
  }
  std::string text;
  if (!read_all(in_fd, text)) {
    report(err_fd, std::string("cannot read the text: ") + std::strerror(errno));
    return kStatusFailed;
  }
  ImportedDay day{date, {}};
  if (const auto refused = append_typed_keys(text, day.keys)) {
    report(err_fd, "line " + std::to_string(refused->line) + ": " + refused->what);
    return kStatusFailed;
  }
  return write_days(request.dir, {day}, err_fd, request.host);
}

int import_days(const ImportRequest& request, int in_fd, int err_fd) {
  if (!check_diary_folder(err_fd, request.dir)) return kStatusFailed;
  int fd = in_fd;
  if (!request.file.empty()) {
    fd = ::open(request.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      report(err_fd, request.file + ": " + std::strerror(errno));
      return kStatusFailed;
    }
  }
  std::string input;
  const bool read = read_all(fd, input);
  const int read_error = errno;
  if (fd != in_fd) ::close(fd);
  if (!read) {
    report(err_fd, std::string("cannot read the input: ") + std::strerror(read_error));
    return kStatusFailed;
  }
  const ImportResult result = read_export(input);
  if (!result.refusal.empty()) {
    report(err_fd, result.refusal);
    return kStatusFailed;
  }
  return write_days(request.dir, result.days, err_fd, request.host);
}

}  // namespace quillbox::cli
