// The days of a diary folder as the command line reads them: the dates of the index and each
// day's text, through the console's file channels and without changing anything in the folder
// (files are only opened for reading, which takes no lock and creates nothing).
#pragma once

#include <functional>
#include <string_view>

#include "cli/day_text.h"
#include "console/bytes.h"
#include "console/files.h"

namespace quillbox {

// Every date of the index "qldates.lst", in index order, read item by item as the date list
// reads it; a date that stands in it more than once only the first time. Stops early when
// `visit` returns false. Raises RunError: 53 when there is no index.
void for_each_index_date(Files& files, const std::function<bool(const Bytes& date)>& visit);

// A day file open for reading. Opening raises RunError: 53 when the date has no day file (a
// date that would name a file outside the folder has none), or what the open met.
class DayFile {
 public:
  DayFile(Files& files, std::string_view date);
  ~DayFile();
  DayFile(const DayFile&) = delete;
  DayFile& operator=(const DayFile&) = delete;

  // Replays the whole file into `text`, finish() included, in blocks; stops early when
  // `go_on` returns false. Raises RunError when a read fails.
  void replay_into(DayText& text, const std::function<bool()>& go_on);

 private:
  Files& files_;
};

}  // namespace quillbox
