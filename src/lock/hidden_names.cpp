// Hidden day names: a keyed hash of the plain name, in lower-case base 32.
#include "lock/hidden_names.h"

#include <sodium.h>

#include <array>
#include <cstdint>

#include "lock/diary_lock.h"
#include "lock/sealed_records.h"
#include "store/diary_names.h"

namespace quillbox::hidden_names {

namespace {

// The hash's length: 20 bytes, 32 characters of base 32.
constexpr std::size_t kHashBytes = 20;
// 160 bits make exactly 32 digits of 5 bits, so the loop in hidden_name ends with no bits over and
// needs no padding.
static_assert(kHashBytes * 8 == kHiddenDayHashCharacters * 5);

}  // namespace

// The subkey number and the context text are part of every hidden name: with either changed, the
// same data key gives other names and the days already on the disk are no longer found.
SecretBytes name_key(const SecretBytes& data_key) {
  SecretBytes key(crypto_generichash_KEYBYTES);
  ::crypto_kdf_derive_from_key(key.data(), key.size(), 2, "QLDAYNAM", data_key.data());
  return key;
}

std::string hidden_name(const SecretBytes& name_key, std::string_view plain_name) {
  const std::string bound = sealed::bound_name(plain_name);
  std::array<std::uint8_t, kHashBytes> hash{};
  ::crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const std::uint8_t*>(bound.data()), bound.size(),
                       name_key.data(), name_key.size());
  constexpr std::string_view kDigits = "abcdefghijklmnopqrstuvwxyz234567";
  std::string name;
  std::uint32_t bits = 0;
  int held = 0;
  for (const std::uint8_t byte : hash) {
    // Digits already taken stay in the higher bits, where the mask of 31 hides them. Bytes 0xFF,
    // 0x00 give 31 ('7') with 3 bits held, then 28 ('4') and 0 ('a') with 1 held.
    bits = (bits << 8) | byte;
    held += 8;
    while (held >= 5) {
      held -= 5;
      name.push_back(kDigits[(bits >> held) & 31]);
    }
  }
  name += kHiddenDayEnd;
  return name;
}

std::string hidden_name_of(const SecretBytes& data_key, std::string_view plain_name) {
  return hidden_name(name_key(data_key), plain_name);
}

// A name already hidden must be turned down, or it would be hashed a second time and the day lost
// under a new name.
bool takes_hidden_name(std::string_view name) {
  return !diary_lock::is_lock_work_name(name) && !is_hidden_day_name(name) &&
         sealed::bound_name(name) != sealed::kIndexBound && name != "." && name != "..";
}

}  // namespace quillbox::hidden_names
