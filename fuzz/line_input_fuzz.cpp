// Any key sequence through the line editor and its echo on the text screen. The first bytes
// choose the text view and where the "? " stands; the rest are keys (byte 0 and the next byte
// an extended key). Checks: the text stays within 255 characters and the position within it,
// every character shown stands in its cell, and the waiting cursor stays on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "console/line_input.h"
#include "text/text_screen.h"

namespace {

using quillbox::KeyText;
using quillbox::LineEcho;
using quillbox::LineEditor;
using quillbox::TextScreen;

void require(bool condition) {
  if (!condition) std::abort();
}

// Views the screens use, and small ones where the text outgrows the view.
constexpr int kViews[][2] = {{1, 24}, {1, 21}, {1, 25}, {10, 12}, {5, 5}, {24, 25}};

struct Input {
  TextScreen screen;
  std::unique_ptr<LineEditor> editor;
  std::unique_ptr<LineEcho> echo;

  void prompt() {
    screen.put_char('?');
    screen.put_char(' ');
    editor = std::make_unique<LineEditor>();
    echo = std::make_unique<LineEcho>(screen);
  }

  void check_shown() {
    const auto& places = echo->places();
    const std::string& text = editor->text();
    require(text.size() <= LineEditor::kMaxLength);
    require(editor->pos() <= text.size());
    require(places.size() == text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (places[i].row == 0) continue;
      require(places[i].row >= 1 && places[i].row <= TextScreen::kRows);
      require(places[i].column >= 1 && places[i].column <= TextScreen::kColumns);
      require(screen.cell(places[i].row, places[i].column).ch ==
              static_cast<std::uint8_t>(text[i]));
    }
    // No two characters claim one cell, and the place after the text follows its last
    // character (the pending wrap after column 80 included).
    std::set<std::pair<int, int>> taken;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (places[i].row != 0) require(taken.insert({places[i].row, places[i].column}).second);
    }
    if (text.empty() || places[text.size() - 1].row == 0) return;
    const auto& last = places[text.size() - 1];
    const auto& end = places[text.size()];
    if (end.row == last.row && end.column == last.column + 1) return;
    // Waiting at the end of a text whose last character stands in column 80, the cursor went
    // on to column 1 of the next row (on the view's bottom row, when that scrolled).
    require(last.column == TextScreen::kColumns && end.column == 1);
    require(end.row == last.row + 1 || end.row == screen.view_bottom());
  }

  void wait_for_key() {
    echo->put_cursor(editor->pos());
    require(screen.row() >= 1 && screen.row() <= TextScreen::kRows);
    require(screen.column() >= 1 && screen.column() <= TextScreen::kColumns);
    check_shown();
  }

  void after_key() {
    screen.take_bells();
    if (auto from = editor->take_changed()) echo->show(editor->text(), *from);
    check_shown();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  Input in;
  const auto& view = kViews[data[0] % std::size(kViews)];
  in.screen.view_rows(view[0], view[1]);
  in.screen.set_position(data[1] % TextScreen::kRows + 1, data[2] % TextScreen::kColumns + 1);
  in.prompt();
  std::size_t i = 3;
  while (i < size) {
    in.wait_for_key();
    KeyText key(1, static_cast<char>(data[i++]));
    if (key[0] == '\0') {
      if (i == size) break;
      key += static_cast<char>(data[i++]);
    }
    LineEditor::Outcome outcome = LineEditor::Outcome::go_on;
    if (quillbox::is_typed_char(key)) {
      // Characters that follow at once arrive together, as a group of up to 16.
      std::string group = key;
      while (group.size() < LineEditor::kGroupSize && i < size &&
             quillbox::is_typed_char(KeyText(1, static_cast<char>(data[i])))) {
        group += static_cast<char>(data[i++]);
      }
      in.editor->type(group);
    } else {
      outcome = in.editor->apply(key);
    }
    in.after_key();
    if (outcome == LineEditor::Outcome::break_end) {
      in.echo->put_cursor_at_end();
      in.screen.console_write("*Break*");
      in.screen.new_line();
      in.prompt();
    } else if (outcome == LineEditor::Outcome::enter) {
      in.screen.new_line();
      bool refused = false;
      const quillbox::Bytes item = quillbox::first_item(in.editor->text(), refused);
      require(item.size() <= in.editor->text().size());
      if (refused) {
        in.screen.new_line();
        in.screen.print_text("Redo from start");
        in.screen.new_line();
      }
      in.prompt();
    }
  }
  return 0;
}
