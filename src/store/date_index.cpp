// Reading and appending the date index.
#include "store/date_index.h"

#include "console/run_error.h"
#include "store/diary_names.h"
#include "store/stored_bytes.h"

namespace quillbox {

namespace {

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
constexpr std::string_view kLineEnd = "\r\n";

// Whether the index's text before the append position ends in part of a line: its last byte
// that is not a blank is neither line end byte. Blanks after a line end are no item (the item
// reading skips them), so the new date may follow them.
bool ends_in_part_of_a_line(Files& files, int channel) {
  const int last = last_byte_before_append(files, channel, ' ');
  return last >= 0 && last != kCr && last != kLf;
}

}  // namespace

void open_index(Files& files, int channel) {
  open_stored(files, channel, StoredOpen::reading, kIndexName);
}

bool index_at_end(Files& files, int channel) {
  return stored_at_end(files, channel);
}

Bytes next_index_item(Files& files, int channel) {
  return read_stored_item(files, channel);
}

bool index_holds(Files& files, int channel, std::string_view date) {
  try {
    open_index(files, channel);
    while (!index_at_end(files, channel)) {
      if (next_index_item(files, channel) == date) {
        close_stored(files, channel);
        return true;
      }
    }
  } catch (const RunError& failure) {
    if (failure.number() != err::file_not_found && failure.number() != err::input_past_end) {
      throw;
    }
  }
  close_stored(files, channel);
  return false;
}

void append_date_line(Files& files, int channel, std::string_view date, IndexAfterFailure& after) {
  after = IndexAfterFailure::untouched;
  open_stored(files, channel, StoredOpen::appending, kIndexName);
  try {
    if (ends_in_part_of_a_line(files, channel)) append_stored(files, channel, kLineEnd);
    append_stored(files, channel, date);
    append_stored(files, channel, kLineEnd);
    close_stored(files, channel);
  } catch (const RunError&) {
    after = discard_stored(files, channel) ? IndexAfterFailure::cut_back
                                           : IndexAfterFailure::maybe_part_of_a_line;
    throw;
  }
}

}  // namespace quillbox
