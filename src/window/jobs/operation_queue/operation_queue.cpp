/*
 * Decides which version install may run next and keeps one ticket among the long jobs in step with
 * what waits, runs or is being removed. An entry is pushed, taken with `take_next` and marked by
 * `start`; `progressed` then moves it along until `finish` hands back what it was for, or
 * `abandon` drops that. Each change of those three fields ends in `hold`, directly or through
 * `set_running`.
 */
#include "window/jobs/operation_queue/operation_queue.hpp"

#include <algorithm>

namespace varneth::operation_queue {

namespace {

bool names(std::span<std::string const> list, std::string const& tag) {
    return std::find(list.begin(), list.end(), tag) != list.end();
}

}  // namespace

bool push_operation(std::deque<Operation>& queue, Operation entry, std::optional<std::string_view> running) {
    if (!entry.record.asset) return false;
    if (running && *running == entry.tag()) return false;
    if (std::any_of(queue.begin(), queue.end(), [&](Operation const& queued) { return queued.tag() == entry.tag(); })) {
        return false;
    }
    queue.push_back(std::move(entry));
    return true;
}

std::optional<Operation> take_next_operation(std::deque<Operation>& queue, std::span<std::string const> removing,
                                             std::span<std::string const> skip) {
    auto next = std::find_if(queue.begin(), queue.end(), [&](Operation const& entry) { return !names(skip, entry.tag()); });
    // Skipped tags are passed over, but a removal stops the search. With v1 and v2 waiting, v1 in
    // `removing` yields nothing although v2 is free, while v1 in `skip` yields v2.
    if (next == queue.end() || names(removing, next->tag())) return std::nullopt;
    auto taken = std::move(*next);
    queue.erase(next);
    return taken;
}

bool OperationQueue::installing(std::string_view tag) const {
    return (m_running && *m_running == tag) ||
           std::any_of(m_waiting.begin(), m_waiting.end(), [&](Operation const& op) { return op.tag() == tag; });
}

bool OperationQueue::removing(std::string_view tag) const {
    return std::find(m_removing.begin(), m_removing.end(), tag) != m_removing.end();
}

bool OperationQueue::push(Operation entry) {
    bool pushed = push_operation(m_waiting, std::move(entry), m_running);
    hold();
    return pushed;
}

// The entry taken no longer waits and does not run yet, so when it was the last one the ticket is
// dropped here and joined again by `start` or `set_running`.
std::optional<Operation> OperationQueue::take_next(std::span<std::string const> skip) {
    auto next = take_next_operation(m_waiting, m_removing, skip);
    hold();
    return next;
}

void OperationQueue::set_running(std::optional<std::string> tag) {
    m_running = std::move(tag);
    hold();
}

void OperationQueue::start(Operation const& entry, std::chrono::steady_clock::time_point now) {
    switch (entry.kind) {
        case OperationKind::ForInstance: m_identity = entry.identity; break;
        case OperationKind::Plain: m_latest = entry.tag(); break;
        case OperationKind::IfMissing: m_if_missing = entry.tag(); break;
    }
    m_progress = 0;
    m_fractions = {};
    m_started = now;
    set_running(entry.tag());
}

void OperationQueue::progressed(std::string tag, float fraction) {
    // The old current value becomes the previous one: after `start`, reports of 0.3 and 0.5 give
    // {0, 0.3} and then {0.3, 0.5}.
    m_fractions = {m_fractions.current, fraction};
    m_progress = fraction;
    set_running(std::move(tag));
}

void OperationQueue::refresh_update(release_selection::ReleaseRecord record) {
    if (!m_pending_update) return;
    m_if_missing = record.tag;
    m_pending_update = std::move(record);
}

void OperationQueue::drop_update(std::string_view tag) {
    if (m_pending_update && m_pending_update->tag == tag) m_pending_update.reset();
}

EndedInstall OperationQueue::finish(std::string_view tag, bool failed) {
    EndedInstall ended;
    // Moving the offer out lets only one end claim it; an offer for another tag stays pending.
    if (m_pending_update && m_pending_update->tag == tag) ended.offered_update = std::exchange(m_pending_update, std::nullopt);
    if (failed && ended.offered_update) m_failed_update = ended.offered_update;
    // An empty `m_latest` equals no tag, so installs of the other kinds are not reported as an
    // update.
    ended.update = m_latest == tag;
    if (ended.update) m_latest.reset();
    if (m_if_missing == tag) m_if_missing.reset();
    ended.identity = std::exchange(m_identity, std::nullopt);
    ended.started = std::exchange(m_started, std::nullopt);
    m_fractions = {};
    set_running(std::nullopt);
    return ended;
}

void OperationQueue::abandon() {
    m_started.reset();
    m_latest.reset();
    m_if_missing.reset();
    m_identity.reset();
    set_running(std::nullopt);
}

void OperationQueue::begin_removal(std::string tag) {
    m_removing.push_back(std::move(tag));
    hold();
}

void OperationQueue::end_removal(std::string_view tag) {
    // Erases one match only, so a tag whose removal began twice stays blocked until it has ended
    // twice.
    if (auto found = std::find(m_removing.begin(), m_removing.end(), tag); found != m_removing.end()) m_removing.erase(found);
    hold();
}

void OperationQueue::hold() {
    // One ticket stands for the whole queue, so it counts as one job however many entries wait.
    m_jobs.hold(m_ticket, m_running || !m_waiting.empty() || !m_removing.empty(), long_jobs::Touches::DataFolder);
}

}  // namespace varneth::operation_queue
