// The one write loop that a crash handler may run: write(2), or pwrite(2) at `offset` for a
// file's bytes that have a place, retried after a signal, given up at the first refusal
// (async-signal-safe: no allocation, no lock, no errno kept).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace quillbox {

inline void write_all_at_crash(int fd, const void* data, std::size_t length,
                               off_t offset = -1) noexcept {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (fd >= 0 && done < length) {
    const ssize_t k =
        offset < 0 ? ::write(fd, bytes + done, length - done)
                   : ::pwrite(fd, bytes + done, length - done, offset + static_cast<off_t>(done));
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
