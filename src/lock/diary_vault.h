// DiaryVault: whether the diary is locked, and the password's work on it: opening a locked
// diary at start, locking a plain one, changing the password, removing it. It drives the file
// seam (plain, or sealed with the data key) that every file of the diary goes through, and it
// keeps core dumps off while the data key is held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "basics/secret_bytes.h"
#include "lock/diary_key.h"
#include "lock/diary_lock.h"
#include "lock/sealed_files.h"

namespace quillbox {

class DiaryVault {
 public:
  // `new_limits`: the key derivation's cost for a new password (MODERATE; less in tests only).
  DiaryVault(SealedFiles& seam, std::string folder,
             diary_key::Limits new_limits = diary_key::moderate());
  // The seam no longer asks it for the diary's day names.
  ~DiaryVault() { seam_.set_day_names(nullptr); }
  DiaryVault(const DiaryVault&) = delete;
  DiaryVault& operator=(const DiaryVault&) = delete;

  // At start: whether the folder holds a key file, so that the password is asked for first.
  // Until then the seam is shut: no file of a locked diary opens. The work file of a plain
  // diary's crashed locking or unlocking is cleared here.
  // `tidy` false (a command that only reads): a stale work file is left where it is.
  // `every_file` false (a command that reads every day file it uses, and writes nothing): of the
  // files only the index is looked at for a seal; the command refuses a sealed day file as it
  // reads it (DayFile), at no cost of its own.
  bool locked_at_start(bool tidy = true, bool every_file = true);
  // A locked diary's files without its key file (removed, or lost): nothing can open them, and
  // nothing may be written beside them in the clear. `locked_at_start` is true for it.
  bool key_file_missing() const { return key_file_missing_; }
  // Whether the last open left days sealed under their dates for the diary's start to rename.
  bool days_to_rename() const { return days_to_rename_; }
  // Whether the diary is locked now (its files sealed and the seam holding the key).
  bool locked() const { return seam_.state() == SealedFiles::State::sealed; }

  // `refused`: the work a crash left is not the diary's own, or names a file that does not open
  // (`report` says which); nothing was changed. `foreign_key`: the key file is none the diary
  // made (another program's, or limits past what the diary ever asks).
  enum class Opened { ok, wrong_password, failed, refused, foreign_key };
  // Asked when an unlocking was cut short: true finishes removing the password, false puts it
  // back (every file sealed again).
  using FinishUnlocking = std::function<bool()>;
  // Opens a locked diary with `password`: the data key unwrapped, the work a crash left
  // finished, the seam sealed (or plain, when the work was an unlocking). `error`: the errno of
  // a failure.
  // With `finish_work` false (a command that only reads) such work is not done: the open
  // fails with EAGAIN instead; so does an unlocking cut short when `finish_unlocking` is empty,
  // and a diary whose days an earlier build sealed under their dates (`days_to_rename`).
  Opened open(std::span<const std::uint8_t> password, int& error,
              const diary_lock::Progress& progress = nullptr, bool finish_work = true,
              const FinishUnlocking& finish_unlocking = nullptr);
  // Whether `password` is the locked diary's password (or its recovery code).
  bool is_password(std::span<const std::uint8_t> password);
  // The recovery code that the last locking or change made, once: false when it made none.
  bool take_new_code(SecretText& code);

  // Locks the plain diary under `password`, with a new recovery code (take_new_code). 0, or
  // the errno (the diary then stays plain).
  int lock(std::span<const std::uint8_t> password, const diary_lock::Progress& progress);
  // A new password for the locked diary, with a new data key: every file sealed again under it
  // (`progress` after each), the key file rewritten, the recovery code kept (a new one with
  // `new_code`, or when the key file had none). 0, the errno, or diary_lock::kRefused (a file
  // neither key opens). A crash in the middle is finished at the next start.
  int change(std::span<const std::uint8_t> password, bool new_code = false,
             const diary_lock::Progress& progress = nullptr);
  // Unlocks the diary: every file plain again, no key file. 0 or the errno.
  int remove(const diary_lock::Progress& progress);

  // The key file of another copy of the diary, whose password was changed there, taken for
  // this one: opened with `password` (that copy's password or recovery code), every file
  // sealed again under its data key, and its bytes put in place of the key file. Until the
  // work is done the key file is that of a re-key under `password` (under `own_password`, this
  // copy's, when `password` is the recovery code, which cannot finish a re-key), so that a
  // crash in the middle is finished at the next start. Locked only. `wrong_password`: nothing
  // was changed; `failed`: the errno in `error`; `refused`: a file neither key opens.
  enum class Taken { ok, wrong_password, failed, refused };
  Taken take_key_file(std::string_view key_file, std::span<const std::uint8_t> password,
                      std::span<const std::uint8_t> own_password, int& error,
                      const diary_lock::Progress& progress = nullptr);

  // The idle lock: the data key forgotten (wiped), the seam shut until `open` is given the
  // password again. The files already open keep what they read.
  void forget_key();

  const std::string& folder() const { return folder_; }

  // How far each day of a locked diary goes, as its index records it (by the day's name in
  // capitals), and recording it anew for a day put in place whole (a merge's result): the
  // record that refuses a day older than the index. Writing a day through the seam records it
  // by itself. `record_day`: 0, or the errno (EBADMSG: the day does not open).
  const std::map<std::string, sealed::Extent>& day_extents() { return seam_.extents(); }
  int record_day(const std::string& day_file) { return seam_.record_extent_of(day_file); }
  // What the last opening, locking or unlocking refused or left alone: the files named.
  const diary_lock::Report& report() const { return report_; }

 private:
  void seal(SecretBytes data_key);
  void make_plain();
  // The key file's bytes, read once; false (`error` set) when there is none or it fails.
  bool read_key_file(int& error);
  // The rest of a re-key a crash cut short, from `replaced` to `data_key`, then the key file of
  // the new key alone: ok, or what the opening gives instead.
  Opened finish_rekey(std::span<const std::uint8_t> password, const SecretBytes& data_key,
                      const SecretBytes& replaced, const diary_lock::Progress& progress,
                      bool finish_work, int& error);

  SealedFiles& seam_;
  std::string folder_;
  diary_key::Limits new_limits_;
  std::string key_file_;  // the key file's bytes, once read
  std::unique_ptr<core_dumps::Off> no_dumps_;
  bool key_file_missing_ = false;
  bool days_to_rename_ = false;
  diary_lock::Report report_;
  diary_key::Recovery recovery_;  // the recovery code's part, once the key file was opened
  SecretText new_code_;           // a code made and not yet shown
};

}  // namespace quillbox
