// SealedFiles: the file seam of a diary that may be locked. Plain, it passes every call through
// to the host. Sealed (with the diary's data key), each file it opens in the diary's folder is
// a sealed file (sealed_records.h): its records are checked and opened when the file is, and
// read, pread, pwrite, ftruncate and fstat act on the bytes the records give, so the channels
// above see the plain bytes they wrote. A write appends records only, never rewriting what is
// on the disk: bytes that repeat what the file already holds are left out, so a block that is
// stored again in place (to complete it) appends only its new bytes. Shut (locked, key not
// given), the diary's files do not open at all.
//
// Sealed, a day file of the folder bears its hidden name on the disk (lock/hidden_names.h):
// every call that takes a path (open, rename, unlink, match_case) takes the day's plain name
// and acts on its hidden one, so the channels above name days as a plain diary does. The
// records of a day bind its hidden name, and the index records its extent under that name.
//
// A file that fails its check does not open: EBADMSG. So does a file that is not sealed but
// holds bytes: a locked diary holds no plain file. A crash while a record is being written
// leaves part of it, which reading drops and the next open for writing cuts off.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basics/secret_bytes.h"
#include "files/host_files.h"
#include "lock/sealed_records.h"

namespace quillbox {

// The errno of a day file older than the diary's index says it is.
inline constexpr int kOlderFile = EIDRM;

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
  // How far each day file's records went when writing it last ended, as the index records it
  // (read once, kept up to date with this seam's own writing), by the bound name of the day's
  // file on the disk (its hidden name in capitals).
  const std::map<std::string, sealed::Extent>& extents() {
    load_extents();
    return extents_;
  }
  // The names of the diary's day files in the folder, asked for when an index of the first
  // version is brought up: every day then gets its extent.
  void set_day_names(std::function<std::vector<std::string>()> day_names) {
    day_names_ = std::move(day_names);
  }
  // Whether the day file `name` was read with the end of its last save cut short by a crash
  // (which reading drops), and this is not yet said: true once for each such day.
  bool torn_unsaid(std::string_view name);
  // Records in the index how far the sealed day file `name` of the folder goes as it stands
  // now, whatever the index said before (for a day put in place by other means than this seam,
  // a merge's result for one; a day written through the seam gets this when it is closed).
  // 0, or the errno: EBADMSG when the file does not open.
  int record_extent_of(const std::string& name);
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
    return inner_.rename(on_disk(from), on_disk(to));
  }
  int unlink(const std::string& path) override { return inner_.unlink(on_disk(path)); }
  // A day's path stays as the channels name it; `missing` tells whether its hidden file is.
  std::string match_case(const std::string& host_path, bool* missing) override;
  // The path a file of the folder has on the disk: a day's hidden name while sealed, any other
  // path as it is.
  std::string on_disk(const std::string& path) const;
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
  // The index's extents, read once.
  void load_extents();
  std::string index_path() const;
  // Appends to the index the extent of `day` (best effort: a failure leaves it for the next).
  void record_extent(const Open& day);
  void add_extent(Open& index, int fd, const Open& day);
  // The extent of every sealed day the index does not record yet.
  void add_every_days_extent();
  // Writes an index of the first version whole in this one; false when it was not.
  bool upgrade_index(const Open& old, const Open& day);
  // The index as it stood when this seam last closed it, checked: taken instead of reading and
  // checking it again while the file on `fd` is the same file, untouched since (its identity,
  // size and times), so that the index is checked once per run, not once per date added.
  bool take_kept_index(int fd, Open& file);
  void keep_index(int fd, Open& file);
  void drop_kept_index();

  HostFiles& inner_;
  State state_ = State::plain;
  std::string folder_;
  DiaryFile diary_file_;
  SecretBytes key_;
  SecretBytes name_key_;  // the key of the days' hidden names
  std::map<int, std::unique_ptr<Open>> open_;
  std::map<std::string, sealed::Extent> extents_;
  bool extents_loaded_ = false;
  struct KeptIndex;
  std::unique_ptr<KeptIndex> kept_index_;
  std::map<std::string, bool> torn_;
  std::function<std::vector<std::string>()> day_names_;
  // The index as this seam last read or wrote it for an extent, and its file's identity.
  std::unique_ptr<Open> index_view_;
  std::pair<dev_t, ino_t> index_view_id_{};
  // The view's file as this seam last left it (identity, size and times): a channel's open takes
  // the view instead of reading the index only while the file is untouched since.
  struct stat index_view_st_ {};
  void forget_index_view();  // days read with a torn end: whether it was said
};

}  // namespace quillbox
