// The locking work's file, sealed with the data key.
#include "lock/work_file.h"

#include <sodium.h>

#include <cstring>

#include "lock/diary_key.h"
#include "lock/sealed_records.h"

namespace quillbox::work_file {

namespace {

// Turns a direction and a list of files into one encrypted, authenticated string of bytes and
// back, and makes the keyed hashes that the list carries. seal lays the message out plain, then
// encrypts it behind the mark and a fresh random nonce. open checks the size, the mark and the
// salt, decrypts, and only then lets parse read the message. Both bind the mark and the key file's
// salt, so the bytes open only beside a key file with the salt they were sealed with.
constexpr std::uint8_t kHead[8] = {'Q', 'L', 'W', 'O', 'R', 'K', 1, 0};
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kSaltSize = 16;
// The most files one work file names (far more than any diary holds).
constexpr std::uint32_t kMostFiles = 1u << 20;

// The hash's key, derived from the data key for this use alone.
SecretBytes hash_key(const SecretBytes& data_key) {
  // The derivation reads exactly eight context bytes; another context or number than these gives
  // another key, and the hashes in a work file already sealed would no longer match.
  SecretBytes key(crypto_generichash_KEYBYTES);
  ::crypto_kdf_derive_from_key(key.data(), key.size(), 1, "QLWORKHS", data_key.data());
  return key;
}

std::string associated_data(std::string_view key_file) {
  std::string ad(reinterpret_cast<const char*>(kHead), sizeof kHead);
  ad += diary_key::salt_of(key_file);
  return ad;
}

// Low byte first on any machine: 258 goes out as 2, 1, 0, 0, and parse puts it together in the
// same order.
void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>(value >> (8 * i)));
}

// Reads the message of an opened work file; nothing when it breaks the format.
std::optional<Work> parse(std::string_view m) {
  if (m.size() < 5) return std::nullopt;
  Work work;
  const auto direction = static_cast<std::uint8_t>(m[0]);
  // Checked before the cast, so a parsed Work holds only the enum's named values.
  if (direction < 1 || direction > 3) return std::nullopt;
  work.direction = static_cast<Direction>(direction);
  std::uint32_t count = 0;
  for (int i = 0; i < 4; ++i)
    count |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(m[1 + i])) << (8 * i);
  if (count > kMostFiles) return std::nullopt;
  std::size_t at = 5;
  for (std::uint32_t n = 0; n < count; ++n) {
    if (at >= m.size()) return std::nullopt;
    const std::size_t length = static_cast<std::uint8_t>(m[at++]);
    // `at` is at most m.size() here, so the subtraction cannot wrap. A name of 10 bytes needs 42
    // more: itself and its hash.
    if (length == 0 || m.size() - at < length + kHashSize) return std::nullopt;
    Entry entry;
    entry.name = std::string(m.substr(at, length));
    at += length;
    std::memcpy(entry.hash.data(), m.data() + at, kHashSize);
    at += kHashSize;
    work.files.push_back(std::move(entry));
  }
  // The entries must use the message up exactly; bytes left over refuse it.
  if (at != m.size()) return std::nullopt;
  return work;
}

}  // namespace

Hash hash_of(const SecretBytes& data_key, std::string_view name, std::string_view bytes) {
  const SecretBytes key = hash_key(data_key);
  crypto_generichash_state state;
  ::crypto_generichash_init(&state, key.data(), key.size(), kHashSize);
  const std::string bound = sealed::bound_name(name);
  // The name's length is hashed first, so that name and bytes cannot run together: "AB" holding
  // "C" differs from "A" holding "BC".
  const auto length = static_cast<std::uint8_t>(bound.size());
  ::crypto_generichash_update(&state, &length, 1);
  ::crypto_generichash_update(&state, reinterpret_cast<const std::uint8_t*>(bound.data()),
                              bound.size());
  ::crypto_generichash_update(&state, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              bytes.size());
  Hash hash{};
  ::crypto_generichash_final(&state, hash.data(), hash.size());
  // The state was set up from the key and fed the plain bytes, so it is wiped and not left on the
  // stack.
  wipe_bytes(&state, sizeof state);
  return hash;
}

std::string seal(const Work& work, const SecretBytes& data_key, std::string_view key_file) {
  std::string message;
  message.push_back(static_cast<char>(work.direction));
  put_u32(message, static_cast<std::uint32_t>(work.files.size()));
  for (const Entry& entry : work.files) {
    message.push_back(static_cast<char>(entry.name.size()));
    message += entry.name;
    message.append(reinterpret_cast<const char*>(entry.hash.data()), kHashSize);
  }
  const std::string ad = associated_data(key_file);
  std::string out(reinterpret_cast<const char*>(kHead), sizeof kHead);
  // Full size before the nonce's pointer is taken, as a later resize could move the buffer. One
  // file with a 10-byte name: a 48-byte message, 8 + 24 + 48 + 16 = 96 bytes.
  out.resize(sizeof kHead + kNonceSize + message.size() + kTagSize);
  auto* nonce = reinterpret_cast<std::uint8_t*>(out.data() + sizeof kHead);
  ::randombytes_buf(nonce, kNonceSize);
  unsigned long long sealed = 0;
  ::crypto_aead_xchacha20poly1305_ietf_encrypt(
      nonce + kNonceSize, &sealed, reinterpret_cast<const std::uint8_t*>(message.data()),
      message.size(), reinterpret_cast<const std::uint8_t*>(ad.data()), ad.size(), nullptr, nonce,
      data_key.data());
  return out;
}

std::optional<Work> open(std::string_view bytes, const SecretBytes& data_key,
                         std::string_view key_file) {
  // The size check also keeps the two subtractions below from wrapping.
  if (bytes.size() < sizeof kHead + kNonceSize + kTagSize ||
      std::memcmp(bytes.data(), kHead, sizeof kHead) != 0 ||
      diary_key::salt_of(key_file).size() != kSaltSize) {
    return std::nullopt;
  }
  const std::string ad = associated_data(key_file);
  const auto* nonce = reinterpret_cast<const std::uint8_t*>(bytes.data() + sizeof kHead);
  const std::size_t sealed = bytes.size() - sizeof kHead - kNonceSize;
  std::string message(sealed - kTagSize, '\0');
  unsigned long long opened = 0;
  if (::crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<std::uint8_t*>(message.data()),
                                                   &opened, nullptr, nonce + kNonceSize, sealed,
                                                   reinterpret_cast<const std::uint8_t*>(ad.data()),
                                                   ad.size(), nonce, data_key.data()) != 0) {
    return std::nullopt;
  }
  return parse(message);
}

}  // namespace quillbox::work_file
