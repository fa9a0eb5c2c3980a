// The git program as the sync runs it: what it prints is kept, and no descriptor of ours
// reaches it or what it starts but the standard three and the ones asked to be kept.
#include "cli/git_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace quillbox::cli {
namespace {

// A descriptor far above any git opens itself, open without close-on-exec.
class ExtraDescriptor {
 public:
  explicit ExtraDescriptor(int fd) : fd_(::dup2(STDERR_FILENO, fd)) {}
  ~ExtraDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  ExtraDescriptor(const ExtraDescriptor&) = delete;
  ExtraDescriptor& operator=(const ExtraDescriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// What the shell git's alias starts finds open of the two descriptors.
GitRun open_in_alias(int left_out, int kept) {
  const std::string check = "!for fd in " + std::to_string(left_out) + " " + std::to_string(kept) +
                            "; do if [ -e /proc/self/fd/$fd ]; then echo $fd open; "
                            "else echo $fd closed; fi; done";
  return run_git(::testing::TempDir(), {"alias.fds=" + check}, {"fds"}, {kept});
}

TEST(GitCommand, OnlyTheKeptDescriptorsReachWhatGitStarts) {
  const ExtraDescriptor left_out(201);
  const ExtraDescriptor kept(202);
  ASSERT_EQ(left_out.fd(), 201);
  ASSERT_EQ(kept.fd(), 202);
  const GitRun run = open_in_alias(left_out.fd(), kept.fd());
  ASSERT_TRUE(run.ok()) << run.err;
  EXPECT_EQ(run.out, "201 closed\n202 open\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace quillbox::cli
