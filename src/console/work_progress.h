// The line of progress of long work that reads a file through (the date list, the writer's
// search of the index): once the work has gone on for half a second, the screen's last row
// shows how far the file's channel has read ("Reading the date list ... 40%"); when the work
// ends, the row is as it was before.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "basics/clock.h"
#include "files/files.h"
#include "text/text_screen.h"

namespace quillbox {

class WorkProgress {
 public:
  // How long the work goes on before its line is shown.
  static constexpr Nanos kShownAfter = std::chrono::milliseconds(500);

  // The work `what` begins at `now`, reading the file of `channel`.
  void begin(std::string_view what, int channel, Nanos now);
  // Between two blocks of the work: the line as far as the channel has read, once it is due.
  void show(TextScreen& screen, Files& files, Nanos now);
  // The work ended: the row as it was (but where the program itself wrote meanwhile).
  void end(TextScreen& screen);

 private:
  using Row = std::array<Cell, TextScreen::kColumns>;

  std::string what_;
  int channel_ = 0;
  Nanos began_{0};
  bool working_ = false;
  // The row before the line was put there, and the line as it was put.
  std::optional<Row> before_;
  Row shown_{};
};

}  // namespace quillbox
