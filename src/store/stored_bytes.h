// The one road of the diary's bytes to and from the disk. Every byte that the store appends to
// a day file or to the date index, and every byte that it reads back from either, passes
// through the functions of this file, on a file channel of the console: the channel keeps the
// 512-byte block buffer, byte 26 as the end of what is read, the append position, the lock and
// the file calls (HostFiles); at a crash the channels' crash save (save_output_on_crash) writes
// out each output channel's buffered bytes through the same file calls.
//
// An encrypting codec slots in here and nowhere else. append_stored seals what it is given
// before it enters the channel, so that the channel's buffer, and with it the crash save and
// every store, holds sealed bytes only; read_stored, next_stored_byte, next_stored_run and
// stored_at_end open what the channel gives before handing it on (next_stored_run from a
// buffer of its own); read_stored_item reads the index's items from the opened bytes (by the
// channels' one item grammar, console/item_grammar.h); the append
// position and last_byte_before_append are then taken in opened bytes. Such a codec opens its
// files on the channels without the text rules (no byte 26 as the end, no append window),
// since sealed bytes may hold any value. Everything above this file (which date goes where,
// the replay, the names, the screens and the command line) sees only the diary's plain bytes.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/bytes.h"
#include "console/files.h"

namespace quillbox {

enum class StoredOpen { reading, appending };

// Opens a diary file on `channel`: for reading, or for appending (created when missing, locked
// against another diary, written from its append position). Raises what the open meets.
void open_stored(Files& files, int channel, StoredOpen how, std::string_view name);

// Closes the channel: an appending channel's bytes stored and made durable first. Raises what
// the store meets; the channel is then still open, and closing it again closes it.
void close_stored(Files& files, int channel);

// Closes an appending channel whose writing failed, cutting its file back to its length at the
// open. False when the cut failed.
bool discard_stored(Files& files, int channel);

void append_stored(Files& files, int channel, std::string_view plain);

// The reading side: the end (at the end of the file or its first byte 26), the next byte (-1 at
// the end), up to `max` bytes at once, the next item by the item grammar (RunError 62 when only
// blanks stand before the end).
bool stored_at_end(Files& files, int channel);
int next_stored_byte(Files& files, int channel);
// The bytes that stand next, as many as come at once (at most a block); empty at the end. The
// view holds until the channel's next call.
std::string_view next_stored_run(Files& files, int channel);
std::size_t read_stored(Files& files, int channel, char* out, std::size_t max);
Bytes read_stored_item(Files& files, int channel);

// On a channel just opened for appending: the last byte before the append position that is not
// `passing_over`, or -1 when there is none.
int last_byte_before_append(Files& files, int channel, unsigned char passing_over);

}  // namespace quillbox
