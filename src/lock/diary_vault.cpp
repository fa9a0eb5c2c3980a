// The password's work on the diary, over the key file, the locking work and the file seam.
#include "lock/diary_vault.h"

#include <cerrno>
#include <utility>

#include "files/whole_files.h"
#include "lock/sealed_files.h"

namespace quillbox {

namespace {

bool is_diary_file(std::string_view name) {
  return !diary_lock::is_lock_work_name(name);
}

}  // namespace

DiaryVault::DiaryVault(SealedFiles& seam, std::string folder, diary_key::Limits new_limits)
    : seam_(seam), folder_(std::move(folder)), new_limits_(new_limits) {}

bool DiaryVault::locked_at_start(bool tidy) {
  int error = 0;
  std::optional<std::string> key_file = diary_key::read(seam_.inner(), folder_, error);
  key_file_missing_ = false;
  if (!key_file && error == 0) {
    // Any sealed file makes the folder a locked diary's: it is not started plain beside them.
    if (!diary_lock::any_file_sealed(seam_.inner(), folder_)) {
      if (tidy) diary_lock::clear_stale_work(seam_.inner(), folder_);
      return false;
    }
    key_file_missing_ = true;
    seam_.shut(folder_, is_diary_file);
    return true;
  }
  key_file_ = key_file.value_or(std::string());
  seam_.shut(folder_, is_diary_file);
  return true;
}

void DiaryVault::seal(SecretBytes data_key) {
  if (!no_dumps_) no_dumps_ = std::make_unique<core_dumps::Off>();
  seam_.seal(folder_, is_diary_file, std::move(data_key));
  seam_.set_day_names(
      [this] { return diary_lock::diary_files(seam_.inner(), folder_, &seam_.key()); });
}

void DiaryVault::make_plain() {
  seam_.make_plain();
  key_file_.clear();
  no_dumps_.reset();
}

DiaryVault::Opened DiaryVault::open(std::span<const std::uint8_t> password, int& error,
                                    const diary_lock::Progress& progress, bool finish_work,
                                    const FinishUnlocking& finish_unlocking) {
  error = 0;
  report_ = {};
  if (key_file_missing_) {
    error = ENOENT;
    return Opened::failed;
  }
  if (key_file_.empty()) {
    std::optional<std::string> read = diary_key::read(seam_.inner(), folder_, error);
    if (!read) {
      if (error == 0) error = ENOENT;
      return Opened::failed;
    }
    key_file_ = std::move(*read);
  }
  core_dumps::Off while_opening;
  diary_key::Unwrapped why;
  std::optional<SecretBytes> data_key = diary_key::unwrap(key_file_, password, why);
  if (!data_key) {
    return why == diary_key::Unwrapped::wrong_password ? Opened::wrong_password
                                                       : Opened::foreign_key;
  }
  diary_lock::Work work = diary_lock::pending_work(seam_.inner(), folder_, *data_key, key_file_);
  if (work == diary_lock::Work::foreign) {
    report_.refusal = diary_lock::Refusal::foreign_work;
    return Opened::refused;
  }
  const bool unlocking = work == diary_lock::Work::unlock;
  if (work != diary_lock::Work::none && (!finish_work || (unlocking && !finish_unlocking))) {
    error = EAGAIN;
    return Opened::failed;
  }
  if (unlocking && !finish_unlocking()) work = diary_lock::Work::lock;
  if (work != diary_lock::Work::none) {
    error =
        diary_lock::finish(seam_.inner(), folder_, work, *data_key, key_file_, progress, &report_);
    if (error == diary_lock::kRefused) return Opened::refused;
    if (error != 0) return Opened::failed;
  } else {
    // No work left: a plain file here is one that no locking of the diary's own sealed.
    report_.left_plain = diary_lock::plain_files(seam_.inner(), folder_);
  }
  if (work == diary_lock::Work::unlock) {
    make_plain();
  } else {
    seal(std::move(*data_key));
  }
  return Opened::ok;
}

bool DiaryVault::is_password(std::span<const std::uint8_t> password) {
  diary_key::Unwrapped why;
  return diary_key::unwrap(key_file_, password, why).has_value();
}

int DiaryVault::lock(std::span<const std::uint8_t> password, const diary_lock::Progress& progress) {
  if (locked()) return EINVAL;
  core_dumps::Off while_locking;
  SecretBytes data_key = diary_key::new_data_key();
  std::string key_file = diary_key::wrap(data_key, password, new_limits_);
  if (key_file.empty()) return ENOMEM;
  bool undone = true;
  report_ = {};
  const int error =
      diary_lock::lock(seam_.inner(), folder_, data_key, key_file, progress, undone, &report_);
  if (error != 0 && undone) return error;
  // Locked, or locked in part and not put back: either way the files from now on are sealed
  // (the next start finishes what is left).
  key_file_ = std::move(key_file);
  seal(std::move(data_key));
  return error;
}

int DiaryVault::change(std::span<const std::uint8_t> password) {
  if (!locked()) return EINVAL;
  std::string key_file = diary_key::wrap(seam_.key(), password, new_limits_);
  if (key_file.empty()) return ENOMEM;
  const int error =
      host_files::replace_file(seam_.inner(), folder_, diary_key::kKeyFileName, key_file);
  if (error == 0) key_file_ = std::move(key_file);
  return error;
}

int DiaryVault::remove(const diary_lock::Progress& progress) {
  if (!locked()) return EINVAL;
  report_ = {};
  const int error =
      diary_lock::unlock(seam_.inner(), folder_, seam_.key(), key_file_, progress, &report_);
  if (error == 0) make_plain();
  return error;
}

}  // namespace quillbox
