// The window's operation queue of version installs, which run one at a time, and the
// removals of versions: the entries, the two rules of the queue itself, adding
// (duplicates dropped) and taking the next entry (held back for the version a waiting
// game needs, blocked by a removal), and the queue as a service whose fields only its
// own changes write, so its place among the long jobs follows every change; the running
// install's progress and what it was started for.
// Thread rule: the UI thread owns the queue.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/instances/versions.hpp"
#include "game/release_selection/release_selection.hpp"
#include "window/jobs/long_jobs/long_jobs.hpp"

namespace varneth::operation_queue {

enum class OperationKind : std::uint8_t {
    // Installed only when the version is still missing when its turn comes.
    IfMissing,
    // Installed for an instance, which then plays it.
    ForInstance,
    // The newest release, installed unconditionally.
    Plain,
};

struct Operation {
    release_selection::ReleaseRecord record;
    OperationKind kind = OperationKind::Plain;
    // The instance's identity, for `ForInstance`.
    std::optional<instances::InstanceIdentity> identity{};

    std::string const& tag() const { return record.tag; }
};

// The last two fractions of the running install, which its bar glides between.
struct InstallProgress {
    float previous = 0;
    float current = 0;
};

// What the install that has just ended was started for.
struct EndedInstall {
    // The newest release, installed unconditionally (an update of the selection).
    bool update = false;
    // The instance that plays it, for an install asked for by one.
    std::optional<instances::InstanceIdentity> identity;
    // When it started; none when no start was recorded.
    std::optional<std::chrono::steady_clock::time_point> started;
    // The update offered for an installed version that this install was.
    std::optional<release_selection::ReleaseRecord> offered_update;
};

// Appends the entry unless it has no download, its tag is the running one, or an entry
// with its tag waits already. True when appended.
bool push_operation(std::deque<Operation>& queue, Operation entry, std::optional<std::string_view> running);

// Takes the first entry whose tag is none of `skip`; nothing when every entry is
// skipped, or when the entry to take is for a version being removed (it stays, and
// holds back the entries behind it).
std::optional<Operation> take_next_operation(std::deque<Operation>& queue, std::span<std::string const> removing,
                                             std::span<std::string const> skip);

// The installs waiting and running and the versions being removed. While any of them
// is under way the queue holds a ticket in the window's registry of long jobs.
class OperationQueue {
public:
    explicit OperationQueue(long_jobs::LongJobs jobs) : m_jobs(std::move(jobs)) {}

    // The tag whose install runs; none = idle.
    std::optional<std::string> const& running() const { return m_running; }
    std::deque<Operation> const& waiting() const { return m_waiting; }
    std::vector<std::string> const& removing() const { return m_removing; }
    // Whether `tag` runs or waits.
    bool installing(std::string_view tag) const;
    bool removing(std::string_view tag) const;

    // `push_operation` against the running install; true when appended.
    bool push(Operation entry);
    // `take_next_operation` against the removals.
    std::optional<Operation> take_next(std::span<std::string const> skip);
    void set_running(std::optional<std::string> tag);
    // How far the running install is, 0 to 1, and its last two fractions.
    float progress() const { return m_progress; }
    InstallProgress const& fractions() const { return m_fractions; }

    // `entry` runs from `now`, from no progress, remembered for what it was started for.
    void start(Operation const& entry, std::chrono::steady_clock::time_point now);
    // The install of `tag` is `fraction` along.
    void progressed(std::string tag, float fraction);
    // The update offered for an installed version while it installs, and the last
    // offered update whose install failed.
    std::optional<release_selection::ReleaseRecord> const& pending_update() const { return m_pending_update; }
    std::optional<release_selection::ReleaseRecord> const& failed_update() const { return m_failed_update; }
    void offer_update(release_selection::ReleaseRecord release) { m_pending_update = std::move(release); }
    // The offered update was refreshed: the newer record, installed only if missing.
    void refresh_update(release_selection::ReleaseRecord record);
    // The offered update for `tag` is dropped (the version is there already).
    void drop_update(std::string_view tag);
    void forget_failed_update() { m_failed_update.reset(); }
    // The install of `tag` has ended (`failed`: with an error, which makes an offered
    // update for it the failed one): nothing runs, and what it was for is handed back.
    EndedInstall finish(std::string_view tag, bool failed = false);
    // The install just started could not run: nothing runs and nothing is remembered.
    void abandon();
    void begin_removal(std::string tag);
    void end_removal(std::string_view tag);

private:
    void hold();

    long_jobs::LongJobs m_jobs;
    long_jobs::Ticket m_ticket;
    std::deque<Operation> m_waiting;
    std::optional<std::string> m_running;
    std::vector<std::string> m_removing;
    float m_progress = 0;
    InstallProgress m_fractions;
    std::optional<std::chrono::steady_clock::time_point> m_started;
    std::optional<std::string> m_latest;
    std::optional<std::string> m_if_missing;
    std::optional<instances::InstanceIdentity> m_identity;
    std::optional<release_selection::ReleaseRecord> m_pending_update;
    std::optional<release_selection::ReleaseRecord> m_failed_update;
};

}  // namespace varneth::operation_queue
