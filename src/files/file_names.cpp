// The file name rules: capitals, "\" and "/" as separators, 8.3 parts, drive C standing for
// the host's root, and the 129-character limit on the program's form of the full path.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basics/run_error.h"
#include "files/file_names.h"

namespace quillbox {

namespace {

// The longest full path the program accepts, drive and colon included.
constexpr std::size_t kMaxPath = 129;
constexpr std::size_t kMaxBase = 8;
constexpr std::size_t kMaxExtension = 3;

// The one drive there is: the host's file system, its root standing for "C:\".
constexpr char kDrive = 'C';

char to_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = to_upper(c);
  return out;
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// A byte that no name may hold anywhere; the colon of a drive is taken off before this.
bool is_forbidden(unsigned char c) {
  if (c < 32) return true;
  switch (c) {
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
    case '*':
    case '?':
      return true;
    default:
      return false;
  }
}

// One directory level: its name in the program's form and in the host's form. The levels of
// the current directory keep the host's own spelling; levels from the name are capitals.
struct Level {
  std::string program;
  std::string host;
};

// A part of the name in its 8.3 form: a base of up to 8 characters, the ninth and later
// beginning the extension, and an extension cut to 3.
std::string short_part(const std::string& part) {
  if (part[0] == '.') throw RunError(err::bad_file_name);  // neither "." nor ".."
  std::size_t dot = part.find('.');
  std::string base = part.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : part.substr(dot + 1);
  if (extension.find('.') != std::string::npos) throw RunError(err::bad_file_name);
  if (base.size() > kMaxBase) {
    // As if a dot stood before the ninth character: a dot of the name is then a second one.
    if (dot != std::string::npos) throw RunError(err::bad_file_name);
    extension = base.substr(kMaxBase);
    base.resize(kMaxBase);
  }
  if (extension.size() > kMaxExtension) extension.resize(kMaxExtension);
  return extension.empty() ? base : base + "." + extension;
}

std::vector<Level> levels_of_host_dir(std::string_view dir) {
  std::vector<Level> levels;
  std::size_t i = 0;
  while (i < dir.size()) {
    std::size_t end = dir.find('/', i);
    if (end == std::string_view::npos) end = dir.size();
    std::string_view part = dir.substr(i, end - i);
    if (part == "..") {
      if (!levels.empty()) levels.pop_back();
    } else if (!part.empty() && part != ".") {
      levels.push_back({upper(part), std::string(part)});
    }
    i = end + 1;
  }
  return levels;
}

// The levels of a host directory as the start of both forms of a path: "C:" and the program's
// form of each level, and the host's form; both empty of levels for the root.
struct PathStart {
  std::string program;
  std::string host;
};

PathStart path_start(const std::vector<Level>& levels) {
  PathStart start{std::string(1, kDrive) + ":", {}};
  for (const Level& level : levels) {
    start.program += "\\" + level.program;
    start.host += "/" + level.host;
  }
  return start;
}

// The start of the paths in the current directory, made once for each directory: every name of
// a diary is formed in the same one.
const PathStart& current_dir_start(std::string_view dir) {
  thread_local std::string cached_dir;
  thread_local PathStart cached = path_start({});
  thread_local bool made = false;
  if (!made || cached_dir != dir) {
    cached = path_start(levels_of_host_dir(dir));
    cached_dir.assign(dir);
    made = true;
  }
  return cached;
}

// The levels a name gives (without its drive and leading separator), each in its 8.3 form; a
// ".." past them is counted in `popped`: it takes a level of the directory the name starts in.
std::vector<std::string> own_levels(std::string_view rest, std::size_t& popped) {
  std::vector<std::string> own;
  std::size_t i = 0;
  while (true) {
    std::size_t end = i;
    while (end < rest.size() && !is_separator(rest[end]))
      ++end;
    std::string part(rest.substr(i, end - i));
    // An empty part: two separators together, or one at the end of the name.
    if (part.empty()) throw RunError(err::bad_file_name);
    if (part == "..") {
      if (!own.empty()) {
        own.pop_back();
      } else {
        ++popped;
      }
    } else if (part != ".") {
      own.push_back(short_part(part));
    }
    if (end == rest.size()) break;
    i = end + 1;
  }
  return own;
}

}  // namespace

FormedName form_name(std::string_view name, std::string_view current_dir) {
  if (name.empty()) throw RunError(err::bad_file_name_or_number);
  std::string text = upper(name);

  std::string_view rest = text;
  if (rest.size() >= 2 && rest[1] == ':' && rest[0] >= 'A' && rest[0] <= 'Z') {
    if (rest[0] != kDrive) throw RunError(err::device_unavailable);
    rest.remove_prefix(2);
  }
  for (char c : rest) {
    if (is_forbidden(static_cast<unsigned char>(c))) throw RunError(err::bad_file_name);
  }
  // A drive alone names no file.
  if (rest.empty()) throw RunError(err::bad_file_name);

  const bool from_root = is_separator(rest[0]);
  if (from_root) rest.remove_prefix(1);
  std::size_t popped = 0;
  const std::vector<std::string> own = own_levels(rest, popped);

  PathStart start;
  if (from_root || popped > 0) {
    std::vector<Level> levels;
    if (!from_root) levels = levels_of_host_dir(current_dir);
    for (; popped > 0 && !levels.empty(); --popped)
      levels.pop_back();  // the root's parent is the root
    start = path_start(levels);
  } else {
    start = current_dir_start(current_dir);
  }
  FormedName formed;
  formed.program_path = std::move(start.program);
  formed.host_path = std::move(start.host);
  for (const std::string& level : own) {
    formed.program_path += "\\" + level;
    formed.host_path += "/" + level;
  }
  if (formed.host_path.empty()) {
    formed.program_path += "\\";
    formed.host_path.assign(1, '/');
  }
  if (formed.program_path.size() > kMaxPath) throw RunError(err::bad_file_name);
  return formed;
}

std::string absolute_dir(std::string dir) {
  if (dir.empty() || dir[0] != '/') {
    std::string here(256, '\0');
    while (::getcwd(here.data(), here.size()) == nullptr) {
      if (errno != ERANGE) {
        here.assign(1, '/');
        break;
      }
      here.resize(here.size() * 2);
    }
    here.resize(std::strlen(here.c_str()));
    dir = dir.empty() ? here : here + "/" + dir;
  }
  while (dir.size() > 1 && dir.back() == '/')
    dir.pop_back();
  return dir;
}

}  // namespace quillbox
