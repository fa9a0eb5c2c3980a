// Locking and unlocking the diary's files, one file at a time, under a work file.
#include "lock/diary_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "basics/run_error.h"
#include "files/file_names.h"
#include "files/whole_files.h"
#include "lock/diary_key.h"
#include "lock/sealed_records.h"
#include "store/diary_names.h"

namespace quillbox::diary_lock {

namespace {

using host_files::path_in;

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A file of the folder read whole; false (errno set) when it cannot be read, with ENOENT when
// it is missing.
bool read_file(HostFiles& host, const std::string& path, std::string& out, mode_t& mode) {
  const int fd = host_files::open_retry(host, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (host.fstat(fd, st) != 0 || !S_ISREG(st.st_mode)) {
    host.close(fd);
    errno = ENOENT;  // no file of the diary
    return false;
  }
  mode = st.st_mode & 07777;
  if (!host_files::read_whole(host, fd, static_cast<std::size_t>(st.st_size), out)) {
    const int e = errno;
    host.close(fd);
    errno = e;
    return false;
  }
  host.close(fd);
  return true;
}

// A file's bytes as they stand: sealed (opened with the key) or plain.
struct FileText {
  bool sealed = false;
  std::string bytes;
};

FileText text_of(const std::string& raw, const SecretBytes* key, std::string_view name) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(raw.data());
  if (key != nullptr && sealed::has_header({data, raw.size()})) {
    sealed::Opened opened = sealed::open_file({data, raw.size()}, *key, name);
    if (opened.result == sealed::Opened::Result::ok) return {true, std::move(opened.bytes)};
  }
  return {false, raw};
}

// The items of an index, loosely: every run between line ends and commas, without blanks and
// quotes. More names than the reader takes do no harm: only files that exist are turned over.
std::vector<std::string> index_items(std::string_view index) {
  std::vector<std::string> items;
  std::string item;
  auto flush = [&] {
    std::size_t a = item.find_first_not_of(" \"");
    std::size_t b = item.find_last_not_of(" \"");
    if (a != std::string::npos) items.push_back(item.substr(a, b - a + 1));
    item.clear();
  };
  for (char c : index) {
    if (c == '\r' || c == '\n' || c == ',') {
      flush();
    } else {
      item.push_back(c);
    }
  }
  flush();
  return items;
}

// Turns one file sealed (`seal`) or plain. 0 or the errno; a missing file is no failure, nor is
// a file that is already as asked (or, when unlocking, one the key does not open).
int turn_over(HostFiles& host, const std::string& folder, const std::string& name, bool seal,
              const SecretBytes& key) {
  std::string raw;
  mode_t mode = 0600;
  if (!read_file(host, path_in(folder, name), raw, mode)) return errno == ENOENT ? 0 : errno;
  FileText text = text_of(raw, &key, name);
  wipe_string(raw);
  if (text.sealed == seal) return 0;
  std::string out;
  if (seal) {
    const sealed::Header header = sealed::new_header();
    out.assign(header.begin(), header.end());
    sealed::seal_put(out, key, header, sealed::bound_name(name), sealed::kHeaderSize, 0,
                     text.bytes);
  } else {
    out = std::move(text.bytes);
  }
  wipe_string(text.bytes);
  const int error = host_files::replace_file(host, folder, name, out, mode, kTemporaryEnd);
  wipe_string(out);
  return error;
}

// Removes the temporary files of the work that a crash left.
void remove_temporaries(HostFiles& host, const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    if (ends_with(name, kTemporaryEnd) || name == std::string(kWorkName) + ".NEW" ||
        name == std::string(diary_key::kKeyFileName) + ".NEW") {
      names.emplace_back(name);
    }
  }
  ::closedir(d);
  for (const std::string& name : names)
    host.unlink(path_in(folder, name));
}

int turn_all(HostFiles& host, const std::string& folder, bool seal, const SecretBytes& key,
             const Progress& progress) {
  const std::vector<std::string> names = diary_files(host, folder, &key);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (int e = turn_over(host, folder, names[i], seal, key)) return e;
    if (progress) progress(i + 1, names.size());
  }
  return 0;
}

int end_work(HostFiles& host, const std::string& folder) {
  return host_files::remove_file(host, folder, kWorkName);
}

}  // namespace

bool is_lock_work_name(std::string_view name) {
  return name == diary_key::kKeyFileName || name == kWorkName || ends_with(name, kTemporaryEnd) ||
         ends_with(name, ".NEW");
}

std::vector<std::string> diary_files(HostFiles& host, const std::string& folder,
                                     const SecretBytes* key) {
  std::set<std::string> names;
  const std::string index_path = host_files::match_case(path_in(folder, "QLDATES.LST"));
  const std::string index_name = index_path.substr(index_path.rfind('/') + 1);
  std::string raw;
  mode_t mode = 0;
  if (read_file(host, index_path, raw, mode)) {
    names.insert(index_name);
    const FileText text = text_of(raw, key, index_name);
    for (const std::string& item : index_items(text.bytes)) {
      if (!names_file_in_diary_folder(item)) continue;
      try {
        const FormedName formed = form_name(item, folder);
        const std::string path = host_files::match_case(formed.host_path);
        if (host_files::parent_of(path) == folder) names.insert(path.substr(path.rfind('/') + 1));
      } catch (const RunError&) {
        // names no file
      }
    }
  }
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(d)) {
      if (is_date_form(entry->d_name)) names.insert(entry->d_name);
    }
    ::closedir(d);
  }
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (!is_lock_work_name(name)) out.push_back(name);
  }
  return out;
}

bool index_is_sealed(HostFiles& host, const std::string& folder) {
  std::string raw;
  mode_t mode = 0;
  const std::string index = host_files::match_case(path_in(folder, "QLDATES.LST"));
  if (!read_file(host, index, raw, mode)) return false;
  return sealed::has_header({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
}

Work pending_work(HostFiles& host, const std::string& folder, bool key_file_present) {
  std::string raw;
  mode_t mode = 0;
  if (!read_file(host, path_in(folder, kWorkName), raw, mode)) {
    return Work::none;
  }
  if (!key_file_present) {
    end_work(host, folder);
    remove_temporaries(host, folder);
    return Work::none;
  }
  return raw.rfind("unlock", 0) == 0 ? Work::unlock : Work::lock;
}

int lock(HostFiles& host, const std::string& folder, const SecretBytes& data_key,
         std::string_view key_file, const Progress& progress, bool& undone) {
  undone = true;
  if (int e = host_files::replace_file(host, folder, kWorkName, "lock\r\n")) {
    end_work(host, folder);
    return e;
  }
  int error = host_files::replace_file(host, folder, diary_key::kKeyFileName, key_file);
  if (error == 0) error = turn_all(host, folder, true, data_key, progress);
  if (error == 0) return end_work(host, folder);
  // Put back as it was: every file plain, no key file, no work file.
  if (host_files::replace_file(host, folder, kWorkName, "unlock\r\n") != 0 ||
      turn_all(host, folder, false, data_key, nullptr) != 0 ||
      host_files::remove_file(host, folder, diary_key::kKeyFileName) != 0 ||
      end_work(host, folder) != 0) {
    undone = false;
  }
  return error;
}

int unlock(HostFiles& host, const std::string& folder, const SecretBytes& data_key,
           const Progress& progress) {
  if (int e = host_files::replace_file(host, folder, kWorkName, "unlock\r\n")) return e;
  return finish(host, folder, Work::unlock, data_key, progress);
}

int finish(HostFiles& host, const std::string& folder, Work work, const SecretBytes& data_key,
           const Progress& progress) {
  if (work == Work::none) return 0;
  if (int e = turn_all(host, folder, work == Work::lock, data_key, progress)) return e;
  if (work == Work::unlock) {
    if (int e = host_files::remove_file(host, folder, diary_key::kKeyFileName)) return e;
  }
  remove_temporaries(host, folder);
  return end_work(host, folder);
}

}  // namespace quillbox::diary_lock
