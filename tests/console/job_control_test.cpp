// Job control: which process groups are orphaned (no stop of theirs is ever continued), from a
// table of processes and from this system's /proc in a session of the test's own.
#include "terminal/job_control.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/child_process.h"

namespace quillbox {
namespace {

TEST(JobControl, WhichGroupsAreOrphaned) {
  // pid, parent, group, session, exited
  const ProcessEntry shell{50, 1, 50, 50, false};
  const ProcessEntry tmux_server{30, 1, 30, 30, false};
  struct Case {
    const char* name;
    std::vector<ProcessEntry> processes;
    bool orphaned;
  };
  const Case cases[] = {
      {"a job of a shell with job control", {shell, {70, 50, 70, 50, false}}, false},
      {"a tmux pane's own command, a session of its own",
       {tmux_server, {70, 30, 70, 70, false}},
       true},
      {"a script that runs the program, a job of the shell",
       {shell, {60, 50, 70, 50, false}, {70, 60, 70, 50, false}},
       false},
      {"a shell without job control runs it in its own group",
       {{40, 1, 40, 40, false}, {70, 40, 40, 40, false}},
       true},
      {"a pipeline's other member keeps the group",
       {shell, {60, 1, 70, 50, false}, {70, 60, 70, 50, false}, {71, 50, 70, 50, false}},
       false},
      {"a member that has exited does not",
       {shell, {70, 1, 70, 50, false}, {71, 50, 70, 50, true}},
       true},
      {"a parent that is not listed does not", {{70, 99, 70, 50, false}}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(group_orphaned(c.processes, 70), c.orphaned) << c.name;
  }
}

TEST(JobControl, ReadsThisProcessFromProc) {
  const auto self = read_process(::getpid());
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(self->parent, ::getppid());
  EXPECT_EQ(self->group, ::getpgrp());
  EXPECT_EQ(self->session, ::getsid(0));
  EXPECT_FALSE(self->exited);
  EXPECT_FALSE(read_process(-1).has_value());
}

// In a child: 1 when its group is orphaned, 0 when not, 2 when /proc could not tell.
int child_status(bool own_session) {
  return support::run_in_child([own_session] {
    if (own_session) {
      ::setsid();
    } else {
      ::setpgid(0, 0);  // a group of its own in the test's session, as a shell's job
    }
    const auto orphaned = own_group_orphaned();
    return !orphaned ? 2 : *orphaned ? 1 : 0;
  });
}

TEST(JobControl, ASessionOfItsOwnIsOrphanedAJobInTheParentsSessionIsNot) {
  EXPECT_EQ(child_status(true), 1);
  EXPECT_EQ(child_status(false), 0);
}

}  // namespace
}  // namespace quillbox
