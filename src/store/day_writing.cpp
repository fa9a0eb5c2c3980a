// Writing a day's keys: the order of the files' changes and the names of its steps.
#include "store/day_writing.h"

#include "basics/run_error.h"
#include "store/diary_names.h"

namespace quillbox {

namespace {

// The diary writes on this channel alone.
constexpr int kChannel = 1;

// Whether a day file of this name exists (in any case of its letters).
bool day_file_exists(Files& files, std::string_view date) {
  try {
    files.open_file("i", kChannel, date);
  } catch (const RunError& error) {
    if (error.number() == err::file_not_found) return false;
    throw;
  }
  files.close_file(kChannel);
  return true;
}

}  // namespace

std::string_view step_words(WriteStep step) {
  switch (step) {
    case WriteStep::use_date_as_name:
      return "use this date as a file name";
    case WriteStep::read_index:
      return "read the date index";
    case WriteStep::create_day_file:
      return "create the day file";
    case WriteStep::add_date:
      return "add the date to the index";
    case WriteStep::open_day_file:
      return "open the day file";
    case WriteStep::store_text:
      return "store the typed text";
    case WriteStep::save_day_file:
      return "save the day file";
  }
  return {};
}

void DayWriting::check_name(std::string_view date) {
  step_ = WriteStep::use_date_as_name;
  index_after_ = IndexAfterFailure::untouched;
  if (!names_file_in_diary_folder(date)) throw RunError(err::bad_file_name);
}

bool DayWriting::date_on_file(std::string_view date) {
  step_ = WriteStep::read_index;
  index_after_ = IndexAfterFailure::untouched;
  if (!keep_dates_) return index_holds(files_, kChannel, date);
  // A failed reading is raised for this date, and tried again for the next.
  if (!dates_) dates_ = index_dates(files_, kChannel);
  return dates_->count(Bytes(date)) != 0;
}

bool DayWriting::add_day(std::string_view date) {
  // The day file is made before its date enters the index, so the index never names a date
  // whose file could not be created.
  const bool is_new = create_day(date);
  step_ = WriteStep::add_date;
  append_date_line(files_, kChannel, date, index_after_);
  if (dates_) dates_->insert(Bytes(date));
  return is_new;
}

bool DayWriting::create_day(std::string_view date) {
  check_name(date);
  step_ = WriteStep::create_day_file;
  const bool exists = day_file_exists(files_, date);
  files_.open_file("a", kChannel, date);
  files_.close_file(kChannel);
  return !exists;
}

void DayWriting::add_dates(std::span<const Bytes> dates) {
  step_ = WriteStep::add_date;
  index_after_ = IndexAfterFailure::untouched;
  if (dates.empty()) return;
  // One store: the dates one to a line.
  Bytes lines;
  for (const Bytes& date : dates) {
    if (!lines.empty()) lines += "\r\n";
    lines += date;
  }
  append_date_line(files_, kChannel, lines, index_after_);
  if (dates_) dates_->insert(dates.begin(), dates.end());
}

void DayWriting::open_day(std::string_view date) {
  step_ = WriteStep::open_day_file;
  files_.open_file("a", kChannel, date);
  step_ = WriteStep::store_text;
}

void DayWriting::store_keys(std::string_view keys) {
  step_ = WriteStep::store_text;
  files_.write_text(kChannel, keys);
}

void DayWriting::store_whole(std::string_view keys) {
  step_ = WriteStep::store_text;
  files_.store_text(kChannel, keys);
}

void DayWriting::save_day() {
  step_ = WriteStep::save_day_file;
  files_.close_file(kChannel);
}

std::string_view DayWriting::failure_words(int number) const {
  // A lock refusal can only come from another diary writing that day, or adding its own date.
  const bool day_file = step_ == WriteStep::open_day_file || step_ == WriteStep::create_day_file;
  if (day_file && number == err::permission_denied) return "This day is open in another diary.";
  if (step_ == WriteStep::add_date && number == err::permission_denied) {
    return "The date list is open in another diary.";
  }
  if (number == err::sealed_file_older) return kOlderFileWords;
  if (number == err::sealed_file_changed) {
    return step_ == WriteStep::add_date ? kChangedIndexWords : kChangedFileWords;
  }
  return error_message(number);
}

std::string_view DayWriting::index_words() const {
  switch (index_after_) {
    case IndexAfterFailure::untouched:
      return {};
    case IndexAfterFailure::cut_back:
      return "The index is left as it was before.";
    case IndexAfterFailure::maybe_part_of_a_line:
      return "The index could not be cut back and may end in part of a line.";
  }
  return {};
}

}  // namespace quillbox
