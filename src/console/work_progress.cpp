// The line of progress on the screen's last row.
#include "console/work_progress.h"

#include <algorithm>
#include <cstdint>

namespace quillbox {

namespace {

// Borrows the screen's last row while a long read runs: begin arms it, show saves the row once and
// draws over it, and end gives back the cells still as drawn.
constexpr int kRow = TextScreen::kRows;

// How much of the file of `channel` has been read, in whole percent.
int percent_read(Files& files, int channel) {
  const std::uint64_t length = files.length_of(channel);
  // An empty file counts as read through, which also keeps zero out of the division below.
  if (length == 0) return 100;
  // Capped at the length so the result stays within 100; 1 byte of 3 gives 33, rounded down.
  const std::uint64_t read = std::min(files.read_position(channel), length);
  return static_cast<int>(read * 100 / length);
}

}  // namespace

void WorkProgress::begin(std::string_view what, int channel, Nanos now) {
  what_ = what;
  channel_ = channel;
  began_ = now;
  working_ = true;
}

void WorkProgress::show(TextScreen& screen, Files& files, Nanos now) {
  if (!working_ || now - began_ < kShownAfter || !files.is_open(channel_)) return;
  // Saved at the first showing only; later the row already holds the progress line.
  if (!before_) before_ = screen.row(kRow);
  const std::string line = what_ + " ... " + std::to_string(percent_read(files, channel_)) + "%";
  shown_ = *before_;
  const std::uint8_t attr = screen.attribute();
  for (std::size_t i = 0; i < line.size() && i < shown_.size(); ++i)
    shown_[i] = Cell{static_cast<std::uint8_t>(line[i]), attr};
  screen.set_row(kRow, shown_);
}

void WorkProgress::end(TextScreen& screen) {
  working_ = false;
  if (!before_) return;
  Row now = screen.row(kRow);
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] == shown_[i]) now[i] = (*before_)[i];
  }
  screen.set_row(kRow, now);
  // Emptied so the next work saves the row afresh.
  before_.reset();
}

}  // namespace quillbox
