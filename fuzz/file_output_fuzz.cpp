// The output side of the file channels under faults: a file opened for output or append, blocks
// of bytes written through the 512-byte buffer, saved in place between runs where the input says
// so, and one fault put into the host's file calls (a chosen call failing with a chosen errno, or
// a write storing only part of its bytes), then the close (twice when the first fails) or the
// cut back of discard_appended.
// Properties: only run-time errors come out, of the numbers a store or an open can raise; a save
// that succeeds leaves every byte written so far in the file at its place; the
// channel ends closed; the file holds its old bytes with a prefix of the written bytes at the
// append position (the first byte 26 among its last 128 bytes, or its end), or for output a
// prefix of them alone; a fault that is only an interruption (EINTR) changes nothing; a
// successful close leaves every byte; a successful cut back leaves the old length.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "basics/run_error.h"
#include "files/files.h"
#include "support/faulty_files.h"
#include "support/temp_folder.h"

namespace {

using quillbox::Files;
using quillbox::RunError;
using quillbox::support::FaultyFiles;
using Call = FaultyFiles::Call;

void require(bool condition) {
  if (!condition) std::abort();
}

// The fuzzer's folder, removed with its files when the fuzzer ends.
struct Folder {
  std::string path;
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::string& folder() {
  static const Folder dir = [] {
    // On a memory file system where there is one: the closes make the bytes durable.
    char pattern[] = "/dev/shm/quillbox-output-fuzz-XXXXXX";
    if (::access("/dev/shm", W_OK) != 0)
      std::snprintf(pattern, sizeof pattern, "%s", "/tmp/quillbox-output-fuzz-XXXXXX");
    if (::mkdtemp(pattern) == nullptr) std::abort();
    return Folder{pattern};
  }();
  return dir.path;
}

std::string read_back(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
      bytes.append(block, n);
    std::fclose(f);
  }
  return bytes;
}

// The input, read byte by byte; zeros once it runs out.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t next() { return at < size ? data[at++] : 0; }
  bool done() const { return at >= size; }
};

constexpr int kErrors[] = {ENOSPC, EFBIG, EDQUOT, EIO, EAGAIN, EINTR, EACCES, EINVAL};

// Where appending begins: the first byte 26 among the last 128 bytes, or else the end.
std::size_t append_position(const std::string& old) {
  const std::size_t start = old.size() > 128 ? old.size() - 128 : 0;
  const std::size_t end_byte = old.find('\x1a', start);
  return end_byte == std::string::npos ? old.size() : end_byte;
}

// The file as it may stand: `old` with the first `k` written bytes at `at`.
std::string with_prefix(const std::string& old, std::size_t at, const std::string& written,
                        std::size_t k) {
  std::string file = old;
  if (file.size() < at + k) file.resize(at + k);
  file.replace(at, k, written, 0, k);
  return file;
}

// Whether `file` is `old` with some prefix of `written` stored at `at`.
bool holds_prefix(const std::string& file, const std::string& old, std::size_t at,
                  const std::string& written) {
  if (file.size() < at || file.compare(0, at, old, 0, at) != 0) return false;
  std::size_t common = 0;
  while (at + common < file.size() && common < written.size() &&
         file[at + common] == written[common])
    ++common;
  // A file grown past its old end ends with the stored prefix.
  if (file.size() > old.size()) return file.size() - at <= common;
  if (file.size() != old.size()) return false;
  // Otherwise the prefix reaches at least past the last byte that differs from the old file.
  std::size_t needed = 0;
  for (std::size_t i = file.size(); i > at; --i) {
    if (file[i - 1] != old[i - 1]) {
      needed = i - at;
      break;
    }
  }
  return needed <= common;
}

bool is_store_or_open_error(int number) {
  namespace err = quillbox::err;
  switch (number) {
    case err::disk_full:
    case err::permission_denied:
    case err::path_file_access_error:
    case err::too_many_files:
    case err::out_of_memory:
    case err::path_not_found:
      return true;
    default:
      return false;
  }
}

// The fault the input asks for, set on `faulty`; whether it only interrupts calls (which are
// then tried again, so that the write must succeed).
bool set_fault(Reader& in, FaultyFiles& faulty) {
  const std::uint8_t kind = in.next();
  const int nth = in.next() % 8 + 1;
  const std::uint8_t how = in.next();
  if (kind >= 10 * 20) return true;  // most inputs have a fault
  const auto call = static_cast<Call>(kind % 10);
  if (call == Call::pwrite && how >= 128) {
    faulty.short_write(nth, how % 128 * 4);
    return false;
  }
  const int error = kErrors[how % std::size(kErrors)];
  faulty.fail(call, nth, error);
  return error == EINTR && call != Call::fstat;
}

// What writing through the faulty files did.
struct Outcome {
  std::string written;  // runs whose lengths the input gives, each byte telling its offset
  bool failed = false;
  bool opened = false;
  bool cut = false;
};

// Runs of bytes, each followed by a save of the buffered bytes where the input says so; a save
// that succeeds leaves every byte written so far in the file (`check` is given them).
void write_runs(Reader& in, Files& files, Outcome& o,
                const std::function<void(const std::string&)>& check) {
  while (!in.done() && o.written.size() < 8000) {
    const std::uint8_t how = in.next();
    const std::size_t n = static_cast<std::size_t>(how) * 3 % 1500;
    std::string run(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
      run[i] = static_cast<char>((o.written.size() + i) * 7 % 251);
    o.written += run;
    files.write_text(1, run);
    if ((how & 0x80) != 0) {
      files.save_buffered();
      check(o.written);
    }
  }
}

Outcome write_through(Reader& in, FaultyFiles& faulty, bool append, bool discard,
                      const std::function<void(const std::string&)>& check) {
  Outcome o;
  Files files(folder(), &faulty);
  try {
    files.open_file(append ? "a" : "o", 1, "out.dat");
    o.opened = true;
    write_runs(in, files, o, check);
  } catch (const RunError& e) {
    require(is_store_or_open_error(e.number()));
    o.failed = true;
  }
  if (discard && o.opened) {
    o.cut = files.discard_appended(1);
  } else {
    try {
      files.close_file(1);
    } catch (const RunError& e) {
      require(is_store_or_open_error(e.number()));
      o.failed = true;
      files.close_file(1);  // the second close closes whatever happens
    }
  }
  require(!files.is_open(1));
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const std::uint8_t setup = in.next();
  const bool append = (setup & 1) != 0;
  const bool discard = append && (setup & 2) != 0;
  // The old file: up to 1,020 bytes, with byte 26 where the input puts it.
  std::string old(static_cast<std::size_t>(in.next()) * 4, '\0');
  for (char& c : old)
    c = static_cast<char>(in.next());
  FaultyFiles faulty;
  const bool interruption_only = set_fault(in, faulty);
  const std::string path = folder() + "/OUT.DAT";
  quillbox::support::write_file(path, old);

  const std::size_t at = append ? append_position(old) : 0;
  const std::string base = append ? old : std::string();
  const Outcome o = write_through(in, faulty, append, discard, [&](const std::string& written) {
    require(read_back(path) == with_prefix(base, at, written, written.size()));
  });
  const std::string file = read_back(path);
  if (interruption_only) require(!o.failed);
  if (!o.opened) {
    require(o.failed && file == old);
    return 0;
  }
  const bool prefix = holds_prefix(file, base, at, o.written) ||
                      (!append && file == old);  // the cut to length 0 never happened
  require(prefix);
  if (discard) {
    if (o.cut) require(file.size() == old.size());
  } else if (!o.failed) {
    require(file == with_prefix(base, at, o.written, o.written.size()));
  }
  return 0;
}
