// Search: each day's lines, folded for case, tested for the folded search text.
#include "cli/search_days.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "basics/system_clock.h"
#include "cli/case_fold.h"
#include "cli/command_report.h"
#include "cli/exit_status.h"
#include "cli/output_stream.h"
#include "cli/progress_line.h"
#include "cli/search_match.h"
#include "cli/utf8_out.h"
#include "files/files.h"
#include "lock/sealed_records.h"
#include "store/diary_days.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace quillbox::cli {

namespace {

// What the search of one day gave: its lines found, ready to print, or the failure that ended
// its reading.
struct DayFound {
  Bytes date;
  std::string shown;
  std::optional<RunError> failure;
  bool found = false;
  bool sealed = false;  // its file is sealed (SealedDayFile)
};

// The search of one day at a time, on one thread: its own channels, screen, lines and search
// text.
class DaySearch {
 public:
  DaySearch(const SearchRequest& request, const Bytes& needle, bool can_match)
      : files_(request.dir, request.host),
        needle_(needle, request.whole_words),
        can_match_(can_match),
        sealed_refused_(request.sealed_days_refused) {}

  // `go_on` is asked between the blocks of a day: false ends its reading.
  void day(DayFound& into, const std::function<bool()>& go_on) {
    into_ = &into;
    try {
      DayFile file(files_, into.date, sealed_refused_ ? sealed::starts_sealed_text : nullptr);
      date_ = glyphs_utf8(into.date);
      text_.restart();
      lines_.reset();
      // Every byte that a day's lines show is one of its file's bytes or a blank: a day whose
      // bytes lack a letter of the search text has no line that holds it.
      file.replay_into(text_, go_on, [this](std::string_view whole) {
        return can_match_ && needle_.may_be_made_of(whole);
      });
      lines_.finish();
    } catch (const RunError& failure) {
      into.failure = failure;
    } catch (const SealedDayFile&) {
      into.sealed = true;
    }
  }

 private:
  void test_line(std::string_view line) {
    if (!can_match_) return;
    if (!needle_.found_in(line)) return;
    into_->found = true;
    into_->shown += date_;
    into_->shown += ": ";
    append_glyphs_utf8(into_->shown, line);
    into_->shown.push_back('\n');
  }

  Files files_;
  LineMatch needle_;
  bool can_match_;
  bool sealed_refused_;
  DayFound* into_ = nullptr;
  std::string date_;
  // One screen for every day's replay; its rows joined into the lines the reader shows.
  LogicalLines lines_{[this](std::string_view line) { test_line(line); }};
  DayText text_{[this](std::string_view row) { lines_.row(row); }};
};

// The dates searched together, each day on one of the threads, and printed in the index's
// order once all of them are done.
constexpr std::size_t kBatch = 512;

class Search {
 public:
  Search(const SearchRequest& request, const Bytes& needle, int out_fd, int err_fd)
      : request_(request),
        needle_(needle),
        out_(out_fd),
        err_fd_(err_fd),
        range_(request.range),
        progress_(err_fd, "Searching", clock_, request.show_progress) {}

  void run(bool can_match) {
    can_match_ = can_match;
    if (range_.last || request_.show_progress) total_ = count_index_days(open_index_with_);
    if (range_.last) last_ = LastDays(range_, total_);
    const std::size_t threads = std::max<std::size_t>(1, request_.threads);
    for (std::size_t i = 0; i < threads; ++i)
      searches_.push_back(std::make_unique<DaySearch>(request_, needle_, can_match_));
    try {
      IndexVisit visit{[this](const Bytes& date) { return add(date); },
                       [this](const Bytes& start, std::uint64_t length) {
                         search_batch();
                         out_.flush();
                         report_long_item(err_fd_, start, length);
                         failed_ = true;
                       },
                       [this] { return out_.writing(); }, [] {},
                       [this](const Bytes& item) {
                         search_batch();
                         out_.flush();
                         report_cut_short_date(err_fd_, item);
                       }};
      for_each_index_date(open_index_with_, visit);
    } catch (const RunError& failure) {
      search_batch();
      out_.flush();
      report_index_failure(err_fd_, failure);
      failed_ = true;
      return;
    }
    search_batch();
  }

  int finish() {
    progress_.clear();
    if (report_output_failure(err_fd_, out_) || failed_) return kStatusFailed;
    return found_ ? kStatusDone : kSearchNoneFound;
  }

 private:
  // A date for the batch; searched with the batch. Taken as a day that opened: one that did not
  // is said when the batch is printed.
  bool add(const Bytes& date) {
    progress_.update(++done_, total_);
    if (!last_.next() || !range_.holds(date)) return true;
    batch_.push_back(DayFound{date, {}, std::nullopt, false});
    if (batch_.size() == kBatch * searches_.size()) search_batch();
    return true;
  }

  void search_batch() {
    if (batch_.empty()) return;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> writing{out_.writing()};
    auto work = [&](DaySearch& search) {
      for (std::size_t i; writing.load(std::memory_order_relaxed) &&
                          (i = next.fetch_add(1, std::memory_order_relaxed)) < batch_.size();) {
        search.day(batch_[i], [&writing] { return writing.load(std::memory_order_relaxed); });
      }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < searches_.size() && batch_.size() > kBatch / 8; ++t) {
      try {
        helpers.emplace_back(work, std::ref(*searches_[t]));
      } catch (const std::system_error&) {
        break;  // the threads the host gives
      }
    }
    work(*searches_.front());
    for (std::thread& helper : helpers)
      helper.join();
    print_batch();
  }

  void print_batch() {
    for (DayFound& day : batch_) {
      if (!out_.writing()) break;
      if (day.sealed) {
        // The days before it are shown; from this day on, nothing.
        out_.flush();
        throw SealedDayFile();
      }
      if (!day.shown.empty()) out_.put(day.shown);
      found_ = found_ || day.found;
      if (day.failure) {
        out_.flush();  // what came before it is shown before the message
        report_day_failure(err_fd_, day.date, *day.failure);
        failed_ = true;
      } else {
        report_torn_save(err_fd_, request_.host, day.date, out_);
      }
    }
    batch_.clear();
  }

  const SearchRequest& request_;
  Bytes needle_;
  // The index is read on channels of its own.
  Files open_index_with_{request_.dir, request_.host};
  OutputStream out_;
  int err_fd_;
  DayRange range_;
  LastDays last_{DayRange{}, 0};
  SystemClock clock_;
  ProgressLine progress_;
  std::size_t done_ = 0;
  std::size_t total_ = 0;
  bool can_match_ = true;
  bool found_ = false;
  bool failed_ = false;
  std::vector<std::unique_ptr<DaySearch>> searches_;
  std::vector<DayFound> batch_;
};

}  // namespace

std::optional<Bytes> search_bytes(std::string_view utf8, bool& in_cp437) {
  in_cp437 = true;
  Bytes bytes;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::optional<char32_t> ch = next_code_point(utf8, i);
    if (!ch) return std::nullopt;
    if (auto byte = unicode_to_cp437(*ch)) {
      // Byte 255 shows as a blank, and a day's lines hold it as one.
      bytes.push_back(*byte == 255 ? ' ' : static_cast<char>(*byte));
    } else {
      in_cp437 = false;
    }
  }
  return bytes;
}

int search_days(const SearchRequest& request, int out_fd, int err_fd) {
  bool in_cp437 = true;
  std::optional<Bytes> needle = search_bytes(request.text, in_cp437);
  if (!needle) {
    report(err_fd, "the search text is not UTF-8");
    return kStatusFailed;
  }
  if (!check_diary_folder(err_fd, request.dir)) return kStatusFailed;
  Search search(request, *needle, out_fd, err_fd);
  search.run(in_cp437);
  return search.finish();
}

}  // namespace quillbox::cli
