// ErrorTrap: the program-wide slot for one error handler. A handler is a continuation point;
// the loop that runs the points hands each RunError to `trap`, and a running handler ends by
// returning `resume_at(point)`.
#pragma once

#include <optional>

#include "console/continuation.h"
#include "console/run_error.h"

namespace quillbox {

class ErrorTrap {
 public:
  // Installs the handler in place of the one before; changes nothing else.
  void set_error_trap(Point handler) { handler_ = handler; }

  // A RunError reached the loop: when a handler is installed and none runs, it starts handling
  // and returns the handler's point; otherwise returns nullopt (the untrapped report follows).
  std::optional<Point> trap(const RunError& error);

  // Ends the running handler; the program goes on at `point`. With no handler running it
  // raises RunError 20 instead.
  Point resume_at(Point point);

  bool handling() const { return handling_; }
  int error_number() const { return error_number_; }
  bool armed() const { return handler_.has_value(); }

 private:
  std::optional<Point> handler_;
  bool handling_ = false;
  int error_number_ = 0;
};

}  // namespace quillbox
