// TempFolder: a fresh folder in the build folder's tmp/ (QUILLBOX_TEMP_ROOT; /tmp in a build
// that does not name one), removed with everything in it at the end; and the whole-file reads
// and writes that the tests, fuzzers and benchmarks use on it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace quillbox::support {

// All the bytes of a file; empty when there is none.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces a file's bytes, creating it if need be.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class TempFolder {
 public:
  // Makes <root>/<stem>-XXXXXX. QUILLBOX_KEEP_TEMP set in the environment keeps it at the end.
  explicit TempFolder(const std::string& stem = "quillbox-test") {
    std::string pattern = root() + "/" + stem + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = std::move(pattern);
  }
  ~TempFolder() {
    if (std::getenv("QUILLBOX_KEEP_TEMP") != nullptr) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string path(const std::string& name) const { return path_ + "/" + name; }
  std::string read(const std::string& name) const { return read_file(path(name)); }
  void write(const std::string& name, const std::string& bytes) const {
    write_file(path(name), bytes);
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

 private:
  // The folder the tests' folders are made in, made first if need be.
  static std::string root() {
#ifdef QUILLBOX_TEMP_ROOT
    std::error_code ignored;
    std::filesystem::create_directories(QUILLBOX_TEMP_ROOT, ignored);
    return QUILLBOX_TEMP_ROOT;
#else
    return "/tmp";
#endif
  }

  std::string path_;
};

}  // namespace quillbox::support
