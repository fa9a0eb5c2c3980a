// The days of a diary folder read only: the dates of the index and each day's text, through
// the store's reading and without changing anything in the folder (files are only opened for
// reading, which takes no lock and creates nothing). For the command line.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "basics/bytes.h"
#include "files/files.h"
#include "store/day_text.h"
#include "store/index_items.h"

namespace quillbox {

// What is done with the items of the index, in index order.
struct IndexVisit {
  // A date, the first time it appears; returns whether its day file opened. A date is given
  // again when it appears again only past what SeenDates remembers.
  std::function<bool(const Bytes& date)> date;
  // An item too long to name a day: its first kLongestIndexItem bytes and its length. It is
  // given each time it appears.
  std::function<void(const Bytes& start, std::uint64_t length)> long_item;
  // Asked after each item: false ends the reading.
  std::function<bool()> go_on;
  // Told once the index is open, before its first item is read.
  std::function<void()> opened = [] {};
  // A date cut short by a crash (is_cut_short_date) that has no day file: given instead of to
  // `date`, each time it appears. Without it, such an item goes to `date` as any other.
  std::function<void(const Bytes& item)> cut_short;
};

// Reads the index "qldates.lst" item by item as the date list reads it, in memory that does
// not grow with the index. An empty item (an empty line) names no day and is passed over, as
// are blanks after the last item. Raises RunError: 53 when there is no index.
void for_each_index_date(Files& files, const IndexVisit& visit);

// Raised by a DayFile whose first bytes its check refuses: the day's file is a locked diary's, in
// a folder without the key file (a plain diary holds no sealed file).
struct SealedDayFile : std::exception {
  const char* what() const noexcept override { return "a sealed day file"; }
};

// A day file open for reading. Opening raises RunError: 53 when the date has no day file (a
// date that would name a file outside the folder has none), or what the open met. With
// With `refused_start` (a plain diary's files read as they are on the disk), a file whose first
// piece it says no to (one that begins as a sealed file does) raises SealedDayFile as it opens.
using RefusedStart = bool (*)(std::string_view first_piece);
class DayFile {
 public:
  DayFile(Files& files, std::string_view date, RefusedStart refused_start = nullptr);
  ~DayFile();
  DayFile(const DayFile&) = delete;
  DayFile& operator=(const DayFile&) = delete;

  // Replays the whole file into `text`, finish() included, in blocks; stops early when
  // `go_on` returns false. A file that comes whole in its first block (up to
  // Files::kReadAhead bytes) is not replayed at all when `worth_it` says no to its text.
  // Raises RunError when a read fails.
  void replay_into(DayText& text, const std::function<bool()>& go_on,
                   const std::function<bool(std::string_view whole)>& worth_it = {});

 private:
  Files& files_;
  // The first piece, read at the open to be looked at, and not yet replayed.
  std::unique_ptr<char[]> first_;
  std::size_t first_size_ = 0;
};

// The bytes of a day file up to its first byte 26, or nothing when the date has no day file
// (known at once in a listed folder: Files::list_folder). Raises RunError for any other
// failure.
std::optional<Bytes> day_file_bytes(Files& files, std::string_view date);

}  // namespace quillbox
