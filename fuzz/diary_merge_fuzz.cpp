// Any base and two sides that append to it, merged by the day and index rules. Properties of a
// day: ours comes whole first and theirs' added keys whole at the end, with only Enters between;
// the reader shows ours' lines as they were; merging ours again changes nothing. Of the index:
// for sides of whole lines with each date once, the same of the result with every date of either
// side, and merging ours again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/day_text.h"
#include "store/diary_merge.h"

namespace {

namespace merge = quillbox::diary_merge;

void check(bool condition) {
  if (!condition) std::abort();
}

bool starts_with(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

void check_day(std::string_view base, std::string_view ours_added, std::string_view theirs_added) {
  const std::string ours = std::string(base) + std::string(ours_added);
  const std::string theirs = std::string(base) + std::string(theirs_added);
  const std::string merged = merge::merge_day(base, ours, theirs);
  check(starts_with(merged, ours) || starts_with(theirs, ours));
  if (!starts_with(merged, ours)) return;  // ours was theirs' beginning: theirs is the day
  if (!starts_with(ours, theirs) && !starts_with(theirs, ours)) {
    check(merged.size() >= ours.size() + theirs_added.size());
    check(merged.substr(merged.size() - theirs_added.size()) == theirs_added);
    const std::string_view between = std::string_view(merged).substr(
        ours.size(), merged.size() - ours.size() - theirs_added.size());
    check(between.find_first_not_of('\r') == std::string_view::npos);
    const std::vector<quillbox::Bytes> our_lines = quillbox::day_lines(ours);
    const std::vector<quillbox::Bytes> merged_lines = quillbox::day_lines(merged);
    check(merged_lines.size() >= our_lines.size());
    for (std::size_t i = 0; i < our_lines.size(); ++i)
      check(merged_lines[i] == our_lines[i]);
  }
  check(merge::merge_day(ours, merged, ours) == merged);
}

bool well_formed(std::string_view index) {
  return merge::index_of_lines(merge::index_lines(index)) == index;
}

void check_index(std::string_view base, std::string_view ours_added,
                 std::string_view theirs_added) {
  const std::string ours = std::string(base) + std::string(ours_added);
  const std::string theirs = std::string(base) + std::string(theirs_added);
  const std::string merged = merge::merge_index(base, ours, theirs);
  // The diary's index: whole CR LF lines, each date once (the diary appends whole lines only,
  // after a part of a line a line end first). Merging two such sides gives such an index with
  // every date of either side, and merging ours again changes nothing.
  if (!well_formed(base) || !well_formed(ours) || !well_formed(theirs)) return;
  check(well_formed(merged));
  std::set<std::string_view> dates;
  for (std::string_view line : merge::index_lines(merged))
    dates.insert(merge::line_date(line));
  for (std::string_view side : {std::string_view(ours), std::string_view(theirs)}) {
    for (std::string_view line : merge::index_lines(side))
      check(dates.count(merge::line_date(line)) == 1);
  }
  check(merge::merge_index(ours, merged, ours) == merged);
}

}  // namespace

// The input: the base, ours' added keys and theirs', split at the first two bytes 0xFF.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\xff');
  if (first == std::string_view::npos) return 0;
  const std::size_t second = input.find('\xff', first + 1);
  if (second == std::string_view::npos) return 0;
  const std::string_view base = merge::as_read(input.substr(0, first));
  const std::string_view ours = merge::as_read(input.substr(first + 1, second - first - 1));
  const std::string_view theirs = merge::as_read(input.substr(second + 1));
  check_day(base, ours, theirs);
  check_index(base, ours, theirs);
  return 0;
}
