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
//
// Version 2 (232 bytes) adds a recovery code: the same head (version 2), then
//   nonce                                                   24
//   the data key and the recovery key (64 bytes) sealed with
//   the password's key, the 40 bytes of the head as AD      80
//   the recovery salt                                       16
//   nonce                                                   24
//   the data key sealed with the recovery key, the head and
//   the recovery salt as associated data                    48
// The recovery key is a keyed BLAKE2b hash (the salt its key) of the code's 28 characters: the
// code is random (140 bits), so no slow derivation is needed. Holding the recovery key under
// the password too lets a new password, and a new data key, keep the code.
//
// Version 3 (304 bytes) is the key file of a re-key under way: version 2's bytes (with
// version 3 in the head), then a nonce (24) and the data key being replaced, sealed with the
// password's key, the head as associated data (48). The password gives both keys, so the next
// start finishes a re-key that a crash cut short; the recovery code gives the new key alone.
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
inline constexpr std::size_t kRecoveryKeyFileSize = 232;
inline constexpr std::size_t kRekeyKeyFileSize = 304;

// A recovery code: 7 groups of 4 of these 32 characters (no 0, 1, I or O), joined by hyphens.
inline constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
inline constexpr std::size_t kCodeGroups = 7;
inline constexpr std::size_t kCodeGroupSize = 4;

// The recovery code's part of a key file: its salt and the key its code gives.
struct Recovery {
  std::string salt;
  SecretBytes key;
};
// A new random recovery code, written into `code` (as shown: groups and hyphens), and its part.
Recovery new_recovery(SecretText& code);
// The key `typed` gives with `salt` when it has the form of a recovery code (the characters in
// either case, hyphens and blanks anywhere), else nothing.
std::optional<SecretBytes> code_key(std::span<const std::uint8_t> typed, std::string_view salt);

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

// The key file's bytes (version 2) for `data_key` under `password` and `recovery`.
std::string wrap_with_recovery(const SecretBytes& data_key, const Recovery& recovery,
                               std::span<const std::uint8_t> password, Limits limits);

// The key file (version 3) of a re-key from `old_key` to `data_key`.
std::string wrap_rekeying(const SecretBytes& data_key, const SecretBytes& old_key,
                          const Recovery& recovery, std::span<const std::uint8_t> password,
                          Limits limits);
// Whether a key file is that of a re-key under way.
bool is_rekeying(std::string_view key_file);

enum class Unwrapped { ok, wrong_password, not_a_key_file };
// The data key of a key file, when `password` opens it, or (version 2) when it is the file's
// recovery code. `recovery`, when given, gets the file's recovery part (an empty key for a
// version 1 file, which has none).
// `replaced`, when given, gets the data key a re-key replaces (version 3, by the password).
std::optional<SecretBytes> unwrap(std::string_view key_file, std::span<const std::uint8_t> password,
                                  Unwrapped& why, Recovery* recovery = nullptr,
                                  SecretBytes* replaced = nullptr);
// The limits a key file was made with (zero when the bytes are no key file).
Limits limits_of(std::string_view key_file);
// A key file's salt (16 bytes; empty when the bytes are no key file).
std::string_view salt_of(std::string_view key_file);

// The key file of `folder`: its bytes, or nothing when there is none. A failure to read an
// existing one gives an errno in `error`.
std::optional<std::string> read(HostFiles& host, const std::string& folder, int& error);

}  // namespace quillbox::diary_key
