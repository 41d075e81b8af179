#include "base/file_lock.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <future>
#include <string_view>
#include <system_error>
#include <thread>

namespace varneth::base {

std::string lock_wait_sentence(std::optional<int> holder) {
    return holder ? fmt::format("Waiting for another launcher (process {}) to finish …", *holder)
                  : std::string("Waiting for another launcher to finish …");
}

bool is_lock_wait_sentence(std::string_view line) {
    constexpr std::string_view k_process = "(process ";
    auto const at = line.find(k_process);
    if (at == std::string_view::npos) {
        return line == lock_wait_sentence(std::nullopt);
    }
    int holder = 0;
    auto const* first = line.data() + at + k_process.size();
    auto [end, error] = std::from_chars(first, line.data() + line.size(), holder);
    return error == std::errc() && end != first && line == lock_wait_sentence(holder);
}

namespace {

thread_local WaitReporter const* t_reporter = nullptr;

}  // namespace

WaitReporter::WaitReporter(std::function<void(std::string const&)> tell, std::stop_token stop,
                           std::function<void()> over)
    : m_tell(std::move(tell)), m_stop(std::move(stop)), m_over(std::move(over)), m_outer(t_reporter) {
    t_reporter = this;
}

WaitReporter::~WaitReporter() { t_reporter = m_outer; }

WaitReporter const* WaitReporter::current() { return t_reporter; }

bool on_read_only_disk(fs::path const& path) {
    for (auto at = path; !at.empty(); at = at.parent_path()) {
        struct statvfs info {};
        if (::statvfs(at.c_str(), &info) == 0) {
            return (info.f_flag & ST_RDONLY) != 0;
        }
        if (errno != ENOENT || at == at.parent_path()) {
            return false;
        }
    }
    return false;
}

Result<FileLock> FileLock::open(fs::path path, FailureText text) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!fd && (errno == EROFS || errno == EACCES)) {
        // flock needs no write access: a lock file this process may only read still
        // serialises it with the programs that can write there.
        int const refused = errno;
        fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) {
            errno = refused;
        }
    }
    if (!fd && (errno == EROFS || errno == ENOENT) && on_read_only_disk(path)) {
        // No lock file can be made on a read-only disk, and no program can change what
        // lies there either: the lock guards nothing and is taken at once.
        return FileLock(std::move(path), UniqueFd());
    }
    if (!fd) {
        return fail(path_error(path, errno, text));
    }
    return FileLock(std::move(path), std::move(fd));
}

Result<FileLock, LockError> FileLock::open_locked(fs::path const& path, LockMode mode) {
    auto opened = open(path);
    if (!opened) {
        return tl::unexpected(LockError{LockFailure::Io, opened.error()});
    }
    if (auto locked = opened->try_lock(mode); !locked) {
        return tl::unexpected(locked.error());
    }
    return std::move(*opened);
}

namespace {

Result<void, LockError> flock_call(int fd, LockMode mode, bool wait) {
    if (fd < 0) {
        return {};  // a lock on a read-only disk (`FileLock::open`)
    }
    int operation = (mode == LockMode::Shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    for (;;) {
        if (::flock(fd, operation) == 0) {
            return {};
        }
        int error_number = errno;
        if (error_number == EINTR) {
            continue;
        }
        LockFailure kind = error_number == EWOULDBLOCK ? LockFailure::WouldBlock : LockFailure::Io;
        return tl::unexpected(LockError{kind, system_error_text(error_number)});
    }
}

}  // namespace

Result<void, LockError> FileLock::try_lock(LockMode mode) {
    auto locked = flock_call(m_fd.get(), mode, false);
    if (!locked) {
        if (m_held && m_mode == LockMode::Shared && mode == LockMode::Exclusive) {
            m_held = static_cast<bool>(flock_call(m_fd.get(), LockMode::Shared, false));
        } else {
            m_held = false;
        }
        return locked;
    }
    m_held = true;
    m_mode = mode;
    return {};
}

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait that is not told yet tries again at most: a lock let go within the
// first second is taken within a few milliseconds of it.
constexpr std::chrono::milliseconds k_quiet_interval{20};

// Tells whose lock this process waits for: to the thread's reporter (true), else on
// standard error. Nothing when only this process holds it (another of its threads) or
// its holder let go meanwhile.
bool tell_wait(FileLock const& lock) {
    auto holders = lock.other_holders();
    if (holders && holders->empty()) {
        return false;
    }
    auto text = lock_wait_sentence(holders ? std::optional<int>(holders->front()) : std::nullopt);
    if (auto const* reporter = WaitReporter::current()) {
        reporter->tell(text);
        return true;
    }
    text += '\n';
    // A standard error that can't be written never stops the wait.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    return false;
}

// One wait of the calling thread: once it was told to the thread's reporter, that
// reporter hears when it ends, however it ends.
class Wait {
public:
    Wait() = default;
    Wait(Wait const&) = delete;
    Wait& operator=(Wait const&) = delete;
    ~Wait() {
        if (auto const* reporter = WaitReporter::current(); m_told && reporter) {
            reporter->over();
        }
    }
    void tell(FileLock const& lock) { m_told = tell_wait(lock) || m_told; }

private:
    bool m_told = false;
};

bool stop_asked() {
    auto const* reporter = WaitReporter::current();
    return reporter && reporter->stop().stop_requested();
}

LockError stopped_error() {
    return LockError{LockFailure::Stopped, "Stopped while waiting for another launcher."};
}

// Tries at once, then again after 1 ms, 2 ms, 4 ms and so on up to `interval`, until
// the lock is taken, fails for another reason than a holder, or `deadline` passes.
// A wait still going at `tell_at` is told once.
Result<void, LockError> keep_trying(FileLock& lock, LockMode mode, Clock::time_point deadline,
                                    std::chrono::milliseconds interval, std::optional<Clock::time_point> tell_at,
                                    Wait& wait) {
    auto pause = std::min(std::chrono::milliseconds(1), interval);
    for (;;) {
        auto attempt = lock.try_lock(mode);
        if (attempt || attempt.error().kind != LockFailure::WouldBlock) {
            return attempt;
        }
        auto now = Clock::now();
        if (tell_at && now >= *tell_at) {
            wait.tell(lock);
            tell_at.reset();
        }
        if (now >= deadline) {
            return attempt;
        }
        if (stop_asked()) {
            return tl::unexpected(stopped_error());
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, interval);
    }
}

// A wait that cannot be stopped sleeps in the kernel from its start: queued where the
// kernel lists a lock's waiters (a program watching /proc/locks sees it at once) and
// woken the moment the holder lets go. One to be told sleeps on a thread of its own,
// so that the waiting thread, whose reporter it is told to, tells it once it has lasted
// to `tell_at`. Nothing when no thread could be started for it.
std::optional<Result<void, LockError>> sleep_until_taken(FileLock const& lock, LockMode mode, bool told,
                                                         Clock::time_point tell_at, Wait& wait) {
    if (!told) {
        return flock_call(lock.fd(), mode, true);
    }
    std::future<Result<void, LockError>> asleep;
    try {
        asleep = std::async(std::launch::async, [fd = lock.fd(), mode] { return flock_call(fd, mode, true); });
    } catch (std::system_error const&) {
        return std::nullopt;
    }
    if (asleep.wait_until(tell_at) != std::future_status::ready) {
        wait.tell(lock);
    }
    return asleep.get();
}

}  // namespace

Result<void, LockError> FileLock::lock(LockMode mode, WaitNotice notice) {
    auto const told_at = Clock::now() + k_lock_wait_notice_after;
    auto first = try_lock(mode);
    if (first || first.error().kind != LockFailure::WouldBlock) {
        return first;
    }
    Wait wait;
    auto const* reporter = WaitReporter::current();
    bool const stoppable = reporter && reporter->stop().stop_possible();
    if (!stoppable) {
        if (auto slept = sleep_until_taken(*this, mode, notice == WaitNotice::StandardError, told_at, wait)) {
            TRY(std::move(*slept));
            m_held = true;
            m_mode = mode;
            return {};
        }
    }
    // A wait that may be stopped polls, so that the stop is seen (as does one that found
    // no thread to sleep on): every 20 ms at most for the first second, then told.
    auto quiet = keep_trying(*this, mode, told_at, k_quiet_interval, std::nullopt, wait);
    if (quiet || quiet.error().kind != LockFailure::WouldBlock) {
        return quiet;
    }
    if (notice == WaitNotice::StandardError) {
        wait.tell(*this);
    }
    if (stoppable) {
        return keep_trying(*this, mode, Clock::time_point::max(), std::chrono::milliseconds(100), std::nullopt, wait);
    }
    TRY(flock_call(m_fd.get(), mode, true));
    m_held = true;
    m_mode = mode;
    return {};
}

Result<void, LockError> FileLock::lock_until(LockMode mode, Clock::time_point deadline,
                                             std::chrono::milliseconds interval) {
    Wait wait;
    return keep_trying(*this, mode, deadline, interval, Clock::now() + k_lock_wait_notice_after, wait);
}

std::optional<std::vector<int>> FileLock::other_holders() const {
    if (!m_fd) {
        return std::vector<int>();
    }
    struct stat info {};
    if (::fstat(m_fd.get(), &info) != 0) {
        return std::nullopt;
    }
    auto table = read_whole_file("/proc/locks", 64u << 20);
    if (!table) {
        return std::nullopt;
    }
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953337 0 EOF"; a waiter's line has "->"
    // after its number.
    auto const file = fmt::format("{:02x}:{:02x}:{}", major(info.st_dev), minor(info.st_dev), info.st_ino);
    int const self = static_cast<int>(::getpid());
    std::vector<int> holders;
    std::string_view rest = *table;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        std::vector<std::string_view> fields;
        for (std::size_t at = 0; at < line.size();) {
            at = line.find_first_not_of(' ', at);
            if (at == std::string_view::npos) break;
            auto stop = std::min(line.find(' ', at), line.size());
            fields.push_back(line.substr(at, stop - at));
            at = stop;
        }
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != file) {
            continue;
        }
        int pid = 0;
        auto [stop, error] = std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), pid);
        if (error == std::errc() && stop == fields[4].data() + fields[4].size() && pid > 0 && pid != self &&
            std::find(holders.begin(), holders.end(), pid) == holders.end()) {
            holders.push_back(pid);
        }
    }
    return holders;
}

void FileLock::unlock() {
    if (m_held && m_fd) {
        ::flock(m_fd.get(), LOCK_UN);
        m_held = false;
    }
}

}  // namespace varneth::base
