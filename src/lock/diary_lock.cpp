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
#include "lock/file_merge.h"
#include "lock/hidden_names.h"
#include "lock/sealed_records.h"
#include "lock/work_file.h"
#include "store/diary_names.h"

namespace quillbox::diary_lock {

namespace {

using file_merge::is_sealed;
using host_files::path_in;

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A file of the folder read whole; false (errno set) when it cannot be read, with ENOENT when
// it is missing or no regular file (no file of the diary).
bool read_file(HostFiles& host, const std::string& path, std::string& out, mode_t& mode) {
  return host_files::read_regular(host, path, out, &mode);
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
  if (bound == sealed::kIndexBound) {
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

// A diary file of the folder by the name it has in a plain diary and the name it bears
// locked: the index keeps its name, a day bears its hidden name. A hidden file that no name of
// the diary gives has no plain name.
struct Named {
  std::string plain;
  std::string hidden;
  bool is_index() const { return plain == hidden; }
};

Named named(const SecretBytes& name_key, const std::string& plain) {
  if (sealed::bound_name(plain) == sealed::kIndexBound) return {plain, plain};
  return {plain, hidden_names::hidden_name(name_key, plain)};
}

// The file of `file` read where it stands: under its hidden name, or else under its plain one.
// `at` is the name it was read under. False (errno set, ENOENT when under neither).
bool read_standing(HostFiles& host, const std::string& folder, const Named& file, std::string& raw,
                   mode_t& mode, std::string& at) {
  if (read_file(host, path_in(folder, file.hidden), raw, mode)) {
    at = file.hidden;
    return true;
  }
  if (errno != ENOENT || file.plain.empty() || file.is_index()) return false;
  at = file.plain;
  return read_file(host, path_in(folder, file.plain), raw, mode);
}

// Writes `out` under `to` and removes the file `from` (a crash between leaves both, the same
// bytes in each: the work done again puts them right). 0 or the errno.
int move_into(HostFiles& host, const std::string& folder, const std::string& from,
              const std::string& to, const std::string& out, mode_t mode) {
  if (int e = host_files::replace_file(host, folder, to, out, mode, kTemporaryEnd)) return e;
  return from == to ? 0 : host_files::remove_file(host, folder, from);
}

// Turns the index sealed or plain in place. A sealed index is sealed again all the same when
// sealing: it takes the extents of the days as they are now (an unlocking cut short and put
// back seals days anew).
int turn_index(HostFiles& host, const std::string& folder, const std::string& name, bool seal,
               const SecretBytes& key, Extents& extents) {
  std::string raw;
  mode_t mode = 0600;
  if (!read_file(host, path_in(folder, name), raw, mode)) return errno == ENOENT ? 0 : errno;
  FileText text = text_of(raw, &key, name);
  wipe_string(raw);
  if (!seal && !text.sealed) return 0;
  std::string out = seal ? sealed_whole(text.bytes, key, sealed::bound_name(name), extents)
                         : std::move(text.bytes);
  wipe_string(text.bytes);
  const int error = move_into(host, folder, name, name, out, mode);
  wipe_string(out);
  return error;
}

// Seals a day under its hidden name: from its plain name (plain bytes, or sealed under that
// name by an earlier build), or found sealed under its hidden name already.
int seal_day(HostFiles& host, const std::string& folder, const Named& file, const SecretBytes& key,
             Extents& extents) {
  std::string raw;
  mode_t mode = 0600;
  std::string at;
  if (!read_file(host, path_in(folder, file.plain), raw, mode)) {
    if (errno != ENOENT) return errno;
    if (!read_file(host, path_in(folder, file.hidden), raw, mode)) {
      return errno == ENOENT ? 0 : errno;
    }
    at = file.hidden;
  } else {
    at = file.plain;
  }
  FileText text = text_of(raw, &key, at);
  wipe_string(raw);
  const std::string bound = sealed::bound_name(file.hidden);
  if (text.sealed && at == file.hidden) {
    extents[bound] = text.extent;
    wipe_string(text.bytes);
    return 0;
  }
  std::string out = sealed_whole(text.bytes, key, bound, extents);
  wipe_string(text.bytes);
  const int error = move_into(host, folder, at, file.hidden, out, mode);
  wipe_string(out);
  return error;
}

// Gives a day its plain bytes back under its plain name.
int open_day(HostFiles& host, const std::string& folder, const Named& file,
             const SecretBytes& key) {
  if (file.plain.empty()) return 0;
  std::string raw;
  mode_t mode = 0600;
  std::string at;
  if (!read_standing(host, folder, file, raw, mode, at)) return errno == ENOENT ? 0 : errno;
  FileText text = text_of(raw, &key, at);
  const bool left = !text.sealed && (at == file.plain || is_sealed(raw));
  wipe_string(raw);
  if (left) return 0;  // plain already, or no file of this key
  const int error = move_into(host, folder, at, file.plain, text.bytes, mode);
  wipe_string(text.bytes);
  return error;
}

// Turns one file sealed (`seal`) or plain. 0 or the errno; a missing file is no failure, nor is
// a file that is already as asked (or, when unlocking, one the key does not open). Sealing, the
// extent of each day goes into `extents`, and the index gets them all.
int turn_over(HostFiles& host, const std::string& folder, const Named& file, bool seal,
              const SecretBytes& key, Extents& extents) {
  if (file.is_index()) return turn_index(host, folder, file.plain, seal, key, extents);
  return seal ? seal_day(host, folder, file, key, extents) : open_day(host, folder, file, key);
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
  const SecretBytes name_key = hidden_names::name_key(key);
  Extents extents;
  for (std::size_t i = 0; i < work.files.size(); ++i) {
    const Named file = named(name_key, work.files[i].name);
    if (int e = turn_over(host, folder, file, seal, key, extents)) return e;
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
int survey(HostFiles& host, const std::string& folder, const std::vector<Named>& files,
           const SecretBytes& key, work_file::Work& work, Report* report,
           const Extents* expected = nullptr) {
  for (const Named& file : files) {
    std::string raw;
    mode_t mode = 0;
    std::string at;
    if (!read_standing(host, folder, file, raw, mode, at)) {
      if (errno == ENOENT) continue;
      return errno;
    }
    const bool sealed = is_sealed(raw);
    FileText text = text_of(raw, &key, at, expected);
    wipe_string(raw);
    // Refused by the name the user knows the day by.
    const std::string& told = file.plain.empty() ? at : file.plain;
    if (text.older) return refuse(report, Refusal::older_file, {told});
    if (sealed && !text.sealed) return refuse(report, Refusal::changed_file, {told});
    work.files.push_back({file.plain, work_file::hash_of(key, file.plain, text.bytes)});
    wipe_string(text.bytes);
  }
  return 0;
}

// The extents the sealed index records (none when it does not open: reading it says so).
Extents index_extents(HostFiles& host, const std::string& folder, const SecretBytes& key) {
  std::string raw;
  mode_t mode = 0;
  const std::string index = host_files::match_case(path_in(folder, sealed::kIndexBound));
  if (!read_file(host, index, raw, mode)) return {};
  FileText text = text_of(raw, &key, sealed::kIndexBound);
  wipe_string(raw);
  wipe_string(text.bytes);
  return std::move(text.extents);
}

// Whether every file the work names stands as the work knew it (plain or sealed, the same
// plain bytes); a missing one is no fault (it was never there, or it was removed).
int check_named_files(HostFiles& host, const std::string& folder, const work_file::Work& work,
                      const SecretBytes& key, Report* report) {
  const SecretBytes name_key = hidden_names::name_key(key);
  for (const work_file::Entry& entry : work.files) {
    // A file turned over already stands under the name it was turned to; one the crash came
    // to in the middle stands under both, the same bytes in each.
    const Named file = named(name_key, entry.name);
    std::string raw;
    mode_t mode = 0;
    std::string at;
    if (read_file(host, path_in(folder, file.plain), raw, mode)) {
      at = file.plain;
    } else {
      if (errno != ENOENT) return errno;
      if (file.is_index() || !read_file(host, path_in(folder, file.hidden), raw, mode)) {
        if (errno == ENOENT) continue;
        return errno;
      }
      at = file.hidden;
    }
    const bool sealed = is_sealed(raw);
    FileText text = text_of(raw, &key, at);
    wipe_string(raw);
    const bool same = work_file::hash_of(key, entry.name, text.bytes) == entry.hash;
    wipe_string(text.bytes);
    if (sealed && !text.sealed) return refuse(report, Refusal::changed_file, {at});
    if (!same) return refuse(report, Refusal::foreign_work, {entry.name});
  }
  return 0;
}

int write_work(HostFiles& host, const std::string& folder, const work_file::Work& work,
               const SecretBytes& key, std::string_view key_file) {
  return host_files::replace_file(host, folder, kWorkName, work_file::seal(work, key, key_file));
}

// The index last, so that every day is turned over before it.
void index_last(std::vector<Named>& files) {
  std::stable_partition(files.begin(), files.end(),
                        [](const Named& file) { return !file.is_index(); });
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

// The names of the files named like a date or a hidden day in the folder, and its index.
std::vector<std::string> dated_files_and_index(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(d)) {
      if (is_date_form(entry->d_name) || is_hidden_day_name(entry->d_name) ||
          sealed::bound_name(entry->d_name) == sealed::kIndexBound) {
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

namespace {

// The diary's files by their names in a plain diary: the index, every file that an index item
// names there, and every file of the folder named like a date. An index that `key` does not
// open is tried with `other_key` (when given).
std::vector<std::string> plain_names(HostFiles& host, const std::string& folder,
                                     const SecretBytes* key,
                                     const SecretBytes* other_key = nullptr) {
  std::set<std::string> names;
  const std::string index_path = host_files::match_case(path_in(folder, sealed::kIndexBound));
  const std::string index_name = index_path.substr(index_path.rfind('/') + 1);
  std::string raw;
  mode_t mode = 0;
  if (read_file(host, index_path, raw, mode)) {
    names.insert(index_name);
    FileText text = text_of(raw, key, index_name);
    if (!text.sealed && other_key != nullptr) {
      wipe_string(text.bytes);
      text = text_of(raw, other_key, index_name);
    }
    wipe_string(raw);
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
    wipe_string(text.bytes);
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

std::set<std::string> hidden_files(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(d)) {
      if (is_hidden_day_name(entry->d_name)) names.insert(entry->d_name);
    }
    ::closedir(d);
  }
  return names;
}

// Gives the hidden files of `unnamed` that bear the hidden name of a date (mm-dd-yy) under
// `name_key` their plain names: a day whose index line a crash kept from being written.
void name_by_dates(const SecretBytes& name_key, std::set<std::string>& unnamed,
                   std::vector<Named>& out) {
  std::string date = "00-00-00";
  for (int month = 1; month <= 12 && !unnamed.empty(); ++month) {
    for (int day = 1; day <= 31 && !unnamed.empty(); ++day) {
      for (int year = 0; year <= 99 && !unnamed.empty(); ++year) {
        const int parts[] = {month, day, year};
        for (int i = 0; i < 3; ++i) {
          date[static_cast<std::size_t>(3 * i)] = static_cast<char>('0' + parts[i] / 10);
          date[static_cast<std::size_t>(3 * i + 1)] = static_cast<char>('0' + parts[i] % 10);
        }
        const auto found = unnamed.find(hidden_names::hidden_name(name_key, date));
        if (found == unnamed.end()) continue;
        out.push_back({date, *found});
        unnamed.erase(found);
      }
    }
  }
}

// The diary's files of a folder locked with `key`, by both their names: those the plain names
// give, then each hidden file of the folder that none of them names (by a date's name where it
// bears one, otherwise with no plain name).
std::vector<Named> named_files(HostFiles& host, const std::string& folder, const SecretBytes& key) {
  const SecretBytes name_key = hidden_names::name_key(key);
  std::vector<Named> out;
  std::set<std::string> unnamed = hidden_files(folder);
  for (const std::string& plain : plain_names(host, folder, &key)) {
    out.push_back(named(name_key, plain));
    unnamed.erase(out.back().hidden);
  }
  if (!unnamed.empty()) name_by_dates(name_key, unnamed, out);
  for (const std::string& hidden : unnamed)
    out.push_back({std::string(), hidden});
  return out;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<std::string> diary_files(HostFiles& host, const std::string& folder,
                                     const SecretBytes* key) {
  if (key == nullptr) return plain_names(host, folder, nullptr);
  std::vector<std::string> names;
  for (const Named& file : named_files(host, folder, *key)) {
    const bool plain_only = !file.plain.empty() && !exists(path_in(folder, file.hidden)) &&
                            exists(path_in(folder, file.plain));
    names.push_back(plain_only ? file.plain : file.hidden);
  }
  return names;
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
  const std::string path = host_files::match_case(path_in(folder, sealed::kIndexBound));
  return file_start(host, path, start) && is_sealed(start);
}

bool any_hidden_day(const std::string& folder) {
  bool found = false;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(d)) {
      if (is_hidden_day_name(entry->d_name)) {
        found = true;
        break;
      }
    }
    ::closedir(d);
  }
  return found;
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
  const std::vector<std::string> names = plain_names(host, folder, nullptr);
  std::vector<std::string> links = linked_files(host, folder, names);
  if (!links.empty()) return refuse(report, Refusal::linked_files, std::move(links));
  const SecretBytes name_key = hidden_names::name_key(data_key);
  std::vector<Named> files;
  files.reserve(names.size());
  for (const std::string& name : names)
    files.push_back(named(name_key, name));
  index_last(files);
  work_file::Work work;
  work.direction = work_file::Direction::lock;
  if (int e = survey(host, folder, files, data_key, work, report)) return e;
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
  std::vector<Named> files = named_files(host, folder, data_key);
  // A hidden file that no name of the diary gives cannot be given a plain name: it refuses the
  // unlocking, as a sealed file that does not open does.
  std::vector<std::string> unnamed;
  for (const Named& file : files) {
    if (file.plain.empty()) unnamed.push_back(file.hidden);
  }
  if (!unnamed.empty()) return refuse(report, Refusal::changed_file, std::move(unnamed));
  index_last(files);
  work_file::Work work;
  work.direction = work_file::Direction::unlock;
  const Extents extents = index_extents(host, folder, data_key);
  if (int e = survey(host, folder, files, data_key, work, report, &extents)) return e;
  if (int e = write_work(host, folder, work, data_key, key_file)) return e;
  return carry_out(host, folder, work, data_key, progress);
}

namespace {

bool sealed_under_plain_name(HostFiles& host, const std::string& folder, const Named& file) {
  std::string start;
  return !file.is_index() && !file.plain.empty() &&
         file_start(host, path_in(folder, file.plain), start) && is_sealed(start);
}

}  // namespace

bool days_to_hide(HostFiles& host, const std::string& folder, const SecretBytes& data_key) {
  const std::vector<Named> files = named_files(host, folder, data_key);
  return std::any_of(files.begin(), files.end(), [&](const Named& file) {
    return sealed_under_plain_name(host, folder, file);
  });
}

int hide_day_names(HostFiles& host, const std::string& folder, const SecretBytes& data_key) {
  std::vector<Named> files = named_files(host, folder, data_key);
  index_last(files);
  std::vector<bool> under_plain;
  under_plain.reserve(files.size());
  for (const Named& file : files)
    under_plain.push_back(sealed_under_plain_name(host, folder, file));
  if (std::find(under_plain.begin(), under_plain.end(), true) == under_plain.end()) return 0;
  Extents extents;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Named& file = files[i];
    if (file.plain.empty()) continue;
    // A plain file is left as it stands (no locking of the diary's own sealed it).
    const bool moves = file.is_index() || under_plain[i] || !exists(path_in(folder, file.plain));
    if (!moves) continue;
    if (int e = turn_over(host, folder, file, true, data_key, extents)) return e;
  }
  return 0;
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

// A day by its plain name and its hidden names under the old key and the new one.
struct Rekeyed {
  std::string plain;
  std::string old_hidden;
  std::string new_hidden;
};

// Reads the sealed file `name` with `key`: 1 when it opens (`text`), 0 when it is missing, -1
// (errno set) when it cannot be read, -2 when it is no sealed file of that key.
int sealed_text(HostFiles& host, const std::string& folder, const std::string& name,
                const SecretBytes& key, FileText& text, mode_t& mode) {
  std::string raw;
  if (name.empty() || !read_file(host, path_in(folder, name), raw, mode)) {
    return name.empty() || errno == ENOENT ? 0 : -1;
  }
  const bool sealed = is_sealed(raw);
  text = text_of(raw, &key, name);
  wipe_string(raw);
  if (sealed && text.sealed) return 1;
  wipe_string(text.bytes);
  return sealed ? -2 : -3;
}

// Seals one day again under `new_key`, to its new hidden name: a day the new key opens there is
// done (its old file goes); one the old key opens under its old hidden name (or, sealed by an
// earlier build, under its plain name) is written whole under the new one. A plain file is left
// alone (no locking of the diary's own sealed it). 0, the errno, or kRefused (a sealed file
// neither key opens).
int turn_day_to(HostFiles& host, const std::string& folder, const Rekeyed& day,
                const SecretBytes& old_key, const SecretBytes& new_key, Extents& extents,
                Report* report) {
  FileText text;
  mode_t mode = 0600;
  const std::string bound = sealed::bound_name(day.new_hidden);
  int got = sealed_text(host, folder, day.new_hidden, new_key, text, mode);
  if (got == 1) {
    wipe_string(text.bytes);
    extents[bound] = text.extent;
    return day.old_hidden.empty() ? 0 : host_files::remove_file(host, folder, day.old_hidden);
  }
  if (got == -1) return errno;
  if (got == -2) return refuse(report, Refusal::changed_file, {day.new_hidden});
  std::string from = day.old_hidden;
  got = got == -3 ? -3 : sealed_text(host, folder, from, old_key, text, mode);
  if (got == 0 && !day.plain.empty()) {
    from = day.plain;
    got = sealed_text(host, folder, from, old_key, text, mode);
    if (got == -2) got = sealed_text(host, folder, from, new_key, text, mode);
  }
  if (got == 0 || got == -3) return 0;
  if (got == -1) return errno;
  if (got < 0) return refuse(report, Refusal::changed_file, {from});
  std::string out = sealed_whole(text.bytes, new_key, bound, extents);
  wipe_string(text.bytes);
  const int error = move_into(host, folder, from, day.new_hidden, out, mode);
  wipe_string(out);
  return error;
}

// Seals the index again under `new_key`, with the days' extents as they are now.
int turn_index_to(HostFiles& host, const std::string& folder, const std::string& name,
                  const SecretBytes& old_key, const SecretBytes& new_key, Extents& extents,
                  Report* report) {
  FileText text;
  mode_t mode = 0600;
  int got = sealed_text(host, folder, name, new_key, text, mode);
  if (got == 1) {
    wipe_string(text.bytes);
    return 0;
  }
  if (got == 0 || got == -3) return 0;
  if (got == -1) return errno;
  got = sealed_text(host, folder, name, old_key, text, mode);
  if (got == -1) return errno;
  if (got != 1) return refuse(report, Refusal::changed_file, {name});
  std::string out = sealed_whole(text.bytes, new_key, sealed::bound_name(name), extents);
  wipe_string(text.bytes);
  const int error = move_into(host, folder, name, name, out, mode);
  wipe_string(out);
  return error;
}

// The days of a folder in the middle of a re-key: the index names them under whichever key
// seals it now; a hidden file no name gives is named by a date where either key gives it one.
std::vector<Rekeyed> rekeyed_days(HostFiles& host, const std::string& folder,
                                  const SecretBytes& old_key, const SecretBytes& new_key,
                                  std::string& index) {
  const std::vector<std::string> plain = plain_names(host, folder, &old_key, &new_key);
  const SecretBytes old_names = hidden_names::name_key(old_key);
  const SecretBytes new_names = hidden_names::name_key(new_key);
  std::set<std::string> unnamed = hidden_files(folder);
  std::vector<Rekeyed> days;
  for (const std::string& name : plain) {
    if (sealed::bound_name(name) == sealed::kIndexBound) {
      index = name;
      continue;
    }
    days.push_back({name, hidden_names::hidden_name(old_names, name),
                    hidden_names::hidden_name(new_names, name)});
    unnamed.erase(days.back().old_hidden);
    unnamed.erase(days.back().new_hidden);
  }
  if (!unnamed.empty()) {
    std::vector<Named> by_old;
    std::vector<Named> by_new;
    name_by_dates(old_names, unnamed, by_old);
    name_by_dates(new_names, unnamed, by_new);
    for (const Named& day : by_old)
      days.push_back({day.plain, day.hidden, hidden_names::hidden_name(new_names, day.plain)});
    for (const Named& day : by_new)
      days.push_back({day.plain, hidden_names::hidden_name(old_names, day.plain), day.hidden});
  }
  // A hidden file that neither key names by any name of the diary is left as it stands.
  return days;
}

}  // namespace

int rekey(HostFiles& host, const std::string& folder, const SecretBytes& old_key,
          const SecretBytes& new_key, const Progress& progress, Report* report) {
  std::string index;
  const std::vector<Rekeyed> days = rekeyed_days(host, folder, old_key, new_key, index);
  const std::size_t total = days.size() + (index.empty() ? 0 : 1);
  Extents extents;
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (int e = turn_day_to(host, folder, days[i], old_key, new_key, extents, report)) return e;
    if (progress) progress(i + 1, total);
  }
  if (!index.empty()) {
    if (int e = turn_index_to(host, folder, index, old_key, new_key, extents, report)) return e;
    if (progress) progress(total, total);
  }
  remove_temporaries(host, folder);
  return 0;
}

}  // namespace quillbox::diary_lock
