// The key file: wrapping the data key under the password, and writing the file in one step.
#include "lock/diary_key.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/whole_files.h"

namespace quillbox::diary_key {

namespace {

constexpr std::uint8_t kMagic[5] = {'Q', 'L', 'K', 'E', 'Y'};
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kArgon2id = 2;
constexpr std::size_t kHeadSize = 8 + 16 + 16;  // sealed as associated data
constexpr std::size_t kSaltAt = 24;
constexpr std::size_t kNonceAt = 40;
constexpr std::size_t kWrappedAt = 64;
constexpr std::size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
// A key file asking for more work or memory than this is no key file the diary made (it makes
// MODERATE ones): it is refused at once, not tried, so that a planted one cannot hold up the
// start for hours.
constexpr std::uint64_t kMostOperations = 10 * crypto_pwhash_OPSLIMIT_MODERATE;
constexpr std::uint64_t kMostMemory = std::uint64_t{1} << 30;

static_assert(kWrappedAt + kKeySize + crypto_aead_xchacha20poly1305_ietf_ABYTES == kKeyFileSize);
static_assert(crypto_pwhash_SALTBYTES == 16);
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == 24);

void put_le(std::uint8_t* at, std::uint64_t value) {
  for (std::size_t i = 0; i < 8; ++i)
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t get_le(const std::uint8_t* at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i)
    value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  return value;
}

const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

bool within_bounds(Limits limits) {
  return limits.operations <= kMostOperations && limits.memory <= kMostMemory;
}

bool is_key_file(std::string_view file) {
  if (file.size() != kKeyFileSize) return false;
  const std::uint8_t* b = bytes_of(file);
  return std::memcmp(b, kMagic, sizeof kMagic) == 0 && b[5] == kVersion && b[6] == kArgon2id &&
         b[7] == 0 && within_bounds({get_le(b + 8), get_le(b + 16)});
}

// The password's key: Argon2id over the password and the salt with the given limits.
std::optional<SecretBytes> password_key(std::span<const std::uint8_t> password,
                                        const std::uint8_t* salt, Limits limits) {
  if (!within_bounds(limits) || limits.operations < crypto_pwhash_OPSLIMIT_MIN ||
      limits.memory < crypto_pwhash_MEMLIMIT_MIN) {
    return std::nullopt;
  }
  SecretBytes key(kKeySize);
  if (::crypto_pwhash(key.data(), key.size(), reinterpret_cast<const char*>(password.data()),
                      password.size(), salt, limits.operations,
                      static_cast<std::size_t>(limits.memory), crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::nullopt;
  }
  return key;
}

}  // namespace

Limits moderate() {
  return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

Limits smallest() {
  return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

SecretBytes new_data_key() {
  SecretBytes key(kKeySize);
  ::crypto_aead_xchacha20poly1305_ietf_keygen(key.data());
  return key;
}

std::string wrap(const SecretBytes& data_key, std::span<const std::uint8_t> password,
                 Limits limits) {
  std::string file(kKeyFileSize, '\0');
  auto* b = reinterpret_cast<std::uint8_t*>(file.data());
  std::memcpy(b, kMagic, sizeof kMagic);
  b[5] = kVersion;
  b[6] = kArgon2id;
  put_le(b + 8, limits.operations);
  put_le(b + 16, limits.memory);
  ::randombytes_buf(b + kSaltAt, crypto_pwhash_SALTBYTES);
  ::randombytes_buf(b + kNonceAt, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  std::optional<SecretBytes> key = password_key(password, b + kSaltAt, limits);
  if (!key) return {};
  unsigned long long sealed = 0;
  ::crypto_aead_xchacha20poly1305_ietf_encrypt(b + kWrappedAt, &sealed, data_key.data(),
                                               data_key.size(), b, kHeadSize, nullptr, b + kNonceAt,
                                               key->data());
  return file;
}

Limits limits_of(std::string_view key_file) {
  if (!is_key_file(key_file)) return {};
  return {get_le(bytes_of(key_file) + 8), get_le(bytes_of(key_file) + 16)};
}

std::string_view salt_of(std::string_view key_file) {
  if (!is_key_file(key_file)) return {};
  return key_file.substr(kSaltAt, crypto_pwhash_SALTBYTES);
}

std::optional<SecretBytes> unwrap(std::string_view key_file, std::span<const std::uint8_t> password,
                                  Unwrapped& why) {
  why = Unwrapped::not_a_key_file;
  if (!is_key_file(key_file)) return std::nullopt;
  const std::uint8_t* b = bytes_of(key_file);
  std::optional<SecretBytes> key = password_key(password, b + kSaltAt, limits_of(key_file));
  if (!key) return std::nullopt;
  SecretBytes data_key(kKeySize);
  unsigned long long opened = 0;
  if (::crypto_aead_xchacha20poly1305_ietf_decrypt(data_key.data(), &opened, nullptr,
                                                   b + kWrappedAt, kKeyFileSize - kWrappedAt, b,
                                                   kHeadSize, b + kNonceAt, key->data()) != 0) {
    why = Unwrapped::wrong_password;
    return std::nullopt;
  }
  why = Unwrapped::ok;
  return data_key;
}

std::optional<std::string> read(HostFiles& host, const std::string& folder, int& error) {
  error = 0;
  const int fd = host_files::open_retry(host, host_files::path_in(folder, kKeyFileName),
                                        O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) error = errno;
    return std::nullopt;
  }
  std::string bytes;
  // Enough to tell that a file is too long: no key file is this long.
  constexpr std::size_t kLongest = 4097;
  if (!host_files::read_whole(host, fd, kLongest, bytes)) {
    error = errno;
    host.close(fd);
    return std::nullopt;
  }
  host.close(fd);
  return bytes;
}

}  // namespace quillbox::diary_key
