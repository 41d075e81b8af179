// Where the element layer reads the time: animations, tooltips, UI timers and click
// timing all ask one injected clock, so tests drive time by hand and never sleep.
// Thread rule: `SteadyClock` from any thread; a `ManualClock` belongs to its test.
#pragma once

#include <chrono>

namespace varneth::ui {

using TimePoint = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// A clock that moves only when told to; it starts at an arbitrary fixed instant.
class ManualClock final : public Clock {
public:
    TimePoint now() const override { return m_now; }
    void advance(Duration by) { m_now += by; }
    void set(TimePoint to) { m_now = to; }

private:
    TimePoint m_now{std::chrono::hours(1)};
};

}  // namespace varneth::ui
