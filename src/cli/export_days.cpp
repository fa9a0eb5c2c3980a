// Export: each day's text through the chosen form, in index order or in the order named.
#include "cli/export_days.h"

#include <cstdint>

#include "cli/command_report.h"
#include "cli/day_formats.h"
#include "cli/exit_status.h"
#include "cli/output_stream.h"
#include "files/files.h"
#include "store/diary_days.h"

namespace quillbox::cli {

namespace {

class Export {
 public:
  Export(const ExportRequest& request, int out_fd, int err_fd)
      : files_(request.dir, request.host),
        out_(out_fd),
        format_(request.json ? json_format(out_) : text_format(out_)),
        err_fd_(err_fd) {}

  // One day; a day that cannot be read is said on standard error and costs the status 1.
  // Returns whether its day file opened.
  bool export_day(const Bytes& date) {
    bool opened = false;
    bool begun = false;
    try {
      DayFile file(files_, date);
      opened = true;
      format_->begin_day(date);
      begun = true;
      any_day_ = true;
      text_.restart();
      file.replay_into(text_, [this] { return out_.writing(); });
      format_->end_day();
    } catch (const RunError& failure) {
      if (begun) format_->end_day();
      out_.flush();  // what came before it is shown before the message
      report_day_failure(err_fd_, date, failure);
      status_ = kStatusPartly;
    }
    return opened;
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
                           [this] { return out_.writing(); }, [this] { index_opened_ = true; }});
    } catch (const RunError& failure) {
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

  int finish() {
    // Once the index could be opened the output is whole (one JSON array, however the reading
    // ended); without an index nothing at all is written, not even an empty array.
    if (index_opened_ || any_day_) format_->finish();
    return report_output_failure(err_fd_, out_) ? kStatusFailed : status_;
  }

 private:
  Files files_;
  OutputStream out_;
  std::unique_ptr<DayFormat> format_;
  int err_fd_;
  int status_ = kStatusDone;
  bool any_day_ = false;
  bool index_opened_ = false;
  // One screen for every day's replay.
  DayText text_{[this](std::string_view line) { format_->line(line); }};
};

}  // namespace

int export_days(const ExportRequest& request, int out_fd, int err_fd) {
  if (!check_diary_folder(err_fd, request.dir)) return kStatusFailed;
  Export run(request, out_fd, err_fd);
  if (request.dates.empty()) {
    run.index_days();
  } else {
    run.named_days(request.dates);
  }
  return run.finish();
}

}  // namespace quillbox::cli
