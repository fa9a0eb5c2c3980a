// The locking work's file "QLWORK.JNL", sealed with the data key, so that no planted work file
// can turn the diary's files over: it says which way the work goes (lock, unlock, re-key) and
// names every file it is about to turn over, each with a keyed hash of its plain bytes.
//
// Its bytes:
//   "QLWORK", version 1, 0                                                    8
//   nonce                                                                     24
//   XChaCha20-Poly1305 ciphertext, under the data key, of
//     direction (1 byte), file count (4 bytes LE), and for each file its name's length
//     (1 byte), the name, and the keyed hash of its plain bytes (32 bytes)
//   with its 16-byte tag; associated data: the 8 bytes above and the key file's salt
// The hash is BLAKE2b keyed with a key derived from the data key, over the name in capitals
// and the bytes: a file put in another's place, or changed, does not match.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basics/secret_bytes.h"

namespace quillbox::work_file {

enum class Direction : std::uint8_t { lock = 1, unlock = 2, rekey = 3 };

inline constexpr std::size_t kHashSize = 32;
using Hash = std::array<std::uint8_t, kHashSize>;

struct Entry {
  std::string name;  // the file's name in the folder
  Hash hash{};
};

struct Work {
  Direction direction = Direction::lock;
  std::vector<Entry> files;
};

// The keyed hash of the file `name` holding the plain `bytes`.
Hash hash_of(const SecretBytes& data_key, std::string_view name, std::string_view bytes);

// The work file's bytes for `work`, bound to the key file `key_file` (its salt).
std::string seal(const Work& work, const SecretBytes& data_key, std::string_view key_file);

// The work a work file's bytes hold, when they open with the data key and the key file's
// salt: nothing for a file the diary did not seal.
std::optional<Work> open(std::string_view bytes, const SecretBytes& data_key,
                         std::string_view key_file);

}  // namespace quillbox::work_file
