// Lowering a child's priority never stops it; run in a forked child so the test
// process keeps its own priority.
#include "base/child_priority.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace varneth::base {
namespace {

TEST(ChildPriority, LowersAndAlwaysSucceeds) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        lower_child_priority();
        lower_child_priority();  // a second call cannot raise or fail either
        ::_exit(::getpriority(PRIO_PROCESS, 0) == 19 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace varneth::base
