/*
 * Counts running jobs in one block of atomics that copies of the registry and their tickets share
 * through a `shared_ptr`, so a ticket can still leave after the registry is gone. `join` raises a
 * count, and `leave`, which the destructor and move assignment also run, lowers it once.
 */
#include "window/jobs/long_jobs/long_jobs.hpp"

#include <utility>

namespace varneth::long_jobs {

namespace {
std::size_t slot(Touches touches) { return static_cast<std::size_t>(touches); }
}  // namespace

LongJobs::LongJobs() : m_counts(std::make_shared<Counts>()) {}

Ticket LongJobs::join(Touches touches) const {
    m_counts->held[slot(touches)].fetch_add(1, std::memory_order_relaxed);
    return Ticket(m_counts, touches);
}

void LongJobs::hold(Ticket& ticket, bool running, Touches touches) const {
    if (!running) {
        ticket.leave();
    } else if (!ticket) {
        ticket = join(touches);
    }
}

bool LongJobs::any_touching(Touches touches) const { return count(touches) > 0; }

std::uint32_t LongJobs::count(Touches touches) const {
    return m_counts->held[slot(touches)].load(std::memory_order_relaxed);
}

Ticket::Ticket(std::shared_ptr<LongJobs::Counts> counts, Touches touches) : m_counts(std::move(counts)), m_touches(touches) {}

Ticket::Ticket(Ticket&& other) noexcept : m_counts(std::move(other.m_counts)), m_touches(other.m_touches) {}

Ticket& Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        // The job held so far leaves first, or its count would never come down. In `t =
        // jobs.join(x)` the new job has already joined, so the count goes 1, 2, 1 without touching
        // 0.
        leave();
        m_counts = std::move(other.m_counts);
        m_touches = other.m_touches;
    }
    return *this;
}

Ticket::~Ticket() { leave(); }

void Ticket::leave() {
    if (!m_counts) return;
    m_counts->held[slot(m_touches)].fetch_sub(1, std::memory_order_relaxed);
    m_counts.reset();
}

}  // namespace varneth::long_jobs
