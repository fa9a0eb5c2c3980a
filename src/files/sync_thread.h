// The disk's syncs, made on a thread of their own: a slow disk (another writer, a USB stick, a
// network file system) holds up the one who waits for its sync, never the reading of keys.
#pragma once

#include <memory>

#include "files/host_files.h"

namespace quillbox {

class SyncThread {
 public:
  // One sync handed over: `done` once it was made, with its errno (0 when it succeeded).
  struct Job;

  // The program's one sync thread, started at its first sync. Without a thread (the host
  // refuses one) every sync is made where it is asked for.
  static SyncThread& instance();

  // Hands the sync of `fd` over (fdatasync(2) when `data_only`, else fsync(2)), tried again
  // after a signal. The descriptor must stay open until the job is finished.
  std::shared_ptr<Job> start(HostFiles& host, int fd, bool data_only);
  // Waits until the job is finished; its errno (what the file seam threw is thrown here).
  int wait(Job& job);
  bool finished(const Job& job);
  // The thread has begun the job's sync (a job not yet begun syncs every byte written before).
  bool started(const Job& job);
  // Waits until every sync handed over is made (a disk that keeps up, for the tests).
  void drain();
  // start and wait.
  int run(HostFiles& host, int fd, bool data_only);

  SyncThread(const SyncThread&) = delete;
  SyncThread& operator=(const SyncThread&) = delete;

 private:
  struct State;
  SyncThread();
  static void serve(State& s);
  // Never destroyed: the thread may be in a sync when the program ends.
  State* state_;
};

}  // namespace quillbox
