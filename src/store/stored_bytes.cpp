// The diary's bytes on the console's file channels, as they stand (the plain codec).
#include "store/stored_bytes.h"

namespace quillbox {

// Hands each store call to the console's Files on the same channel and returns its result as it
// comes. Nothing is kept or converted here, so the order of calls, the errors and the life of a
// returned view are those of the channel, which open_stored has to open first.
void open_stored(Files& files, int channel, StoredOpen how, std::string_view name,
                 Nanos lock_patience) {
  // Only StoredOpen::reading gives "i"; a value added to the enum would open for appending until
  // it is told apart here.
  files.open_file(how == StoredOpen::reading ? "i" : "a", channel, name, lock_patience);
}

void close_stored(Files& files, int channel) {
  files.close_file(channel);
}

bool discard_stored(Files& files, int channel) {
  return files.discard_appended(channel);
}

void append_stored(Files& files, int channel, std::string_view plain) {
  files.write_text(channel, plain);
}

bool stored_at_end(Files& files, int channel) {
  return files.at_end(channel);
}

int next_stored_byte(Files& files, int channel) {
  return files.next_byte(channel);
}

std::string_view next_stored_run(Files& files, int channel) {
  return files.next_run(channel);
}

std::size_t read_stored(Files& files, int channel, char* out, std::size_t max) {
  return files.read_block(channel, out, max);
}

Bytes read_stored_item(Files& files, int channel) {
  return files.read_item(channel);
}

Bytes bytes_before_append(Files& files, int channel, unsigned char passing_over,
                          std::size_t count) {
  return files.bytes_before_append(channel, passing_over, count);
}

}  // namespace quillbox
