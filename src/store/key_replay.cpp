// The replay of stored keys.
#include "store/key_replay.h"

namespace quillbox {

void replay_keys(TextScreen& screen, std::string_view stored) {
  for (const char c : stored)
    replay_byte(screen, static_cast<std::uint8_t>(c));
}

}  // namespace quillbox
