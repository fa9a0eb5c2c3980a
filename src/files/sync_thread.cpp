// The disk's syncs on a thread of their own, one after the other in the order handed over.
#include "files/sync_thread.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace quillbox {

struct SyncThread::Job {
  HostFiles* host = nullptr;
  int fd = -1;
  bool data_only = true;
  bool started = false;
  bool done = false;
  int error = 0;
  // What the file seam threw instead of returning, thrown again to the one who waits.
  std::exception_ptr thrown;
};

struct SyncThread::State {
  std::mutex mutex;
  std::condition_variable handed;
  std::condition_variable made;
  std::deque<std::shared_ptr<Job>> queue;
  bool has_thread = false;
  // A sync is being made.
  bool busy = false;
};

namespace {

// A child of fork() has no sync thread: it makes its syncs itself.
std::atomic<bool> g_in_child{false};

void in_child() {
  g_in_child.store(true);
}

int make_sync(HostFiles& host, int fd, bool data_only) {
  for (;;) {
    if ((data_only ? host.fdatasync(fd) : host.fsync(fd)) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

SyncThread::SyncThread() : state_(new State) {
  ::pthread_atfork(nullptr, nullptr, in_child);
  // The thread takes no signal: they all go to the thread that reads the terminal.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    std::thread(serve, std::ref(*state_)).detach();
    state_->has_thread = true;
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

SyncThread& SyncThread::instance() {
  // Never destroyed (see state_): the program's end does not wait for the thread.
  static auto* const one = new SyncThread;
  return *one;
}

std::shared_ptr<SyncThread::Job> SyncThread::start(HostFiles& host, int fd, bool data_only) {
  auto job = std::make_shared<Job>();
  job->host = &host;
  job->fd = fd;
  job->data_only = data_only;
  if (!state_->has_thread || g_in_child.load()) {
    job->error = make_sync(host, fd, data_only);
    job->started = job->done = true;
    return job;
  }
  {
    const std::lock_guard lock(state_->mutex);
    state_->queue.push_back(job);
  }
  state_->handed.notify_one();
  return job;
}

int SyncThread::wait(Job& job) {
  // In a child, a sync it did not make itself was the parent's to make.
  if (g_in_child.load()) return job.done ? job.error : 0;
  std::unique_lock lock(state_->mutex);
  state_->made.wait(lock, [&job] { return job.done; });
  if (job.thrown) std::rethrow_exception(std::exchange(job.thrown, nullptr));
  return job.error;
}

bool SyncThread::finished(const Job& job) {
  if (g_in_child.load()) return true;  // its own syncs are made at once
  const std::lock_guard lock(state_->mutex);
  return job.done;
}

void SyncThread::drain() {
  if (g_in_child.load()) return;
  std::unique_lock lock(state_->mutex);
  state_->made.wait(lock, [this] { return state_->queue.empty() && !state_->busy; });
}

bool SyncThread::started(const Job& job) {
  if (g_in_child.load()) return true;
  const std::lock_guard lock(state_->mutex);
  return job.started;
}

int SyncThread::run(HostFiles& host, int fd, bool data_only) {
  return wait(*start(host, fd, data_only));
}

void SyncThread::serve(State& s) {
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.handed.wait(lock, [&s] { return !s.queue.empty(); });
    const std::shared_ptr<SyncThread::Job> job = s.queue.front();
    s.queue.pop_front();
    job->started = true;
    s.busy = true;
    lock.unlock();
    int error = 0;
    std::exception_ptr thrown;
    try {
      error = make_sync(*job->host, job->fd, job->data_only);
    } catch (...) {
      thrown = std::current_exception();
    }
    lock.lock();
    job->error = error;
    job->thrown = thrown;
    s.busy = false;
    job->done = true;
    s.made.notify_all();
  }
}

}  // namespace quillbox
