// The sealed file format of a locked diary, over plain byte buffers.
//
// A sealed file is a header and then records, one after another:
//   header  "QLSEAL", version byte (3; 2 and 1 before), byte 0, 16 random bytes: the file's
//           id (24 bytes)
//   record  body length (4 bytes, little-endian), then the body: a 24-byte random nonce and
//           the XChaCha20-Poly1305 ciphertext of [kind (1 byte), offset (8 bytes LE), bytes],
//           with its 16-byte tag. From version 3 the plain text is [kind, offset, the bytes'
//           count (4 bytes LE), bytes, zeros] padded with zeros to a multiple of kBucket bytes,
//           so that a record's size tells only roughly how many bytes it carries (a save of 5
//           keys and one of 40 are the same size).
// A record of kind `put` sets the file's bytes from `offset` on (so appending keys appends a
// record and nothing written is ever rewritten); a record of kind `cut` ends the file's bytes at
// `offset`. A record of kind `extent` (version 2, in the index only) carries no bytes of the
// file: it records how far a day file's records went when writing it last ended (see
// `Extent`). The associated data of each record is the whole header, the record's own position
// in the file and its body length, and the file's name in capitals: a changed byte, a record
// moved within a file or into another, or a file put in another day's place fails its tag.
//
// A tail after the last whole record is what a crash during an append leaves when it is shorter
// than a record's length, zeros, or a record whose stated length runs past the end and whose
// bytes open as no record of any shorter length; a tail that opens once its length is
// corrected was changed. A day file cut after a whole record, or replaced by an older copy of
// itself, is seen against the index's extents; the whole folder put back to an older copy is
// not. The dates (as file names) and the sizes of the files stay visible.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "basics/secret_bytes.h"

namespace quillbox::sealed {

// The version new files get; the first with extent records; the first with padded records.
inline constexpr std::uint8_t kVersion = 3;
inline constexpr std::uint8_t kExtentVersion = 2;
inline constexpr std::uint8_t kPaddedVersion = 3;
// A padded record's plain text is a multiple of this many bytes.
inline constexpr std::size_t kBucket = 64;
inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kIdSize = 16;
inline constexpr std::size_t kNonceSize = 24;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kLengthSize = 4;
inline constexpr std::size_t kInnerHead = 9;  // kind and offset, inside the ciphertext
inline constexpr std::size_t kCountSize = 4;  // a padded record's count of bytes
// The most bytes a record adds to what it carries (padding included).
inline constexpr std::size_t kRecordOverhead =
    kLengthSize + kNonceSize + kInnerHead + kCountSize + kBucket - 1 + kTagSize;
// The most bytes one record carries; a longer write is several records.
inline constexpr std::size_t kMaxRecordData = 64 * 1024;
// The longest file name a record binds.
inline constexpr std::size_t kMaxName = 255;

using Header = std::array<std::uint8_t, kHeaderSize>;
using Tag = std::array<std::uint8_t, kTagSize>;

enum class Kind : std::uint8_t { put = 1, cut = 2, extent = 3 };

// How far a day file's records go: the file's id, how many whole records it holds, and the last
// one's tag. A later copy of the file holds these records and maybe more; an older one does not.
struct Extent {
  std::array<std::uint8_t, kIdSize> id{};
  std::uint64_t records = 0;
  Tag last_tag{};
  bool operator==(const Extent&) const = default;
};

// The bytes on the disk of a record that carries `data` bytes in a file of `version`.
std::size_t record_size(std::uint8_t version, std::size_t data);

// A new header with a fresh random id.
Header new_header();
// Whether the bytes begin with a sealed file's header (magic and version).
bool has_header(std::span<const std::uint8_t> file);
// Whether `bytes` begin as a sealed file's header does (its mark and version), for a first
// piece of a file that may stop short of the whole header.
bool starts_sealed(std::span<const std::uint8_t> bytes);
inline bool starts_sealed_text(std::string_view bytes) {
  return starts_sealed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Seals one record into `out` (room for data.size() + kRecordOverhead bytes) without allocating
// (the crash handler uses it): the record that stands at byte `place` of the file `name`.
// Returns its size, or 0 when the name is too long or the data too large.
std::size_t seal_record_into(std::uint8_t* out, const SecretBytes& key, const Header& header,
                             std::string_view name, std::uint64_t place, Kind kind,
                             std::uint64_t offset, std::span<const std::uint8_t> data) noexcept;

// Appends to `out` the records that carry `data` from `offset` on, starting at byte `place`.
void seal_put(std::string& out, const SecretBytes& key, const Header& header, std::string_view name,
              std::uint64_t place, std::uint64_t offset, std::string_view data);
void seal_cut(std::string& out, const SecretBytes& key, const Header& header, std::string_view name,
              std::uint64_t place, std::uint64_t length);
// Appends the record that says how far the day file `day` (its bound name) goes.
void seal_extent(std::string& out, const SecretBytes& key, const Header& header,
                 std::string_view name, std::uint64_t place, std::string_view day,
                 const Extent& extent);
// The records in `records` (whole records one after another): how many, and the last one's tag
// (left as it is when there are none).
std::uint64_t count_records(std::string_view records, Tag& last_tag);

// A sealed file read back.
struct Opened {
  enum class Result { ok, changed, older } result = Result::ok;
  Header header{};
  std::string bytes;          // the file's bytes as its records give them
  std::uint64_t records_end;  // where the last whole record ends (a later append goes there)
  bool torn = false;          // bytes after it: a record cut by a crash, or zeros
  Extent extent;              // how far its records go
  // The extents its records recorded (the index's), by the day's bound name, the last of each.
  std::map<std::string, Extent> extents;
};

// Reads a whole sealed file (header included) named `name`. `changed` when the header is not a
// sealed file's, or any whole record fails its tag or breaks the rules of the format; `older`
// when `expected` is given and the file does not hold the records it says.
Opened open_file(std::span<const std::uint8_t> file, const SecretBytes& key, std::string_view name,
                 const Extent* expected = nullptr);

// A header's version.
inline std::uint8_t version_of(const Header& header) {
  return header[6];
}
// The id a header gives its file.
std::array<std::uint8_t, kIdSize> id_of(const Header& header);

// The name a record binds: the file's name with a..z in capitals.
std::string bound_name(std::string_view name);
// The name the index's records bind.
inline constexpr std::string_view kIndexBound = "QLDATES.LST";

}  // namespace quillbox::sealed
