// Input: a descriptor that reads a given text from its start, for a command's standard input or
// a password descriptor. The text lives in a temporary file, closed with the Input.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace quillbox::support {

class Input {
 public:
  explicit Input(const std::string& text) : file_(std::tmpfile()) {
    if (!file_) throw std::runtime_error("tmpfile failed");
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
    std::rewind(file_);
  }
  ~Input() { std::fclose(file_); }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  int fd() const { return fileno(file_); }

 private:
  std::FILE* file_;
};

}  // namespace quillbox::support
