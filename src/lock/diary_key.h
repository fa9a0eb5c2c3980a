// The key file of a locked diary, "QLPASS.KEY": the random data key that seals the diary's files,
// wrapped by a key derived from the password with Argon2id. Changing the password rewrites this
// file alone.
//
// Its bytes (112, little-endian numbers):
//   "QLKEY", version 1, algorithm 2 (Argon2id 1.3), 0        8
//   operations limit, memory limit (8 bytes each)           16
//   salt                                                    16
//   nonce                                                   24
//   the data key sealed with XChaCha20-Poly1305 and the
//   password's key, the 40 bytes above as associated data   48
// The limits are stored with the salt, so that a later version can raise them for a new
// password while older key files still open.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "basics/secret_bytes.h"
#include "files/host_files.h"
#include "store/diary_names.h"

namespace quillbox::diary_key {

using quillbox::kKeyFileName;  // its name, among the diary's names
inline constexpr std::size_t kKeyFileSize = 112;

// How much work and memory one derivation of the password's key takes.
struct Limits {
  std::uint64_t operations = 0;
  std::uint64_t memory = 0;
};
// libsodium's MODERATE limits (3 passes over 256 MiB): what a new password gets.
Limits moderate();
// The least that libsodium allows, for tests only.
Limits smallest();

// A new random data key.
SecretBytes new_data_key();

// The key file's bytes for `data_key` under `password`.
std::string wrap(const SecretBytes& data_key, std::span<const std::uint8_t> password,
                 Limits limits);

enum class Unwrapped { ok, wrong_password, not_a_key_file };
// The data key of a key file, when `password` opens it.
std::optional<SecretBytes> unwrap(std::string_view key_file, std::span<const std::uint8_t> password,
                                  Unwrapped& why);
// The limits a key file was made with (zero when the bytes are no key file).
Limits limits_of(std::string_view key_file);
// A key file's salt (16 bytes; empty when the bytes are no key file).
std::string_view salt_of(std::string_view key_file);

// The key file of `folder`: its bytes, or nothing when there is none. A failure to read an
// existing one gives an errno in `error`.
std::optional<std::string> read(HostFiles& host, const std::string& folder, int& error);

}  // namespace quillbox::diary_key
