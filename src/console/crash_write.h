// The one write loop that a crash handler may run: write(2) alone, retried after a signal,
// given up at the first refusal (async-signal-safe: no allocation, no lock, no errno kept).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace quillbox {

inline void write_all_at_crash(int fd, const void* data, std::size_t length) noexcept {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (fd >= 0 && done < length) {
    const ssize_t k = ::write(fd, bytes + done, length - done);
    if (k > 0) {
      done += static_cast<std::size_t>(k);
    } else if (k < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

}  // namespace quillbox
