/*
 * Feeds the UI thread from other threads and moves slow work off it. Posted tasks and timers
 * gather under one mutex until `run_due` takes them out and runs them with the lock released.
 * Worker threads share a second queue of jobs, and a spawned job hands its completion back through
 * `post`. The task queue must therefore outlive the executor, whose destructor still runs what is
 * queued.
 */
#include "ui/tasks.hpp"

namespace varneth::ui {

void TaskQueue::post(std::function<void()> task) {
    std::function<void()> wake;
    {
        std::lock_guard lock(m_mutex);
        m_ready.push_back(std::move(task));
        wake = m_wake;
    }
    // Called on a copy after the lock is released, so the callback may itself use the queue
    // without deadlocking.
    if (wake) wake();
}

TaskQueue::TimerId TaskQueue::post_after(Duration delay, std::function<void()> task) {
    // A one-shot is a repeating timer whose task returns false, so `run_due` doesn't put it back.
    return post_every(delay, [task = std::move(task)]() mutable {
        task();
        return false;
    });
}

TaskQueue::TimerId TaskQueue::post_every(Duration interval, std::function<bool()> task) {
    std::function<void()> wake;
    TimerId id;
    {
        std::lock_guard lock(m_mutex);
        id = ++m_next_id;
        m_timers.emplace(id, Timer{m_clock.now() + interval, interval, std::move(task)});
        wake = m_wake;
    }
    if (wake) wake();
    return id;
}

void TaskQueue::cancel(TimerId id) {
    std::lock_guard lock(m_mutex);
    m_timers.erase(id);
}

std::size_t TaskQueue::run_due() {
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard lock(m_mutex);
        // Tasks posted while these run land in the emptied queue and wait for the next call, so a
        // task that reposts itself can't hold this loop.
        ready.swap(m_ready);
    }
    std::size_t count = 0;
    for (auto& task : ready) {
        task();
        ++count;
    }
    // Timers due now, earliest first; a repeating timer is due again one interval on.
    TimePoint now = m_clock.now();
    for (;;) {
        TimerId id = 0;
        Timer timer;
        {
            std::lock_guard lock(m_mutex);
            auto due = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                // The strict comparison leaves timers due at the same moment in id order, the
                // order they were made.
                if (it->second.due <= now && (due == m_timers.end() || it->second.due < due->second.due)) due = it;
            }
            if (due == m_timers.end()) break;
            id = due->first;
            timer = std::move(due->second);
            m_timers.erase(due);
        }
        ++count;
        if (timer.task()) {
            timer.due += timer.interval;
            // Missed turns are dropped, not made up: with interval 10, due 100 and now 135, 110 is
            // already past, so the next is 145.
            if (timer.due <= now) timer.due = now + timer.interval;
            std::lock_guard lock(m_mutex);
            m_timers.emplace(id, std::move(timer));
        }
    }
    return count;
}

std::optional<TimePoint> TaskQueue::next_deadline() const {
    std::lock_guard lock(m_mutex);
    if (!m_ready.empty()) return m_clock.now();
    std::optional<TimePoint> earliest;
    for (auto const& [id, timer] : m_timers) {
        if (!earliest || timer.due < *earliest) earliest = timer.due;
    }
    return earliest;
}

void TaskQueue::set_wake(std::function<void()> wake) {
    std::lock_guard lock(m_mutex);
    m_wake = std::move(wake);
}

Executor::Executor(TaskQueue& ui, unsigned threads) : m_ui(ui) {
    for (unsigned i = 0; i < threads; ++i) {
        m_threads.emplace_back([this] {
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(m_mutex);
                    // Stopping overrides a hold, and a worker leaves only once the queue is empty.
                    m_wake.wait(lock, [&] { return m_stopping || (!m_held && !m_jobs.empty()); });
                    if (m_jobs.empty()) return;
                    job = std::move(m_jobs.front());
                    m_jobs.pop_front();
                }
                job();
            }
        });
    }
}

Executor::~Executor() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_threads.clear();  // joins after the queued jobs ran
}

void Executor::hold() {
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void Executor::release() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_held) return;
        m_held = false;
    }
    // Several jobs may have piled up during the hold, so every worker is woken.
    m_wake.notify_all();
}

void Executor::submit(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

}  // namespace varneth::ui
