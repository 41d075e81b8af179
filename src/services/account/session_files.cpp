/*
 * Deletes registered files once they reach a set age, using a background thread that lives only
 * while there is something to watch. Adding a path starts the thread if none is sweeping; it wakes
 * at each interval, sweeps, and ends when the list is empty or the registry is stopped. One mutex
 * guards the list and both flags, and a stopped registry takes no more paths.
 */
#include "services/account/session_files.hpp"

#include <pthread.h>

namespace varneth::account {

SessionFileRegistry::SessionFileRegistry(std::chrono::milliseconds interval, std::chrono::seconds max_age, Clock now)
    : m_interval(interval), m_max_age(max_age), m_now(std::move(now)) {}

SessionFileRegistry::~SessionFileRegistry() {
    stop();
    // m_thread's own destructor asks it to stop and joins it.
}

void SessionFileRegistry::add(fs::path path) {
    std::lock_guard lock(m_mutex);
    if (m_stopped) {
        return;
    }
    m_paths.push_back(std::move(path));
    if (m_sweeping) {
        return;
    }
    // A sweeper that found nothing left has cleared its mark under this lock and only
    // returns afterwards, so joining it here never waits for the lock we hold.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Set before the thread exists and under the lock, so a second add cannot start another
    // sweeper.
    m_sweeping = true;
    m_thread = std::jthread([this](std::stop_token stop) {
        pthread_setname_np(pthread_self(), "Session files");
        run(stop);
    });
}

std::size_t SessionFileRegistry::remove_all() {
    std::vector<fs::path> paths;
    {
        std::lock_guard lock(m_mutex);
        // Taking the whole list out lets the files be deleted without holding the lock.
        paths.swap(m_paths);
    }
    std::size_t removed = 0;
    for (auto const& path : paths) {
        std::error_code ignored;
        removed += fs::remove(path, ignored) ? 1 : 0;
    }
    return removed;
}

void SessionFileRegistry::stop() {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_wake.notify_all();
}

std::size_t SessionFileRegistry::sweep() {
    std::lock_guard lock(m_mutex);
    return sweep_locked();
}

bool SessionFileRegistry::sweeping() const {
    std::lock_guard lock(m_mutex);
    return m_sweeping;
}

std::size_t SessionFileRegistry::size() const {
    std::lock_guard lock(m_mutex);
    return m_paths.size();
}

std::size_t SessionFileRegistry::sweep_locked() {
    auto now = m_now();
    std::size_t removed = 0;
    std::erase_if(m_paths, [&](fs::path const& path) {
        std::error_code error;
        auto written = fs::last_write_time(path, error);
        // With a 120-second limit, 119 seconds stays and 120 goes. A file whose time cannot be
        // read is dropped from the list too, whether or not the removal works.
        if (!error && now - written < m_max_age) {
            return false;
        }
        std::error_code ignored;
        removed += fs::remove(path, ignored) ? 1 : 0;
        return true;
    });
    return removed;
}

void SessionFileRegistry::run(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    while (true) {
        // Releases the lock while waiting, and returns early on stop() or the thread's own stop
        // request.
        m_wake.wait_for(lock, stop, m_interval, [&] { return m_stopped; });
        if (m_stopped || stop.stop_requested()) {
            break;
        }
        (void)sweep_locked();
        if (m_paths.empty()) {
            break;
        }
    }
    m_sweeping = false;
}

SessionFileRegistry& session_file_registry() {
    static SessionFileRegistry s_registry;
    return s_registry;
}

}  // namespace varneth::account
