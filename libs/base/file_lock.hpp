// Advisory whole-file locks on a lock file, as flock(2) gives them: shared or
// exclusive, held by one open file and released when it is unlocked or closed.
// The lock file is created when missing, never truncated and never deleted; it holds
// no data: who holds a lock is what the kernel lists (/proc/locks).
// Locks taken through different opens of one file conflict even inside one process;
// converting a lock this object already holds (shared to exclusive) goes through
// its own descriptor, so a process's own shared lock never blocks its upgrade.
// Thread rule: one owner thread per FileLock; different objects are independent.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.hpp"
#include "base/result.hpp"

namespace varneth::base {

enum class LockMode { Shared, Exclusive };

enum class LockFailure {
    WouldBlock,  // another open file holds a conflicting lock
    Io,          // any other failure of the lock call
    Stopped,     // the thread's `WaitReporter` was asked to stop while it waited
};

struct LockError {
    LockFailure kind;
    std::string text;  // the system's error text
};

// What a wait for another process's lock tells once it has lasted a second.
enum class WaitNotice {
    // "Waiting for another launcher (process {pid}) to finish …" on standard error, so
    // a command held up says why instead of hanging without a word.
    StandardError,
    // Nothing: the caller tells its own wait in its own words.
    Silent,
};

// How long a wait goes on before it is told.
inline constexpr std::chrono::seconds k_lock_wait_notice_after{1};

// The sentence a wait on another process's lock is told with: "Waiting for another
// launcher (process {pid}) to finish …", or without the number when none is known.
std::string lock_wait_sentence(std::optional<int> holder);
// Whether `line` is such a sentence: how a program that reads a child's standard error
// knows the child's wait from the rest of what it says.
bool is_lock_wait_sentence(std::string_view line);

// Where the calling thread's lock waits are told, and what stops them, while this lives:
// a window job shows the sentence in its dialog and stops on its Cancel; the MCP server
// sends it to its client. Without one a wait is told on standard error and lasts until
// the lock is taken. `tell` runs on the waiting thread, once per wait that lasts past
// `k_lock_wait_notice_after`; a stop request ends the wait within 100 ms with
// `LockFailure::Stopped`. `over`, when given, runs on that thread once a told wait ends,
// the lock taken or not: a window takes the sentence and its Cancel away again before
// the work that follows the wait. Nested reporters stack; the innermost is used.
class WaitReporter {
public:
    explicit WaitReporter(std::function<void(std::string const& sentence)> tell, std::stop_token stop = {},
                          std::function<void()> over = {});
    ~WaitReporter();
    WaitReporter(WaitReporter const&) = delete;
    WaitReporter& operator=(WaitReporter const&) = delete;

    // The calling thread's innermost reporter, or nothing.
    static WaitReporter const* current();
    void tell(std::string const& sentence) const { m_tell(sentence); }
    void over() const {
        if (m_over) m_over();
    }
    std::stop_token const& stop() const { return m_stop; }

private:
    std::function<void(std::string const&)> m_tell;
    std::stop_token m_stop;
    std::function<void()> m_over;
    WaitReporter const* m_outer;
};

// Whether `path`, or the nearest folder above it that exists, lies on a file system
// mounted read-only: nothing can be made there, and no program can change it either.
bool on_read_only_disk(fs::path const& path);

class FileLock {
public:
    // Opens the lock file (mode 0666 before the umask), creating it when missing; for
    // reading alone where it may not be written, and as a lock that is always free where
    // it (or its folder) can't be made on a read-only disk. Holds no lock yet.
    // "{path}: {error}" (or the reason alone) on failure.
    static Result<FileLock> open(fs::path path, FailureText text = FailureText::Whole);

    // Opens and locks in one step, without waiting.
    static Result<FileLock, LockError> open_locked(fs::path const& path, LockMode mode);

    FileLock(FileLock&& other) noexcept
        : m_path(std::move(other.m_path)),
          m_fd(std::move(other.m_fd)),
          m_held(std::exchange(other.m_held, false)),
          m_mode(other.m_mode) {}
    FileLock& operator=(FileLock&& other) noexcept {
        m_path = std::move(other.m_path);
        m_fd = std::move(other.m_fd);
        m_held = std::exchange(other.m_held, false);
        m_mode = other.m_mode;
        return *this;
    }

    // Takes or converts the lock without waiting. The kernel drops the old lock before
    // it tries the new one; when converting shared to exclusive fails, the shared lock
    // is taken again so that a refused upgrade does not leave the file unlocked.
    Result<void, LockError> try_lock(LockMode mode);
    // Takes or converts the lock, waiting as long as it takes (or until the thread's
    // `WaitReporter` asks to stop); a wait on another process that lasts past
    // `k_lock_wait_notice_after` is told as `notice` says, to the thread's reporter
    // when it has one. A wait that cannot be stopped sleeps in the kernel from its start
    // (/proc/locks lists it as a waiter at once); one that can polls.
    Result<void, LockError> lock(LockMode mode, WaitNotice notice = WaitNotice::StandardError);
    // Tries until the deadline, every `interval`; once at least, even past the deadline.
    // A wait on another process past `k_lock_wait_notice_after` is told as `lock` tells it.
    Result<void, LockError> lock_until(LockMode mode, std::chrono::steady_clock::time_point deadline,
                                       std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    void unlock();

    // The processes other than this one that hold a lock on this file (not those that
    // wait for one), as the kernel lists them; nothing when the list can't be read.
    std::optional<std::vector<int>> other_holders() const;

    fs::path const& path() const { return m_path; }
    int fd() const { return m_fd.get(); }
    bool held() const { return m_held; }
    LockMode mode() const { return m_mode; }

private:
    FileLock(fs::path path, UniqueFd fd) : m_path(std::move(path)), m_fd(std::move(fd)) {}

    fs::path m_path;
    UniqueFd m_fd;
    bool m_held = false;
    LockMode m_mode = LockMode::Shared;
};

}  // namespace varneth::base
