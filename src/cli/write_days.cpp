// Writing days from the command line: the input read in bounded pieces and checked whole
// before anything is written, then each day as W writes it (`write`), or by the import rule
// with the index lines and the syncs at the end (`import`).
#include "cli/write_days.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "basics/clock.h"
#include "basics/run_error.h"
#include "basics/system_clock.h"
#include "basics/write_all.h"
#include "cli/calendar_dates.h"
#include "cli/command_report.h"
#include "cli/exit_status.h"
#include "cli/export_days.h"
#include "cli/pasted_text.h"
#include "cli/progress_line.h"
#include "cli/typed_text.h"
#include "cli/utf8_out.h"
#include "files/files.h"
#include "files/host_files.h"
#include "store/day_text.h"
#include "store/day_writing.h"
#include "store/diary_days.h"
#include "store/diary_names.h"
#include "store/import_rule.h"

namespace quillbox::cli {

namespace {

// The channel the store's rules of writing write a day on.
constexpr int kDayChannel = 1;

enum class Reading : std::uint8_t { whole, failed, too_large };

// Every byte of `fd` up to its end, in pieces, up to `limit` bytes; errno says why a read
// failed.
Reading read_bounded(int fd, std::string& out, std::size_t limit) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      if (out.size() + static_cast<std::size_t>(n) > limit) return Reading::too_large;
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return Reading::whole;
    } else if (errno != EINTR) {
      return Reading::failed;
    }
  }
}

// "256 MiB", or the bytes of a limit that is no whole number of MiB.
std::string size_words(std::size_t limit) {
  if (limit % (std::size_t{1} << 20) == 0) return std::to_string(limit >> 20) + " MiB";
  return std::to_string(limit) + " bytes";
}

// The input read whole, or the refusal said; false when refused.
bool read_input(int fd, std::string& text, int err_fd, std::string_view what, std::size_t limit) {
  const Reading reading = read_bounded(fd, text, limit);
  if (reading == Reading::failed) {
    report(err_fd, "cannot read the " + std::string(what) + ": " + std::strerror(errno));
    return false;
  }
  if (reading == Reading::too_large) {
    report(err_fd, "the " + std::string(what) + " is larger than " + size_words(limit) +
                       ": nothing is written");
    return false;
  }
  return true;
}

void report_all(int err_fd, const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    report(err_fd, line);
}

// How many characters were taken as '?'.
void report_replaced(int err_fd, std::size_t count) {
  if (count == 0) return;
  report(err_fd, std::to_string(count) +
                     (count == 1 ? " character that cannot be stored is"
                                 : " characters that cannot be stored are") +
                     " stored as '?'");
}

// The words of a failed writing of a day.
void report_failure(int err_fd, const Bytes& date, const DayWriting& writing,
                    const RunError& failure) {
  std::string text = glyphs_utf8(date) + ": could not ";
  text += step_words(writing.step());
  text += ": ";
  text += writing.failure_words(failure.number());
  if (!writing.index_words().empty()) text += " " + std::string(writing.index_words());
  report(err_fd, text);
}

// The date of a write: named, or today's in diary form.
Bytes date_to_write(const WriteRequest& request) {
  if (request.date_named || !request.date.empty()) return date_of_word(plain_text(request.date));
  SystemClock clock;
  return diary_date(civil_date_text(clock.today()));
}

// Files for writing, the index held by another diary waited for, as W waits for it.
class WritingFiles {
 public:
  WritingFiles(const std::string& dir, HostFiles* host) : files(dir, host), writing(files) {
    files.set_clock(clock_);
    files.set_lock_wait([](Nanos length) {
      std::this_thread::sleep_for(length);
      return true;
    });
  }
  Files files;
  DayWriting writing;

 private:
  SystemClock clock_;
};

// The lines an addition shows, without the Enter that puts it on a line of its own.
std::vector<Bytes> shown_lines(std::string_view keys, bool own_line_enter) {
  if (own_line_enter && !keys.empty() && keys.front() == '\r') keys.remove_prefix(1);
  return day_lines(keys);
}

std::string count_of_lines(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " line" : " lines");
}

// A run of imported days: each by the import rule, the new dates into the index in one store
// at the end, after every day file is synced.
class Import {
 public:
  Import(const ImportRequest& request, std::size_t days, int out_fd, int err_fd)
      : io_(request.dir, request.host),
        dry_run_(request.dry_run),
        out_fd_(out_fd),
        err_fd_(err_fd),
        days_(days),
        progress_(err_fd, "Importing", clock_, request.show_progress && !request.dry_run) {
    io_.writing.keep_dates();
    io_.files.defer_syncs(!dry_run_);
    // The folder's names read once: a day that has no file yet costs no look for one.
    io_.files.list_folder();
  }

  void day(const ImportedDay& day) {
    progress_.update(++done_, days_);
    try {
      io_.writing.check_name(day.date);
      const bool on_file =
          new_dates_set_.count(day.date) != 0 || io_.writing.date_on_file(day.date);
      std::optional<Bytes> held = day_file_bytes(io_.files, day.date);
      if (dry_run_) {
        const auto planned = planned_.find(day.date);
        if (planned != planned_.end()) held = held.value_or(Bytes()) + planned->second;
      }
      const ImportKeys add =
          held ? keys_to_import(*held, day.keys) : ImportKeys{ImportAddition::rest, day.keys};
      if (dry_run_) {
        show(day.date, !held, add);
        planned_[day.date] += add.keys;
        if (!on_file) new_dates_set_.insert(day.date);
        return;
      }
      // The day file is made before its date is added to the index (at the end); a new day
      // with keys gets it from the append itself. A day whose writing fails is not added.
      if (!on_file && !held && add.keys.empty()) io_.writing.create_day(day.date);
      if (!add.keys.empty()) store(day, held, add);
      if (!on_file) {
        new_dates_set_.insert(day.date);
        new_dates_.push_back(day.date);
      }
    } catch (const RunError& failure) {
      // A day whose keys could not all be stored is cut back to what it held before.
      const WriteStep step = io_.writing.step();
      if (step == WriteStep::store_text || step == WriteStep::save_day_file)
        io_.files.discard_appended(kDayChannel);
      io_.files.close_all_quietly();
      report_failure(err_fd_, day.date, io_.writing, failure);
      status_ = kStatusPartly;
    }
  }

  // Every day file made durable, then the index lines of the new days.
  int finish() {
    progress_.clear();
    if (dry_run_) return status_;
    try {
      io_.files.sync_deferred();
      io_.files.defer_syncs(false);
      io_.writing.add_dates(new_dates_);
    } catch (const RunError& failure) {
      io_.files.close_all_quietly();
      std::string text = "could not " + std::string(step_words(io_.writing.step())) + ": ";
      text += io_.writing.failure_words(failure.number());
      if (!io_.writing.index_words().empty()) text += " " + std::string(io_.writing.index_words());
      report(err_fd_, text);
      return kStatusPartly;
    }
    return status_;
  }

 private:
  // The keys stored in the day file, at once. A day that had no file when it was looked for
  // but has one now (another diary made it meanwhile) gets what the import rule gives for what
  // that file holds.
  void store(const ImportedDay& day, std::optional<Bytes>& held, ImportKeys add) {
    io_.writing.check_name(day.date);
    io_.writing.open_day(day.date);
    if (!held && !io_.files.created_file(kDayChannel)) {
      io_.writing.save_day();  // nothing written yet
      held = day_file_bytes(io_.files, day.date);
      if (held) add = keys_to_import(*held, day.keys);
      if (add.keys.empty()) return;
      io_.writing.open_day(day.date);
    }
    io_.writing.store_whole(add.keys);
    io_.writing.save_day();
  }

  // What the day would get, on standard output.
  void show(const Bytes& date, bool is_new, const ImportKeys& add) {
    std::string text = glyphs_utf8(date) + ": ";
    const std::vector<Bytes> lines = shown_lines(add.keys, !is_new);
    if (add.addition == ImportAddition::nothing) {
      text += "nothing to add (the day ends with this text)\n";
    } else if (is_new) {
      text += "a new day of " + count_of_lines(lines.size()) + "\n";
    } else if (add.addition == ImportAddition::rest) {
      text += count_of_lines(lines.size()) + " after the day's own text\n";
    } else {
      text += count_of_lines(lines.size()) + " on a line of their own\n";
    }
    for (const Bytes& line : lines) {
      text += "  ";
      append_glyphs_utf8(text, line);
      text += '\n';
    }
    write_all(::write, out_fd_, text.data(), text.size());
  }

  WritingFiles io_;
  bool dry_run_;
  int out_fd_;
  int err_fd_;
  int status_ = kStatusDone;
  std::vector<Bytes> new_dates_;
  std::unordered_set<Bytes> new_dates_set_;
  std::unordered_map<Bytes, Bytes> planned_;  // a dry run: what each day would have got
  std::size_t days_;
  std::size_t done_ = 0;
  SystemClock clock_;
  ProgressLine progress_;
};

// The days read, written (or shown, for a dry run).
int write_imported(const ImportRequest& request, const ImportResult& result, int out_fd,
                   int err_fd) {
  report_all(err_fd, result.notes);
  report_replaced(err_fd, result.replaced);
  Import run(request, result.days.size(), out_fd, err_fd);
  for (const ImportedDay& day : result.days)
    run.day(day);
  return run.finish();
}

// The heading a daily note without one gets from its file's name: "1993-12-25.md" is the day
// 12-25-93 (a year the diary's two digits can name); nothing for another name.
std::string heading_of_note(const std::string& name) {
  const std::string stem = name.substr(0, name.size() - 3);
  const std::optional<CalendarDate> date = calendar_date_argument(stem);
  if (!date || date->year < 1980 || date->year > 2079 || stem.size() != 10) return {};
  char text[16];
  std::snprintf(text, sizeof text, "# %02d-%02d-%02d\n\n", date->month, date->day,
                date->year % 100);
  return text;
}

// The notes of a folder (its names sorted) in the order its order file names them, as export
// --into writes it, and the others after them in the order of their names; false (said) when
// the order file is there but cannot be read.
bool order_notes(const ImportRequest& request, int err_fd, std::vector<std::string>& names) {
  const std::string path = request.file + "/" + kNoteOrderName;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  std::string order;
  const bool read = read_input(fd, order, err_fd, "note order " + path, request.largest_input);
  ::close(fd);
  if (!read) return false;
  std::vector<std::string> ordered;
  std::unordered_set<std::string> placed;
  const std::unordered_set<std::string> notes(names.begin(), names.end());
  for (std::size_t at = 0; at < order.size();) {
    const std::size_t end = std::min(order.find('\n', at), order.size());
    std::string name = order.substr(at, end - at);
    at = end + 1;
    if (notes.count(name) != 0 && placed.insert(name).second) ordered.push_back(std::move(name));
  }
  for (std::string& name : names) {
    if (placed.count(name) == 0) ordered.push_back(std::move(name));
  }
  names = std::move(ordered);
  return true;
}

// The days of a folder of daily notes (one Markdown file per day, as export --into writes
// them), in the order of its order file and of their names; false (said) when a note is
// refused.
bool read_notes(const ImportRequest& request, int err_fd, ImportResult& all) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(request.file.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 3 && name.ends_with(".md")) names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  if (!order_notes(request, err_fd, names)) return false;
  std::size_t total = 0;
  for (const std::string& name : names) {
    const std::string path = request.file + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    const bool read =
        fd >= 0 && read_input(fd, text, err_fd, "note " + path, request.largest_input);
    if (fd >= 0) ::close(fd);
    if (!read) {
      if (fd < 0) report(err_fd, path + ": " + std::strerror(errno));
      return false;
    }
    total += text.size();
    if (total > request.largest_input) {
      report(err_fd, "the notes are larger than " + size_words(request.largest_input) +
                         ": nothing is written");
      return false;
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const bool headed = first != std::string::npos && text.compare(first, 2, "# ") == 0;
    const std::string heading = headed ? std::string() : heading_of_note(name);
    ImportResult note = read_export(heading + text, request.replace_unknown);
    for (std::string& refusal : note.refusals)
      all.refusals.push_back(path + ": " + refusal);
    for (std::string& line : note.notes) {
      if (std::find(all.notes.begin(), all.notes.end(), line) == all.notes.end())
        all.notes.push_back(std::move(line));
    }
    all.replaced += note.replaced;
    for (ImportedDay& day : note.days)
      all.days.push_back(std::move(day));
  }
  return all.refusals.empty();
}

}  // namespace

bool check_write_date(const WriteRequest& request, int err_fd) {
  const Bytes date = date_to_write(request);
  if (is_date_form(date) && names_day(date)) return true;
  report(err_fd, "'" + glyphs_utf8(date) + "' is no date of the form mm-dd-yy");
  return false;
}

int write_day(const WriteRequest& request, int in_fd, int err_fd) {
  if (!check_diary_folder(err_fd, request.dir)) return kStatusFailed;
  if (!check_write_date(request, err_fd)) return kStatusFailed;
  const Bytes date = date_to_write(request);
  std::string text;
  if (!read_input(in_fd, text, err_fd, "text", request.largest_input)) return kStatusFailed;
  const PastedText taken = take_pasted(text, request.replace_unknown);
  if (!request.replace_unknown && taken.unstorable_count > 0) {
    report_all(err_fd, unstorable_lines(taken));
    return kStatusFailed;
  }
  Bytes keys;
  if (const auto refused = append_typed_keys(taken.text, keys)) {
    report(err_fd, "line " + std::to_string(refused->line) + ": " + refused->what);
    return kStatusFailed;
  }
  report_all(err_fd, plain_form_lines(taken));
  report_replaced(err_fd, taken.unstorable_count);
  WritingFiles io(request.dir, request.host);
  DayWriting& writing = io.writing;
  try {
    if (writing.date_on_file(date)) {
      writing.check_name(date);
    } else {
      writing.add_day(date);
    }
    writing.open_day(date);
    writing.store_whole(keys);
    writing.save_day();
  } catch (const RunError& failure) {
    io.files.close_all_quietly();
    report_failure(err_fd, date, writing, failure);
    return kStatusPartly;
  }
  return kStatusDone;
}

int import_days(const ImportRequest& request, int in_fd, int err_fd, int out_fd) {
  if (!check_diary_folder(err_fd, request.dir)) return kStatusFailed;
  if (!request.file.empty() && host_files::is_directory(request.file)) {
    ImportResult notes;
    if (!read_notes(request, err_fd, notes)) {
      report_all(err_fd, notes.refusals);
      return kStatusFailed;
    }
    return write_imported(request, notes, out_fd, err_fd);
  }
  int fd = in_fd;
  if (!request.file.empty()) {
    fd = ::open(request.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      report(err_fd, request.file + ": " + std::strerror(errno));
      return kStatusFailed;
    }
  }
  std::string input;
  const bool read = read_input(fd, input, err_fd, "input", request.largest_input);
  if (fd != in_fd) ::close(fd);
  if (!read) return kStatusFailed;
  const ImportResult result = read_export(input, request.replace_unknown);
  if (!result.refusals.empty()) {
    report_all(err_fd, result.refusals);
    return kStatusFailed;
  }
  return write_imported(request, result, out_fd, err_fd);
}

}  // namespace quillbox::cli
