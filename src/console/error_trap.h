// ErrorTrap: the program-wide slot for one error handler. A handler is a place to go on at, of
// whatever kind the program names its places by; the trap only stores such values and hands them
// back. The loop that runs the program hands each RunError to `trap`, and a running handler ends
// by returning `resume_at(point)`.
#pragma once

#include <optional>

#include "basics/run_error.h"

namespace quillbox {

template <typename Resume>
class ErrorTrap {
 public:
  // Installs the handler in place of the one before; changes nothing else.
  void set_error_trap(Resume handler) { handler_ = handler; }

  // A RunError reached the loop: when a handler is installed and none runs, it starts handling
  // and returns the handler; otherwise returns nullopt (the untrapped report follows).
  std::optional<Resume> trap(const RunError& error) {
    error_number_ = error.number();
    if (!handler_ || handling_) return std::nullopt;
    handling_ = true;
    return handler_;
  }

  // Ends the running handler; the program goes on at `point`. With no handler running it
  // raises RunError 20 instead.
  Resume resume_at(Resume point) {
    if (!handling_) throw RunError(err::resume_without_error);
    handling_ = false;
    error_number_ = 0;
    return point;
  }

  bool handling() const { return handling_; }
  int error_number() const { return error_number_; }

 private:
  std::optional<Resume> handler_;
  bool handling_ = false;
  int error_number_ = 0;
};

}  // namespace quillbox
