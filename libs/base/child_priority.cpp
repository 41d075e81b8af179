#include "base/child_priority.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace varneth::base {

namespace {
// From the kernel's ioprio interface, which glibc does not wrap.
constexpr int k_ioprio_who_process = 1;
constexpr int k_ioprio_class_best_effort = 2;
constexpr int k_ioprio_class_shift = 13;
}  // namespace

void lower_child_priority() {
    (void)::setpriority(PRIO_PROCESS, 0, 19);
    (void)::syscall(SYS_ioprio_set, k_ioprio_who_process, 0, (k_ioprio_class_best_effort << k_ioprio_class_shift) | 7);
}

}  // namespace varneth::base
