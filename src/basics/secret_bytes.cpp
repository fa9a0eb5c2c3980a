// Secrets in guarded memory, and no core dump while one is held.
#include "basics/secret_bytes.h"

#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <new>
#include <utility>

namespace quillbox {

void wipe_bytes(void* at, std::size_t length) {
  if (length > 0) ::sodium_memzero(at, length);
}

void wipe_string(std::string& text, std::size_t keep) {
  if (keep >= text.size()) keep = text.size();
  // Grown to its capacity first, so that the bytes past its end (left by a longer text before)
  // are wiped too; growing within the capacity allocates nothing.
  text.resize(text.capacity());
  wipe_bytes(text.data() + keep, text.size() - keep);
  text.resize(keep);
}

bool secrets_ready() {
  static const bool ready = ::sodium_init() >= 0;
  return ready;
}

SecretBytes::SecretBytes(std::size_t size) {
  if (size == 0) return;
  if (!secrets_ready()) throw std::bad_alloc();
  data_ = static_cast<std::uint8_t*>(::sodium_malloc(size));
  if (data_ == nullptr) throw std::bad_alloc();
  size_ = size;
  ::sodium_memzero(data_, size_);
}

SecretBytes::~SecretBytes() {
  release();
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void SecretBytes::release() noexcept {
  // sodium_free wipes the block before it gives it back.
  if (data_ != nullptr) ::sodium_free(data_);
  data_ = nullptr;
  size_ = 0;
}

bool SecretText::push_back(std::uint8_t byte) {
  if (length_ == store_.size()) return false;
  store_.data()[length_++] = byte;
  return true;
}

void SecretText::pop_back() {
  if (length_ == 0) return;
  store_.data()[--length_] = 0;
}

void SecretText::clear() {
  ::sodium_memzero(store_.data(), store_.size());
  length_ = 0;
}

bool SecretText::equals(const SecretText& other) const {
  return length_ == other.length_ &&
         (length_ == 0 || ::sodium_memcmp(store_.data(), other.store_.data(), length_) == 0);
}

namespace core_dumps {

namespace {

int g_holders = 0;
struct rlimit g_saved_limit {};
int g_saved_dumpable = 1;

}  // namespace

Off::Off() {
  if (g_holders++ > 0) return;
  ::getrlimit(RLIMIT_CORE, &g_saved_limit);
  g_saved_dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
  struct rlimit none = g_saved_limit;
  none.rlim_cur = 0;
  ::setrlimit(RLIMIT_CORE, &none);
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

Off::~Off() {
  if (--g_holders > 0) return;
  ::setrlimit(RLIMIT_CORE, &g_saved_limit);
  if (g_saved_dumpable > 0) ::prctl(PR_SET_DUMPABLE, g_saved_dumpable, 0, 0, 0);
}

bool allowed() {
  struct rlimit now {};
  ::getrlimit(RLIMIT_CORE, &now);
  return now.rlim_cur != 0 && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) > 0;
}

}  // namespace core_dumps

}  // namespace quillbox
