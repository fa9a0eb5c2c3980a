// What search matches, apart from how it reads the days: the lines the reader shows as one (the
// rows of a day's text joined where a row wrapped by itself at column 80), and whether such a
// line holds the search text, whatever the case of its letters, as a whole word when asked.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cli/case_fold.h"

namespace quillbox::cli {

// Rows in, logical lines out: a row of 80 characters (or a multiple) runs on into the next one.
class LogicalLines {
 public:
  using Sink = std::function<void(std::string_view line)>;
  explicit LogicalLines(Sink sink) : sink_(std::move(sink)) {}

  void row(std::string_view row);
  // The end of a day: the line that a last wrapped row left open.
  void finish();
  // A new day: nothing held from the one before.
  void reset() {
    line_.clear();
    open_ = false;
  }

 private:
  Sink sink_;
  std::string line_;
  bool open_ = false;
};

// A search text (code page 437 bytes) and how it matches.
class LineMatch {
 public:
  LineMatch(std::string_view text, bool whole_words)
      : text_(text), folded_length_(text.size()), whole_words_(whole_words) {
    fold_case(text, folded_text_);
  }

  bool found_in(std::string_view line) const;
  // See CaseFreeText::may_be_made_of.
  bool may_be_made_of(std::string_view bytes) const { return text_.may_be_made_of(bytes); }

 private:
  bool found_as_word(std::string_view line) const;

  CaseFreeText text_;
  std::string folded_text_;
  std::size_t folded_length_;
  bool whole_words_;
};

// Whether a code page 437 byte is part of a word: a letter (its accented and Greek ones too), a
// digit or '_'.
bool is_word_byte(unsigned char byte);

}  // namespace quillbox::cli
