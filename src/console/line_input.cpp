// input_line: the line editor of the date entry. LineEditor holds the editing keys, LineEcho
// keeps the typed text on the screen, and input_line ties them to the key queue and the parse.
#include "console/line_input.h"

#include <algorithm>
#include <utility>

#include "basics/key_codes.h"
#include "console/console.h"
#include "text/text_screen.h"

namespace quillbox {

// The editing keys as one action each, whether they come as a control byte or as an extended
// key. Every one-byte key that is not typed has its action here.
enum class LineEditor::Action : std::uint8_t {
  type,
  enter,
  backspace,
  del,
  left,
  right,
  home,
  end,
  word_left,
  word_right,
  cut_to_end,
  clear,
  toggle_insert,
  tab,
  insert_off,  // Ctrl+J, Ctrl+Enter: the insert mode off, nothing else
  nothing,     // Ctrl+T, F1..F12
  beep,
  break_end,
};

namespace {

using Action = LineEditor::Action;

Action action_of_byte(std::uint8_t b) {
  switch (b) {
    case 2:  // Ctrl+B
      return Action::word_left;
    case key::kCtrlC:
      return Action::break_end;
    case 5:  // Ctrl+E
      return Action::cut_to_end;
    case 6:  // Ctrl+F
      return Action::word_right;
    case 7:   // Ctrl+G
    case 12:  // Ctrl+L
    case 30:  // Ctrl+6
    case 31:  // Ctrl+-
      return Action::beep;
    case key::kBackspace:  // Ctrl+H too
      return Action::backspace;
    case key::kTab:  // Ctrl+I
      return Action::tab;
    case 10:  // Ctrl+J, Ctrl+Enter
      return Action::insert_off;
    case 11:  // Ctrl+K
      return Action::home;
    case key::kEnter:  // Ctrl+M
      return Action::enter;
    case 14:  // Ctrl+N
      return Action::end;
    case 18:  // Ctrl+R
      return Action::toggle_insert;
    case 20:
      // Ctrl+T would show or hide a line of function-key names on row 25. The diary never uses
      // that line, so it is not built: the key does nothing and keeps the insert mode.
      return Action::nothing;
    case 21:         // Ctrl+U
    case key::kEsc:  // Ctrl+[
      return Action::clear;
    case 28:  // Ctrl+backslash
      return Action::right;
    case key::kLeft:  // Ctrl+]
      return Action::left;
    default:
      return Action::type;
  }
}

Action action_of_scan(int scan) {
  if ((scan >= key::kScanF1 && scan <= key::kScanF10) || scan == key::kScanF11 ||
      scan == key::kScanF12) {
    return Action::nothing;
  }
  switch (scan) {
    case key::kScanHome:
      return Action::home;
    case key::kScanLeft:
      return Action::left;
    case key::kScanRight:
      return Action::right;
    case key::kScanEnd:
      return Action::end;
    case key::kScanIns:
      return Action::toggle_insert;
    case key::kScanDel:
      return Action::del;
    case key::kScanCtrlLeft:
      return Action::word_left;
    case key::kScanCtrlRight:
      return Action::word_right;
    case key::kScanCtrlEnd:
      return Action::cut_to_end;
    default:
      // Up, Down, Ctrl+Home, Ctrl+PgDn, the Alt keys and every other extended key.
      return Action::beep;
  }
}

Action action_of(const KeyText& key) {
  // No key, or a lone byte 0 (which no key yields), does nothing.
  if (key.empty() || (key.size() == 1 && key[0] == '\0')) return Action::nothing;
  if (key.size() == 1) return action_of_byte(byte_at(key, 0));
  return action_of_scan(byte_at(key, 1));
}

bool is_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

}  // namespace

bool is_typed_char(const KeyText& key) {
  return key.size() == 1 && key[0] != '\0' && action_of_byte(byte_at(key, 0)) == Action::type;
}

Bytes first_item(std::string_view line, bool& refused) {
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i]))
    ++i;
  Bytes item;
  if (i < line.size() && line[i] == '"') {
    const std::size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) {
      item = line.substr(i + 1);
      i = line.size();
    } else {
      item = line.substr(i + 1, close - i - 1);
      i = close + 1;
    }
  } else {
    const std::size_t end = std::min(line.find(',', i), line.size());
    item = line.substr(i, end - i);
    while (!item.empty() && item.back() == ' ')
      item.pop_back();
    i = end;
  }
  while (i < line.size() && line[i] == ' ')
    ++i;
  refused = i < line.size();
  return item;
}

// ---- LineEditor

void LineEditor::mark_changed(std::size_t from) {
  changed_ = changed_ ? std::min(*changed_, from) : from;
}

void LineEditor::erase(std::size_t at, std::size_t count) {
  if (count == 0) return;
  text_.erase(at, count);
  mark_changed(at);
}

int LineEditor::take_bells() {
  return std::exchange(bells_, 0);
}

std::optional<std::size_t> LineEditor::take_changed() {
  return std::exchange(changed_, {});
}

void LineEditor::type(std::string_view chars) {
  if (chars.empty()) return;
  const std::size_t length =
      insert_ ? text_.size() + chars.size() : std::max(text_.size(), pos_ + chars.size());
  if (length > kMaxLength) {
    ++bells_;
    return;
  }
  if (insert_) {
    text_.insert(pos_, chars);
  } else {
    text_.replace(pos_, std::min(chars.size(), text_.size() - pos_), chars);
  }
  mark_changed(pos_);
  pos_ += chars.size();
}

namespace {

// The keys that set the insert mode to false before they act.
bool turns_insert_off(Action action) {
  switch (action) {
    case Action::left:
    case Action::right:
    case Action::home:
    case Action::end:
    case Action::word_left:
    case Action::word_right:
    case Action::cut_to_end:
    case Action::clear:
    case Action::insert_off:
    case Action::enter:
      return true;
    default:
      return false;
  }
}

}  // namespace

LineEditor::Outcome LineEditor::apply(const KeyText& key) {
  const Action action = action_of(key);
  if (turns_insert_off(action)) insert_ = false;
  switch (action) {
    case Action::enter:
      return Outcome::enter;
    case Action::break_end:
      return Outcome::break_end;
    case Action::type:
      type(key);
      break;
    case Action::tab:
      // The spaces to the next multiple of 8, typed as one group.
      type(Bytes(8 - pos_ % 8, ' '));
      break;
    case Action::toggle_insert:
      insert_ = !insert_;
      break;
    case Action::beep:
      ++bells_;
      break;
    default:
      move(action);
      remove(action);
      break;
  }
  return Outcome::go_on;
}

void LineEditor::move(Action action) {
  switch (action) {
    case Action::left:
      if (pos_ > 0) --pos_;
      break;
    case Action::right:
      if (pos_ < text_.size()) {
        ++pos_;
      } else {
        type(" ");
      }
      break;
    case Action::home:
      pos_ = 0;
      break;
    case Action::end:
      pos_ = text_.size();
      break;
    case Action::word_left:
      while (pos_ > 0 && !is_word_char(text_[pos_ - 1]))
        --pos_;
      while (pos_ > 0 && is_word_char(text_[pos_ - 1]))
        --pos_;
      break;
    case Action::word_right:
      while (pos_ < text_.size() && is_word_char(text_[pos_]))
        ++pos_;
      while (pos_ < text_.size() && !is_word_char(text_[pos_]))
        ++pos_;
      break;
    default:
      break;
  }
}

void LineEditor::remove(Action action) {
  switch (action) {
    case Action::backspace:
      // At position 0 the first character goes, and the position stays.
      if (pos_ > 0) {
        --pos_;
        erase(pos_, 1);
      } else {
        erase(0, std::min<std::size_t>(1, text_.size()));
      }
      break;
    case Action::del:
      if (pos_ < text_.size()) erase(pos_, 1);
      break;
    case Action::cut_to_end:
      erase(pos_, text_.size() - pos_);
      break;
    case Action::clear:
      erase(0, text_.size());
      pos_ = 0;
      break;
    default:
      break;
  }
}

// ---- LineEcho

LineEcho::LineEcho(TextScreen& screen) : screen_(screen) {
  places_.push_back({screen.row(), screen.column()});
}

void LineEcho::go_to(const Place& place) {
  // A place scrolled off the top of the view is gone; the cursor waits at the view's top.
  if (place.row == 0) {
    screen_.set_position(screen_.view_top(), 1);
  } else {
    screen_.set_position(place.row, place.column);
  }
}

void LineEcho::write_glyph(std::uint8_t byte) {
  // From the pending wrap on the view's bottom row (or on row 25 below the view) the new line
  // scrolls the text view, and every place inside the view moves up one row with it.
  const int row = screen_.row();
  const bool scrolls = screen_.wrap_pending() && (row == screen_.view_bottom() || row == 25);
  screen_.put_glyph(byte);
  if (!scrolls) return;
  const int top = screen_.view_top();
  const int bottom = screen_.view_bottom();
  for (Place& p : places_) {
    if (p.row >= top && p.row <= bottom) p.row = p.row == top ? 0 : p.row - 1;
  }
}

void LineEcho::show(std::string_view text, std::size_t from) {
  const std::size_t old_length = places_.size() - 1;
  const std::size_t length = text.size();
  from = std::min({from, old_length, length});
  // Characters whose places have scrolled away cannot be written again.
  std::size_t first = from;
  while (first < length && first < old_length && places_[first].row == 0)
    ++first;
  // The places that no longer hold a character become blanks; they are cells of the old text,
  // so writing there never wraps. They are blanked first: after the view scrolled, a cell of
  // the old text may be where the new text goes (in a view of one row above all), and the new
  // text must win.
  for (std::size_t i = length; i < old_length; ++i) {
    if (places_[i].row == 0) continue;
    go_to(places_[i]);
    screen_.put_glyph(32);
  }
  Place end = places_[std::min(length, old_length)];
  if (first < length) {
    go_to(places_[first]);
    for (std::size_t i = first; i < length; ++i) {
      write_glyph(byte_at(text, i));
      const Place written{screen_.row(), screen_.column() - 1};
      if (i < places_.size()) {
        places_[i] = written;
      } else {
        places_.push_back(written);
      }
    }
    end = {screen_.row(), screen_.column()};
  }
  places_.resize(length + 1);
  places_[length] = end;
}

void LineEcho::put_cursor(std::size_t pos) {
  pos = std::min(pos, places_.size() - 1);
  Place& place = places_[pos];
  if (place.row != 0 && place.column > TextScreen::kColumns) {
    // Only the place after the text can be the pending wrap: the cursor goes on to column 1 of
    // the next row, and a blank stands there so that the row exists (this may scroll the view).
    go_to(place);
    write_glyph(32);
    place = {screen_.row(), 1};
  }
  go_to(place);
}

void LineEcho::put_cursor_at_end() {
  go_to(places_.back());
}

// ---- input_line

Bytes input_line(Console& console) {
  TextScreen& screen = console.screen();
  for (;;) {
    screen.put_char('?');
    screen.put_char(' ');
    LineEditor editor;
    LineEcho echo(screen);
    // A key that ended a group of typed characters, handled in the next round.
    std::optional<QueuedKey> held;
    for (;;) {
      echo.put_cursor(editor.pos());
      // The insert mode shows a half-cell cursor, overwrite the usual shape, shown even while
      // the screens keep the cursor hidden.
      const int start = editor.insert_mode() ? 4 : screen.shape_start();
      screen.set_cursor_override(std::make_pair(start, screen.shape_stop()));

      QueuedKey key = held ? std::move(*held) : console.next_queued_key();
      held.reset();
      LineEditor::Outcome outcome = LineEditor::Outcome::go_on;
      if (key.is_break) {
        outcome = LineEditor::Outcome::break_end;
      } else if (is_typed_char(key.text)) {
        // Characters that are already waiting are typed and shown together.
        Bytes group = key.text;
        while (group.size() < LineEditor::kGroupSize && console.key_waiting()) {
          QueuedKey next = console.next_queued_key();
          if (next.is_break || !is_typed_char(next.text)) {
            held = std::move(next);
            break;
          }
          group += next.text;
        }
        editor.type(group);
      } else {
        outcome = editor.apply(key.text);
      }

      for (int bells = editor.take_bells(); bells > 0; --bells)
        console.beep();
      if (auto from = editor.take_changed()) echo.show(editor.text(), *from);

      if (outcome == LineEditor::Outcome::break_end) {
        echo.put_cursor_at_end();
        console.break_end();
      }
      if (outcome == LineEditor::Outcome::enter) break;
    }

    // Enter: the cursor stands on the place of the editing position; the new line goes from
    // its row.
    screen.set_cursor_override(std::nullopt);
    screen.new_line();
    bool refused = false;
    Bytes item = first_item(editor.text(), refused);
    if (!refused) return item;
    screen.new_line();
    screen.print_text("Redo from start");
    screen.new_line();
  }
}

}  // namespace quillbox
