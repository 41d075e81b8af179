/*
 * Turns wakes from any thread and timed requests into tasks on one queue: wakers hold a shared
 * block that can outlive the pump, while requests keep a single timer, replaced only by an earlier
 * one.
 */
#include "window/root/launcher/drain_pump.hpp"

#include <algorithm>

namespace varneth::launcher {

DrainPump::~DrainPump() {
    if (!m_shared) return;
    // Waits out a waker that is mid-post; later ones find null.
    std::lock_guard lock(m_shared->mutex);
    m_shared->tasks = nullptr;
}

void DrainPump::start(ui::TaskQueue& tasks, std::function<void()> woken, std::function<void()> due) {
    m_shared = std::make_shared<Shared>();
    m_shared->tasks = &tasks;
    m_shared->woken = std::move(woken);
    m_tasks = &tasks;
    m_due = std::move(due);
}

std::function<void()> DrainPump::waker() const {
    if (!m_shared) return {};
    return [shared = m_shared] {
        if (shared->posted.exchange(true)) return;
        std::lock_guard lock(shared->mutex);
        if (shared->tasks) shared->tasks->post(shared->woken);
    };
}

void DrainPump::request(ui::TimePoint at, ui::TimePoint now) {
    if (!m_tasks) return;
    // With the last drain at 1000 ms, a request for 1030 becomes 1080.
    if (m_last) at = std::max(at, *m_last + k_spacing);
    if (m_timer_at && *m_timer_at <= at) return;
    if (m_timer) m_tasks->cancel(*m_timer);
    m_timer_at = at;
    m_timer = m_tasks->post_after(std::max<ui::Duration>(at - now, ui::Duration::zero()), m_due);
}

}  // namespace varneth::launcher
