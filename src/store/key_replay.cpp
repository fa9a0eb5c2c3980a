// The replay of stored keys.
#include "store/key_replay.h"

#include "basics/run_error.h"
#include "store/diary_names.h"

namespace quillbox {

void open_day_for_reading(Files& files, int channel, std::string_view date) {
  if (!names_file_in_diary_folder(date)) throw RunError(err::file_not_found);
  files.open_file("i", channel, date);
}

namespace {

// The replay on either screen: the same bytes, printed the same way.
template <class Screen>
std::size_t replay_on(Screen& screen, std::string_view stored, int page_row) {
  std::size_t i = 0;
  while (i < stored.size()) {
    const auto byte = static_cast<std::uint8_t>(stored[i]);
    if (erases_left(byte)) {
      erase_left(screen);  // no page test before it
      ++i;
      continue;
    }
    const std::size_t run = Screen::glyph_run(stored.substr(i));
    if (run == 0) {
      // A byte that acts: printed as it stands.
      if (screen.cursor_row() >= page_row) break;
      screen.print_byte(byte);
      ++i;
      continue;
    }
    const std::size_t printed = screen.print_glyphs(stored.substr(i, run), page_row);
    i += printed;
    if (printed < run) break;
  }
  return i;
}

}  // namespace

void replay_keys(TextScreen& screen, std::string_view stored) {
  replay_on(screen, stored, TextScreen::kRows + 1);  // no row stops it
}

void replay_keys(CharacterView& view, std::string_view stored) {
  replay_on(view, stored, TextScreen::kRows + 1);
}

std::size_t replay_until_row(TextScreen& screen, std::string_view stored, int page_row) {
  return replay_on(screen, stored, page_row);
}

}  // namespace quillbox
