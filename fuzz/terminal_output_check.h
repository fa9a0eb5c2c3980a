// The property both output fuzzers check: the terminal gets only the renderer's own CSI
// sequences, carriage returns and bells, never another control byte.
#pragma once

#include <cstdlib>
#include <string_view>

inline void check_terminal_output(std::string_view out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b) {
      if (i + 1 >= out.size() || out[i + 1] != '[') std::abort();
    } else if (b < 0x20 && b != 0x07 && b != '\r') {
      std::abort();
    }
  }
}
