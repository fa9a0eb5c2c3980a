// How the host's failures (errno values) become the console's run-time error numbers.
//
// Opening a file ("i" / "o" / "a"):
//   ENOENT, the file itself missing            53 / created / created
//   ENOENT on a directory of the path, ENOTDIR,
//   ELOOP                                      76 (path not found), every mode
//   ETXTBSY, EWOULDBLOCK (a lock held by
//   another program)                           70 (permission denied), every mode
//   EACCES, EPERM, EROFS, EISDIR, a directory
//   or device in the file's place              75 (path/file access error), every mode
//   EMFILE, ENFILE (no handle free)            67 (too many files), every mode
//   ENOSPC, EDQUOT while creating (the
//   directory cannot take the new entry)       67 (too many files)
//   ENOMEM                                     7 (out of memory)
//   EBADMSG (a locked diary's file that fails
//   its check: changed, or not sealed)         72 (disk-media error)
//   EIDRM (a locked diary's day file older
//   than its index says)                       73
//   anything else                              75
//
// Storing a block (write, ftruncate):
//   ENOSPC, EDQUOT, EFBIG (a file-size limit)  61 (disk full); a short write is 61 as well
//   EWOULDBLOCK, EDEADLK, ENOLCK (a lock)      70
//   anything else                              75
//
// Reading a block: EWOULDBLOCK (a lock) 70, anything else 75.
//
// Making bytes durable at close (fsync, close): ENOSPC, EDQUOT, EFBIG 61; EINVAL, EROFS and
// ENOTSUP (a file that cannot be synchronised, nothing lost) are no failure; anything else 75.
#pragma once

namespace quillbox::host_errors {

enum class OpenMode { input, output, append };

// `creating`: the failing call was the one that creates the file. `file_missing`: ENOENT with
// the file's directory present, so only the file itself is missing.
int open_error(int error, OpenMode mode, bool creating, bool file_missing);
int store_error(int error);
int read_error(int error);
// 0 when the failure loses nothing and is no error.
int sync_error(int error);

}  // namespace quillbox::host_errors
