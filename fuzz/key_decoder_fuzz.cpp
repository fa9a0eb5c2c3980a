// Fuzz target for the key decoder: arbitrary terminal bytes, cut into feeds at varying times.
// Checked besides crashes: every key is a KeyText of the PC table's forms, once the deadline has
// passed, expire() leaves nothing pending, and the same bytes at the same times give the same
// events however the reads cut them (one byte per read, or cut at varying places).
#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

using quillbox::InputEvent;
using quillbox::KeyDecoder;
using quillbox::Nanos;

// The scan codes of the PC keys that yield no character, as the decoder's tables hold them.
bool is_table_scan(int scan) {
  static const std::bitset<256> kScans = KeyDecoder::scan_codes();
  return scan >= 0 && scan < 256 && kScans.test(static_cast<std::size_t>(scan));
}

void check(const std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::paste) {
      // Text as the editor types it: never a control byte but Enter and Tab, and empty only
      // when what it held was characters without a byte (told for the password's prompt).
      if (e.key.empty() && e.value2 != InputEvent::kForeignCharacter) std::abort();
      if (e.value2 != 0 && e.value2 != InputEvent::kForeignCharacter) std::abort();
      for (char c : e.key) {
        const auto b = static_cast<std::uint8_t>(c);
        if ((b < 32 && b != 13 && b != 9) || b == 127) std::abort();
      }
      continue;
    }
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

// One feed of the schedule: bytes arriving at a time, then perhaps an expire() at that time.
struct Feed {
  std::string_view bytes;
  Nanos at;
  bool expire;
};

// Runs the schedule with every feed cut into pieces of at most `piece` bytes (0: not cut;
// negative: cut at places taken from the bytes themselves), all at the feed's time.
std::vector<InputEvent> run(const std::vector<Feed>& feeds, std::uint8_t erase, bool utf8,
                            int piece) {
  KeyDecoder decoder(erase);
  decoder.set_utf8(utf8);
  std::vector<InputEvent> out;
  std::uint32_t seed = 0x9E3779B9u;
  for (const Feed& feed : feeds) {
    std::string_view rest = feed.bytes;
    while (!rest.empty()) {
      std::size_t length = rest.size();
      if (piece > 0) length = std::min<std::size_t>(length, static_cast<std::size_t>(piece));
      if (piece < 0) {
        seed = seed * 1664525u + 1013904223u + static_cast<std::uint8_t>(rest[0]);
        length = std::min<std::size_t>(length, 1 + (seed >> 28));
      }
      decoder.feed(rest.substr(0, length), feed.at, out);
      rest.remove_prefix(length);
      if (auto due = decoder.deadline(); due && *due <= feed.at) std::abort();  // feed expires
    }
    if (feed.expire) decoder.expire(feed.at, out);
    check(out);
  }
  if (auto due = decoder.deadline()) {
    decoder.expire(*due, out);
    check(out);
    if (decoder.deadline()) std::abort();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte sets the erase character and whether the terminal sends UTF-8 or Latin-1.
  const std::uint8_t erase = data[0] & 1 ? 8 : 127;
  const bool utf8 = (data[0] & 2) == 0;
  std::vector<Feed> feeds;
  Nanos now{0};
  std::size_t i = 1;
  while (i < size) {
    // A control byte gives the length of the next feed (0..15) and the time gap before it
    // (0..15 units of 10 ms, so that the Esc and sequence timeouts are both crossed).
    const std::uint8_t control = data[i++];
    const std::size_t length = std::min<std::size_t>(control & 0x0F, size - i);
    now += std::chrono::milliseconds(10 * (control >> 4) * (control >> 4));
    feeds.push_back({std::string_view(reinterpret_cast<const char*>(data + i), length), now,
                     (control & 0x80) != 0});
    i += length;
  }
  const std::vector<InputEvent> whole = run(feeds, erase, utf8, 0);
  if (run(feeds, erase, utf8, 1) != whole) std::abort();
  if (run(feeds, erase, utf8, -1) != whole) std::abort();
  return 0;
}
