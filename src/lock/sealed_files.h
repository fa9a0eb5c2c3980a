// SealedFiles: the file seam of a diary that may be locked. Plain, it passes every call through
// to the host. Sealed (with the diary's data key), each file it opens in the diary's folder is
// a sealed file (sealed_records.h): its records are checked and opened when the file is, and
// read, pread, pwrite, ftruncate and fstat act on the bytes the records give, so the channels
// above see the plain bytes they wrote. A write appends records only, never rewriting what is
// on the disk: bytes that repeat what the file already holds are left out, so a block that is
// stored again in place (to complete it) appends only its new bytes. Shut (locked, key not
// given), the diary's files do not open at all.
//
// A file that fails its check does not open: EBADMSG. So does a file that is not sealed but
// holds bytes: a locked diary holds no plain file. A crash while a record is being written
// leaves part of it, which reading drops and the next open for writing cuts off.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "basics/secret_bytes.h"
#include "files/host_files.h"
#include "lock/sealed_records.h"

namespace quillbox {

class SealedFiles final : public HostFiles {
 public:
  // Whether a file of the folder (by its name there) belongs to the diary and is sealed.
  using DiaryFile = std::function<bool(std::string_view name)>;

  explicit SealedFiles(HostFiles& inner = host_file_calls());
  ~SealedFiles() override;
  SealedFiles(const SealedFiles&) = delete;
  SealedFiles& operator=(const SealedFiles&) = delete;

  enum class State { plain, shut, sealed };
  State state() const { return state_; }
  // Plain: every call straight through.
  void make_plain();
  // Shut: the diary files of `folder` refuse to open (EACCES).
  void shut(std::string folder, DiaryFile diary_file);
  // Sealed with `key` (kKeySize bytes), which it keeps until it is plain or shut again.
  void seal(std::string folder, DiaryFile diary_file, SecretBytes key);
  const SecretBytes& key() const { return key_; }
  HostFiles& inner() { return inner_; }

  int open(const std::string& path, int flags, mode_t perms) override;
  ssize_t read(int fd, void* into, std::size_t count) override;
  ssize_t pread(int fd, void* into, std::size_t count, off_t offset) override;
  ssize_t pwrite(int fd, const void* from, std::size_t count, off_t offset) override;
  int ftruncate(int fd, off_t length) override;
  int fstat(int fd, struct stat& st) override;
  // Once a file is held for writing, what another diary appended before the hold is read in.
  int flock(int fd, int operation) override;
  int fsync(int fd) override { return inner_.fsync(fd); }
  int fdatasync(int fd) override { return inner_.fdatasync(fd); }
  int close(int fd) override;
  int rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  int unlink(const std::string& path) override { return inner_.unlink(path); }
  void store_at_crash(int fd, const void* from, std::size_t count, off_t offset,
                      bool cut_first) noexcept override;

  struct Open;

 private:
  // Whether `path` names a diary file of the folder.
  bool is_diary_path(const std::string& path) const;
  Open* sealed_at(int fd);
  // Reads and checks the file open on `fd`, `size` bytes on the disk (as its fstat just gave);
  // false (errno set) when it cannot be used.
  bool load(int fd, int flags, std::uint64_t size, Open& file);
  // Writes `records` where the file's records end; false (errno set) when they could not all
  // be stored (what was stored of them is cut off again).
  bool append(Open& file, int fd, const std::string& records);
  // Puts `count` bytes at byte `at` of the file's bytes; -1 (errno set) when it cannot.
  ssize_t put(Open& file, int fd, const void* from, std::size_t count, std::uint64_t at);

  HostFiles& inner_;
  State state_ = State::plain;
  std::string folder_;
  DiaryFile diary_file_;
  SecretBytes key_;
  std::map<int, std::unique_ptr<Open>> open_;
};

}  // namespace quillbox
