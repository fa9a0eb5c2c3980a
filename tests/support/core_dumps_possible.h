// CoreDumpsPossible: core dumps made possible for one test of the guard that forbids them while
// a secret is held. Where `ulimit -c` is 0 (as on many CI machines) the guard has nothing to turn
// off and a test of it could not fail; so the soft core limit is raised to the hard one and the
// process made dumpable first, and both are given back at the end. Where the hard limit itself
// is 0, possible() is false and the test skips itself.
#pragma once

#include <sys/prctl.h>
#include <sys/resource.h>

namespace quillbox::support {

class CoreDumpsPossible {
 public:
  CoreDumpsPossible() {
    ::getrlimit(RLIMIT_CORE, &saved_);
    saved_dumpable_ = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    struct rlimit raised = saved_;
    raised.rlim_cur = raised.rlim_max;
    ::setrlimit(RLIMIT_CORE, &raised);
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  }
  ~CoreDumpsPossible() {
    ::setrlimit(RLIMIT_CORE, &saved_);
    if (saved_dumpable_ >= 0) ::prctl(PR_SET_DUMPABLE, saved_dumpable_, 0, 0, 0);
  }
  CoreDumpsPossible(const CoreDumpsPossible&) = delete;
  CoreDumpsPossible& operator=(const CoreDumpsPossible&) = delete;

  bool possible() const { return saved_.rlim_max != 0; }

 private:
  struct rlimit saved_ {};
  int saved_dumpable_ = -1;
};

}  // namespace quillbox::support
