// Room for the descriptors a run needs: checked before anything is opened, so that a process
// with too few of them is refused at once rather than meet a failed open part-way through (and
// take it for a missing or a locked file).
#pragma once

namespace quillbox {

// The most descriptors the diary or a command holds at once beyond its three standard streams
// (the terminal's wake-up pipe, the index, a day file, the key file, the work files of locking
// and unlocking), with room to spare.
inline constexpr int kDescriptorsNeeded = 12;

// False when fewer than `count` descriptors can be opened now (the open-file limit, or the
// system's table full): errno is then EMFILE or ENFILE. Takes and gives back each of them.
bool descriptors_free(int count);

}  // namespace quillbox
