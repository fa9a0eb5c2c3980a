// Room for descriptors, found by taking them one by one and giving them back.
#include "basics/descriptor_room.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace quillbox {

bool descriptors_free(int count) {
  std::vector<int> taken;
  taken.reserve(static_cast<std::size_t>(count));
  int failure = 0;
  for (int i = 0; i < count; ++i) {
    const int fd = taken.empty() ? ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                 : ::fcntl(taken.front(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      failure = errno;
      break;
    }
    taken.push_back(fd);
  }
  for (const int fd : taken)
    ::close(fd);
  // Only a lack of descriptors is a lack of room ("/" may be closed to the process).
  if (failure == EMFILE || failure == ENFILE) {
    errno = failure;
    return false;
  }
  return true;
}

}  // namespace quillbox
