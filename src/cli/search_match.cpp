// Logical lines and the match of a search text in them.
#include "cli/search_match.h"

#include "text/text_screen.h"

namespace quillbox::cli {

void LogicalLines::row(std::string_view row) {
  line_.append(row);
  // The empty row needs its own test because 0 % 80 is 0 too: it ends a line instead of holding it
  // open. Rows of 80 and 5 characters reach the sink as one line of 85.
  open_ = !row.empty() && row.size() % TextScreen::kColumns == 0;
  if (open_) return;
  sink_(line_);
  line_.clear();
}

void LogicalLines::finish() {
  // A day whose last row is exactly full has no later row to close its line, which would otherwise
  // never reach the sink.
  if (open_) sink_(line_);
  line_.clear();
  open_ = false;
}

bool is_word_byte(unsigned char byte) {
  if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'))
    return true;
  // Code page 437's letters: Ç to Ñ, and the Greek letters from α to ε.
  return byte == '_' || (byte >= 0x80 && byte <= 0xA5) || (byte >= 0xE0 && byte <= 0xEE);
}

bool LineMatch::found_in(std::string_view line) const {
  if (!text_.found_in(line)) return false;
  return !whole_words_ || found_as_word(line);
}

bool LineMatch::found_as_word(std::string_view line) const {
  // An empty search text matches every line, and returning here keeps front() and back() below off
  // an empty string.
  if (folded_length_ == 0 || line.size() < folded_length_) return folded_length_ == 0;
  for (std::size_t at = 0; at + folded_length_ <= line.size(); ++at) {
    bool same = true;
    for (std::size_t k = 0; k < folded_length_ && same; ++k)
      same = fold_case(static_cast<std::uint8_t>(line[at + k])) ==
             static_cast<std::uint8_t>(folded_text_[k]);
    if (!same) continue;
    // An edge counts as a word boundary unless word bytes stand on both sides of it. In "start
    // art", "art" at 2 fails after a 't', and the scan goes on to 6, where it passes.
    const bool starts = at == 0 || !is_word_byte(static_cast<unsigned char>(line[at - 1])) ||
                        !is_word_byte(static_cast<unsigned char>(folded_text_.front()));
    const std::size_t end = at + folded_length_;
    const bool ends = end == line.size() || !is_word_byte(static_cast<unsigned char>(line[end])) ||
                      !is_word_byte(static_cast<unsigned char>(folded_text_.back()));
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace quillbox::cli
