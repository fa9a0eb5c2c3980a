// Sequential files on numbered channels 1..255, with the 512-byte block buffer, byte 26 as the
// end of an input file and the item reading rules, over the host's files.
#pragma once

#include <sys/stat.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basics/bytes.h"
#include "basics/clock.h"
#include "files/file_names.h"
#include "files/folder_listing.h"
#include "files/host_files.h"

namespace quillbox {

// Byte 26 ends an input file wherever it stands, and marks where appending begins.
inline constexpr unsigned char kEndByte = 26;

class Files {
 public:
  // An input channel asks the host for this many bytes at a time and hands them on in blocks
  // of 512: the block stays the unit of the reading rule and of the block hook.
  static constexpr std::size_t kReadAhead = 64 * 1024;

  // `current_dir`: the host directory that stands for the current directory (default: the
  // process's own current directory). `host`: the file calls to make (default: the host's own).
  explicit Files(std::string current_dir = {}, HostFiles* host = nullptr);
  ~Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // `lock_patience`: how long an output or append open waits while another program holds the
  // file's lock (it then fails with 70, as it does at once without patience).
  void open_file(std::string_view mode, int channel, std::string_view name,
                 Nanos lock_patience = Nanos(0));
  void close_file(int channel);
  void close_all();
  bool at_end(int channel);
  Bytes read_item(int channel);
  Bytes read_chars(int channel, int count);
  // at_end and then, when not at the end, read_chars(channel, 1), in one call for the loops
  // that replay a file byte by byte: the byte (0..255), or -1 at the end. The same checks, the
  // same failures and the same block reads as the two calls.
  int next_byte(int channel);
  // Takes up to `max` bytes by the reading rule into `out`; fewer only at the end of the file
  // or at its first byte 26. Returns how many, 0 at the end. For reading a whole file through.
  std::size_t read_block(int channel, char* out, std::size_t max);
  // at_end and then, when not at the end, every byte that stands unread in the block in hand
  // up to the file's first byte 26, taken at once (at least one byte; the next block is read
  // when the one in hand is used up). Empty at the end. The same checks and failures as
  // next_byte. The view holds until the channel's next call.
  std::string_view next_run(int channel);
  // An input channel's place in its file: how many of its bytes were taken so far.
  std::uint64_t read_position(int channel);
  // The length of the file that an input channel reads, as it stands now.
  std::uint64_t length_of(int channel);
  // The input channel's reading goes on from byte `offset` of its file, as if the bytes
  // before it had been taken (a byte 26 among them is not seen). False, nothing changed, when
  // the file is shorter than that.
  bool read_from(int channel, std::uint64_t offset);
  void write_text(int channel, std::string_view text);
  void write_line(int channel, std::string_view text);
  // write_text and then the channel's buffered bytes stored at once, as its close would store
  // them: a text written whole (a day's keys) goes to the file in one call, not block by block.
  void store_text(int channel, std::string_view text);

  bool is_open(int channel) const;
  const std::string& current_dir() const { return current_dir_; }

  // Stores every open output channel's buffered bytes and closes every channel, raising
  // nothing: for the ends of the program that come from outside (hang-up, signal).
  void close_all_quietly() noexcept;

  // Closes an output channel whose writing failed part-way, for a file that must hold whole
  // records only: its buffered bytes are dropped and an append channel's file is cut back to
  // its length when the channel opened. False when the cut failed (the file may keep part of
  // what was written). Bytes that overwrote a byte 26 and what followed it stay overwritten.
  bool discard_appended(int channel);

  // On an append channel before anything is written on it: up to `count` (at most 512) bytes
  // of the file that end with its last byte before the append position that is not
  // `passing_over`; empty when there is none. Read under the channel's lock, so that what
  // another diary appended before is seen.
  Bytes bytes_before_append(int channel, unsigned char passing_over, std::size_t count);

  // The bytes written through output channels reach the disk at the latest this long after
  // they were written, whether or not more follow: save_due says when, save_buffered does it.
  static constexpr Nanos kSaveDelay = std::chrono::seconds(1);
  // When the oldest bytes not yet synced must be saved; none while every channel's bytes are
  // on the disk (or without a clock).
  std::optional<Nanos> save_due() const;
  // Writes every output channel's buffered bytes in place (a partly filled block is completed
  // in place later, so the file's bytes are those of a store at the close) and syncs them.
  // Raises the first failure, as a store does, after trying every channel.
  void save_buffered();
  // The same save with the syncs handed to the sync thread and not waited for, so that a slow
  // disk holds up no key: the bytes are written in place at once, and a channel's sync follows
  // the one still being made for it. A sync's failure is raised by the next call of
  // take_finished_saves, save_buffered, start_save or the channel's close.
  void start_save();
  void take_finished_saves();
  // A sync handed over is not yet taken back (save_buffered waits for it).
  bool saves_pending() const;

  // The time of save_due and of waits for a lock.
  void set_clock(Clock& clock) { clock_ = &clock; }
  // Waits about `length` while another program holds a lock; false when the program is to end
  // instead (the open then fails at once).
  void set_lock_wait(std::function<bool(Nanos)> wait) { wait_ = std::move(wait); }

  // Called before a channel reads each block: long work over a file goes through it every 512
  // bytes. It may end the program (by an exception); no channel holds anything half-done then.
  void set_block_hook(std::function<void()> hook) { block_hook_ = std::move(hook); }

  // For a run that writes many files at once (an import): while deferred, closing an output
  // channel stores its bytes without syncing them; sync_deferred then makes every file so
  // closed durable, and the folders that gained one, each once. Raises the first failure.
  void defer_syncs(bool deferred) { defer_syncs_ = deferred; }
  void sync_deferred();

  // For a run that opens many files of the current directory (an import): its names read once
  // and kept up to date with the files created here, so that an open finds the case a name
  // bears on the disk, and knows a missing file as such, without a look at the disk each time.
  // A file that another program creates meanwhile is met by the create, which then opens it as
  // it is; one that it removes, by the open. False when the folder cannot be read (each open
  // then looks for itself).
  bool list_folder() { return listing_.read(current_dir_); }
  // With the folder listed: whether `name` names no file there, in any case of its letters.
  bool known_missing(std::string_view name) const;
  // Whether the open of this output channel created its file.
  bool created_file(int channel) const;

  struct Channel;

 private:
  Channel& open_channel(int channel);
  // Destroys a channel (the crash handler no longer sees it).
  void drop(std::unique_ptr<Channel>& channel);
  std::unique_ptr<Channel> new_channel(int channel, bool input) const;
  void refuse_if_open_elsewhere(const struct stat& st) const;
  void lock_waiting(int fd, Nanos patience);
  bool holds_unsynced() const;
  std::string current_dir_;
  HostFiles* host_;
  std::function<void()> block_hook_;
  Clock* clock_ = nullptr;
  std::function<bool(Nanos)> wait_;
  // When bytes were first written after the last sync.
  std::optional<Nanos> unsynced_since_;
  std::array<std::unique_ptr<Channel>, 256> channels_;
  bool defer_syncs_ = false;
  std::vector<std::string> deferred_files_;    // closed unsynced, by host path
  std::vector<std::string> deferred_folders_;  // that gained a file meanwhile
  FolderListing listing_;
};

// For the crash handler: writes every open output channel's buffered bytes to its file, with
// async-signal-safe calls only.
void save_output_on_crash() noexcept;

}  // namespace quillbox
