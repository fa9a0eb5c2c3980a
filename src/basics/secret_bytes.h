// Secrets in memory: the data key, the key derived from a password and the typed password live
// in libsodium's guarded memory (sodium_malloc: locked against swapping, fenced by guard pages,
// wiped when freed). While any secret is held the process makes no core dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quillbox {

// Overwrites `length` bytes at `at` with zeros, a write the compiler keeps.
void wipe_bytes(void* at, std::size_t length);
// Overwrites a string's storage after its first `keep` bytes, up to its capacity, with zeros and
// shortens it to `keep` (by default: the whole storage, the string emptied). The bytes typed at
// the keyboard and a locked day's plain text pass through such strings; every wipe of one is
// this call, so that nothing past a shortened end stays in memory.
void wipe_string(std::string& text, std::size_t keep = 0);

// Starts libsodium once; false when it cannot start (no source of random bytes).
bool secrets_ready();

// A fixed-size block of guarded memory, wiped and freed with its owner. Movable, not copyable.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size);
  ~SecretBytes();
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  void release() noexcept;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A typed password: up to kMaxPassword bytes in guarded memory, grown and shrunk in place.
class SecretText {
 public:
  static constexpr std::size_t kMaxPassword = 64;
  SecretText() : store_(kMaxPassword) {}
  bool push_back(std::uint8_t byte);  // false when full
  void pop_back();
  void clear();
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  std::span<const std::uint8_t> bytes() const { return {store_.data(), length_}; }
  bool equals(const SecretText& other) const;

 private:
  SecretBytes store_;
  std::size_t length_ = 0;
};

namespace core_dumps {

// Core dumps are off while at least one holder lives (RLIMIT_CORE 0 and PR_SET_DUMPABLE 0), and
// come back as they were when the last one goes.
class Off {
 public:
  Off();
  ~Off();
  Off(const Off&) = delete;
  Off& operator=(const Off&) = delete;
};

// Whether the process may dump core now.
bool allowed();

}  // namespace core_dumps

}  // namespace quillbox
