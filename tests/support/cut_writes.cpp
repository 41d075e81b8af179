/*
 * Runs test work in forked children and reads the outcome from their exit codes, beside helpers
 * that prepare or inspect the files writers leave. A child leaves through `_exit`, so the parent's
 * exit handlers and buffered output are not run a second time in it.
 */
#include "support/cut_writes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <stdexcept>
#include <vector>

#include "base/files.hpp"
#include "base/write_steps.hpp"

namespace varneth::testing {

namespace {

// Set in the child after the fork, so the parent's copy stays untouched from run to run.
int s_steps_left = 0;

int end_at_step(std::string_view, std::filesystem::path const&) {
    // With 3 steps left, two calls return 0 and the third ends the process.
    if (--s_steps_left == 0) {
        ::_exit(0);
    }
    return 0;
}

// The child's exit code, or -1 when it did not exit.
int wait_for(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace

bool run_killed_at_step(int step, std::function<void()> const& work) {
    pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        s_steps_left = step;
        base::set_file_step_hook(end_at_step);
        work();
        ::_exit(3);
    }
    // Code 3 is reached only past the end of `work`; the hook's exit gives 0 and a crash gives -1,
    // so both read as false.
    return wait_for(child) == 3;
}

bool run_at_once(int count, std::function<bool(int writer)> const& work) {
    int gate[2];
    if (::pipe(gate) != 0) {
        return false;
    }
    std::vector<pid_t> children;
    for (int writer = 0; writer < count; ++writer) {
        pid_t child = ::fork();
        // A read on the pipe sees its end only when every write end is closed, so each child drops
        // its inherited copy first. The parent's own close, after the last fork, then opens the
        // gate.
        if (child == 0) {
            ::close(gate[1]);
            char byte;
            // Every writer waits here until the gate closes, then all start together.
            while (::read(gate[0], &byte, 1) < 0) {
            }
            ::_exit(work(writer) ? 0 : 1);
        }
        if (child > 0) {
            children.push_back(child);
        }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    // A failed fork adds no child, so the count falls short and the result is false, though the
    // children that did start are still waited for.
    bool all_done = children.size() == static_cast<std::size_t>(count);
    for (auto child : children) {
        // The wait stands before `&&` so that every child is reaped even after one has failed.
        all_done = wait_for(child) == 0 && all_done;
    }
    return all_done;
}

// The child is reaped before its number is returned, so the number names no process, not even a
// zombie, until the system reuses it.
pid_t gone_process() {
    pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

void make_older(std::filesystem::path const& file, std::chrono::seconds age) {
    // The first entry is the access time, left as it is; the second is the new change time, so an
    // age of 600 s gives now minus 600.
    struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - static_cast<std::time_t>(age.count()), 0}};
    if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) {
        throw std::runtime_error("cannot age " + file.string());
    }
}

// `file` needs a folder part, since its parent is what gets listed. The copies come in directory
// order, which is not sorted.
std::vector<std::string> set_aside_copies(std::filesystem::path const& file) {
    std::vector<std::string> copies;
    auto prefix = file.filename().string() + ".damaged-";
    for (auto const& entry : std::filesystem::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(prefix)) {
            copies.push_back(base::read_whole_file(entry.path()).value());
        }
    }
    return copies;
}

}  // namespace varneth::testing
