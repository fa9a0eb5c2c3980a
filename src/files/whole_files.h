// Whole files over the host's file calls: a file's bytes read from its start (by descriptor, or
// by path to its end), and a file replaced in one step (a temporary written and synced, renamed
// over the old one, the folder synced), for every file the program reads or writes whole: the
// key file, the locking's work file and each file it turns over, the files of a merge.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "files/host_files.h"

namespace quillbox::host_files {

// The path of the file `name` in `folder`.
std::string path_in(const std::string& folder, std::string_view name);

// The bytes of the file open on `fd`, from its start: `size` of them, or fewer where the file
// ends first (pread(2), tried again after a signal). False, errno set, when a read fails.
bool read_whole(HostFiles& host, int fd, std::size_t size, std::string& out);

// The regular file at `path` read whole (its size as fstat(2) gives it), its permission bits in
// `mode` when given. False (errno set) when it cannot be read, with ENOENT when it is missing
// or no regular file.
bool read_regular(HostFiles& host, const std::string& path, std::string& out,
                  mode_t* mode = nullptr);

// Every byte of the file at `path`, read to its end (read(2) in blocks, tried again after a
// signal; each block wiped after use, as the file may hold a locked diary's plain text). 0, or
// the errno of the open or the read that failed.
int read_file(HostFiles& host, const std::string& path, std::string& out);

// Writes `bytes` to `folder`/`name` as one step: a temporary file (the name and
// `temporary_end`, with `mode`) written and synced, renamed over the old one, the folder
// synced. Returns 0 or the errno of the step that failed (EIO for a sync; the old file then
// stands as it was, and no temporary file is left where the host allowed removing it).
int replace_file(HostFiles& host, const std::string& folder, std::string_view name,
                 std::string_view bytes, mode_t mode = 0600,
                 std::string_view temporary_end = ".NEW");

// Removes `folder`/`name` and syncs the folder. 0, or the errno (a missing file is no failure).
int remove_file(HostFiles& host, const std::string& folder, std::string_view name);

}  // namespace quillbox::host_files
