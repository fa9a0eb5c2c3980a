// A folder's names read once, matched as the look on the disk matches them.
#include "files/folder_listing.h"

#include <dirent.h>

#include "files/host_files.h"

namespace quillbox {

bool FolderListing::read(const std::string& dir) {
  // Reset before the folder is opened, so that after a failed opendir name_in answers nothing
  // instead of matching the earlier listing.
  read_ = false;
  names_.clear();
  by_letters_.clear();
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") add(name);
  }
  ::closedir(d);
  dir_ = dir;
  read_ = true;
  return true;
}

std::optional<std::string> FolderListing::name_in(const std::string& path) const {
  // The folders are compared as text: another spelling of the same folder counts as a different
  // one.
  if (!read_ || host_files::parent_of(path) != dir_) return std::nullopt;
  return path.substr(path.rfind('/') + 1);
}

std::string FolderListing::on_disk(std::string_view name, bool& missing) const {
  missing = false;
  std::string spelt(name);
  // The exact name goes first because by_letters_ keeps one spelling per key: with README and
  // Readme both present, Readme would come back as README.
  if (names_.count(spelt) != 0) return spelt;
  const auto variant = by_letters_.find(host_files::in_capitals(name));
  if (variant != by_letters_.end()) return variant->second;
  missing = true;
  return spelt;
}

void FolderListing::add(std::string_view name) {
  std::string entry(name);
  auto [first, is_new] = by_letters_.try_emplace(host_files::in_capitals(name), entry);
  // Keeps the result independent of readdir's order: README replaces Readme under their shared
  // key, as 'E' (69) sorts before 'e' (101).
  if (!is_new && entry < first->second) first->second = entry;
  names_.insert(std::move(entry));
}

}  // namespace quillbox
