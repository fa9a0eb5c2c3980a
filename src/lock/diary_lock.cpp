// Locking and unlocking the diary's files, one file at a time, under a work file.
#include "lock/diary_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "basics/run_error.h"
#include "files/file_names.h"
#include "files/whole_files.h"
#include "lock/diary_key.h"
#include "lock/sealed_records.h"
#include "lock/work_file.h"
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

// How far each day's records go, by the day's bound name (the index's extents).
using Extents = std::map<std::string, sealed::Extent>;

// A file's bytes as they stand: sealed (opened with the key) or plain.
struct FileText {
  bool sealed = false;
  std::string bytes;
  bool older = false;     // sealed, but older than the extent expected of it
  sealed::Extent extent;  // how far its records go, when sealed
  Extents extents;        // the extents it records (the index's)
};

bool is_sealed(const std::string& raw) {
  return sealed::has_header({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
}

// `expected`: the index's extents, against which a sealed day is checked.
FileText text_of(const std::string& raw, const SecretBytes* key, std::string_view name,
                 const Extents* expected = nullptr) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(raw.data());
  if (key != nullptr && sealed::has_header({data, raw.size()})) {
    const std::string bound = sealed::bound_name(name);
    const sealed::Extent* extent = nullptr;
    if (expected != nullptr) {
      const auto found = expected->find(bound);
      if (found != expected->end()) extent = &found->second;
    }
    sealed::Opened opened = sealed::open_file({data, raw.size()}, *key, bound, extent);
    if (opened.result == sealed::Opened::Result::ok) {
      return {true, std::move(opened.bytes), false, opened.extent, std::move(opened.extents)};
    }
    if (opened.result == sealed::Opened::Result::older) return {false, {}, true, {}, {}};
  }
  return {false, raw, false, {}, {}};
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

// The whole sealed file of `bytes` named `bound`, in a new header. A day's extent goes into
// `extents`; the index gets them all.
std::string sealed_whole(const std::string& bytes, const SecretBytes& key, const std::string& bound,
                         Extents& extents) {
  const sealed::Header header = sealed::new_header();
  std::string out(header.begin(), header.end());
  sealed::seal_put(out, key, header, bound, sealed::kHeaderSize, 0, bytes);
  // An empty file gets a record all the same: a sealed file is never its header alone.
  if (bytes.empty()) sealed::seal_cut(out, key, header, bound, sealed::kHeaderSize, 0);
  if (bound == "QLDATES.LST") {
    for (const auto& [day, extent] : extents)
      sealed::seal_extent(out, key, header, bound, out.size(), day, extent);
  } else {
    sealed::Extent extent;
    extent.id = sealed::id_of(header);
    extent.records =
        sealed::count_records(std::string_view(out).substr(sealed::kHeaderSize), extent.last_tag);
    extents[bound] = extent;
  }
  return out;
}

// Turns one file sealed (`seal`) or plain. 0 or the errno; a missing file is no failure, nor is
// a file that is already as asked (or, when unlocking, one the key does not open). Sealing, the
// extent of each day goes into `extents`, and the index gets them all.
int turn_over(HostFiles& host, const std::string& folder, const std::string& name, bool seal,
              const SecretBytes& key, Extents& extents) {
  std::string raw;
  mode_t mode = 0600;
  if (!read_file(host, path_in(folder, name), raw, mode)) return errno == ENOENT ? 0 : errno;
  FileText text = text_of(raw, &key, name);
  wipe_string(raw);
  const std::string bound = sealed::bound_name(name);
  const bool index = bound == "QLDATES.LST";
  // A sealed index is sealed again all the same: it takes the extents of the days as they are
  // now (an unlocking cut short and put back seals days anew).
  if (text.sealed == seal && !(seal && index)) {
    if (seal) extents[bound] = text.extent;
    return 0;
  }
  std::string out;
  if (seal) {
    out = sealed_whole(text.bytes, key, bound, extents);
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

// Turns every file the work names in its direction.
int turn_all(HostFiles& host, const std::string& folder, const work_file::Work& work,
             const SecretBytes& key, const Progress& progress) {
  const bool seal = work.direction == work_file::Direction::lock;
  Extents extents;
  for (std::size_t i = 0; i < work.files.size(); ++i) {
    if (int e = turn_over(host, folder, work.files[i].name, seal, key, extents)) return e;
    if (progress) progress(i + 1, work.files.size());
  }
  return 0;
}

int end_work(HostFiles& host, const std::string& folder) {
  return host_files::remove_file(host, folder, kWorkName);
}

int refuse(Report* report, Refusal why, std::vector<std::string> names) {
  if (report != nullptr) {
    report->refusal = why;
    report->names = std::move(names);
  }
  return kRefused;
}

// The diary files that are links: a symbolic link, or a file with other names. Sealing one
// would replace the link and leave its plain text where it points.
std::vector<std::string> linked_files(HostFiles& host, const std::string& folder,
                                      const std::vector<std::string>& names) {
  std::vector<std::string> links;
  for (const std::string& name : names) {
    const int fd = host_files::open_retry(
        host, path_in(folder, name), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
      if (errno == ELOOP) links.push_back(name);
      continue;
    }
    struct stat st;
    if (host.fstat(fd, st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) links.push_back(name);
    host.close(fd);
  }
  return links;
}

// The work of turning over `names`: each file read as it stands and its plain bytes hashed. A
// sealed file that does not open refuses it. 0, an errno, or kRefused.
int survey(HostFiles& host, const std::string& folder, const std::vector<std::string>& names,
           const SecretBytes& key, work_file::Work& work, Report* report,
           const Extents* expected = nullptr) {
  for (const std::string& name : names) {
    std::string raw;
    mode_t mode = 0;
    if (!read_file(host, path_in(folder, name), raw, mode)) {
      if (errno == ENOENT) continue;
      return errno;
    }
    const bool sealed = is_sealed(raw);
    FileText text = text_of(raw, &key, name, expected);
    wipe_string(raw);
    if (text.older) return refuse(report, Refusal::older_file, {name});
    if (sealed && !text.sealed) return refuse(report, Refusal::changed_file, {name});
    work.files.push_back({name, work_file::hash_of(key, name, text.bytes)});
    wipe_string(text.bytes);
  }
  return 0;
}

// The extents the sealed index records (none when it does not open: reading it says so).
Extents index_extents(HostFiles& host, const std::string& folder, const SecretBytes& key) {
  std::string raw;
  mode_t mode = 0;
  const std::string index = host_files::match_case(path_in(folder, "QLDATES.LST"));
  if (!read_file(host, index, raw, mode)) return {};
  FileText text = text_of(raw, &key, "QLDATES.LST");
  wipe_string(raw);
  wipe_string(text.bytes);
  return std::move(text.extents);
}

// Whether every file the work names stands as the work knew it (plain or sealed, the same
// plain bytes); a missing one is no fault (it was never there, or it was removed).
int check_named_files(HostFiles& host, const std::string& folder, const work_file::Work& work,
                      const SecretBytes& key, Report* report) {
  for (const work_file::Entry& entry : work.files) {
    std::string raw;
    mode_t mode = 0;
    if (!read_file(host, path_in(folder, entry.name), raw, mode)) {
      if (errno == ENOENT) continue;
      return errno;
    }
    const bool sealed = is_sealed(raw);
    FileText text = text_of(raw, &key, entry.name);
    wipe_string(raw);
    const bool same = work_file::hash_of(key, entry.name, text.bytes) == entry.hash;
    wipe_string(text.bytes);
    if (sealed && !text.sealed) return refuse(report, Refusal::changed_file, {entry.name});
    if (!same) return refuse(report, Refusal::foreign_work, {entry.name});
  }
  return 0;
}

int write_work(HostFiles& host, const std::string& folder, const work_file::Work& work,
               const SecretBytes& key, std::string_view key_file) {
  return host_files::replace_file(host, folder, kWorkName, work_file::seal(work, key, key_file));
}

// The index last, so that every day is turned over before it.
void index_last(std::vector<std::string>& names) {
  std::stable_partition(names.begin(), names.end(), [](const std::string& name) {
    return sealed::bound_name(name) != "QLDATES.LST";
  });
}

// Carries out checked work: every file turned, then the key file removed when unlocking, the
// temporaries and the work file last.
int carry_out(HostFiles& host, const std::string& folder, const work_file::Work& work,
              const SecretBytes& key, const Progress& progress) {
  if (int e = turn_all(host, folder, work, key, progress)) return e;
  if (work.direction == work_file::Direction::unlock) {
    if (int e = host_files::remove_file(host, folder, diary_key::kKeyFileName)) return e;
  }
  remove_temporaries(host, folder);
  return end_work(host, folder);
}

// From how many files the look for a sealed one is shared among threads, and among how many:
// past eight the opens of one folder's files wait on each other in the kernel.
constexpr std::size_t kFilesForThreads = 512;
constexpr std::size_t kLookingThreads = 8;

// The names of the files named like a date in the folder, and its index.
std::vector<std::string> dated_files_and_index(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(d)) {
      if (is_date_form(entry->d_name) || sealed::bound_name(entry->d_name) == "QLDATES.LST") {
        names.emplace_back(entry->d_name);
      }
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The first bytes of a file of the folder: up to a sealed header's worth. False when it does
// not open or is no regular file.
bool file_start(HostFiles& host, const std::string& path, std::string& start) {
  const int fd = host_files::open_retry(host, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = host.fstat(fd, st) == 0 && S_ISREG(st.st_mode);
  start.assign(sealed::kHeaderSize, '\0');
  ssize_t n = -1;
  while (ok && (n = host.pread(fd, start.data(), start.size(), 0)) < 0 && errno == EINTR) {
  }
  host.close(fd);
  if (!ok || n < 0) return false;
  start.resize(static_cast<std::size_t>(n));
  return true;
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

bool any_file_sealed(HostFiles& host, const std::string& folder) {
  const std::vector<std::string> names = dated_files_and_index(folder);
  std::atomic<bool> sealed{false};
  std::atomic<std::size_t> next{0};
  const auto look = [&] {
    std::string start;
    for (std::size_t i; !sealed.load(std::memory_order_relaxed) &&
                        (i = next.fetch_add(1, std::memory_order_relaxed)) < names.size();) {
      if (file_start(host, path_in(folder, names[i]), start) && is_sealed(start)) {
        sealed.store(true, std::memory_order_relaxed);
      }
    }
  };
  // A large folder's files are looked at on several threads, through the host's own calls only
  // (another seam may not take calls from several threads at once).
  std::vector<std::thread> helpers;
  if (&host == &host_file_calls() && names.size() >= kFilesForThreads) {
    const std::size_t threads =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kLookingThreads);
    for (std::size_t t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(look);
      } catch (const std::system_error&) {
        break;  // the threads the host gives
      }
    }
  }
  look();
  for (std::thread& helper : helpers)
    helper.join();
  return sealed.load();
}

bool index_sealed(HostFiles& host, const std::string& folder) {
  std::string start;
  const std::string path = host_files::match_case(path_in(folder, "QLDATES.LST"));
  return file_start(host, path, start) && is_sealed(start);
}

std::vector<std::string> plain_files(HostFiles& host, const std::string& folder) {
  std::vector<std::string> plain;
  std::string start;
  for (const std::string& name : dated_files_and_index(folder)) {
    if (file_start(host, path_in(folder, name), start) && !start.empty() && !is_sealed(start)) {
      plain.push_back(name);
    }
  }
  return plain;
}

void clear_stale_work(HostFiles& host, const std::string& folder) {
  std::string raw;
  mode_t mode = 0;
  if (read_file(host, path_in(folder, kWorkName), raw, mode)) end_work(host, folder);
  // A crash before the work file was in place (or while a new key file was written) leaves at
  // most a temporary file, which no work will finish.
  remove_temporaries(host, folder);
}

Work pending_work(HostFiles& host, const std::string& folder, const SecretBytes& data_key,
                  std::string_view key_file) {
  std::string raw;
  mode_t mode = 0;
  if (!read_file(host, path_in(folder, kWorkName), raw, mode)) {
    remove_temporaries(host, folder);
    return Work::none;
  }
  const std::optional<work_file::Work> work = work_file::open(raw, data_key, key_file);
  if (!work) return Work::foreign;
  switch (work->direction) {
    case work_file::Direction::lock:
      return Work::lock;
    case work_file::Direction::unlock:
      return Work::unlock;
    case work_file::Direction::rekey:
      return Work::foreign;  // a new password is written in one step: no such work is left
  }
  return Work::foreign;
}

int lock(HostFiles& host, const std::string& folder, const SecretBytes& data_key,
         std::string_view key_file, const Progress& progress, bool& undone, Report* report) {
  undone = true;
  std::vector<std::string> names = diary_files(host, folder, nullptr);
  index_last(names);
  std::vector<std::string> links = linked_files(host, folder, names);
  if (!links.empty()) return refuse(report, Refusal::linked_files, std::move(links));
  work_file::Work work;
  work.direction = work_file::Direction::lock;
  if (int e = survey(host, folder, names, data_key, work, report)) return e;
  if (int e = write_work(host, folder, work, data_key, key_file)) {
    end_work(host, folder);
    return e;
  }
  int error = host_files::replace_file(host, folder, diary_key::kKeyFileName, key_file);
  if (error == 0) error = turn_all(host, folder, work, data_key, progress);
  if (error == 0) return end_work(host, folder);
  // Put back as it was: every file plain, no key file, no work file.
  work.direction = work_file::Direction::unlock;
  if (write_work(host, folder, work, data_key, key_file) != 0 ||
      carry_out(host, folder, work, data_key, nullptr) != 0) {
    undone = false;
  }
  return error;
}

int unlock(HostFiles& host, const std::string& folder, const SecretBytes& data_key,
           std::string_view key_file, const Progress& progress, Report* report) {
  std::vector<std::string> names = diary_files(host, folder, &data_key);
  index_last(names);
  work_file::Work work;
  work.direction = work_file::Direction::unlock;
  const Extents extents = index_extents(host, folder, data_key);
  if (int e = survey(host, folder, names, data_key, work, report, &extents)) return e;
  if (int e = write_work(host, folder, work, data_key, key_file)) return e;
  return carry_out(host, folder, work, data_key, progress);
}

int finish(HostFiles& host, const std::string& folder, Work direction, const SecretBytes& data_key,
           std::string_view key_file, const Progress& progress, Report* report) {
  if (direction == Work::none) return 0;
  std::string raw;
  mode_t mode = 0;
  if (!read_file(host, path_in(folder, kWorkName), raw, mode)) return errno == ENOENT ? 0 : errno;
  std::optional<work_file::Work> work = work_file::open(raw, data_key, key_file);
  if (!work || direction == Work::foreign) return refuse(report, Refusal::foreign_work, {});
  if (int e = check_named_files(host, folder, *work, data_key, report)) return e;
  const work_file::Direction was = work->direction;
  work->direction =
      direction == Work::lock ? work_file::Direction::lock : work_file::Direction::unlock;
  if (work->direction != was) {
    if (int e = write_work(host, folder, *work, data_key, key_file)) return e;
  }
  if (int e = carry_out(host, folder, *work, data_key, progress)) return e;
  if (work->direction == work_file::Direction::lock && report != nullptr) {
    report->left_plain = plain_files(host, folder);
  }
  return 0;
}

namespace {

// Seals one file again under `new_key`: a file the new key opens already is done; one the old
// key opens is written whole under the new one; a plain file is left alone (no locking of the
// diary's own sealed it). 0, the errno, or kRefused (a sealed file neither key opens).
int turn_to(HostFiles& host, const std::string& folder, const std::string& name,
            const SecretBytes& old_key, const SecretBytes& new_key, Extents& extents,
            Report* report) {
  std::string raw;
  mode_t mode = 0600;
  if (!read_file(host, path_in(folder, name), raw, mode)) return errno == ENOENT ? 0 : errno;
  if (!is_sealed(raw)) return 0;
  const std::string bound = sealed::bound_name(name);
  FileText text = text_of(raw, &new_key, name);
  if (text.sealed) {
    wipe_string(raw);
    wipe_string(text.bytes);
    if (bound != "QLDATES.LST") extents[bound] = text.extent;
    return 0;
  }
  text = text_of(raw, &old_key, name);
  wipe_string(raw);
  if (!text.sealed) return refuse(report, Refusal::changed_file, {name});
  std::string out = sealed_whole(text.bytes, new_key, bound, extents);
  wipe_string(text.bytes);
  const int error = host_files::replace_file(host, folder, name, out, mode, kTemporaryEnd);
  wipe_string(out);
  return error;
}

}  // namespace

int rekey(HostFiles& host, const std::string& folder, const SecretBytes& old_key,
          const SecretBytes& new_key, const Progress& progress, Report* report) {
  // The index names its days under whichever key seals it now.
  std::vector<std::string> names = diary_files(host, folder, &old_key);
  for (std::string& name : diary_files(host, folder, &new_key)) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  index_last(names);
  Extents extents;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (int e = turn_to(host, folder, names[i], old_key, new_key, extents, report)) return e;
    if (progress) progress(i + 1, names.size());
  }
  remove_temporaries(host, folder);
  return 0;
}

}  // namespace quillbox::diary_lock
