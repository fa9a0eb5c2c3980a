// The error trap's states: no handler, armed, handling.
#include "console/error_trap.h"

namespace quillbox {

std::optional<Point> ErrorTrap::trap(const RunError& error) {
  error_number_ = error.number();
  if (!handler_ || handling_) return std::nullopt;
  handling_ = true;
  return handler_;
}

Point ErrorTrap::resume_at(Point point) {
  if (!handling_) throw RunError(err::resume_without_error);
  handling_ = false;
  error_number_ = 0;
  return point;
}

}  // namespace quillbox
