// The file name rules: capitals, "\" and "/" as separators, 8.3 parts, drive C standing for
// the host's root, and the limit on the length of the full path.
#pragma once

#include <string>
#include <string_view>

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

// The host directory `dir` as the channels take it for the current directory: absolute (a
// relative or empty one taken from the working directory; "/" when that cannot be read) and
// without a slash at its end.
std::string absolute_dir(std::string dir);

}  // namespace quillbox
