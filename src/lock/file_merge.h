// One file of the diary merged as it stands on the disk: plain, or sealed with the data key of
// a locked diary (opened into its plain bytes, merged by the rules of store/diary_merge.h, and
// sealed again). The plain bytes stay in memory only and are wiped when done.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "basics/bytes.h"
#include "basics/secret_bytes.h"
#include "files/host_files.h"

namespace quillbox::file_merge {

enum class Outcome {
  merged,          // `bytes` is the merged file
  password_clash,  // the key file: both sides changed it differently
  needs_key,       // a side is sealed and no data key was given
  unreadable,      // a sealed side fails its check (or another key seals it)
  not_diary_file,  // the name is none of the diary's files
};

struct Result {
  Outcome outcome = Outcome::merged;
  Bytes bytes;
};

// Merges three versions of the diary file named `name` (a path's last part tells its kind). An
// empty `base` beside a sealed side is taken as none (both sides added the file).
// `key`: the data key of a locked diary, whose result is sealed (a plain side's keys sealed
// into it); null for a plain diary, whose sides must all be plain. `old_key`: the data key
// the diary had before a password was changed, which opens a side `key` does not (the base
// of a merge after the other machine's new password was taken). An empty `base` of a day or the
// index (a file both sides added) is merged as no known base.
Result merge_stored(std::string_view name, std::string_view base, std::string_view ours,
                    std::string_view theirs, const SecretBytes* key,
                    const SecretBytes* old_key = nullptr);
// The same without a known base: each file's common ancestor is the two sides' common
// beginning (of their plain bytes).
Result merge_stored(std::string_view name, std::string_view ours, std::string_view theirs,
                    const SecretBytes* key, const SecretBytes* old_key = nullptr);
// Whether the sealed file `file`, named `name`, opens with `key`.
bool opens_with(std::string_view name, std::string_view file, const SecretBytes& key);

// `plain` sealed as a new file named `name` (an empty one gets a record all the same: a sealed
// file is never its header alone).
Bytes sealed_whole(std::string_view name, std::string_view plain, const SecretBytes& key);

// Seals, in place, every diary file of a locked folder that holds plain bytes (those another
// side's merge brought in plain). The number sealed, or -1 with errno set.
int seal_plain_files(HostFiles& host, const std::string& folder, const SecretBytes& key);

// Records in a locked folder's index how far each of the day files `days` goes as it stands,
// where the index records it otherwise (a merge put them in place whole), so that none is
// refused as older than the index. The number recorded, or -1 with errno set.
int record_days(HostFiles& host, const std::string& folder, const SecretBytes& key,
                const std::vector<std::string>& days);

// Whether the bytes are a sealed file's.
bool is_sealed(std::string_view file);

}  // namespace quillbox::file_merge
