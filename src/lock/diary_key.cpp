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

// Builds and opens the key file, which holds the data key sealed with XChaCha20-Poly1305 under a
// key that Argon2id derives from the password. Versions 2 and 3 seal a second copy under a
// recovery key, and version 3 also keeps the data key that was replaced. The wrapping functions
// write the head and salts first, because these are the associated data of what is sealed after
// them. unwrap checks the form, tries the input as a recovery code, then as the password. A failed
// wrapping gives an empty string, a failed opening nullopt.
constexpr std::uint8_t kMagic[5] = {'Q', 'L', 'K', 'E', 'Y'};
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kRecoveryVersion = 2;
constexpr std::uint8_t kRekeyVersion = 3;
constexpr std::uint8_t kArgon2id = 2;
// Magic, version, algorithm and a zero byte make 8, the two limits 16 and the password's salt 16,
// so 40 bytes. A change to any of them makes each sealed part fail to open.
constexpr std::size_t kHeadSize = 8 + 16 + 16;  // sealed as associated data
constexpr std::size_t kSaltAt = 24;
constexpr std::size_t kNonceAt = 40;
// The nonce takes bytes 40 to 63. With a 32-byte key and a 16-byte tag, version 1 ends at 64 + 32
// + 16 = 112.
constexpr std::size_t kWrappedAt = 64;
constexpr std::size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
// A key file asking for more work or memory than this is no key file the diary made (it makes
// MODERATE ones): it is refused at once, not tried, so that a planted one cannot hold up the
// start for hours.
constexpr std::uint64_t kMostOperations = 10 * crypto_pwhash_OPSLIMIT_MODERATE;
// 1 GiB, four times the 256 MiB of MODERATE. The cap also keeps the later cast to size_t from
// cutting the value on a 32-bit host.
constexpr std::uint64_t kMostMemory = std::uint64_t{1} << 30;

constexpr std::size_t kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Version 2: the password's part holds the data key and the recovery key; the recovery part
// follows it.
constexpr std::size_t kRecoverySaltAt = kWrappedAt + 2 * kKeySize + kTag;
// Counted out, the password's part takes 64 + 64 + 16 bytes, so the recovery salt stands at 144,
// its nonce at 160 and its sealed key at 184; version 2 ends at 184 + 32 + 16 = 232.
constexpr std::size_t kRecoveryNonceAt = kRecoverySaltAt + 16;
constexpr std::size_t kRecoveryWrappedAt = kRecoveryNonceAt + 24;
constexpr std::size_t kCodeLength = kCodeGroups * kCodeGroupSize;
constexpr std::size_t kBothKeysSize = 2 * kKeySize;

// The file sizes come from the header and the offsets from here; changing one without the other
// stops the build.
static_assert(kWrappedAt + kKeySize + crypto_aead_xchacha20poly1305_ietf_ABYTES == kKeyFileSize);
static_assert(kRecoveryWrappedAt + kKeySize + kTag == kRecoveryKeyFileSize);
// new_recovery draws an index from 0 to 31, so the alphabet must have exactly 32 characters for
// each to be reachable and none to be past the end.
static_assert(kCodeAlphabet.size() == 32);
// The offsets above count salts as 16 bytes and nonces as 24, so the library's sizes have to
// agree.
static_assert(crypto_pwhash_SALTBYTES == 16);
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == 24);

// Lowest byte first, by shifts, so the file reads the same on a host of either byte order: 0x0102
// is stored as 02 01 and six zeros.
void put_le(std::uint8_t* at, std::uint64_t value) {
  for (std::size_t i = 0; i < 8; ++i)
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The reverse of put_le. The cast before the shift matters: without it a byte would be shifted as
// an int, too narrow for the upper four.
std::uint64_t get_le(const std::uint8_t* at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i)
    value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  return value;
}

const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Checks the upper bounds only; password_key adds the library's lower ones.
bool within_bounds(Limits limits) {
  return limits.operations <= kMostOperations && limits.memory <= kMostMemory;
}

// Version 3 is laid out as version 2 with the replaced key behind it: nonce at 232, sealed key at
// 256, end at 256 + 32 + 16 = 304.
constexpr std::size_t kReplacedNonceAt = kRecoveryKeyFileSize;
constexpr std::size_t kReplacedAt = kReplacedNonceAt + 24;
static_assert(kReplacedAt + kKeySize + kTag == kRekeyKeyFileSize);

// Goes by length alone, so it tells something only of bytes that is_key_file has accepted.
bool has_recovery(std::string_view file) {
  return file.size() == kRecoveryKeyFileSize || file.size() == kRekeyKeyFileSize;
}

// The length picks the one version that may stand in byte 5: 232 bytes with version 1 inside are
// refused. It is tested before any byte is read, so short or empty input never reaches the memcmp.
// A true result speaks of the form only; whether the sealed parts are intact shows when they are
// opened.
bool is_key_file(std::string_view file) {
  const std::uint8_t* b = bytes_of(file);
  std::uint8_t version = 0;
  if (file.size() == kKeyFileSize) version = kVersion;
  if (file.size() == kRecoveryKeyFileSize) version = kRecoveryVersion;
  if (file.size() == kRekeyKeyFileSize) version = kRekeyVersion;
  if (version == 0) return false;
  return std::memcmp(b, kMagic, sizeof kMagic) == 0 && b[5] == version && b[6] == kArgon2id &&
         b[7] == 0 && within_bounds({get_le(b + 8), get_le(b + 16)});
}

// The head of a key file, with the version and the limits.
void put_head(std::uint8_t* b, std::uint8_t version, Limits limits) {
  // Byte 7 is not written here, yet is_key_file wants it 0: the callers pass a buffer already
  // filled with zeros.
  std::memcpy(b, kMagic, sizeof kMagic);
  b[5] = version;
  b[6] = kArgon2id;
  put_le(b + 8, limits.operations);
  put_le(b + 16, limits.memory);
}

// The recovery part's associated data: the head and the recovery salt.
std::string recovery_data(const std::uint8_t* b) {
  // The head includes the password's salt, so a file with a new salt needs its recovery part
  // sealed again. That takes the recovery key, which is why the password's part carries it.
  std::string data(reinterpret_cast<const char*>(b), kHeadSize);
  data.append(reinterpret_cast<const char*>(b + kRecoverySaltAt), 16);
  return data;
}

// The 28 characters of a code in capitals, or false when `typed` has another form.
bool code_characters(std::span<const std::uint8_t> typed, SecretBytes& into) {
  std::size_t length = 0;
  for (const std::uint8_t byte : typed) {
    // Hyphens and spaces are skipped wherever they stand, so a code typed without its grouping
    // gives the same characters.
    if (byte == '-' || byte == ' ') continue;
    const std::uint8_t upper = byte >= 'a' && byte <= 'z' ? byte - 32 : byte;
    if (kCodeAlphabet.find(static_cast<char>(upper)) == std::string_view::npos) return false;
    // Tested before the store, as `into` has room for kCodeLength characters and no more.
    if (length == kCodeLength) return false;
    into.data()[length++] = upper;
  }
  return length == kCodeLength;
}

// The password's key: Argon2id over the password and the salt with the given limits.
std::optional<SecretBytes> password_key(std::span<const std::uint8_t> password,
                                        const std::uint8_t* salt, Limits limits) {
  // The limits may come from a file, and is_key_file does not check the lower bounds. Values out
  // of range end here, before any memory is taken.
  if (!within_bounds(limits) || limits.operations < crypto_pwhash_OPSLIMIT_MIN ||
      limits.memory < crypto_pwhash_MEMLIMIT_MIN) {
    return std::nullopt;
  }
  SecretBytes key(kKeySize);
  // Slow by design, and it takes limits.memory bytes while it runs; it fails when the host cannot
  // give them.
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

// The least that password_key accepts: quick to derive, and as quick for each guess at the
// password.
Limits smallest() {
  return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

// Random and not derived from the password, so a new password needs only a new wrapping of the
// same key.
SecretBytes new_data_key() {
  SecretBytes key(kKeySize);
  ::crypto_aead_xchacha20poly1305_ietf_keygen(key.data());
  return key;
}

// Fills `code` with the text to show to the user and returns the salt and key that belong to it.
// The code itself goes into no key file.
Recovery new_recovery(SecretText& code) {
  code.clear();
  for (std::size_t i = 0; i < kCodeLength; ++i) {
    if (i > 0 && i % kCodeGroupSize == 0) code.push_back('-');
    // Each character is one of 32, so it carries 5 bits, and 28 of them make 140.
    // randombytes_uniform favours no index.
    code.push_back(static_cast<std::uint8_t>(kCodeAlphabet[::randombytes_uniform(32)]));
  }
  Recovery recovery;
  recovery.salt.assign(16, '\0');
  ::randombytes_buf(recovery.salt.data(), recovery.salt.size());
  // Derived by the same function that later reads the typed code, hyphens included, so both ways
  // give the same key.
  std::optional<SecretBytes> key = code_key(code.bytes(), recovery.salt);
  if (key) recovery.key = std::move(*key);
  return recovery;
}

// A fast hash is enough here, since a code of 140 random bits cannot be found by trying, unlike a
// password. nullopt means a salt of the wrong length or text without the form of a code.
std::optional<SecretBytes> code_key(std::span<const std::uint8_t> typed, std::string_view salt) {
  SecretBytes characters(kCodeLength);
  if (salt.size() != 16 || !code_characters(typed, characters)) return std::nullopt;
  // The salt goes in as the hash's key, so the same characters under another salt give another
  // recovery key.
  SecretBytes key(kKeySize);
  ::crypto_generichash(key.data(), key.size(), characters.data(), characters.size(), bytes_of(salt),
                       salt.size());
  return key;
}

namespace {

// The bytes of a version 2 key file, or of version 3 with `old_key` (the data key replaced).
std::string wrap_keys(const SecretBytes& data_key, const SecretBytes* old_key,
                      const Recovery& recovery, std::span<const std::uint8_t> password,
                      Limits limits) {
  // An empty recovery, such as a default one, is refused before its bytes are copied. Callers must
  // take an empty string as failure and not write it out.
  if (recovery.key.size() != kKeySize || recovery.salt.size() != 16) return {};
  std::string file(old_key != nullptr ? kRekeyKeyFileSize : kRecoveryKeyFileSize, '\0');
  auto* b = reinterpret_cast<std::uint8_t*>(file.data());
  put_head(b, old_key != nullptr ? kRekeyVersion : kRecoveryVersion, limits);
  ::randombytes_buf(b + kSaltAt, crypto_pwhash_SALTBYTES);
  ::randombytes_buf(b + kNonceAt, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  // The recovery salt is kept, not drawn anew: the user's code gives the recovery key only
  // together with this salt.
  std::memcpy(b + kRecoverySaltAt, recovery.salt.data(), 16);
  ::randombytes_buf(b + kRecoveryNonceAt, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  std::optional<SecretBytes> key = password_key(password, b + kSaltAt, limits);
  if (!key) return {};
  // Data key first, recovery key second; unwrap_both splits them in that order.
  SecretBytes both(kBothKeysSize);
  std::memcpy(both.data(), data_key.data(), kKeySize);
  std::memcpy(both.data() + kKeySize, recovery.key.data(), kKeySize);
  unsigned long long sealed = 0;
  ::crypto_aead_xchacha20poly1305_ietf_encrypt(b + kWrappedAt, &sealed, both.data(), both.size(), b,
                                               kHeadSize, nullptr, b + kNonceAt, key->data());
  // Taken only now that the head and both salts are in place; bytes set later would not match what
  // the reader passes as associated data.
  const std::string data = recovery_data(b);
  ::crypto_aead_xchacha20poly1305_ietf_encrypt(b + kRecoveryWrappedAt, &sealed, data_key.data(),
                                               data_key.size(), bytes_of(data), data.size(),
                                               nullptr, b + kRecoveryNonceAt, recovery.key.data());
  // Sealed under the same password key as the pair above, so it must have a nonce of its own.
  if (old_key != nullptr) {
    ::randombytes_buf(b + kReplacedNonceAt, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    ::crypto_aead_xchacha20poly1305_ietf_encrypt(b + kReplacedAt, &sealed, old_key->data(),
                                                 old_key->size(), b, kHeadSize, nullptr,
                                                 b + kReplacedNonceAt, key->data());
  }
  return file;
}

}  // namespace

std::string wrap_with_recovery(const SecretBytes& data_key, const Recovery& recovery,
                               std::span<const std::uint8_t> password, Limits limits) {
  return wrap_keys(data_key, nullptr, recovery, password, limits);
}

// `data_key` is the new key and `old_key` the one it replaces. Both are secrets of the same type,
// so the compiler does not notice a swap.
std::string wrap_rekeying(const SecretBytes& data_key, const SecretBytes& old_key,
                          const Recovery& recovery, std::span<const std::uint8_t> password,
                          Limits limits) {
  return wrap_keys(data_key, &old_key, recovery, password, limits);
}

bool is_rekeying(std::string_view key_file) {
  return is_key_file(key_file) && key_file.size() == kRekeyKeyFileSize;
}

// Makes a version 1 file: the data key alone under the password, with no recovery part. Salt and
// nonce are drawn anew at each call, so the same key and password give different bytes each time.
std::string wrap(const SecretBytes& data_key, std::span<const std::uint8_t> password,
                 Limits limits) {
  std::string file(kKeyFileSize, '\0');
  auto* b = reinterpret_cast<std::uint8_t*>(file.data());
  put_head(b, kVersion, limits);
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

// The view points into `key_file` and holds only as long as those bytes do.
std::string_view salt_of(std::string_view key_file) {
  if (!is_key_file(key_file)) return {};
  return key_file.substr(kSaltAt, crypto_pwhash_SALTBYTES);
}

namespace {

// The data key of a version 2 file when `typed` is its recovery code.
std::optional<SecretBytes> unwrap_code(std::string_view key_file,
                                       std::span<const std::uint8_t> typed, Recovery* recovery) {
  const std::uint8_t* b = bytes_of(key_file);
  const std::string_view salt = key_file.substr(kRecoverySaltAt, 16);
  std::optional<SecretBytes> key = code_key(typed, salt);
  // Text without the form of a code ends here, at the cost of a scan.
  if (!key) return std::nullopt;
  const std::string data = recovery_data(b);
  SecretBytes data_key(kKeySize);
  unsigned long long opened = 0;
  // The tag decides: a well-formed but wrong code, or a changed head or salt, fails here.
  if (::crypto_aead_xchacha20poly1305_ietf_decrypt(
          data_key.data(), &opened, nullptr, b + kRecoveryWrappedAt, kKeySize + kTag,
          bytes_of(data), data.size(), b + kRecoveryNonceAt, key->data()) != 0) {
    return std::nullopt;
  }
  // Salt and key are handed back so that the caller can wrap again under a new password and the
  // same code goes on working.
  if (recovery) {
    recovery->salt = std::string(salt);
    recovery->key = std::move(*key);
  }
  return data_key;
}

// The data key and the recovery key of a version 2 file under the password's key.
std::optional<SecretBytes> unwrap_both(std::string_view key_file, const SecretBytes& key,
                                       Recovery* recovery) {
  const std::uint8_t* b = bytes_of(key_file);
  SecretBytes both(kBothKeysSize);
  unsigned long long opened = 0;
  // The sealed length is 64 bytes of keys and a 16-byte tag, 80 in all.
  if (::crypto_aead_xchacha20poly1305_ietf_decrypt(both.data(), &opened, nullptr, b + kWrappedAt,
                                                   kBothKeysSize + kTag, b, kHeadSize, b + kNonceAt,
                                                   key.data()) != 0) {
    return std::nullopt;
  }
  SecretBytes data_key(kKeySize);
  std::memcpy(data_key.data(), both.data(), kKeySize);
  if (recovery) {
    recovery->salt = std::string(key_file.substr(kRecoverySaltAt, 16));
    recovery->key = SecretBytes(kKeySize);
    std::memcpy(recovery->key.data(), both.data() + kKeySize, kKeySize);
  }
  return data_key;
}

}  // namespace

std::optional<SecretBytes> unwrap(std::string_view key_file, std::span<const std::uint8_t> password,
                                  Unwrapped& why, Recovery* recovery, SecretBytes* replaced) {
  // Emptied before any check, so that a failed call leaves no key of an earlier one here.
  if (replaced) *replaced = SecretBytes();
  why = Unwrapped::not_a_key_file;
  if (!is_key_file(key_file)) return std::nullopt;
  // Comes after the form check: for bytes that are no key file the caller's recovery stays as it
  // was.
  if (recovery) *recovery = Recovery();
  const std::uint8_t* b = bytes_of(key_file);
  if (has_recovery(key_file)) {
    // A recovery code needs no slow derivation; a password of the code's form is tried as
    // a password too.
    if (std::optional<SecretBytes> data_key = unwrap_code(key_file, password, recovery)) {
      why = Unwrapped::ok;
      return data_key;
    }
    std::optional<SecretBytes> key = password_key(password, b + kSaltAt, limits_of(key_file));
    // No key was derived, so the password was never tested and `why` stays not_a_key_file.
    if (!key) return std::nullopt;
    std::optional<SecretBytes> data_key = unwrap_both(key_file, *key, recovery);
    // A damaged file also gives wrong_password, as the tag cannot tell the two apart.
    why = data_key ? Unwrapped::ok : Unwrapped::wrong_password;
    if (data_key && replaced && is_rekeying(key_file)) {
      SecretBytes old_key(kKeySize);
      unsigned long long opened = 0;
      // The outcome does not change the result: when this part does not open, `replaced` stays
      // empty and the data key is still returned.
      if (::crypto_aead_xchacha20poly1305_ietf_decrypt(
              old_key.data(), &opened, nullptr, b + kReplacedAt, kKeySize + kTag, b, kHeadSize,
              b + kReplacedNonceAt, key->data()) == 0) {
        *replaced = std::move(old_key);
      }
    }
    return data_key;
  }
  std::optional<SecretBytes> key = password_key(password, b + kSaltAt, limits_of(key_file));
  if (!key) return std::nullopt;
  SecretBytes data_key(kKeySize);
  unsigned long long opened = 0;
  // Version 1 from here on: one key of 32 bytes and its tag, the 48 bytes from 64 to the end.
  if (::crypto_aead_xchacha20poly1305_ietf_decrypt(data_key.data(), &opened, nullptr,
                                                   b + kWrappedAt, kKeyFileSize - kWrappedAt, b,
                                                   kHeadSize, b + kNonceAt, key->data()) != 0) {
    why = Unwrapped::wrong_password;
    return std::nullopt;
  }
  why = Unwrapped::ok;
  return data_key;
}

// Only fetches the bytes; whether they form a key file is for is_key_file to say. nullopt with
// `error` 0 means that the folder has no key file, nullopt with another value that it could not be
// read.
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
  // A longer file comes back cut to 4097 bytes, which matches none of the three lengths and so is
  // refused later.
  if (!host_files::read_whole(host, fd, kLongest, bytes)) {
    error = errno;
    host.close(fd);
    return std::nullopt;
  }
  host.close(fd);
  return bytes;
}

}  // namespace quillbox::diary_key
