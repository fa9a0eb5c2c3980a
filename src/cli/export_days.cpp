// Export: each day's text through the chosen form, in index order or in the order named.
#include "cli/export_days.h"

#include <cstdint>

#include "cli/command_report.h"
#include "cli/day_formats.h"
#include "cli/output_stream.h"
#include "console/files.h"
#include "store/diary_days.h"

namespace quillbox {

namespace {

class Export {
 public:
  Export(const ExportRequest& request, int out_fd, int err_fd)
      : files_(request.dir),
        out_(out_fd),
        writer_(request.json ? json_writer(out_) : text_writer(out_)),
        err_fd_(err_fd) {}

  // One day; a day that cannot be read is said on standard error and costs the status 1.
  // Returns whether its day file opened.
  bool day(const Bytes& date) {
    bool opened = false;
    bool begun = false;
    try {
      DayFile file(files_, date);
      opened = true;
      writer_->begin_day(date);
      begun = true;
      any_day_ = true;
      text_.restart();
      file.replay_into(text_, [this] { return out_.writing(); });
      writer_->end_day();
    } catch (const RunError& failure) {
      if (begun) writer_->end_day();
      out_.flush();  // what came before it is shown before the message
      report_day_failure(err_fd_, date, failure);
      status_ = 1;
    }
    return opened;
  }

  void index_days() {
    try {
      for_each_index_date(files_, {[this](const Bytes& date) { return day(date); },
                                   [this](const Bytes& start, std::uint64_t length) {
                                     out_.flush();
                                     report_long_item(err_fd_, start, length);
                                     status_ = 1;
                                   },
                                   [this] { return out_.writing(); }});
    } catch (const RunError& failure) {
      out_.flush();
      report_index_failure(err_fd_, failure);
      status_ = 1;
      index_failed_ = true;
    }
  }

  bool writing() const { return out_.writing(); }

  int finish() {
    // Without an index nothing at all is written, not even an empty JSON array.
    if (!(index_failed_ && !any_day_)) writer_->finish();
    return report_output_failure(err_fd_, out_) ? 2 : status_;
  }

 private:
  Files files_;
  OutputStream out_;
  std::unique_ptr<DayWriter> writer_;
  int err_fd_;
  int status_ = 0;
  bool any_day_ = false;
  bool index_failed_ = false;
  // One screen for every day's replay.
  DayText text_{[this](std::string_view line) { writer_->line(line); }};
};

}  // namespace

int export_days(const ExportRequest& request, int out_fd, int err_fd) {
  if (!check_diary_folder(err_fd, request.dir)) return 2;
  Export run(request, out_fd, err_fd);
  if (request.dates.empty()) {
    run.index_days();
  } else {
    for (const Bytes& date : request.dates) {
      if (!run.writing()) break;
      run.day(date);
    }
  }
  return run.finish();
}

}  // namespace quillbox
