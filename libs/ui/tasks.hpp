// Work for the UI thread: a queue of tasks and timers that the UI thread drains, fed
// from any thread, and a background executor whose results come back as UI tasks.
// Timers run by the injected clock, so tests advance time by hand.
// Thread rule: `post` and `post_after` from any thread; `run_due` on the UI thread
// only. Executor jobs run on its own threads; their completions on the UI thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ui/clock.hpp"

namespace varneth::ui {

class TaskQueue {
public:
    using TimerId = std::uint64_t;
    explicit TaskQueue(Clock const& clock) : m_clock(clock) {}

    void post(std::function<void()> task);
    TimerId post_after(Duration delay, std::function<void()> task);
    // Runs `task` every `interval` while it returns true.
    TimerId post_every(Duration interval, std::function<bool()> task);
    void cancel(TimerId id);
    // Runs the tasks posted so far and the timers due by the clock; returns how many ran.
    std::size_t run_due();
    std::optional<TimePoint> next_deadline() const;
    // Called from the posting thread after each post, to wake the UI thread's loop.
    void set_wake(std::function<void()> wake);

private:
    struct Timer {
        TimePoint due;
        Duration interval{};
        std::function<bool()> task;
    };
    Clock const& m_clock;
    mutable std::mutex m_mutex;  // guards everything below
    std::deque<std::function<void()>> m_ready;
    std::map<TimerId, Timer> m_timers;
    TimerId m_next_id = 0;
    std::function<void()> m_wake;
};

class Executor {
public:
    Executor(TaskQueue& ui, unsigned threads = 2);
    ~Executor();
    Executor(Executor const&) = delete;
    Executor& operator=(Executor const&) = delete;

    // Jobs submitted while held wait, in their order, until it is released; held or not,
    // the queued jobs run before the executor goes.
    void hold();
    void release();

    // Runs `work` on a background thread, then `done(result)` on the UI thread.
    template <class Work, class Done>
    void spawn(Work work, Done done) {
        submit([this, work = std::move(work), done = std::move(done)]() mutable {
            using R = decltype(work());
            if constexpr (std::is_void_v<R>) {
                work();
                m_ui.post([done = std::move(done)]() mutable { done(); });
            } else {
                auto result = std::make_shared<R>(work());
                m_ui.post([done = std::move(done), result]() mutable { done(std::move(*result)); });
            }
        });
    }

private:
    void submit(std::function<void()> job);
    TaskQueue& m_ui;
    std::mutex m_mutex;  // guards m_jobs, m_stopping and m_held
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    bool m_held = false;
    std::vector<std::jthread> m_threads;
};

}  // namespace varneth::ui
