// The sealed file format read back from any bytes: opening never fails in any other way than
// "changed" or a torn end; a sealed file with any one byte changed is changed (a changed length
// is never taken for a crash's torn end), and one cut never gives bytes that were not written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "basics/secret_bytes.h"
#include "lock/sealed_records.h"

namespace {

using quillbox::SecretBytes;
namespace sealed = quillbox::sealed;

const SecretBytes& fuzz_key() {
  static const SecretBytes key = [] {
    SecretBytes k(sealed::kKeySize);
    for (std::size_t i = 0; i < k.size(); ++i)
      k.data()[i] = static_cast<std::uint8_t>(i * 7);
    return k;
  }();
  return key;
}

sealed::Opened open_bytes(const std::string& file) {
  return sealed::open_file({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()},
                           fuzz_key(), "12-25-93");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes as a file of their own.
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const sealed::Opened any = open_bytes(raw);
  if (any.result == sealed::Opened::Result::ok && !sealed::has_header({data, size})) {
    __builtin_trap();
  }
  // The bytes as a day's text, sealed in two records, then one byte changed or the file cut.
  if (size < 3) return 0;
  const std::size_t cut = data[0] % (size - 1) + 1;
  const sealed::Header header = sealed::new_header();
  std::string file(header.begin(), header.end());
  sealed::seal_put(file, fuzz_key(), header, "12-25-93", sealed::kHeaderSize, 0,
                   raw.substr(1, cut));
  const std::size_t first = file.size();
  sealed::seal_put(file, fuzz_key(), header, "12-25-93", first, cut, raw.substr(1 + cut));
  const std::string text = raw.substr(1);
  if (open_bytes(file).bytes != text) __builtin_trap();
  std::string changed = file;
  const std::size_t at = (static_cast<std::size_t>(data[1]) << 8 | data[2]) % changed.size();
  changed[at] = static_cast<char>(changed[at] ^ (data[0] | 1));
  if (open_bytes(changed).result != sealed::Opened::Result::changed) __builtin_trap();
  const sealed::Opened shorter = open_bytes(file.substr(0, at));
  if (shorter.result == sealed::Opened::Result::ok &&
      shorter.bytes != text.substr(0, shorter.bytes.size())) {
    __builtin_trap();
  }
  return 0;
}
