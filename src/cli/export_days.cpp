// Export: each day's text through the chosen form, in index order or in the order named.
#include "cli/export_days.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "basics/system_clock.h"
#include "basics/write_all.h"
#include "cli/calendar_dates.h"
#include "cli/command_report.h"
#include "cli/day_formats.h"
#include "cli/exit_status.h"
#include "cli/output_stream.h"
#include "cli/progress_line.h"
#include "cli/utf8_out.h"
#include "files/files.h"
#include "lock/sealed_files.h"
#include "lock/sealed_records.h"
#include "store/diary_days.h"
#include "store/diary_names.h"

namespace quillbox::cli {

namespace {

class Export {
 public:
  Export(const ExportRequest& request, int out_fd, int err_fd)
      : files_(request.dir, request.host),
        host_(request.host),
        sealed_days_refused_(request.sealed_days_refused),
        out_(out_fd),
        format_(request.json ? json_format(out_) : text_format(out_)),
        err_fd_(err_fd),
        json_(request.json),
        range_(request.range),
        into_(request.into),
        progress_(err_fd, "Exporting", clock_, request.show_progress && !request.into.empty()) {}

  // One day; a day that cannot be read is said on standard error and costs the status 1.
  // Returns whether its day file opened. A day outside the range is passed over.
  bool export_day(const Bytes& date) {
    progress_.update(++done_, total_);
    if (!last_.next() || !range_.holds(date)) return true;
    bool opened = false;
    bool begun = false;
    try {
      DayFile file(files_, date, sealed_days_refused_ ? sealed::starts_sealed_text : nullptr);
      opened = true;
      if (!into_.empty() && !open_note(date)) return true;
      day_writer().begin_day(date);
      begun = true;
      any_day_ = true;
      text_.restart();
      file.replay_into(text_, [this] { return out_.writing(); });
      day_writer().end_day();
      close_note();
      report_torn_save(err_fd_, host_, date, out_);
    } catch (const RunError& failure) {
      if (begun) day_writer().end_day();
      close_note();
      out_.flush();  // what came before it is shown before the message
      report_day_failure(err_fd_, date, failure);
      status_ = kStatusPartly;
    }
    return opened;
  }

  // Counts the index's days first, for --last.
  void count_days(std::size_t named) {
    const bool counted = range_.last || (named == 0 && !into_.empty());
    total_ = named > 0 ? named : counted ? count_index_days(files_) : 0;
    if (range_.last) last_ = LastDays(range_, total_);
  }

  void index_days() {
    try {
      for_each_index_date(files_,
                          {[this](const Bytes& date) { return export_day(date); },
                           [this](const Bytes& start, std::uint64_t length) {
                             out_.flush();
                             report_long_item(err_fd_, start, length);
                             status_ = kStatusPartly;
                           },
                           [this] { return out_.writing(); }, [this] { index_opened_ = true; },
                           [this](const Bytes& item) {
                             out_.flush();
                             report_cut_short_date(err_fd_, item);
                           }});
    } catch (const RunError& failure) {
      if (json_ && failure.number() == err::file_not_found && !index_opened_) {
        // A folder without an index holds no days: as JSON, an empty array.
        index_opened_ = true;
        return;
      }
      out_.flush();
      report_index_failure(err_fd_, failure);
      status_ = kStatusPartly;
    }
  }

  // Days named on the command line: the index is not read.
  void named_days(const std::vector<Bytes>& dates) {
    index_opened_ = true;  // as good as: the output is the days named
    for (const Bytes& date : dates) {
      if (!writing()) break;
      export_day(date);
    }
  }

  bool writing() const { return out_.writing(); }

 private:
  DayFormat& day_writer() { return note_writer_ ? *note_writer_ : *format_; }

  // The day's file in the folder of --into, made anew; false (said) when it cannot be.
  bool open_note(const Bytes& date) {
    note_path_ = into_ + "/" + daily_note_name(date);
    note_fd_ = ::open(note_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (note_fd_ < 0) {
      report(err_fd_, note_path_ + ": " + std::strerror(errno));
      status_ = kStatusPartly;
      return false;
    }
    note_out_ = std::make_unique<OutputStream>(note_fd_);
    note_writer_ = text_format(*note_out_);
    note_order_ += daily_note_name(date) + "\n";
    return true;
  }

  // The names of the notes written, in their order, beside them.
  void write_note_order() {
    if (note_order_.empty()) return;
    const std::string path = into_ + "/" + kNoteOrderName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int error =
        fd < 0 ? errno
               : synced_close(fd, write_all(::write, fd, note_order_.data(), note_order_.size()));
    if (error == 0) return;
    report(err_fd_, path + ": " + std::strerror(error));
    status_ = kStatusPartly;
  }

  // Synced and closed whatever came before; the first error of `error` (the writing's), the
  // sync's and the close's, or 0.
  static int synced_close(int fd, int error) {
    if (::fsync(fd) != 0 && error == 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
  }

  void close_note() {
    if (note_fd_ < 0) return;
    note_out_->flush();
    const int written = note_out_->state() == OutputStream::State::failed ? note_out_->error() : 0;
    note_writer_.reset();
    note_out_.reset();
    const int error = synced_close(note_fd_, written);
    note_fd_ = -1;
    if (error == 0) return;
    report(err_fd_, note_path_ + ": " + std::strerror(error));
    status_ = kStatusPartly;
  }

 public:
  int finish() {
    progress_.clear();
    write_note_order();
    // Once the index could be opened the output is whole (one JSON array, however the reading
    // ended); without an index, JSON is the empty array and text is nothing at all.
    if (index_opened_ || any_day_) format_->finish();
    return report_output_failure(err_fd_, out_) ? kStatusFailed : status_;
  }

 private:
  Files files_;
  HostFiles* host_;  // a locked diary's seam, which says a crash's torn save
  bool sealed_days_refused_;
  OutputStream out_;
  std::unique_ptr<DayFormat> format_;
  int err_fd_;
  bool json_;
  DayRange range_;
  LastDays last_{DayRange{}, 0};
  std::string into_;
  SystemClock clock_;
  ProgressLine progress_;
  std::size_t done_ = 0;
  std::size_t total_ = 0;
  int note_fd_ = -1;
  std::string note_path_;  // the note being written
  std::unique_ptr<OutputStream> note_out_;
  std::unique_ptr<DayFormat> note_writer_;
  std::string note_order_;  // the names of the notes written, one to a line
  int status_ = kStatusDone;
  bool any_day_ = false;
  bool index_opened_ = false;
  // One screen for every day's replay.
  DayText text_{[this](std::string_view line) { day_writer().line(line); }};
};

}  // namespace

std::string daily_note_name(std::string_view date) {
  const std::optional<CalendarDate> calendar = calendar_date(date);
  return (calendar ? iso_text(*calendar) : glyphs_utf8(date)) + ".md";
}

int export_days(const ExportRequest& request, int out_fd, int err_fd) {
  if (!check_diary_folder(err_fd, request.dir)) return kStatusFailed;
  Export run(request, out_fd, err_fd);
  run.count_days(request.dates.size());
  if (request.dates.empty()) {
    run.index_days();
  } else {
    run.named_days(request.dates);
  }
  return run.finish();
}

}  // namespace quillbox::cli
