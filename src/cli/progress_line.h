// One line of progress on standard error for long work ("Importing: 4,200 of 10,000 days"):
// only where standard error is a terminal, first shown once the work has run half a second,
// redrawn at most ten times a second, and cleared at the end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "basics/clock.h"

namespace quillbox::cli {

class ProgressLine {
 public:
  // `shown`: whether the line is drawn at all (standard error is a terminal).
  ProgressLine(int fd, std::string_view verb, Clock& clock, bool shown);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `done` of `total` days (a total of 0: not known).
  void update(std::size_t done, std::size_t total);
  // The line cleared, when it was drawn.
  void clear();

  // Whether a descriptor is a terminal, for `shown`.
  static bool is_terminal(int fd);

 private:
  int fd_;
  std::string verb_;
  Clock& clock_;
  bool shown_;
  Nanos start_;
  std::optional<Nanos> drawn_at_;
};

// 4200 as "4,200".
std::string with_thousands(std::size_t n);

}  // namespace quillbox::cli
