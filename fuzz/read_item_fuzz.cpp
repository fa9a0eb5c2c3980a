// Fuzzes the item reading rules on arbitrary file contents: reading item by item always ends,
// never gives more items than the file has bytes plus one, never gives more bytes than stand
// before the file's first byte 26, and the store's bounded reader of the index gives the same
// items (cut at the longest that names a day) and the same end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "basics/run_error.h"
#include "files/files.h"
#include "store/index_items.h"
#include "support/temp_folder.h"

namespace {

const std::string& work_dir() {
  static const quillbox::support::TempFolder folder("quillbox-fuzz");
  return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  quillbox::support::write_file(work_dir() + "/ITEMS.DAT", content);
  std::size_t readable = content.find('\x1a');
  if (readable == std::string::npos) readable = size;

  quillbox::Files files(work_dir());
  files.open_file("i", 1, "items.dat");
  // The store's bounded reader of the index reads the same items by the same grammar.
  files.open_file("i", 2, "items.dat");
  quillbox::IndexItems bounded(files, 2);
  std::size_t items = 0;
  std::size_t bytes = 0;
  while (!files.at_end(1)) {
    if (bounded.at_end()) std::abort();
    quillbox::Bytes item;
    try {
      item = files.read_item(1);
    } catch (const quillbox::RunError& e) {
      if (e.number() != quillbox::err::input_past_end) std::abort();
      if (!files.at_end(1)) std::abort();  // 62 means the end was met
      try {
        bounded.next();
        std::abort();
      } catch (const quillbox::RunError& same) {
        if (same.number() != quillbox::err::input_past_end) std::abort();
      }
      break;
    }
    const quillbox::IndexItem kept = bounded.next();
    if (kept.length != item.size()) std::abort();
    if (kept.text != item.substr(0, quillbox::kLongestIndexItem)) std::abort();
    bytes += item.size();
    if (++items > size + 1) std::abort();
    if (bytes > readable) std::abort();
  }
  files.close_all();
  return 0;
}
