// Key files: two made of one password and one data key differ in their salt and their nonce
// (each is drawn anew), and both open; a key file that asks for more memory than a derivation
// may take is refused as no key file, before any derivation is tried.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "lock/diary_key.h"
#include "support/bytes_of.h"

namespace quillbox {
namespace {

using support::bytes_of;

// The key file's parts (see lock/diary_key.h).
constexpr std::size_t kSaltAt = 24;
// The salt takes 16 bytes, so 24 + 16 = 40. The nonce takes 24 more, and 40 + 24 = 64 is where the
// wrapped part starts.
constexpr std::size_t kNonceAt = 40;
constexpr std::size_t kWrappedAt = 64;

// Overwrites eight bytes in place, lowest byte first; the string must already reach at + 8. For
// 2^62 at offset 16, bytes 16 to 22 become 0 and byte 23 becomes 0x40.
void put_le(std::string& bytes, std::size_t at, std::uint64_t value) {
  for (int k = 0; k < 8; ++k)
    bytes[at + static_cast<std::size_t>(k)] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

TEST(KeyFile, TwoKeyFilesOfOnePasswordDifferInSaltAndNonce) {
  const SecretBytes data_key = diary_key::new_data_key();
  const std::string password = "one password";
  SecretText code;
  const diary_key::Recovery recovery = diary_key::new_recovery(code);
  const SecretBytes old_key = diary_key::new_data_key();
  // One form of key file: its exact size, and a function that makes a new one from the same inputs
  // at each call.
  struct Writer {
    const char* name;
    std::size_t size;
    std::function<std::string()> wrap;
  };
  // The lambdas capture by reference, so the keys, the recovery and the password above must
  // outlive this table.
  const Writer writers[] = {
      {"without a recovery code", diary_key::kKeyFileSize,
       [&] { return diary_key::wrap(data_key, bytes_of(password), diary_key::smallest()); }},
      {"with a recovery code", diary_key::kRecoveryKeyFileSize,
       [&] {
         return diary_key::wrap_with_recovery(data_key, recovery, bytes_of(password),
                                              diary_key::smallest());
       }},
      {"while re-keying", diary_key::kRekeyKeyFileSize,
       [&] {
         return diary_key::wrap_rekeying(data_key, old_key, recovery, bytes_of(password),
                                         diary_key::smallest());
       }},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    const std::string a = writer.wrap();
    const std::string b = writer.wrap();
    ASSERT_EQ(a.size(), writer.size);
    ASSERT_EQ(b.size(), writer.size);
    // The limits sit before the salt and are the same for both files, so a difference here would
    // mean that something drawn at random had moved forward.
    EXPECT_EQ(a.substr(0, kSaltAt), b.substr(0, kSaltAt)) << "the same form and limits";
    EXPECT_NE(a.substr(kSaltAt, 16), b.substr(kSaltAt, 16)) << "the salt";
    EXPECT_NE(a.substr(kNonceAt, 24), b.substr(kNonceAt, 24)) << "the nonce";
    EXPECT_NE(a.substr(kWrappedAt), b.substr(kWrappedAt));
    // Differing bytes alone would prove little: both files must also give back the same data key.
    for (const std::string* file : {&a, &b}) {
      diary_key::Unwrapped why;
      const std::optional<SecretBytes> opened = diary_key::unwrap(*file, bytes_of(password), why);
      ASSERT_TRUE(opened);
      EXPECT_EQ(why, diary_key::Unwrapped::ok);
      EXPECT_EQ(std::string(opened->data(), opened->data() + opened->size()),
                std::string(data_key.data(), data_key.data() + data_key.size()));
    }
  }
}

TEST(KeyFile, OversizedLimitsAreRefusedAsNoKeyFile) {
  const SecretBytes data_key = diary_key::new_data_key();
  const std::string made = diary_key::wrap(data_key, bytes_of("pw"), diary_key::smallest());
  // 64 GiB, 2^62 and the largest 64-bit value; the last two would overflow if a size were added to
  // them or multiplied carelessly.
  const std::uint64_t memories[] = {std::uint64_t{64} << 30, std::uint64_t{1} << 62,
                                    ~std::uint64_t{0}};
  for (const std::uint64_t memory : memories) {
    SCOPED_TRACE(memory);
    std::string file = made;
    put_le(file, 16, memory);
    // Starts as ok, so the check below passes only if unwrap itself sets the reason.
    diary_key::Unwrapped why = diary_key::Unwrapped::ok;
    EXPECT_FALSE(diary_key::unwrap(file, bytes_of("pw"), why));
    EXPECT_EQ(why, diary_key::Unwrapped::not_a_key_file);
  }
}

}  // namespace
}  // namespace quillbox
