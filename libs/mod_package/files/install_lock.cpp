/*
 * Gives one thread at a time the use of a home folder, first against other threads of the process
 * and then against other processes. acquire_install_lock reserves the canonical path in the
 * registry, opens and flocks the lock file with the mutex let go, then stores the descriptor in
 * the reservation. Further holds by the owning thread only raise the depth; end_hold lowers it and
 * at zero closes the file and wakes the waiters. The two wrappers turn the three-way outcome into
 * an optional or a Result.
 */
#include "mod_package/files/install_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace varneth::mod_package::files {

namespace fs = std::filesystem;

namespace {

struct HomeReservation {
    std::thread::id owner;
    unsigned depth = 1;
    int lock_file = -1;  // -1 while the owner is still opening and locking the file
};

struct Registry {
    std::mutex mutex;
    std::condition_variable released;
    std::map<fs::path, HomeReservation> homes;
};

Registry& registry() {
    static Registry s_registry;
    return s_registry;
}

[[noreturn]] void broken(char const* invariant) {
    std::fprintf(stderr, "%s\n", invariant);
    std::abort();
}

void end_hold(fs::path const& home) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto found = reg.homes.find(home);
    if (found == reg.homes.end()) {
        return;
    }
    if (--found->second.depth == 0) {
        // The descriptor is still -1 when acquire_install_lock gives up after a failed open or
        // flock. Otherwise closing it is what drops the flock; there is no separate unlock call.
        if (found->second.lock_file >= 0) {
            ::close(found->second.lock_file);
        }
        reg.homes.erase(found);
        // Threads waiting for different homes share this condition variable, so waking just one
        // could pick a thread whose home is still taken.
        reg.released.notify_all();
    }
}

}  // namespace

InstallLockGuard::~InstallLockGuard() { release_install_lock(*this); }

void release_install_lock(InstallLockGuard& guard) {
    if (guard.home().empty()) {
        return;
    }
    end_hold(guard.home());
}

InstallLockOutcome acquire_install_lock(fs::path const& home, Blocking blocking) {
    std::error_code error;
    fs::create_directories(home, error);
    if (error) {
        return fmt::format("{}: {}", home.string(), error.message());
    }
    // canonical fails on a path that does not exist, so the folder has to be created first.
    fs::path canonical = fs::canonical(home, error);
    if (error) {
        return fmt::format("{}: {}", home.string(), error.message());
    }

    auto& reg = registry();
    {
        std::unique_lock lock(reg.mutex);
        // After a wait the home is looked up afresh: another waiter may have reserved it first,
        // and the old iterator may point to an erased entry.
        for (;;) {
            auto found = reg.homes.find(canonical);
            if (found == reg.homes.end()) {
                // Reserving before the file is touched keeps other threads of this process out
                // while this one sits in open or flock without the mutex.
                reg.homes.emplace(canonical, HomeReservation{std::this_thread::get_id()});
                break;
            }
            if (found->second.owner == std::this_thread::get_id()) {
                ++found->second.depth;
                return InstallLockGuard(canonical);
            }
            if (blocking == Blocking::No) {
                return InstallLockBusy{};
            }
            reg.released.wait(lock);
        }
    }

    fs::path lock_path = canonical / ".mod-browser.lock";
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    int lock_errno = 0;
    if (fd < 0) {
        lock_errno = errno;
    } else {
        int operation = blocking == Blocking::Yes ? LOCK_EX : LOCK_EX | LOCK_NB;
        int result = 0;
        do {
            result = ::flock(fd, operation);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            // errno is saved before close, which may overwrite it.
            lock_errno = errno;
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        // Takes back the reservation made above, so that waiting threads can try for themselves.
        end_hold(canonical);
        if (lock_errno == EWOULDBLOCK && blocking == Blocking::No) {
            return InstallLockBusy{};
        }
        return fmt::format("{}: {}", lock_path.string(), std::strerror(lock_errno));
    }

    std::lock_guard lock(reg.mutex);
    auto found = reg.homes.find(canonical);
    if (found == reg.homes.end()) {
        broken("the guard reserves this home");
    }
    if (found->second.lock_file >= 0) {
        ::close(found->second.lock_file);
    }
    found->second.lock_file = fd;
    return InstallLockGuard(canonical);
}

std::optional<InstallLockGuard> try_acquire_install_lock(fs::path const& home) {
    auto outcome = acquire_install_lock(home, Blocking::No);
    if (auto* guard = std::get_if<InstallLockGuard>(&outcome)) {
        return std::move(*guard);
    }
    if (auto* text = std::get_if<std::string>(&outcome)) {
        // The error names the home already when the folder itself failed.
        std::string_view why = *text;
        // For home "/h" the text "/h: Not a directory" is cut to "Not a directory", while
        // "/h/.mod-browser.lock: ..." does not start with "/h: " and stays whole.
        if (auto named = home.string() + ": "; why.starts_with(named)) why.remove_prefix(named.size());
        std::fprintf(stderr, "WARN varneth_mod_package::install_lock: Cannot lock mod browser in %s: %.*s\n",
                     home.string().c_str(), static_cast<int>(why.size()), why.data());
    }
    return std::nullopt;
}

Result<InstallLockGuard> acquire_install_lock_blocking(fs::path const& home) {
    auto outcome = acquire_install_lock(home, Blocking::Yes);
    if (auto* guard = std::get_if<InstallLockGuard>(&outcome)) {
        return std::move(*guard);
    }
    // acquire_install_lock returns busy only under Blocking::No, so reaching this means that rule
    // was broken.
    if (std::holds_alternative<InstallLockBusy>(outcome)) {
        broken("blocking acquisition returns a guard");
    }
    return fail(std::move(std::get<std::string>(outcome)));
}

}  // namespace varneth::mod_package::files
