// A diary folder for the tests of the store and the command line: a fresh folder with the files
// a test writes, the commands run on it with their output and messages caught, and a record of
// what the folder holds, to show that nothing in it changed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>

#include "support/input_file.h"
#include "support/temp_folder.h"

namespace quillbox::support {

namespace fs = std::filesystem;

// What a command left: its exit status, its standard output and its standard error.
struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string file_text(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, n);
  return text;
}

// Runs a command with its output and its messages going to files of their own.
inline CommandRun run_caught(const std::function<int(int out_fd, int err_fd)>& command) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (!out || !err) throw std::runtime_error("tmpfile failed");
  CommandRun run;
  run.status = command(fileno(out), fileno(err));
  run.out = file_text(out);
  run.err = file_text(err);
  std::fclose(out);
  std::fclose(err);
  return run;
}

class DiaryFolder {
 public:
  const std::string& dir() const { return folder_.path(); }
  std::string path(const std::string& name) const { return folder_.path(name); }
  void write(const std::string& name, const std::string& bytes) const {
    folder_.write(name, bytes);
  }

  // Every entry's name, size, time of last change and bytes.
  using Entry = std::tuple<std::uintmax_t, std::int64_t, std::string>;
  std::map<std::string, Entry> contents() const {
    std::map<std::string, Entry> entries;
    for (const auto& entry : fs::directory_iterator(dir())) {
      struct stat st;
      ::stat(entry.path().c_str(), &st);
      std::ifstream file(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << file.rdbuf();
      entries[entry.path().filename().string()] = {
          entry.file_size(), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, bytes.str()};
    }
    return entries;
  }

 private:
  support::TempFolder folder_{"quillbox-cli-test"};
};

// The date index of these dates, CR LF after each.
inline std::string index_of(std::span<const std::string> dates) {
  std::string text;
  for (const std::string& date : dates)
    text += date + "\r\n";
  return text;
}
inline std::string index_of(std::initializer_list<std::string> dates) {
  return index_of(std::span<const std::string>(dates.begin(), dates.size()));
}

// A diary of the 28 days of February 1994, each day `day_bytes` bytes of 'x': an export or a
// search far larger than a pipe holds, for a reader that goes away early.
inline void write_february_1994(const DiaryFolder& folder, std::size_t day_bytes) {
  std::string index;
  for (int day = 1; day <= 28; ++day) {
    char date[16];
    std::snprintf(date, sizeof date, "02-%02d-94", day);
    index += std::string(date) + "\r\n";
    folder.write(date, std::string(day_bytes, 'x'));
  }
  folder.write("QLDATES.LST", index);
}

}  // namespace quillbox::support
