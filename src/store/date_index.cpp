// Reading and appending the date index.
#include "store/date_index.h"

#include <utility>

#include "basics/run_error.h"
#include "store/diary_names.h"
#include "store/index_items.h"

namespace quillbox {

namespace {

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
constexpr std::string_view kLineEnd = "\r\n";
// Another diary holds the index only while it appends its own date: that is waited for.
constexpr Nanos kIndexLockPatience = std::chrono::seconds(2);

// What must come before a new date so that the item reading takes it as an item of its own,
// by the last bytes before the append position (blanks passed over: after a line end they are
// no item). After a line end (CR, or CR LF), nothing; after part of a line, CR LF. After a lone
// LF (which the item reading takes as joining two lines, and drops a CR directly after it, as
// it does a CR directly after such a LF), a blank first: it ends the joining, and the CR after
// it then ends the item.
std::string_view line_start_before_date(Files& files, int channel) {
  const Bytes tail = files.bytes_before_append(channel, ' ', 3);
  if (tail.empty()) return {};
  const auto at = [&tail](std::size_t back) {
    return back < tail.size() ? static_cast<unsigned char>(tail[tail.size() - 1 - back]) : 0;
  };
  const bool lone_lf_before = at(1) == kLf && at(2) != kCr;
  if (at(0) == kCr && !lone_lf_before) return {};
  if (at(0) == kLf && at(1) == kCr) return {};
  if (at(0) == kLf || (at(0) == kCr && lone_lf_before)) return " \r\n";
  return kLineEnd;
}

}  // namespace

void open_index(Files& files, int channel) {
  files.open_file("i", channel, kIndexName);
}

bool index_at_end(Files& files, int channel) {
  return files.at_end(channel);
}

Bytes next_index_item(Files& files, int channel) {
  return files.read_item(channel);
}

namespace {

// Hands the index's items to `take` until it returns true (then true) or the index ends. An
// item too long to name a day is passed over unkept: memory does not grow with the index.
template <typename Take>
bool search_index(Files& files, int channel, Take take) {
  try {
    open_index(files, channel);
    IndexItems items(files, channel);
    while (!items.at_end()) {
      IndexItem item = items.next();
      if (item.whole() && take(std::move(item.text))) {
        files.close_file(channel);
        return true;
      }
    }
  } catch (const RunError& failure) {
    if (failure.number() != err::file_not_found && failure.number() != err::input_past_end) {
      throw;
    }
  }
  files.close_file(channel);
  return false;
}

}  // namespace

bool index_holds(Files& files, int channel, std::string_view date) {
  return search_index(files, channel, [date](const Bytes& item) { return item == date; });
}

std::unordered_set<Bytes> index_dates(Files& files, int channel) {
  std::unordered_set<Bytes> dates;
  search_index(files, channel, [&dates](Bytes item) {
    dates.insert(std::move(item));
    return false;
  });
  return dates;
}

void append_date_line(Files& files, int channel, std::string_view date, IndexAfterFailure& after) {
  after = IndexAfterFailure::untouched;
  files.open_file("a", channel, kIndexName, kIndexLockPatience);
  try {
    files.write_text(channel, line_start_before_date(files, channel));
    files.write_text(channel, date);
    files.write_text(channel, kLineEnd);
    files.close_file(channel);
  } catch (const RunError&) {
    after = files.discard_appended(channel) ? IndexAfterFailure::cut_back
                                            : IndexAfterFailure::maybe_part_of_a_line;
    throw;
  }
}

}  // namespace quillbox
