// Locking and unlocking a diary's files, so that a crash at any moment leaves a diary that the
// next start can finish: a work file "QLWORK.JNL" (lock/work_file.h), sealed with the data
// key, says which way the work goes and names every file it turns over with a keyed hash of
// its plain bytes; each file is turned over on its own (written whole to "NAME.QLTMP", synced,
// renamed over the file, the folder synced).
//
// Locking:   every diary file read and hashed (a link refuses the locking); the work file
//            written ("lock"); the key file written; each file sealed (a day written under its
//            hidden name, lock/hidden_names.h, then its plain name removed); the work file goes.
// Unlocking: every sealed file opened and hashed first (one that does not open refuses the
//            unlocking, before anything is turned, and so does a hidden file that no name of
//            the diary gives); the work file ("unlock"); each file opened back into its plain
//            bytes under its plain name (the hidden one removed); the key file goes; the work
//            file goes. A crash between the two names of one file leaves both, the same bytes
//            in each: the work finished at the next start takes either.
// At start: a work file without a key file is the end of an unlocking or the start of a locking,
// with every file plain; it goes. A work file with a key file is work to be finished once the
// password has given the data key (`finish`): only when it opens, and only the files it names
// and whose bytes it knows are turned over. A plain file it does not name is left alone.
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
// names there, and every file named like a date (eight characters, "-" third and sixth). With
// `key` (which reads a sealed index), each day by its hidden name (where no file of the day's
// plain name alone stands), and every hidden file of the folder.
std::vector<std::string> diary_files(HostFiles& host, const std::string& folder,
                                     const SecretBytes* key);

// Whether any diary file of the folder (the index, a file named like a date or a hidden day) begins
// with a sealed file's header: then the folder is a locked diary's, whatever its key file.
bool any_file_sealed(HostFiles& host, const std::string& folder);
// Whether the folder's index is sealed (for a command that only reads, whose day files are
// looked at as they are read).
bool index_sealed(HostFiles& host, const std::string& folder);
// Whether the folder holds a file named like a hidden day (lock/hidden_names.h).
bool any_hidden_day(const std::string& folder);
// The diary files of a locked folder (the index, the files named like a date or a hidden day) that
// hold plain bytes: none of them was sealed by the diary.
std::vector<std::string> plain_files(HostFiles& host, const std::string& folder);

enum class Work { none, lock, unlock, foreign };
// A plain diary's work file (no key file): what a crash left at the start of a locking or the
// end of an unlocking, with every file plain. It goes, with any temporary file of the work.
void clear_stale_work(HostFiles& host, const std::string& folder);
// The work that a crash left in a locked diary: `foreign` when the work file does not open
// with the data key and the key file `key_file`.
Work pending_work(HostFiles& host, const std::string& folder, const SecretBytes& data_key,
                  std::string_view key_file);

// Why the work was refused (the functions then return kRefused), and what it left alone.
enum class Refusal { none, foreign_work, changed_file, older_file, linked_files };
inline constexpr int kRefused = -1;
struct Report {
  Refusal refusal = Refusal::none;
  std::vector<std::string> names;       // the files the refusal is about
  std::vector<std::string> left_plain;  // plain files no work file named: not sealed
};

// Called after each file: files done, files in all.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// Locks a plain diary with `data_key`, whose key file's bytes are `key_file`. Returns 0, the
// errno of the step that failed, or kRefused (a diary file is a link: nothing changed); after a
// failure the diary is put back as it was where the host allows (false in `undone` when it
// could not be: the next start finishes the locking).
int lock(HostFiles& host, const std::string& folder, const SecretBytes& data_key,
         std::string_view key_file, const Progress& progress, bool& undone,
         Report* report = nullptr);
// Unlocks a locked diary: every file plain again, the key file removed. 0, the errno, or
// kRefused (a file that does not open: nothing changed).
int unlock(HostFiles& host, const std::string& folder, const SecretBytes& data_key,
           std::string_view key_file, const Progress& progress, Report* report = nullptr);
// Seals every file of a locked diary again under `new_key` (the index last, with its days'
// extents anew). A file the new key opens is done already, so a re-key cut short by a crash is
// finished by running it again (the key file in the middle of a re-key holds both keys). 0, the
// errno, or kRefused (a sealed file that neither key opens: the files before it stay turned).
int rekey(HostFiles& host, const std::string& folder, const SecretBytes& old_key,
          const SecretBytes& new_key, const Progress& progress, Report* report = nullptr);
// A diary locked by an earlier build bears its days' dates as their names: each day sealed
// under its plain name is sealed anew under its hidden name (and the plain one goes), and the
// index records the days' extents anew. Nothing happens where no such day is left, so a crash
// in the middle is finished by running it again. 0 or the errno.
int hide_day_names(HostFiles& host, const std::string& folder, const SecretBytes& data_key);
// Whether any day is still sealed under its plain name (work for hide_day_names).
bool days_to_hide(HostFiles& host, const std::string& folder, const SecretBytes& data_key);
// Finishes the work that a crash left, in the direction `work` (an unlocking cut short may be
// turned back into a locking), with the data key. 0, the errno, or kRefused.
int finish(HostFiles& host, const std::string& folder, Work work, const SecretBytes& data_key,
           std::string_view key_file, const Progress& progress, Report* report = nullptr);

}  // namespace quillbox::diary_lock
