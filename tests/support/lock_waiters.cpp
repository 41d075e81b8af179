/*
 * Finds who is blocked on a file in the kernel's lock table and polls that until a child blocks or
 * ends; a separate loop freezes a child by signal until a condition holds.
 */
#include "support/lock_waiters.hpp"

#include <fmt/core.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace varneth::testing {

int lock_waiters(std::filesystem::path const& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return 0;
    }
    // Lock lines print major:minor:inode, so the colon and the space bound the number: 12 matches
    // neither 312 nor 123.
    std::string inode = fmt::format(":{} ", info.st_ino);
    std::ifstream locks("/proc/locks");
    int waiters = 0;
    for (std::string line; std::getline(locks, line);) {
        // The arrow marks a blocked request; a holder's line has none.
        if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos) {
            ++waiters;
        }
    }
    return waiters;
}

bool child_waits_for(std::filesystem::path const& file, base::Child& child) {
    while (lock_waiters(file) < 1) {
        auto ended = child.try_wait();
        if (!ended || *ended) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool stop_when(base::Child& child, std::function<bool()> const& caught) {
    for (;;) {
        if (::kill(child.pid(), SIGSTOP) != 0) return false;
        siginfo_t info{};
        // WEXITED keeps this from blocking on a child that ended; WNOWAIT leaves the status for a
        // later wait to collect.
        if (::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 ||
            info.si_code != CLD_STOPPED) {
            return false;
        }
        if (caught()) return true;
        ::kill(child.pid(), SIGCONT);
        // Stopped again at once, it would hardly move between two looks.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace varneth::testing
