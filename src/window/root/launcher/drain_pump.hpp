// When the window drains its workers' channels (`Launcher::handle_messages`): soon
// after a worker sends, after each frame, and at the next moment the drain itself waits
// for (a clock it keeps, a state it polls while that lasts), never twice within 80 ms;
// while nothing happens, not at all, so a window at rest sleeps until an event.
// Thread rule: the waker from any thread; everything else on the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "ui/clock.hpp"
#include "ui/tasks.hpp"

namespace varneth::launcher {

class DrainPump {
public:
    // The shortest time between two drains: a worker sending progress many times a
    // second gets its messages applied at this beat, as the window draws them.
    static constexpr std::chrono::milliseconds k_spacing{80};

    DrainPump() = default;
    DrainPump(DrainPump&&) noexcept = default;
    DrainPump& operator=(DrainPump&&) noexcept = default;
    // A send after the window has gone posts nothing.
    ~DrainPump();

    // Hooks the pump to the window's queue. `woken` and `due` are posted to it when a
    // sender wakes the pump and when a drain comes due; each must call `woken` or `due`
    // below on the pump's owner, if the owner still lives.
    void start(ui::TaskQueue& tasks, std::function<void()> woken, std::function<void()> due);
    // Wakes the pump from any thread: the first wake since the last drain posts one
    // task, the others find it posted. Empty before `start`.
    std::function<void()> waker() const;

    // A drain at `at` or as soon after it as the spacing allows, unless one is due sooner.
    void request(ui::TimePoint at, ui::TimePoint now);
    // The posted tasks: each runs `drain` when its time has come. `drain` answers the
    // next moment it must run again without a wake (nothing: only a wake or a frame).
    template <class Drain>
    void woken(ui::TimePoint now, Drain&& drain) {
        if (m_shared) m_shared->posted.store(false);
        run(now, std::forward<Drain>(drain));
    }
    template <class Drain>
    void due(ui::TimePoint now, Drain&& drain) {
        m_timer.reset();
        m_timer_at.reset();
        run(now, std::forward<Drain>(drain));
    }

    // When the pump drains next by itself, for tests; nothing when it waits for a wake.
    std::optional<ui::TimePoint> next_due() const { return m_timer_at; }

private:
    struct Shared {
        std::mutex mutex;  // guards tasks
        ui::TaskQueue* tasks = nullptr;
        std::function<void()> woken;
        std::atomic<bool> posted = false;
    };

    template <class Drain>
    void run(ui::TimePoint now, Drain&& drain) {
        if (m_last && now < *m_last + k_spacing) {
            request(now, now);
            return;
        }
        m_last = now;
        if (auto next = drain()) request(*next, now);
    }

    std::shared_ptr<Shared> m_shared;
    ui::TaskQueue* m_tasks = nullptr;
    std::function<void()> m_due;
    std::optional<ui::TaskQueue::TimerId> m_timer;
    std::optional<ui::TimePoint> m_timer_at;
    std::optional<ui::TimePoint> m_last;
};

}  // namespace varneth::launcher
