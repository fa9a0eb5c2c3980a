// The host file system under the channels: its calls behind one interface (so that the tests
// can make a chosen call fail), opens that retry after a signal, names matched to the case they
// bear on the disk, and bytes and directory entries made durable.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace quillbox {

// The host's file calls that the channels make, as POSIX has them: a failure returns -1 and
// sets errno. The program runs on the host's own (`host_file_calls`).
class HostFiles {
 public:
  virtual ~HostFiles() = default;
  virtual int open(const std::string& path, int flags, mode_t perms) = 0;
  virtual ssize_t read(int fd, void* into, std::size_t count) = 0;
  virtual ssize_t pread(int fd, void* into, std::size_t count, off_t offset) = 0;
  virtual ssize_t pwrite(int fd, const void* from, std::size_t count, off_t offset) = 0;
  virtual int ftruncate(int fd, off_t length) = 0;
  virtual int fstat(int fd, struct stat& st) = 0;
  virtual int flock(int fd, int operation) = 0;
  virtual int fsync(int fd) = 0;
  virtual int fdatasync(int fd) = 0;
  // Every file of the file system that holds `fd` made durable at once (syncfs(2)).
  virtual int sync_file_system(int fd);
  virtual int close(int fd) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int unlink(const std::string& path) = 0;
  // The path as it stands on the disk (host_files::match_case, below), for a file this seam
  // may keep under another name.
  virtual std::string match_case(const std::string& host_path, bool* missing);
  // The crash handler's store of a channel's buffered bytes at byte `offset` of its file (the
  // file cut to length 0 first when `cut_first`), then fdatasync: async-signal-safe work only,
  // nothing kept. By default through the calls above, the bytes as they are.
  virtual void store_at_crash(int fd, const void* from, std::size_t count, off_t offset,
                              bool cut_first) noexcept;
};

// The host's own calls, straight through.
HostFiles& host_file_calls();

namespace host_files {

// A file-size limit shows as EFBIG from the store that meets it, instead of SIGXFSZ ending the
// program with the terminal left in raw mode. Leaves alone a handler installed by someone else.
void take_size_limit_as_error();

// open(2), tried again when a signal interrupts it.
int open_retry(HostFiles& host, const std::string& path, int flags, mode_t perms = 0);

// The directory that holds `path` ("/" for a name at the root).
std::string parent_of(const std::string& path);
// The last part of `path`: what follows its last slash (the whole of it when it has none).
std::string_view last_part(std::string_view path);
bool is_directory(const std::string& path);

// The host path of a formed name as it stands on the disk: each level missing under its
// capitalised name is looked up without regard to case (see host_files.cpp). `missing`, when
// given, is set when the look found the file in no case in a folder that exists, so that an
// open need not try it again.
std::string match_case(const std::string& host_path, bool* missing = nullptr);

// `name` with its letters a..z as capitals: two names that match_case takes for one differ in
// nothing else.
std::string in_capitals(std::string_view name);

// Makes a file's bytes, or a directory's entries, durable. Return 0 or the run-time error
// number.
int sync_fd(HostFiles& host, int fd);
// Makes a file's bytes durable, and its length, without its times (fdatasync(2)).
int sync_data(HostFiles& host, int fd);
int sync_directory(HostFiles& host, const std::string& dir);
// Makes every file of the file system that holds the directory `dir` durable in one call.
int sync_file_system_of(HostFiles& host, const std::string& dir);

}  // namespace host_files
}  // namespace quillbox
