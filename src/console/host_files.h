// The host file system under the channels: opens that retry after a signal, names matched to
// the case they bear on the disk, and bytes and directory entries made durable.
#pragma once

#include <sys/types.h>

#include <string>

namespace quillbox::host_files {

// open(2), tried again when a signal interrupts it.
int open_retry(const std::string& path, int flags, mode_t perms = 0);

// The directory that holds `path` ("/" for a name at the root).
std::string parent_of(const std::string& path);
bool is_directory(const std::string& path);

// The host path of a formed name as it stands on the disk: each level missing under its
// capitalised name is looked up without regard to case (see host_files.cpp).
std::string match_case(const std::string& host_path);

// Makes a file's bytes, or a directory's entries, durable. Return 0 or the run-time error
// number.
int sync_fd(int fd);
int sync_directory(const std::string& dir);

}  // namespace quillbox::host_files
