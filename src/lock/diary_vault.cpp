// The password's work on the diary, over the key file, the locking work and the file seam.
#include "lock/diary_vault.h"

#include <algorithm>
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

bool DiaryVault::locked_at_start(bool tidy, bool every_file) {
  int error = 0;
  std::optional<std::string> key_file = diary_key::read(seam_.inner(), folder_, error);
  key_file_missing_ = false;
  if (!key_file && error == 0) {
    // Any sealed file makes the folder a locked diary's: it is not started plain beside them.
    // A day under a hidden name is a locked diary's too (no plain diary names a day so).
    const bool sealed = every_file ? diary_lock::any_file_sealed(seam_.inner(), folder_)
                                   : diary_lock::index_sealed(seam_.inner(), folder_) ||
                                         diary_lock::any_hidden_day(folder_);
    if (!sealed) {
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

void DiaryVault::forget_key() {
  if (locked()) seam_.shut(folder_, is_diary_file);
  recovery_ = diary_key::Recovery();
}

void DiaryVault::make_plain() {
  seam_.make_plain();
  recovery_ = diary_key::Recovery();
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
  if (!read_key_file(error)) return Opened::failed;
  core_dumps::Off while_opening;
  diary_key::Unwrapped why;
  SecretBytes replaced;
  std::optional<SecretBytes> data_key =
      diary_key::unwrap(key_file_, password, why, &recovery_, &replaced);
  if (!data_key) {
    return why == diary_key::Unwrapped::wrong_password ? Opened::wrong_password
                                                       : Opened::foreign_key;
  }
  if (diary_key::is_rekeying(key_file_)) {
    const Opened rekeyed =
        finish_rekey(password, *data_key, replaced, progress, finish_work, error);
    if (rekeyed != Opened::ok) return rekeyed;
  }
  diary_lock::Work work = diary_lock::pending_work(seam_.inner(), folder_, *data_key, key_file_);
  if (work == diary_lock::Work::foreign) {
    report_.refusal = diary_lock::Refusal::foreign_work;
    return Opened::refused;
  }
  const bool unlocking = work == diary_lock::Work::unlock;
  // Days an earlier build sealed under their dates are renamed first: work, as a crash's is.
  const bool to_hide = !unlocking && diary_lock::days_to_hide(seam_.inner(), folder_, *data_key);
  days_to_rename_ = to_hide && !finish_work;
  if (days_to_rename_) {
    error = EAGAIN;
    return Opened::failed;
  }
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
  if (work != diary_lock::Work::unlock && (to_hide || work != diary_lock::Work::none)) {
    error = diary_lock::hide_day_names(seam_.inner(), folder_, *data_key);
    if (error != 0) return Opened::failed;
  }
  if (work == diary_lock::Work::unlock) {
    make_plain();
  } else {
    seal(std::move(*data_key));
  }
  return Opened::ok;
}

bool DiaryVault::read_key_file(int& error) {
  if (!key_file_.empty()) return true;
  std::optional<std::string> read = diary_key::read(seam_.inner(), folder_, error);
  if (!read) {
    if (error == 0) error = ENOENT;
    return false;
  }
  key_file_ = std::move(*read);
  return true;
}

DiaryVault::Opened DiaryVault::finish_rekey(std::span<const std::uint8_t> password,
                                            const SecretBytes& data_key,
                                            const SecretBytes& replaced,
                                            const diary_lock::Progress& progress, bool finish_work,
                                            int& error) {
  // The password gives both keys; the recovery code only the new one, which cannot finish it.
  if (replaced.empty()) return Opened::wrong_password;
  if (!finish_work) {
    error = EAGAIN;
    return Opened::failed;
  }
  report_ = {};
  error = diary_lock::rekey(seam_.inner(), folder_, replaced, data_key, progress, &report_);
  if (error == diary_lock::kRefused) return Opened::refused;
  if (error != 0) return Opened::failed;
  std::string key_file =
      diary_key::wrap_with_recovery(data_key, recovery_, password, diary_key::limits_of(key_file_));
  error = key_file.empty()
              ? ENOMEM
              : host_files::replace_file(seam_.inner(), folder_, diary_key::kKeyFileName, key_file);
  if (error != 0) return Opened::failed;
  key_file_ = std::move(key_file);
  return Opened::ok;
}

bool DiaryVault::is_password(std::span<const std::uint8_t> password) {
  diary_key::Unwrapped why;
  return diary_key::unwrap(key_file_, password, why, &recovery_).has_value();
}

bool DiaryVault::take_new_code(SecretText& code) {
  if (new_code_.empty()) return false;
  code.clear();
  for (const std::uint8_t byte : new_code_.bytes())
    code.push_back(byte);
  new_code_.clear();
  return true;
}

int DiaryVault::lock(std::span<const std::uint8_t> password, const diary_lock::Progress& progress) {
  if (locked()) return EINVAL;
  core_dumps::Off while_locking;
  SecretBytes data_key = diary_key::new_data_key();
  SecretText code;
  diary_key::Recovery recovery = diary_key::new_recovery(code);
  std::string key_file = diary_key::wrap_with_recovery(data_key, recovery, password, new_limits_);
  if (key_file.empty()) return ENOMEM;
  bool undone = true;
  report_ = {};
  const int error =
      diary_lock::lock(seam_.inner(), folder_, data_key, key_file, progress, undone, &report_);
  if (error != 0 && undone) return error;
  // Locked, or locked in part and not put back: either way the files from now on are sealed
  // (the next start finishes what is left).
  key_file_ = std::move(key_file);
  recovery_ = std::move(recovery);
  new_code_ = std::move(code);
  seal(std::move(data_key));
  return error;
}

int DiaryVault::change(std::span<const std::uint8_t> password, bool new_code,
                       const diary_lock::Progress& progress) {
  if (!locked()) return EINVAL;
  // The recovery code stays, unless a new one is asked for or the key file had none.
  SecretText code;
  diary_key::Recovery recovery;
  if (new_code || recovery_.key.empty()) {
    recovery = diary_key::new_recovery(code);
  } else {
    recovery.salt = recovery_.salt;
    recovery.key = SecretBytes(recovery_.key.size());
    std::copy(recovery_.key.bytes().begin(), recovery_.key.bytes().end(), recovery.key.data());
  }
  // A new data key: every file sealed again under it, so that an old key file with the old
  // password opens nothing written from now on, and nothing at all once every file is turned.
  // The key file of the re-key holds both keys until the work is done: a crash in the middle
  // is finished at the next start with the new password.
  core_dumps::Off while_changing;
  SecretBytes new_key = diary_key::new_data_key();
  const std::string rekeying =
      diary_key::wrap_rekeying(new_key, seam_.key(), recovery, password, new_limits_);
  std::string key_file = diary_key::wrap_with_recovery(new_key, recovery, password, new_limits_);
  if (rekeying.empty() || key_file.empty()) return ENOMEM;
  int error = host_files::replace_file(seam_.inner(), folder_, diary_key::kKeyFileName, rekeying);
  if (error != 0) return error;
  key_file_ = rekeying;
  report_ = {};
  error = diary_lock::rekey(seam_.inner(), folder_, seam_.key(), new_key, progress, &report_);
  if (error == 0) {
    error = host_files::replace_file(seam_.inner(), folder_, diary_key::kKeyFileName, key_file);
  }
  if (error == 0) key_file_ = std::move(key_file);
  // From here the files are the new key's (those not yet turned are turned at the next start).
  recovery_ = std::move(recovery);
  new_code_ = std::move(code);
  seal(std::move(new_key));
  return error;
}

DiaryVault::Taken DiaryVault::take_key_file(std::string_view key_file,
                                            std::span<const std::uint8_t> password,
                                            std::span<const std::uint8_t> own_password, int& error,
                                            const diary_lock::Progress& progress) {
  error = 0;
  if (!locked()) {
    error = EINVAL;
    return Taken::failed;
  }
  core_dumps::Off while_taking;
  diary_key::Unwrapped why;
  diary_key::Recovery recovery;
  std::optional<SecretBytes> new_key = diary_key::unwrap(key_file, password, why, &recovery);
  if (!new_key) return Taken::wrong_password;
  // The recovery code opens the new key alone: the re-key's key file is then this copy's.
  const std::optional<SecretBytes> code_key = diary_key::code_key(password, recovery.salt);
  const bool by_code = code_key && std::ranges::equal(code_key->bytes(), recovery.key.bytes());
  const std::string rekeying =
      diary_key::wrap_rekeying(*new_key, seam_.key(), recovery, by_code ? own_password : password,
                               diary_key::limits_of(key_file));
  if (rekeying.empty()) {
    error = ENOMEM;
    return Taken::failed;
  }
  error = host_files::replace_file(seam_.inner(), folder_, diary_key::kKeyFileName, rekeying);
  if (error != 0) return Taken::failed;
  key_file_ = rekeying;
  report_ = {};
  error = diary_lock::rekey(seam_.inner(), folder_, seam_.key(), *new_key, progress, &report_);
  if (error == 0) {
    error = host_files::replace_file(seam_.inner(), folder_, diary_key::kKeyFileName, key_file);
  }
  if (error == 0) key_file_ = std::string(key_file);
  // From here the files are the new key's (those not yet turned are turned at the next start).
  recovery_ = std::move(recovery);
  seal(std::move(*new_key));
  if (error == diary_lock::kRefused) return Taken::refused;
  return error == 0 ? Taken::ok : Taken::failed;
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
