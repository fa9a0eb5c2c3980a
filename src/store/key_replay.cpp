// The replay of stored keys.
#include "store/key_replay.h"

#include "console/run_error.h"
#include "store/diary_names.h"
#include "store/stored_bytes.h"

namespace quillbox {

void open_day_for_reading(Files& files, int channel, std::string_view date) {
  if (!names_file_in_diary_folder(date)) throw RunError(err::file_not_found);
  open_stored(files, channel, StoredOpen::reading, date);
}

void replay_keys(TextScreen& screen, std::string_view stored) {
  for (const char c : stored)
    replay_byte(screen, static_cast<std::uint8_t>(c));
}

}  // namespace quillbox
