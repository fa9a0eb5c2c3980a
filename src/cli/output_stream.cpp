// Buffered output on a descriptor, with the reader's going away told apart from a failure.
#include "cli/output_stream.h"

#include <unistd.h>

#include <cerrno>

#include "basics/write_all.h"

namespace quillbox::cli {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

OutputStream::OutputStream(int fd) : fd_(fd) {
  buffer_.reserve(kBufferSize);
}

// The descriptor stays open. A failure in this last flush is lost with the object, so a caller
// that needs the outcome calls flush() and reads state() first.
OutputStream::~OutputStream() {
  flush();
}

void OutputStream::put(std::string_view bytes) {
  if (!writing()) return;
  // With 65,000 bytes held, 1,000 more would pass 65,536: the 65,000 go out first, which keeps the
  // order and the reserved size.
  if (buffer_.size() + bytes.size() > kBufferSize) {
    flush();
    if (bytes.size() >= kBufferSize) {
      write_out(bytes);
      return;
    }
  }
  buffer_.append(bytes);
}

void OutputStream::flush() {
  if (!buffer_.empty()) write_out(buffer_);
  buffer_.clear();
}

void OutputStream::write_out(std::string_view bytes) {
  // The flush in put() may have just stopped the stream.
  if (!writing()) return;
  const int failure = write_all(::write, fd_, bytes.data(), bytes.size());
  // EPIPE is returned only where SIGPIPE does not end the process.
  if (failure == EPIPE) {
    state_ = State::reader_gone;
  } else if (failure != 0) {
    state_ = State::failed;
    error_ = failure;
  }
}

}  // namespace quillbox::cli
