// The sealed file format: header, records, and reading a file back.
#include "lock/sealed_records.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace quillbox::sealed {

namespace {

constexpr std::uint8_t kMagic[6] = {'Q', 'L', 'S', 'E', 'A', 'L'};
constexpr std::uint8_t kVersion = 1;
// header, place, body length, name
constexpr std::size_t kMaxAd = kHeaderSize + 8 + 4 + kMaxName;

void put_le(std::uint8_t* at, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t get_le(const std::uint8_t* at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i)
    value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  return value;
}

std::uint8_t capital(char c) {
  return static_cast<std::uint8_t>((c >= 'a' && c <= 'z') ? c - 32 : c);
}

// The associated data of the record at `place` with a body of `body` bytes.
std::size_t associated_data(std::uint8_t* ad, const Header& header, std::string_view name,
                            std::uint64_t place, std::size_t body) {
  std::memcpy(ad, header.data(), kHeaderSize);
  put_le(ad + kHeaderSize, place, 8);
  put_le(ad + kHeaderSize + 8, body, 4);
  std::size_t n = kHeaderSize + 12;
  for (char c : name)
    ad[n++] = capital(c);
  return n;
}

}  // namespace

std::string bound_name(std::string_view name) {
  std::string out;
  for (char c : name)
    out.push_back(static_cast<char>(capital(c)));
  return out;
}

Header new_header() {
  secrets_ready();
  Header h{};
  std::memcpy(h.data(), kMagic, sizeof kMagic);
  h[6] = kVersion;
  h[7] = 0;
  ::randombytes_buf(h.data() + 8, kIdSize);
  return h;
}

bool has_header(std::span<const std::uint8_t> file) {
  return file.size() >= kHeaderSize && std::memcmp(file.data(), kMagic, sizeof kMagic) == 0 &&
         file[6] == kVersion && file[7] == 0;
}

std::size_t seal_record_into(std::uint8_t* out, const SecretBytes& key, const Header& header,
                             std::string_view name, std::uint64_t place, Kind kind,
                             std::uint64_t offset, std::span<const std::uint8_t> data) noexcept {
  if (name.size() > kMaxName || data.size() > kMaxRecordData || key.size() != kKeySize) return 0;
  const std::size_t body = kNonceSize + kInnerHead + data.size() + kTagSize;
  put_le(out, body, kLengthSize);
  std::uint8_t* nonce = out + kLengthSize;
  ::randombytes_buf(nonce, kNonceSize);
  // The message is built in place where its ciphertext goes (libsodium allows that).
  std::uint8_t* message = nonce + kNonceSize;
  message[0] = static_cast<std::uint8_t>(kind);
  put_le(message + 1, offset, 8);
  if (!data.empty()) std::memmove(message + kInnerHead, data.data(), data.size());
  std::uint8_t ad[kMaxAd];
  const std::size_t ad_size = associated_data(ad, header, name, place, body);
  unsigned long long sealed = 0;
  ::crypto_aead_xchacha20poly1305_ietf_encrypt(message, &sealed, message, kInnerHead + data.size(),
                                               ad, ad_size, nullptr, nonce, key.data());
  return kLengthSize + body;
}

namespace {

void append_record(std::string& out, const SecretBytes& key, const Header& header,
                   std::string_view name, std::uint64_t place, Kind kind, std::uint64_t offset,
                   std::string_view data) {
  const std::size_t at = out.size();
  out.resize(at + data.size() + kRecordOverhead);
  auto* dest = reinterpret_cast<std::uint8_t*>(out.data() + at);
  std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(data.data()),
                                     data.size());
  const std::size_t n = seal_record_into(dest, key, header, name, place, kind, offset, span);
  out.resize(at + n);
}

}  // namespace

void seal_put(std::string& out, const SecretBytes& key, const Header& header, std::string_view name,
              std::uint64_t place, std::uint64_t offset, std::string_view data) {
  const std::size_t start = out.size();
  std::size_t done = 0;
  while (done < data.size()) {
    const std::size_t n = std::min(kMaxRecordData, data.size() - done);
    append_record(out, key, header, name, place + (out.size() - start), Kind::put, offset + done,
                  data.substr(done, n));
    done += n;
  }
}

void seal_cut(std::string& out, const SecretBytes& key, const Header& header, std::string_view name,
              std::uint64_t place, std::uint64_t length) {
  append_record(out, key, header, name, place, Kind::cut, length, {});
}

namespace {

bool all_zero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Applies one opened record's message to the file's bytes; false when it breaks the rules.
bool apply(std::string& bytes, const std::uint8_t* message, std::size_t size) {
  if (size < kInnerHead) return false;
  const auto kind = static_cast<Kind>(message[0]);
  const std::uint64_t offset = get_le(message + 1, 8);
  const std::size_t data = size - kInnerHead;
  if (offset > bytes.size()) return false;  // a record never leaves a gap
  if (kind == Kind::cut) {
    if (data != 0) return false;
    wipe_string(bytes, offset);
    return true;
  }
  if (kind != Kind::put || data == 0) return false;
  if (offset + data > bytes.size()) bytes.resize(offset + data);
  std::memcpy(bytes.data() + offset, message + kInnerHead, data);
  return true;
}

constexpr std::size_t kSmallestBody = kNonceSize + kInnerHead + kTagSize;
constexpr std::size_t kLargestBody = kNonceSize + kInnerHead + kMaxRecordData + kTagSize;

// Whether a record that opens with the key stands at byte `at` of the file.
bool record_opens_at(std::span<const std::uint8_t> file, std::size_t at, const SecretBytes& key,
                     const Header& header, std::string_view name, std::string& scratch) {
  if (file.size() - at < kLengthSize + kSmallestBody) return false;
  const std::uint64_t body = get_le(file.data() + at, kLengthSize);
  if (body < kSmallestBody || body > kLargestBody || body > file.size() - at - kLengthSize) {
    return false;
  }
  std::uint8_t ad[kMaxAd];
  const std::size_t ad_size = associated_data(ad, header, name, at, body);
  const std::uint8_t* nonce = file.data() + at + kLengthSize;
  scratch.resize(body - kNonceSize);
  unsigned long long opened = 0;
  const bool ok = ::crypto_aead_xchacha20poly1305_ietf_decrypt(
                      reinterpret_cast<std::uint8_t*>(scratch.data()), &opened, nullptr,
                      nonce + kNonceSize, body - kNonceSize, ad, ad_size, nonce, key.data()) == 0;
  wipe_string(scratch);
  return ok;
}

// Whether a whole record that opens stands anywhere after the record that starts at `torn`.
bool whole_record_after(std::span<const std::uint8_t> file, std::size_t torn,
                        const SecretBytes& key, const Header& header, std::string_view name) {
  std::string scratch;
  for (std::size_t at = torn + 1; at + kLengthSize + kSmallestBody <= file.size(); ++at) {
    if (record_opens_at(file, at, key, header, name, scratch)) return true;
  }
  return false;
}

}  // namespace

Opened open_file(std::span<const std::uint8_t> file, const SecretBytes& key,
                 std::string_view name) {
  Opened out;
  out.records_end = kHeaderSize;
  if (!has_header(file) || name.size() > kMaxName || key.size() != kKeySize) {
    out.result = Opened::Result::changed;
    return out;
  }
  std::memcpy(out.header.data(), file.data(), kHeaderSize);
  std::string message;
  std::uint8_t ad[kMaxAd];
  std::size_t at = kHeaderSize;
  while (at < file.size()) {
    const std::size_t left = file.size() - at;
    const std::uint64_t body = left >= kLengthSize ? get_le(file.data() + at, kLengthSize) : 0;
    if (left < kLengthSize || (body == 0 && all_zero(file.subspan(at)))) {
      // The append a crash cut short, or room the file system gave that the write never filled.
      out.torn = true;
      break;
    }
    if (body < kSmallestBody || body > kLargestBody) {
      out.result = Opened::Result::changed;
      return out;
    }
    if (body > left - kLengthSize) {
      // The last record, cut short by a crash during its append: then nothing after it holds
      // a whole record. A whole record further on means this length was changed.
      if (whole_record_after(file, at, key, out.header, name)) {
        out.result = Opened::Result::changed;
        wipe_string(out.bytes);
        return out;
      }
      out.torn = true;
      break;
    }
    const std::uint8_t* nonce = file.data() + at + kLengthSize;
    const std::size_t sealed = body - kNonceSize;
    message.resize(sealed);
    auto* plain = reinterpret_cast<std::uint8_t*>(message.data());
    const std::size_t ad_size = associated_data(ad, out.header, name, at, body);
    unsigned long long opened = 0;
    if (::crypto_aead_xchacha20poly1305_ietf_decrypt(plain, &opened, nullptr, nonce + kNonceSize,
                                                     sealed, ad, ad_size, nonce, key.data()) != 0 ||
        !apply(out.bytes, plain, opened)) {
      out.result = Opened::Result::changed;
      wipe_string(message);
      wipe_string(out.bytes);
      return out;
    }
    at += kLengthSize + body;
    out.records_end = at;
  }
  wipe_string(message);
  return out;
}

}  // namespace quillbox::sealed
