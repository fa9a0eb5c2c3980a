// The host's errno values mapped onto the console's run-time error numbers; the table is in
// host_errors.h.
#include "files/host_errors.h"

#include <cerrno>

#include "basics/run_error.h"

namespace quillbox::host_errors {

namespace {

bool is_lock_error(int error) {
  return error == EWOULDBLOCK || error == EAGAIN;
}

bool is_space_error(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

}  // namespace

int open_error(int error, OpenMode mode, bool creating, bool file_missing) {
  switch (error) {
    case ENOENT:
      if (!file_missing) return err::path_not_found;
      // Output and append create a missing file; a missing entry after that is a race or a
      // dangling link, which the program cannot use.
      return mode == OpenMode::input ? err::file_not_found : err::path_file_access_error;
    case ENOTDIR:
    case ELOOP:
      return err::path_not_found;
    case ETXTBSY:
      return err::permission_denied;
    case EMFILE:
    case ENFILE:
      // No descriptor free is never a missing file, nor one that cannot be reached.
      return err::too_many_files;
    case ENOSPC:
    case EDQUOT:
      return creating ? err::too_many_files : err::path_file_access_error;
    case ENOMEM:
      return err::out_of_memory;
    case EBADMSG:
      return err::sealed_file_changed;
    case EIDRM:  // SealedFiles' kOlderFile
      return err::sealed_file_older;
    default:
      if (is_lock_error(error)) return err::permission_denied;
      return err::path_file_access_error;
  }
}

int store_error(int error) {
  if (is_space_error(error)) return err::disk_full;
  if (is_lock_error(error) || error == EDEADLK || error == ENOLCK) return err::permission_denied;
  return err::path_file_access_error;
}

int read_error(int error) {
  if (is_lock_error(error) || error == EDEADLK || error == ENOLCK) return err::permission_denied;
  return err::path_file_access_error;
}

int sync_error(int error) {
  if (error == EINVAL || error == EROFS || error == ENOTSUP) return 0;
  if (is_space_error(error)) return err::disk_full;
  return err::path_file_access_error;
}

}  // namespace quillbox::host_errors
