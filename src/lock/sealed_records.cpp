// The sealed file format: header, records, and reading a file back.
#include "lock/sealed_records.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace quillbox::sealed {

namespace {

constexpr std::uint8_t kMagic[6] = {'Q', 'L', 'S', 'E', 'A', 'L'};
// The first version: no extent records.
constexpr std::uint8_t kFirstVersion = 1;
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
  return file.size() >= kHeaderSize && starts_sealed(file);
}

namespace {

bool padded(const Header& header) {
  return version_of(header) >= kPaddedVersion;
}

// The plain text of a record that carries `data` bytes, in the file's version.
std::size_t message_size(const Header& header, std::size_t data) {
  if (!padded(header)) return kInnerHead + data;
  const std::size_t n = kInnerHead + kCountSize + data;
  return (n + kBucket - 1) / kBucket * kBucket;
}

}  // namespace

std::size_t record_size(std::uint8_t version, std::size_t data) {
  Header header{};
  header[6] = version;
  return kLengthSize + kNonceSize + message_size(header, data) + kTagSize;
}

bool starts_sealed(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= sizeof kMagic + 2 &&
         std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0 && bytes[6] >= kFirstVersion &&
         bytes[6] <= kVersion && bytes[7] == 0;
}

std::array<std::uint8_t, kIdSize> id_of(const Header& header) {
  std::array<std::uint8_t, kIdSize> id{};
  std::memcpy(id.data(), header.data() + 8, kIdSize);
  return id;
}

std::size_t seal_record_into(std::uint8_t* out, const SecretBytes& key, const Header& header,
                             std::string_view name, std::uint64_t place, Kind kind,
                             std::uint64_t offset, std::span<const std::uint8_t> data) noexcept {
  if (name.size() > kMaxName || data.size() > kMaxRecordData || key.size() != kKeySize) return 0;
  const std::size_t plain = message_size(header, data.size());
  const std::size_t body = kNonceSize + plain + kTagSize;
  put_le(out, body, kLengthSize);
  std::uint8_t* nonce = out + kLengthSize;
  ::randombytes_buf(nonce, kNonceSize);
  // The message is built in place where its ciphertext goes (libsodium allows that).
  std::uint8_t* message = nonce + kNonceSize;
  std::size_t head = kInnerHead;
  if (padded(header)) {
    // The data first (it may stand where the head goes), then the head, then the zeros (through
    // the one wipe, as every zeroing of a buffer that held text is).
    if (!data.empty()) std::memmove(message + kInnerHead + kCountSize, data.data(), data.size());
    put_le(message + kInnerHead, data.size(), kCountSize);
    head += kCountSize;
    wipe_bytes(message + head + data.size(), plain - head - data.size());
  } else if (!data.empty()) {
    std::memmove(message + kInnerHead, data.data(), data.size());
  }
  message[0] = static_cast<std::uint8_t>(kind);
  put_le(message + 1, offset, 8);
  std::uint8_t ad[kMaxAd];
  const std::size_t ad_size = associated_data(ad, header, name, place, body);
  unsigned long long sealed = 0;
  ::crypto_aead_xchacha20poly1305_ietf_encrypt(message, &sealed, message, plain, ad, ad_size,
                                               nullptr, nonce, key.data());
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

void seal_extent(std::string& out, const SecretBytes& key, const Header& header,
                 std::string_view name, std::uint64_t place, std::string_view day,
                 const Extent& extent) {
  std::string data;
  data.push_back(static_cast<char>(day.size()));
  data += day;
  data.append(reinterpret_cast<const char*>(extent.id.data()), kIdSize);
  std::uint8_t count[8];
  put_le(count, extent.records, 8);
  data.append(reinterpret_cast<const char*>(count), 8);
  data.append(reinterpret_cast<const char*>(extent.last_tag.data()), kTagSize);
  append_record(out, key, header, name, place, Kind::extent, 0, data);
}

std::uint64_t count_records(std::string_view records, Tag& last_tag) {
  std::uint64_t count = 0;
  std::size_t at = 0;
  while (records.size() - at >= kLengthSize) {
    const std::uint64_t body =
        get_le(reinterpret_cast<const std::uint8_t*>(records.data() + at), kLengthSize);
    if (body < kTagSize || body > records.size() - at - kLengthSize) break;
    at += kLengthSize + body;
    std::memcpy(last_tag.data(), records.data() + at - kTagSize, kTagSize);
    ++count;
  }
  return count;
}

namespace {

bool all_zero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Takes an extent record's data into `extents`; false when it breaks the rules.
bool take_extent(std::map<std::string, Extent>& extents, const std::uint8_t* data,
                 std::size_t size) {
  if (size < 1 || size != 1 + std::size_t{data[0]} + kIdSize + 8 + kTagSize || data[0] == 0) {
    return false;
  }
  const std::string day(reinterpret_cast<const char*>(data + 1), data[0]);
  const std::uint8_t* at = data + 1 + data[0];
  Extent extent;
  std::memcpy(extent.id.data(), at, kIdSize);
  extent.records = get_le(at + kIdSize, 8);
  std::memcpy(extent.last_tag.data(), at + kIdSize + 8, kTagSize);
  extents[day] = extent;
  return true;
}

// The bytes a padded record's message carries (after its head), or false when its count or
// its padding breaks the rules.
bool padded_data(const std::uint8_t* message, std::size_t size, std::size_t& data) {
  if (size < kInnerHead + kCountSize || size % kBucket != 0) return false;
  const std::uint64_t count = get_le(message + kInnerHead, kCountSize);
  const std::size_t head = kInnerHead + kCountSize;
  if (count > size - head || size - head - count >= kBucket) return false;
  data = static_cast<std::size_t>(count);
  return all_zero({message + head + data, size - head - data});
}

// Applies one opened record's message to the file's bytes; false when it breaks the rules.
bool apply(Opened& out, const std::uint8_t* message, std::size_t size) {
  if (size < kInnerHead) return false;
  std::string& bytes = out.bytes;
  const auto kind = static_cast<Kind>(message[0]);
  const std::uint64_t offset = get_le(message + 1, 8);
  std::size_t data = size - kInnerHead;
  if (padded(out.header)) {
    if (!padded_data(message, size, data)) return false;
    message += kCountSize;  // the bytes follow the count
  }
  if (kind == Kind::extent) {
    return out.header[6] != kFirstVersion && offset == 0 &&
           take_extent(out.extents, message + kInnerHead, data);
  }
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
constexpr std::size_t kLargestBody =
    kNonceSize + kRecordOverhead - kLengthSize - kNonceSize + kMaxRecordData;

// Whether the bytes at `at` open as a record whose body is `body` bytes long.
bool opens_with_body(std::span<const std::uint8_t> file, std::size_t at, std::size_t body,
                     const SecretBytes& key, const Header& header, std::string_view name,
                     std::string& scratch) {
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

// The record at `at` states a length that runs past the end of the file. A crash during its
// append leaves exactly that: then no shorter length opens it. A shorter length that does
// open it means the stated length was changed (and whatever followed it hidden).
bool opens_shorter(std::span<const std::uint8_t> file, std::size_t at, const SecretBytes& key,
                   const Header& header, std::string_view name) {
  const std::size_t left = file.size() - at - kLengthSize;
  const std::size_t longest = std::min(left, kLargestBody);
  std::string scratch;
  for (std::size_t body = kSmallestBody; body <= longest; ++body) {
    if (opens_with_body(file, at, body, key, header, name, scratch)) return true;
  }
  return false;
}

// Marks `out` refused for `why`, its bytes wiped.
void refuse(Opened& out, Opened::Result why) {
  out.result = why;
  wipe_string(out.bytes);
  wipe_string(out.bytes);
}

// Opens the whole record of `body` bytes at `at` and applies it; false when it fails its tag or
// breaks the rules. `message` is room for its plain text, wiped by the caller.
bool open_record(std::span<const std::uint8_t> file, std::size_t at, std::size_t body,
                 const SecretBytes& key, std::string_view name, Opened& out, std::string& message) {
  std::uint8_t ad[kMaxAd];
  const std::uint8_t* nonce = file.data() + at + kLengthSize;
  const std::size_t sealed = body - kNonceSize;
  message.resize(sealed);
  auto* plain = reinterpret_cast<std::uint8_t*>(message.data());
  const std::size_t ad_size = associated_data(ad, out.header, name, at, body);
  unsigned long long opened = 0;
  return ::crypto_aead_xchacha20poly1305_ietf_decrypt(plain, &opened, nullptr, nonce + kNonceSize,
                                                      sealed, ad, ad_size, nonce,
                                                      key.data()) == 0 &&
         apply(out, plain, opened);
}

}  // namespace

Opened open_file(std::span<const std::uint8_t> file, const SecretBytes& key, std::string_view name,
                 const Extent* expected) {
  Opened out;
  out.records_end = kHeaderSize;
  // A file cut to its header was cut: its header goes to the disk with its first record.
  if (!has_header(file) || name.size() > kMaxName || key.size() != kKeySize ||
      file.size() == kHeaderSize) {
    out.result = Opened::Result::changed;
    return out;
  }
  std::memcpy(out.header.data(), file.data(), kHeaderSize);
  out.extent.id = id_of(out.header);
  bool older = false;
  std::string message;  // each record's plain text in turn, wiped once at the end
  struct Wipe {
    std::string& text;
    ~Wipe() { wipe_string(text); }
  } wipe{message};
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
      refuse(out, Opened::Result::changed);
      return out;
    }
    if (body > left - kLengthSize) {
      // The last record, cut short by a crash during its append, or a changed length.
      if (opens_shorter(file, at, key, out.header, name)) {
        refuse(out, Opened::Result::changed);
        return out;
      }
      out.torn = true;
      break;
    }
    if (!open_record(file, at, body, key, name, out, message)) {
      refuse(out, Opened::Result::changed);
      return out;
    }
    at += kLengthSize + body;
    out.records_end = at;
    ++out.extent.records;
    std::memcpy(out.extent.last_tag.data(), file.data() + at - kTagSize, kTagSize);
    if (expected != nullptr && out.extent.records == expected->records) {
      older = out.extent.last_tag != expected->last_tag;
    }
  }
  if (expected != nullptr &&
      (older || out.extent.id != expected->id || out.extent.records < expected->records)) {
    refuse(out, Opened::Result::older);
  }

  return out;
}

}  // namespace quillbox::sealed
