// CallLog: the host's file calls made straight through, each written down in order as its kind
// and the base name of the file or folder it acts on ("open 05-05-05", "fsync 05-05-05",
// "rename 05-05-05.NEW 05-05-05"), so that a test can check the order in which a file's bytes,
// its name and its folder are made durable. Reads and locks are left out of the log.
#pragma once

#include <fcntl.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files/host_files.h"

namespace quillbox::support {

class CallLog : public HostFiles {
 public:
  const std::vector<std::string>& calls() const { return calls_; }
  void clear() { calls_.clear(); }
  // The calls one to a line, for a failed check to show.
  std::string shown() const {
    std::string text;
    for (const std::string& call : calls_)
      text += call + "\n";
    return text;
  }
  // The base name that the log gives a file or folder.
  static std::string base(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().filename().string();
  }

  int open(const std::string& path, int flags, mode_t perms) override {
    const int fd = host_.open(path, flags, perms);
    const std::string name = base(path);
    const bool creates = (flags & O_CREAT) != 0;
    log((creates ? "create " : "open ") + name);
    if (fd >= 0) names_[fd] = name;
    return fd;
  }
  ssize_t read(int fd, void* into, std::size_t count) override {
    return host_.read(fd, into, count);
  }
  ssize_t pread(int fd, void* into, std::size_t count, off_t offset) override {
    return host_.pread(fd, into, count, offset);
  }
  ssize_t pwrite(int fd, const void* from, std::size_t count, off_t offset) override {
    log("write " + names_[fd]);
    return host_.pwrite(fd, from, count, offset);
  }
  int ftruncate(int fd, off_t length) override {
    log("truncate " + names_[fd]);
    return host_.ftruncate(fd, length);
  }
  int fstat(int fd, struct stat& st) override { return host_.fstat(fd, st); }
  int flock(int fd, int operation) override { return host_.flock(fd, operation); }
  int fsync(int fd) override {
    log("fsync " + names_[fd]);
    return host_.fsync(fd);
  }
  int fdatasync(int fd) override {
    log("fdatasync " + names_[fd]);
    return host_.fdatasync(fd);
  }
  int close(int fd) override {
    log("close " + names_[fd]);
    names_.erase(fd);
    return host_.close(fd);
  }
  int rename(const std::string& from, const std::string& to) override {
    log("rename " + base(from) + " " + base(to));
    return host_.rename(from, to);
  }
  int unlink(const std::string& path) override {
    log("unlink " + base(path));
    return host_.unlink(path);
  }
  std::string match_case(const std::string& host_path, bool* missing) override {
    return host_.match_case(host_path, missing);
  }

 private:
  void log(const std::string& call) { calls_.push_back(call); }

  HostFiles& host_ = host_file_calls();
  std::vector<std::string> calls_;
  std::map<int, std::string> names_;
};

}  // namespace quillbox::support
