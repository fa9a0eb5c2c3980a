// Search: each day's lines, folded for case, tested for the folded search text.
#include "cli/search_days.h"

#include <cstdint>

#include "cli/case_fold.h"
#include "cli/command_report.h"
#include "cli/exit_status.h"
#include "cli/output_stream.h"
#include "cli/utf8_out.h"
#include "files/files.h"
#include "store/diary_days.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace quillbox::cli {

namespace {

class Search {
 public:
  Search(const SearchRequest& request, const Bytes& needle, int out_fd, int err_fd)
      : files_(request.dir, request.host), out_(out_fd), err_fd_(err_fd), needle_(needle) {}

  void run(bool can_match) {
    can_match_ = can_match;
    try {
      for_each_index_date(files_, {[this](const Bytes& date) { return search_day(date); },
                                   [this](const Bytes& start, std::uint64_t length) {
                                     out_.flush();
                                     report_long_item(err_fd_, start, length);
                                     failed_ = true;
                                   },
                                   [this] { return out_.writing(); }});
    } catch (const RunError& failure) {
      out_.flush();
      report_index_failure(err_fd_, failure);
      failed_ = true;
    }
  }

  int finish() {
    if (report_output_failure(err_fd_, out_) || failed_) return kStatusFailed;
    return found_ ? kStatusDone : kSearchNoneFound;
  }

 private:
  // Returns whether the day file opened.
  bool search_day(const Bytes& date) {
    bool opened = false;
    try {
      DayFile file(files_, date);
      opened = true;
      date_ = glyphs_utf8(date);
      text_.restart();
      // Every byte that a day's lines show is one of its file's bytes or a blank: a day whose
      // bytes lack a letter of the search text has no line that holds it.
      file.replay_into(
          text_, [this] { return out_.writing(); },
          [this](std::string_view whole) { return can_match_ && needle_.may_be_made_of(whole); });
    } catch (const RunError& failure) {
      out_.flush();  // what came before it is shown before the message
      report_day_failure(err_fd_, date, failure);
      failed_ = true;
    }
    return opened;
  }

  void test_line(std::string_view line) {
    if (!can_match_) return;
    if (!needle_.found_in(line)) return;
    found_ = true;
    shown_ = date_;
    shown_ += ": ";
    append_glyphs_utf8(shown_, line);
    shown_.push_back('\n');
    out_.put(shown_);
  }

  Files files_;
  OutputStream out_;
  int err_fd_;
  CaseFreeText needle_;
  bool can_match_ = true;
  bool found_ = false;
  bool failed_ = false;
  std::string date_;
  std::string shown_;
  // One screen for every day's replay.
  DayText text_{[this](std::string_view line) { test_line(line); }};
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
