// The one road of the diary's bytes to and from the disk. Every byte that the store appends to
// a day file or to the date index, and every byte that it reads back from either, passes
// through the functions of this file, on a file channel of the console: the channel keeps the
// 512-byte block buffer, byte 26 as the end of what is read, the append position, the lock and
// the file calls (HostFiles); at a crash the channels' crash save (save_output_on_crash) writes
// out each output channel's buffered bytes through the same seam (HostFiles::store_at_crash).
//
// A locked diary's files are sealed one level lower, in the file seam under the channels
// (lock/sealed_files.h, driven by store/diary_vault.h): the channel, its block buffer, the
// byte 26 and append rules, the saves in place and the crash save all work on the diary's plain
// bytes, while every call that reaches the disk appends sealed records (the crash save through
// the seam's own crash store, which seals without allocating). Everything above the seam,
// this file included, sees only the diary's plain bytes, locked or not.
#pragma once

#include <cstddef>
#include <string_view>

#include "basics/bytes.h"
#include "files/files.h"

namespace quillbox {

enum class StoredOpen { reading, appending };

// Opens a diary file on `channel`: for reading, or for appending (created when missing, locked
// against another diary, waiting up to `lock_patience` while another holds it, written from its
// append position). Raises what the open meets.
void open_stored(Files& files, int channel, StoredOpen how, std::string_view name,
                 Nanos lock_patience = Nanos(0));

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

// On a channel just opened for appending: up to `count` bytes that end with the last byte before
// the append position that is not `passing_over` (see Files::bytes_before_append).
Bytes bytes_before_append(Files& files, int channel, unsigned char passing_over, std::size_t count);

}  // namespace quillbox
