// Locking and unlocking a diary's files, so that a crash at any moment leaves a diary that the
// next start can finish: a work file "QLWORK.JNL" says which way the work goes, and each file is
// turned over on its own (written whole to "NAME.QLTMP", synced, renamed over the file, the
// folder synced).
//
// Locking:   the work file says "lock"; the key file is written; each plain file is sealed;
//            the work file goes.
// Unlocking: the work file says "unlock"; each sealed file is opened back into its plain bytes;
//            the key file goes; the work file goes.
// At start: a work file without a key file is the end of an unlocking or the start of a locking,
// with every file plain; it goes. A work file with a key file is work to be finished once the
// password has given the data key (`finish`).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "basics/secret_bytes.h"
#include "files/host_files.h"

namespace quillbox::diary_lock {

inline constexpr std::string_view kWorkName = "QLWORK.JNL";
inline constexpr std::string_view kTemporaryEnd = ".QLTMP";

// Whether a name of the folder belongs to the locking work (the key file, the work file and
// their temporary files), not to the diary's text: such a file is never sealed.
bool is_lock_work_name(std::string_view name);

// The diary's files in `folder`, by their names there: the index, every file that an index item
// names there, and every file named like a date (eight characters, "-" third and sixth). `key`
// reads a sealed index.
std::vector<std::string> diary_files(HostFiles& host, const std::string& folder,
                                     const SecretBytes* key);

// Whether the folder's index is a sealed file (a locked diary's, whatever its key file).
bool index_is_sealed(HostFiles& host, const std::string& folder);

enum class Work { none, lock, unlock };
// The work that a crash left; `none` also when the work file stands alone (it is then removed,
// with any temporary file of the work).
Work pending_work(HostFiles& host, const std::string& folder, bool key_file_present);

// Called after each file: files done, files in all.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// Locks a plain diary with `data_key`, whose key file's bytes are `key_file`. Returns 0 or the
// errno of the step that failed; the diary is then put back as it was where the host allows
// (false in `undone` when it could not be: the next start finishes the locking).
int lock(HostFiles& host, const std::string& folder, const SecretBytes& data_key,
         std::string_view key_file, const Progress& progress, bool& undone);
// Unlocks a locked diary: every file plain again, the key file removed. 0 or the errno.
int unlock(HostFiles& host, const std::string& folder, const SecretBytes& data_key,
           const Progress& progress);
// Finishes the work that a crash left, with the data key. 0 or the errno.
int finish(HostFiles& host, const std::string& folder, Work work, const SecretBytes& data_key,
           const Progress& progress);

}  // namespace quillbox::diary_lock
