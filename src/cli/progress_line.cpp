// The progress line of long work.
#include "cli/progress_line.h"

#include <unistd.h>

#include "basics/write_all.h"

namespace quillbox::cli {

namespace {

constexpr Nanos kFirstAfter = std::chrono::milliseconds(500);
constexpr Nanos kRedrawEvery = std::chrono::milliseconds(100);
// Back to the line's start, and the line erased.
constexpr std::string_view kClearLine = "\r\x1b[K";

}  // namespace

std::string with_thousands(std::size_t n) {
  std::string digits = std::to_string(n);
  // Commas go in from the right, so the positions still to come stay valid: 1234567 takes one at
  // 4, then one at 1, giving 1,234,567. Stopping at 3 keeps 999 from gaining a leading comma.
  for (std::size_t at = digits.size(); at > 3; at -= 3)
    digits.insert(at - 3, ",");
  return digits;
}

ProgressLine::ProgressLine(int fd, std::string_view verb, Clock& clock, bool shown)
    : fd_(fd), verb_(verb), clock_(clock), shown_(shown), start_(clock.now()) {}

ProgressLine::~ProgressLine() {
  clear();
}

bool ProgressLine::is_terminal(int fd) {
  return ::isatty(fd) == 1;
}

void ProgressLine::update(std::size_t done, std::size_t total) {
  if (!shown_) return;
  const Nanos now = clock_.now();
  if (now - start_ < kFirstAfter) return;
  // Empty until the first draw, which therefore waits only for kFirstAfter.
  if (drawn_at_ && now - *drawn_at_ < kRedrawEvery) return;
  drawn_at_ = now;
  std::string line(kClearLine);
  line += verb_ + ": " + with_thousands(done);
  if (total > 0) line += " of " + with_thousands(total);
  line += " days";
  write_all(::write, fd_, line.data(), line.size());
}

void ProgressLine::clear() {
  // A set drawn_at_ means a line stands on the terminal. Resetting it makes a second call, such as
  // the destructor's after an explicit clear, write nothing.
  if (!drawn_at_) return;
  drawn_at_.reset();
  write_all(::write, fd_, kClearLine.data(), kClearLine.size());
}

}  // namespace quillbox::cli
