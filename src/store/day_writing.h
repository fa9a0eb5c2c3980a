// The rules of writing a day, for the editor (W) and for `quillbox write` alike: a date that
// names no file in the folder is refused; a new date gets its day file first (one that is there
// although the index lacks its date keeps its text) and then its index line; the keys go to the
// day file as they come, Backspace as byte 29; the day file is saved at the end. Everything on
// channel 1, the only channel the diary writes on. A failure is raised as it comes, and the
// step that met it, with what it left of the index, stays for the report.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>

#include "basics/bytes.h"
#include "files/files.h"
#include "store/date_index.h"

namespace quillbox {

// What writing was doing, as its failure notice names it.
enum class WriteStep : std::uint8_t {
  use_date_as_name,
  read_index,
  create_day_file,
  add_date,
  open_day_file,
  store_text,
  save_day_file,
};

// The words for a step, after "Could not ".
std::string_view step_words(WriteStep step);

class DayWriting {
 public:
  explicit DayWriting(Files& files) : files_(files) {}

  // Raises RunError 52 "Bad file name" for a date that would name a path outside the folder.
  void check_name(std::string_view date);
  // For a run of many days (an import): the index is read once, at the next date_on_file, and
  // the dates added after it are kept beside what it held, instead of a search of the whole
  // index for each date. A date that another diary adds meanwhile is not seen: its day file
  // keeps its text, and the index then names the date twice.
  void keep_dates() { keep_dates_ = true; }
  // The search of the whole index for the date (see index_holds), or of the dates kept.
  bool date_on_file(std::string_view date);
  // A date that the index lacks: its day file made when missing, then its line added to the
  // index. Returns whether the day file is new.
  bool add_day(std::string_view date);
  // For a run of many days (an import), the two halves of add_day apart: the day file made when
  // missing (returns whether it is new), and later the dates of every day so made added to the
  // index in one store, so that the index names only days whose files are whole on the disk.
  bool create_day(std::string_view date);
  void add_dates(std::span<const Bytes> dates);
  // The day file open for appending, the keys, the day file saved.
  void open_day(std::string_view date);
  void store_keys(std::string_view keys);
  // The keys of a whole text (write, import) stored at once, not block by block.
  void store_whole(std::string_view keys);
  void save_day();

  WriteStep step() const { return step_; }
  // After a failure: what became of the index (untouched unless adding the date failed).
  IndexAfterFailure index_after() const { return index_after_; }
  // The failure's message for error `number` at this step; a lock refusal on the day file or
  // the index can only come from another diary.
  std::string_view failure_words(int number) const;
  // The line that tells what became of the index; empty when it was untouched.
  std::string_view index_words() const;

 private:
  Files& files_;
  WriteStep step_ = WriteStep::use_date_as_name;
  IndexAfterFailure index_after_ = IndexAfterFailure::untouched;
  bool keep_dates_ = false;
  std::optional<std::unordered_set<Bytes>> dates_;  // once read, with keep_dates
};

}  // namespace quillbox
