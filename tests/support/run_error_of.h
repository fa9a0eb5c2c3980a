// The number of the RunError that an action raises, for tests that check a failure's number.
#pragma once

#include <functional>

#include "basics/run_error.h"

namespace quillbox::support {

// The number of the RunError that `action` raises; 0 when it raises none.
inline int error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& e) {
    return e.number();
  }
  return 0;
}

}  // namespace quillbox::support
