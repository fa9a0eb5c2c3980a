// The date index "qldates.lst": the dates that have text, one line (the date and CR LF) each,
// in the order first written. Read whole, item by item, by the date list, "+" and the writer's
// search (the bounded reading of the command line is store/index_items.h); a new date is
// appended as one whole line.
#pragma once

#include <string_view>
#include <unordered_set>

#include "basics/bytes.h"
#include "files/files.h"

namespace quillbox {

// The date list and "+": the index open for reading on `channel`, and its items one by one.
void open_index(Files& files, int channel);
bool index_at_end(Files& files, int channel);
Bytes next_index_item(Files& files, int channel);

// The writer's search through the whole index on `channel`: whether an item is the date. A
// missing index, or one whose rest is only blanks, does not hold it; any other failure is
// raised (it is then unknown whether the date is there). The channel is closed on return.
bool index_holds(Files& files, int channel, std::string_view date);

// Every item of the index on `channel`, read as index_holds reads it (a missing index holds
// none; any other failure is raised). The channel is closed on return.
std::unordered_set<Bytes> index_dates(Files& files, int channel);

// What a failed append left in the index.
enum class IndexAfterFailure { untouched, cut_back, maybe_part_of_a_line };

// Appends the date and CR LF to the index (created when missing) on `channel`, as one store at
// the close. An index whose last byte that is not a blank is no line end (part of a line left
// by a full disk or a hand edit) first gets CR LF, so that the new date is a line of its own;
// the index is never rewritten otherwise. A store that fails part-way is cut back to the
// index's length before the append (`after` says how that went) and the failure is raised.
void append_date_line(Files& files, int channel, std::string_view date, IndexAfterFailure& after);

}  // namespace quillbox
