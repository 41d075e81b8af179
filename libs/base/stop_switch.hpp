// A switch to cut waits short: set once, by any thread or by a signal handler, it stays
// set, and its descriptor reads as ready from then on, so a poll() over a child's
// pipes or a socket can watch it beside them. And the one run of a child that watches
// it: `run_capture_until`.
// Thread rule: any thread; set() also from a signal handler.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "base/files.hpp"
#include "base/process.hpp"
#include "base/result.hpp"

namespace varneth::base {

// Set once, it stays set. Without a descriptor (none left to the process) it is never
// seen set: waits then run their whole length, as they would without one.
class StopSwitch {
public:
    StopSwitch();
    StopSwitch(StopSwitch const&) = delete;
    StopSwitch& operator=(StopSwitch const&) = delete;

    // Async-signal-safe.
    void set() const noexcept;
    bool is_set() const;
    // True when the switch is set within `limit` (at once when it already is).
    bool wait_for(std::chrono::milliseconds limit) const;
    // Ready for reading once set; never read from.
    int fd() const { return m_fd.get(); }

private:
    UniqueFd m_fd;
};

// Hears each line the child writes to its standard error as it comes, without its line
// feed (a last line without one is not heard), on the thread that runs the child.
using ErrorLineWatch = std::function<void(std::string_view line)>;

// `run_capture` with empty standard input that gives up once `stop` is set: nothing
// then, the child's whole process group sent SIGTERM (a signal it may handle to clean
// up), SIGKILL when any of it is left after 5 seconds, and the child reaped. The failure to
// start follows `text`, as `spawn`'s. Standard error is still captured whole when
// `watch` hears its lines meanwhile. (Defined beside the other runs, in process.cpp.)
Result<std::optional<CapturedRun>> run_capture_until(ChildSpec spec, StopSwitch const& stop,
                                                     FailureText text = FailureText::Whole,
                                                     ErrorLineWatch const& watch = {});

}  // namespace varneth::base
