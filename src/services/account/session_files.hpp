// The registry of read-once session files that launches of this process wrote for
// their games, and the sweeper that removes them. A game deletes its file after reading
// it; a file it never read would otherwise keep a live token on disk, so the sweeper
// thread ("Session files") deletes every registered file once it is `max_age` old,
// looking every `interval`. The sweeper starts with the first file registered into an
// empty registry and ends when none is left or the registry is stopped; stopping makes
// later registrations no-ops. Files written for a game that is already running (the
// `account session` command) are never registered and stay for that game to read.
//
// Guarantees: only registered paths are ever removed; a file whose age cannot be read
// (the game already deleted it) is forgotten. A failed deletion is not reported: the
// sweep is a clean-up, never a step the caller waits on.
// Thread rule: any thread; one mutex guards the paths, the stop flag and the sweeper's
// running mark, and the sweeper holds it only while it sweeps. Destroying the registry
// stops the sweeper and waits for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace varneth::account {

namespace fs = std::filesystem;

class SessionFileRegistry {
public:
    using Clock = std::function<fs::file_time_type()>;

    explicit SessionFileRegistry(std::chrono::milliseconds interval = std::chrono::seconds(5),
                                 std::chrono::seconds max_age = std::chrono::seconds(120),
                                 Clock now = [] { return fs::file_time_type::clock::now(); });
    SessionFileRegistry(SessionFileRegistry const&) = delete;
    SessionFileRegistry& operator=(SessionFileRegistry const&) = delete;
    ~SessionFileRegistry();

    // Registers a file; starts the sweeper when the registry was empty.
    void add(fs::path path);
    // Deletes every registered file now and forgets them; the count removed.
    std::size_t remove_all();
    // Ends the sweeper at its next wake and turns later registrations into no-ops.
    void stop();

    // One sweep: deletes the files `max_age` old or older; the count removed.
    std::size_t sweep();

    bool sweeping() const;
    std::size_t size() const;

private:
    std::size_t sweep_locked();
    void run(std::stop_token stop);

    std::chrono::milliseconds m_interval;
    std::chrono::seconds m_max_age;
    Clock m_now;
    mutable std::mutex m_mutex;  // guards m_paths, m_stopped and m_sweeping
    std::condition_variable_any m_wake;
    std::vector<fs::path> m_paths;
    bool m_stopped = false;
    bool m_sweeping = false;
    std::jthread m_thread;
};

// The registry of this process.
SessionFileRegistry& session_file_registry();

}  // namespace varneth::account
