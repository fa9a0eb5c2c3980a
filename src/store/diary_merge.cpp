// The merge rules of the diary's files.
#include "store/diary_merge.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "files/host_files.h"
#include "store/character_view.h"
#include "store/day_text.h"
#include "store/diary_names.h"
#include "store/key_replay.h"
#include "text/print_rules.h"

namespace quillbox::diary_merge {

namespace {

constexpr char kEnter = 13;
constexpr char kLineFeed = 10;
constexpr char kEndOfText = 26;

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool starts_with(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// The side that holds the other whole at its start, when one does.
std::optional<std::string_view> longer_of(std::string_view ours, std::string_view theirs) {
  if (starts_with(ours, theirs)) return ours;
  if (starts_with(theirs, ours)) return theirs;
  return std::nullopt;
}

// How many of the first lines of `a` and `b` are the same.
std::size_t common_lines(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  const auto [ends_a, ends_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  (void)ends_b;
  return static_cast<std::size_t>(ends_a - a.begin());
}

// How far back before its start a run of keys can reach when replayed (Backspace, the cursor
// moves, home): the cells before the place it starts at, by the printing rules, on a view whose
// bottom row is the one it starts on (the worst case: there a move down or a new line gains no
// row, while a move up still loses one) and whose top is far enough that nothing stops it.
class Reach {
 public:
  static std::int64_t of(std::string_view keys) {
    Reach reach;
    for (char key : keys)
      print_rules::print_byte(reach, static_cast<std::uint8_t>(key));
    return reach.most_;
  }

  int row() const { return row_; }
  int column() const { return column_; }
  void set_row(int row) {
    row_ = row;
    note();
  }
  void set_column(int column) {
    column_ = column;
    note();
  }
  static int view_top() { return 1; }
  static int view_bottom() { return kStart; }
  static bool in_view() { return true; }
  static void write_glyph(std::uint8_t) {}
  static void scroll_view() {}
  void clear_view() { most_ = kWholeView; }
  static void ring_bell() {}

 private:
  static constexpr int kStart = 1 << 20;
  static constexpr std::int64_t kWholeView = std::int64_t{kStart} * print_rules::kColumns;

  void note() {
    const std::int64_t back = std::int64_t{kStart - row_} * print_rules::kColumns - (column_ - 1);
    most_ = std::max(most_, back);
  }

  int row_ = kStart;
  int column_ = 1;
  std::int64_t most_ = 0;
};

// The Enters that take the cursor, after `ours` is replayed, to the start of a row below every
// row of its text that stands at or below the cursor (the cursor moves and home can leave it
// above words already typed).
std::size_t enters_below(std::string_view ours) {
  CharacterView view(kTextViewBottom, nullptr);
  // From where the editor and the reader begin a day, as the day's lines are read off.
  view.place_cursor(DayText::kFirstRow, 1);
  replay_keys(view, ours);
  const int cursor_row = std::min(view.row_now(), view.bottom());
  int lowest = view.column() > 1 ? cursor_row : cursor_row - 1;
  for (int row = cursor_row; row <= view.bottom(); ++row) {
    const CharacterView::Row cells = view.row(row);
    if (std::any_of(cells.begin(), cells.end(), [](char c) { return c != ' '; })) lowest = row;
  }
  return static_cast<std::size_t>(lowest - cursor_row + 1);
}

// The empty rows that keep `keys`, printed from the start of a row, off the rows above: as many
// as its reach needs, at most those of a whole text view above its bottom row (home and the
// cursor moves stay inside the view).
std::size_t empty_rows_for(std::string_view keys) {
  constexpr std::int64_t kViewRowsAbove = 20;
  const std::int64_t reach = Reach::of(keys);
  const std::int64_t rows = (reach + print_rules::kColumns - 1) / print_rules::kColumns;
  return static_cast<std::size_t>(std::min(rows, kViewRowsAbove));
}

}  // namespace

FileKind kind_of(std::string_view path) {
  const std::string_view name = host_files::last_part(path);
  if (same_name(name, kIndexName)) return FileKind::index;
  if (same_name(name, kKeyFileName)) return FileKind::key_file;
  if (is_date_form(name) || is_hidden_day_name(name)) return FileKind::day;
  return FileKind::other;
}

std::string_view as_read(std::string_view file) {
  return file.substr(0, file.find(kEndOfText));
}

std::string_view common_beginning(std::string_view a, std::string_view b) {
  const auto [end_a, end_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  (void)end_b;
  return a.substr(0, static_cast<std::size_t>(end_a - a.begin()));
}

std::string_view common_ancestor(std::string_view a, std::string_view b) {
  const std::string_view common = common_beginning(as_read(a), as_read(b));
  const std::size_t enter = common.rfind(kEnter);
  if (enter == std::string_view::npos) return common.substr(0, 0);
  const std::size_t after = enter + 1;
  const bool line_feed =
      after < a.size() && a[after] == kLineFeed && after < b.size() && b[after] == kLineFeed;
  return common.substr(0, line_feed ? after + 1 : after);
}

Bytes merge_day_copies(std::string_view ours, std::string_view theirs) {
  ours = as_read(ours);
  theirs = as_read(theirs);
  const std::string_view ancestor = common_ancestor(ours, theirs);
  const std::string_view their_added = theirs.substr(ancestor.size());
  if (ours.find(their_added, ancestor.size()) != std::string_view::npos) return Bytes(ours);
  return merge_day(ancestor, ours, theirs);
}

Bytes merge_index_copies(std::string_view ours, std::string_view theirs) {
  return merge_index(common_ancestor(ours, theirs), ours, theirs);
}

Bytes merge_day(std::string_view base, std::string_view ours, std::string_view theirs) {
  ours = as_read(ours);
  theirs = as_read(theirs);
  if (const auto longer = longer_of(ours, theirs)) return Bytes(*longer);
  // What both sides kept of the base: the part of it that both still begin with.
  const std::size_t kept = common_beginning(common_beginning(as_read(base), ours), theirs).size();
  const std::string_view theirs_added = theirs.substr(kept);
  Bytes merged(ours);
  const std::size_t line_end = merged.size() > kept && merged.back() != kEnter ? 1 : 0;
  merged.append(std::max(line_end, enters_below(ours)) + empty_rows_for(theirs_added), kEnter);
  merged.append(theirs_added);
  return merged;
}

std::vector<std::string_view> index_lines(std::string_view index) {
  index = as_read(index);
  std::vector<std::string_view> lines;
  while (!index.empty()) {
    const std::size_t end = index.find(kEnter);
    lines.push_back(index.substr(0, end));
    if (end == std::string_view::npos) break;
    std::size_t next = end + 1;
    if (next < index.size() && index[next] == kLineFeed) ++next;
    index.remove_prefix(next);
  }
  return lines;
}

std::string_view line_date(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  line.remove_prefix(first);
  line = line.substr(0, line.find_last_not_of(' ') + 1);
  return is_date_form(line) ? line : std::string_view{};
}

Bytes index_of_lines(std::span<const std::string_view> lines) {
  std::unordered_set<std::string_view> dates;
  Bytes index;
  for (std::string_view line : lines) {
    const std::string_view date = line_date(line);
    if (!date.empty() && !dates.insert(date).second) continue;
    index.append(line);
    index.append("\r\n");
  }
  return index;
}

Bytes merge_index(std::string_view base, std::string_view ours, std::string_view theirs) {
  ours = as_read(ours);
  theirs = as_read(theirs);
  if (const auto longer = longer_of(ours, theirs)) return Bytes(*longer);
  const std::vector<std::string_view> base_lines = index_lines(base);
  const std::vector<std::string_view> our_lines = index_lines(ours);
  const std::vector<std::string_view> their_lines = index_lines(theirs);
  std::vector<std::string_view> lines = base_lines;
  const auto add_new = [&](const std::vector<std::string_view>& side) {
    lines.insert(lines.end(),
                 side.begin() + static_cast<std::ptrdiff_t>(common_lines(base_lines, side)),
                 side.end());
  };
  add_new(our_lines);
  add_new(their_lines);
  return index_of_lines(lines);
}

std::optional<Bytes> merge_key_file(std::string_view base, std::string_view ours,
                                    std::string_view theirs) {
  if (ours == theirs || theirs == base) return Bytes(ours);
  if (ours == base) return Bytes(theirs);
  return std::nullopt;
}

}  // namespace quillbox::diary_merge
