// Reading the index and the day files of a diary folder for the command line.
#include "store/diary_days.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "basics/run_error.h"
#include "store/date_index.h"
#include "store/key_replay.h"
#include "store/seen_dates.h"

namespace quillbox {

namespace {

// The index and a day file are open at the same time, each on a channel of its own.
constexpr int kIndexChannel = 1;
constexpr int kDayChannel = 2;
// A day is replayed in pieces of the size that the channel reads at once: a day of up to that
// size comes whole in its first piece.
constexpr std::size_t kPiece = Files::kReadAhead;

// Closing an input channel stores nothing and does not fail.
void close_input(Files& files, int channel) noexcept {
  try {
    files.close_file(channel);
  } catch (const RunError&) {
  }
}

// The index, open for reading, closed however the reading ends.
class OpenIndex {
 public:
  OpenIndex(Files& files, int channel) : files_(files), channel_(channel) {
    open_index(files_, channel_);
  }
  ~OpenIndex() { close_input(files_, channel_); }
  OpenIndex(const OpenIndex&) = delete;
  OpenIndex& operator=(const OpenIndex&) = delete;

 private:
  Files& files_;
  int channel_;
};

// The next item, or nothing when only blanks stand before the end.
std::optional<IndexItem> next_item(IndexItems& items) {
  try {
    return items.next();
  } catch (const RunError& failure) {
    if (failure.number() == err::input_past_end) return std::nullopt;
    throw;
  }
}

// Whether the day file of `date` is missing (any other failure of its open is the open's).
bool day_file_missing(Files& files, std::string_view date) {
  try {
    const DayFile file(files, date);
  } catch (const RunError& failure) {
    return failure.number() == err::file_not_found;
  }
  return false;
}

}  // namespace

void for_each_index_date(Files& files, const IndexVisit& visit) {
  const OpenIndex index(files, kIndexChannel);
  visit.opened();
  IndexItems items(files, kIndexChannel);
  SeenDates seen;
  while (!items.at_end()) {
    const std::optional<IndexItem> item = next_item(items);
    if (!item) return;
    if (item->empty()) continue;  // an empty line names no day
    if (!item->whole()) {
      visit.long_item(item->text, item->length);
    } else if (visit.cut_short && is_cut_short_date(item->text) &&
               day_file_missing(files, item->text)) {
      visit.cut_short(item->text);
    } else if (!seen.seen(item->text)) {
      if (visit.date(item->text)) {
        seen.add_day(item->text);
      } else {
        seen.add_missing(item->text);
      }
    }
    if (!visit.go_on()) return;
  }
}

DayFile::DayFile(Files& files, std::string_view date, RefusedStart refused_start) : files_(files) {
  open_day_for_reading(files_, kDayChannel, date);
  if (refused_start == nullptr) return;
  try {
    first_ = std::make_unique_for_overwrite<char[]>(kPiece);
    first_size_ = files_.read_block(kDayChannel, first_.get(), kPiece);
  } catch (...) {
    close_input(files_, kDayChannel);
    throw;
  }
  if (refused_start(std::string_view(first_.get(), first_size_))) {
    close_input(files_, kDayChannel);
    throw SealedDayFile();
  }
}

DayFile::~DayFile() {
  close_input(files_, kDayChannel);
}

void DayFile::replay_into(DayText& text, const std::function<bool()>& go_on,
                          const std::function<bool(std::string_view whole)>& worth_it) {
  const std::unique_ptr<char[]> piece =
      first_ ? std::move(first_) : std::make_unique_for_overwrite<char[]>(kPiece);
  for (bool first = true; go_on(); first = false) {
    const std::size_t n = first && first_size_ > 0
                              ? std::exchange(first_size_, 0)
                              : files_.read_block(kDayChannel, piece.get(), kPiece);
    if (n == 0) break;
    // Fewer bytes than asked for: the day's whole text.
    if (first && n < kPiece && worth_it && !worth_it(std::string_view(piece.get(), n))) return;
    text.replay(std::string_view(piece.get(), n));
  }
  text.finish();
}

std::optional<Bytes> day_file_bytes(Files& files, std::string_view date) {
  if (files.known_missing(date)) return std::nullopt;
  try {
    const DayFile file(files, date);
    Bytes bytes;
    const auto piece = std::make_unique_for_overwrite<char[]>(kPiece);
    for (;;) {
      const std::size_t n = files.read_block(kDayChannel, piece.get(), kPiece);
      if (n == 0) return bytes;
      bytes.append(piece.get(), n);
    }
  } catch (const RunError& failure) {
    if (failure.number() == err::file_not_found) return std::nullopt;
    throw;
  }
}

}  // namespace quillbox
