// Sequential files on numbered channels 1..255, with the 512-byte block buffer, byte 26 as the
// end of an input file, the item reading rules, and the 8.3 name rules mapped onto POSIX.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "console/bytes.h"

namespace quillbox {

// A name formed by the name rules.
struct FormedName {
  std::string program_path;  // as the program would write it: "C:\DIR\FILE.EXT"
  std::string host_path;     // the host path, relative to the diary's folder or absolute
};

// The name rules: letters become capitals, "\" and "/" separate directories, 8.3 parts.
// `current_dir` is the host directory that stands for the current directory of drive C, given
// as its absolute host path. Raises 52, 64 or 68.
FormedName form_name(std::string_view name, std::string_view current_dir);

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
  // at_end and then, when not at the end, read_chars(channel, 1), in one call for the loops
  // that replay a file byte by byte: the byte (0..255), or -1 at the end. The same checks, the
  // same failures and the same block reads as the two calls.
  int next_byte(int channel);
  // Takes up to `max` bytes by the reading rule into `out`; fewer only at the end of the file
  // or at its first byte 26. Returns how many, 0 at the end. For reading a whole file through.
  std::size_t read_block(int channel, char* out, std::size_t max);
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
  std::string current_dir_;
  std::array<std::unique_ptr<Channel>, 256> channels_;
};

}  // namespace quillbox
