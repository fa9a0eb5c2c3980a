// The names of one folder's entries, read once, for a run that opens many of its files: the
// case a name bears on the disk, and whether a file is there at all, without a look at the disk
// for each.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quillbox {

class FolderListing {
 public:
  // Reads the entries of `dir`; false, nothing kept, when the folder cannot be read.
  bool read(const std::string& dir);
  bool is_read() const { return read_; }
  const std::string& dir() const { return dir_; }
  // The entry's name that the host path `path` would have, when it names a file of the listed
  // folder; nothing otherwise (or before a reading).
  std::optional<std::string> name_in(const std::string& path) const;

  // The entry for `name` as host_files::match_case finds it: the name as spelt when it is there,
  // else the first in byte order of the entries that differ from it only in the case of their
  // letters, else `name` itself with `missing` set.
  std::string on_disk(std::string_view name, bool& missing) const;
  // An entry made since the reading.
  void add(std::string_view name);

 private:
  bool read_ = false;
  std::string dir_;
  std::unordered_set<std::string> names_;
  // By the name with its letters in capitals: the first such entry in byte order.
  std::unordered_map<std::string, std::string> by_letters_;
};

}  // namespace quillbox
