// Reading the index and the day files of a diary folder for the command line.
#include "cli/diary_days.h"

#include <array>

#include "cli/seen_dates.h"
#include "console/run_error.h"
#include "diary/diary_files.h"

namespace quillbox {

namespace {

// The index and a day file are open at the same time, each on a channel of its own.
constexpr int kIndexChannel = 1;
constexpr int kDayChannel = 2;
// The channel reads its file 512 bytes at a time; a day is replayed in pieces of this size.
constexpr std::size_t kPiece = 4096;

// Closing an input channel stores nothing and does not fail.
void close_input(Files& files, int channel) noexcept {
  try {
    files.close_file(channel);
  } catch (const RunError&) {
  }
}

// The index, open for reading, closed however the reading ends.
class InputChannel {
 public:
  InputChannel(Files& files, int channel, std::string_view name)
      : files_(files), channel_(channel) {
    files_.open_file("i", channel_, name);
  }
  ~InputChannel() { close_input(files_, channel_); }
  InputChannel(const InputChannel&) = delete;
  InputChannel& operator=(const InputChannel&) = delete;

 private:
  Files& files_;
  int channel_;
};

}  // namespace

void for_each_index_date(Files& files, const IndexVisit& visit) {
  InputChannel index(files, kIndexChannel, kIndexName);
  IndexItems items(files, kIndexChannel);
  SeenDates seen;
  while (!items.at_end()) {
    const IndexItem item = items.next();
    if (!item.whole()) {
      visit.long_item(item.text, item.length);
    } else if (!seen.seen(item.text)) {
      if (visit.date(item.text)) {
        seen.add_day(item.text);
      } else {
        seen.add_missing(item.text);
      }
    }
    if (!visit.go_on()) return;
  }
}

DayFile::DayFile(Files& files, std::string_view date) : files_(files) {
  if (!names_file_in_diary_folder(date)) throw RunError(err::file_not_found);
  files_.open_file("i", kDayChannel, date);
}

DayFile::~DayFile() {
  close_input(files_, kDayChannel);
}

void DayFile::replay_into(DayText& text, const std::function<bool()>& go_on) {
  std::array<char, kPiece> piece;
  while (go_on()) {
    const std::size_t n = files_.read_block(kDayChannel, piece.data(), piece.size());
    if (n == 0) break;
    text.replay(std::string_view(piece.data(), n));
  }
  text.finish();
}

}  // namespace quillbox
