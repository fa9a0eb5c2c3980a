// The command line's standard output: buffered writes to a descriptor that end quietly when
// the reader has gone (a closed pipe) and remember the first failure of any other kind.
#pragma once

#include <string>
#include <string_view>

namespace quillbox::cli {

class OutputStream {
 public:
  enum class State { writing, reader_gone, failed };

  explicit OutputStream(int fd);
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Nothing more is written once the stream has stopped; the bytes are dropped.
  void put(std::string_view bytes);
  // Writes out what is buffered.
  void flush();

  State state() const { return state_; }
  bool writing() const { return state_ == State::writing; }
  // The errno of the failure, when state() is failed.
  int error() const { return error_; }

 private:
  void write_out(std::string_view bytes);

  int fd_;
  std::string buffer_;
  State state_ = State::writing;
  int error_ = 0;
};

}  // namespace quillbox::cli
