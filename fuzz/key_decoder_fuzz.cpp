// Fuzz target for the key decoder: arbitrary terminal bytes, cut into feeds at varying times.
// Checked besides crashes: every key is a KeyText of the PC table's forms, and once the deadline
// has passed, expire() leaves nothing pending.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"

namespace {

using quillbox::InputEvent;
using quillbox::KeyDecoder;
using quillbox::Nanos;

// The scan codes of the PC keys that yield no character.
bool is_table_scan(int scan) {
  return scan == 3 || (scan >= 15 && scan <= 25) || (scan >= 30 && scan <= 38) ||
         (scan >= 44 && scan <= 50) || (scan >= 59 && scan <= 68) || (scan >= 71 && scan <= 73) ||
         scan == 75 || scan == 77 || (scan >= 79 && scan <= 140);
}

void check(const std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) {
    if (e.kind != InputEvent::Kind::key) {
      if (!e.key.empty()) std::abort();
      continue;
    }
    if (e.key.size() == 1) {
      if (quillbox::byte_at(e.key, 0) == 0) std::abort();
    } else if (e.key.size() == 2) {
      if (quillbox::byte_at(e.key, 0) != 0 || !is_table_scan(quillbox::byte_at(e.key, 1))) {
        std::abort();
      }
    } else {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte sets the erase character.
  KeyDecoder decoder(data[0] & 1 ? 8 : 127);
  std::vector<InputEvent> out;
  Nanos now{0};
  std::size_t i = 1;
  while (i < size) {
    // A control byte gives the length of the next feed (0..15) and the time gap before it
    // (0..15 units of 10 ms, so that the Esc and sequence timeouts are both crossed).
    const std::uint8_t control = data[i++];
    const std::size_t length = std::min<std::size_t>(control & 0x0F, size - i);
    now += std::chrono::milliseconds(10 * (control >> 4) * (control >> 4));
    decoder.feed(std::string_view(reinterpret_cast<const char*>(data + i), length), now, out);
    i += length;
    if (auto due = decoder.deadline(); due && *due <= now) std::abort();  // feed expires first
    if (control & 0x80) decoder.expire(now, out);
    check(out);
    out.clear();
  }
  if (auto due = decoder.deadline()) {
    decoder.expire(*due, out);
    check(out);
    if (decoder.deadline()) std::abort();
  }
  return 0;
}
