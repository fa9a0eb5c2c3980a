// Sequential files on numbered channels 1..255, with the 512-byte block buffer, byte 26 as the
// end of an input file and the item reading rules, over the host's files.
#pragma once

#include <sys/stat.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "console/bytes.h"
#include "console/file_names.h"

namespace quillbox {

class Files {
 public:
  // `current_dir`: the host directory that stands for the current directory (default: the
  // process's own current directory).
  explicit Files(std::string current_dir = {});
  ~Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  void open_file(std::string_view mode, int channel, std::string_view name);
  void close_file(int channel);
  void close_all();
  bool at_end(int channel);
  Bytes read_item(int channel);
  Bytes read_chars(int channel, int count);
  void write_text(int channel, std::string_view text);
  void write_line(int channel, std::string_view text);

  bool is_open(int channel) const;
  const std::string& current_dir() const { return current_dir_; }

  // Stores every open output channel's buffered bytes and closes every channel, raising
  // nothing: for the ends of the program that come from outside (hang-up, signal).
  void close_all_quietly() noexcept;

  struct Channel;

 private:
  Channel& open_channel(int channel);
  std::unique_ptr<Channel> new_channel(int channel) const;
  void refuse_if_open_elsewhere(const struct stat& st) const;
  std::string current_dir_;
  std::array<std::unique_ptr<Channel>, 256> channels_;
};

}  // namespace quillbox
