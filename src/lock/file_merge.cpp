// The merge of a stored file: each side opened into its plain bytes, merged, sealed again where a
// side was sealed. Ours' own records are kept as they are and the merged rest appended after
// them, so that a sealed day only grows, as typing grows it.
#include "lock/file_merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "files/host_files.h"
#include "files/whole_files.h"
#include "lock/diary_key.h"
#include "lock/diary_lock.h"
#include "lock/hidden_names.h"
#include "lock/sealed_files.h"
#include "lock/sealed_records.h"
#include "store/diary_merge.h"

namespace quillbox::file_merge {

namespace {

using host_files::last_part;

std::span<const std::uint8_t> as_span(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// One side opened: its plain bytes, and for a sealed one where its records end.
struct Side {
  bool sealed = false;
  bool ok = true;
  sealed::Opened opened;
  std::string plain;

  ~Side() {
    wipe_string(plain);
    wipe_string(opened.bytes);
  }
};

// The keys a sealed side may be sealed with: the diary's own, then the one it had before.
struct Keys {
  const SecretBytes* key;
  const SecretBytes* old_key;
};

void open_side(std::string_view raw, std::string_view name, Keys keys, Side& side) {
  if (!is_sealed(raw)) {
    side.plain.assign(raw);
    return;
  }
  side.sealed = true;
  side.ok = false;
  for (const SecretBytes* key : {keys.key, keys.old_key}) {
    if (key == nullptr || side.ok) continue;
    wipe_string(side.opened.bytes);
    side.opened = sealed::open_file(as_span(raw), *key, name);
    side.ok = side.opened.result == sealed::Opened::Result::ok;
  }
  side.plain = side.opened.bytes;
}

// The plain merge: by the base, or as two copies where none is known.
Bytes merged_plain(diary_merge::FileKind kind, const Side* base, const Side& ours,
                   const Side& theirs) {
  const bool index = kind == diary_merge::FileKind::index;
  if (base == nullptr) {
    return index ? diary_merge::merge_index_copies(ours.plain, theirs.plain)
                 : diary_merge::merge_day_copies(ours.plain, theirs.plain);
  }
  return index ? diary_merge::merge_index(base->plain, ours.plain, theirs.plain)
               : diary_merge::merge_day(base->plain, ours.plain, theirs.plain);
}

// The merged bytes sealed: after ours' own records when it is sealed and the merge begins with
// its bytes, otherwise as a new sealed file.
Bytes sealed_result(std::string_view name, std::string_view ours_raw, const Side& ours,
                    const std::string& plain, const SecretBytes& key) {
  const std::string bound = sealed::bound_name(name);
  if (ours.sealed && plain.compare(0, ours.plain.size(), ours.plain) == 0) {
    Bytes out(ours_raw.substr(0, ours.opened.records_end));
    if (plain.size() == ours.plain.size()) return out;
    sealed::seal_put(out, key, ours.opened.header, bound, out.size(), ours.plain.size(),
                     std::string_view(plain).substr(ours.plain.size()));
    return out;
  }
  return sealed_whole(name, plain, key);
}

}  // namespace

Bytes sealed_whole(std::string_view name, std::string_view plain, const SecretBytes& key) {
  const std::string bound = sealed::bound_name(name);
  const sealed::Header header = sealed::new_header();
  Bytes out(header.begin(), header.end());
  sealed::seal_put(out, key, header, bound, sealed::kHeaderSize, 0, plain);
  if (plain.empty()) sealed::seal_cut(out, key, header, bound, sealed::kHeaderSize, 0);
  return out;
}

int seal_plain_files(HostFiles& host, const std::string& folder, const SecretBytes& key) {
  int sealed_count = 0;
  std::vector<std::string> moved;
  for (const std::string& name : diary_lock::plain_files(host, folder)) {
    // A day under its plain name goes to its hidden name; the index keeps its name.
    const std::string to =
        hidden_names::takes_hidden_name(name) ? hidden_names::hidden_name_of(key, name) : name;
    std::string plain;
    int error = host_files::read_file(host, host_files::path_in(folder, name), plain);
    if (error == 0) {
      Bytes out = sealed_whole(to, plain, key);
      error = host_files::replace_file(host, folder, to, out, 0600, diary_lock::kTemporaryEnd);
      wipe_string(out);
    }
    wipe_string(plain);
    if (error == 0 && to != name) {
      error = host_files::remove_file(host, folder, name);
      moved.push_back(to);
    }
    if (error != 0) {
      errno = error;
      return -1;
    }
    ++sealed_count;
  }
  if (!moved.empty() && record_days(host, folder, key, moved) < 0) return -1;
  return sealed_count;
}

int record_days(HostFiles& host, const std::string& folder, const SecretBytes& key,
                const std::vector<std::string>& days) {
  SecretBytes own_key(key.size());
  std::copy(key.data(), key.data() + key.size(), own_key.data());
  // A seam of its own, so that the index is read as the merge left it.
  SealedFiles seam(host);
  seam.seal(
      folder, [](std::string_view name) { return !diary_lock::is_lock_work_name(name); },
      std::move(own_key));
  const std::map<std::string, sealed::Extent> recorded = seam.extents();
  int count = 0;
  for (const std::string& name : days) {
    std::string raw;
    if (host_files::read_file(host, host_files::path_in(folder, name), raw) != 0 || !is_sealed(raw))
      continue;
    sealed::Opened opened = sealed::open_file(as_span(raw), key, sealed::bound_name(name));
    wipe_string(opened.bytes);
    if (opened.result != sealed::Opened::Result::ok) continue;
    const auto found = recorded.find(sealed::bound_name(name));
    if (found != recorded.end() && found->second == opened.extent) continue;
    if (int error = seam.record_extent_of(name)) {
      errno = error;
      return -1;
    }
    ++count;
  }
  return count;
}

bool is_sealed(std::string_view file) {
  return sealed::has_header(as_span(file));
}

bool opens_with(std::string_view name, std::string_view file, const SecretBytes& key) {
  sealed::Opened opened =
      sealed::open_file(as_span(file), key, sealed::bound_name(last_part(name)));
  wipe_string(opened.bytes);
  return opened.result == sealed::Opened::Result::ok;
}

namespace {

Result merge_sides(std::string_view path, const std::string_view* base, std::string_view ours,
                   std::string_view theirs, Keys keys) {
  const SecretBytes* key = keys.key;
  const std::string_view name = last_part(path);
  const diary_merge::FileKind kind = diary_merge::kind_of(name);
  if (kind == diary_merge::FileKind::other) return {Outcome::not_diary_file, {}};
  if (kind == diary_merge::FileKind::key_file) {
    // Two copies of one key file without a base: the same file, one missing, or a clash.
    const std::string_view key_base = base ? *base : diary_merge::common_beginning(ours, theirs);
    std::optional<Bytes> merged = diary_merge::merge_key_file(key_base, ours, theirs);
    if (!merged) return {Outcome::password_clash, {}};
    return {Outcome::merged, std::move(*merged)};
  }
  // An empty base is no known base: git gives one for a file that both sides added (a day
  // begun on both machines), whose common beginning then is the ancestor, not doubled.
  if (base != nullptr && base->empty()) base = nullptr;
  Side base_side;
  Side our_side;
  Side their_side;
  open_side(ours, name, keys, our_side);
  open_side(theirs, name, keys, their_side);
  if (base) open_side(*base, name, keys, base_side);
  const bool any_sealed = base_side.sealed || our_side.sealed || their_side.sealed;
  if (any_sealed && key == nullptr) return {Outcome::needs_key, {}};
  if (!our_side.ok || !their_side.ok) return {Outcome::unreadable, {}};
  // A sealed base that neither key opens (sealed under a key the diary had before the last
  // two): the sides, which do open, merge as two copies.
  const bool base_known = base != nullptr && base_side.ok;
  std::string plain = merged_plain(kind, base_known ? &base_side : nullptr, our_side, their_side);
  Result result{Outcome::merged, {}};
  if (key != nullptr) {
    result.bytes = sealed_result(name, ours, our_side, plain, *key);
    wipe_string(plain);
  } else {
    result.bytes = std::move(plain);
  }
  return result;
}

}  // namespace

Result merge_stored(std::string_view name, std::string_view base, std::string_view ours,
                    std::string_view theirs, const SecretBytes* key, const SecretBytes* old_key) {
  return merge_sides(name, &base, ours, theirs, {key, old_key});
}

Result merge_stored(std::string_view name, std::string_view ours, std::string_view theirs,
                    const SecretBytes* key, const SecretBytes* old_key) {
  return merge_sides(name, nullptr, ours, theirs, {key, old_key});
}

}  // namespace quillbox::file_merge
