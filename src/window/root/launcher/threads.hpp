// How the window starts a long operation: on a detached thread of its own, which owns
// copies of its inputs and a sender, and which nobody joins (a worker may outlive the
// window; its late sends then fail quietly). A system that refuses a thread does not
// end the program: the starter gets the sentence to show where its result would have
// gone, and undoes the busy state it set.
// Thread rule: the UI thread starts workers.
#pragma once

#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

#include "base/result.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::launcher {

namespace detail {
// Makes every start fail as a system out of threads would; for tests.
inline std::atomic<bool> g_refuse_threads = false;
}  // namespace detail

// "Could not start a worker thread." when no thread can start; the system's own words go
// to standard error.
template <class F>
Result<void> spawn_detached(F&& body) {
    try {
        if (detail::g_refuse_threads.load()) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        std::thread(std::forward<F>(body)).detach();
        return {};
    } catch (std::system_error const& error) {
        std::fprintf(stderr, "Could not start a worker thread: %s\n", error.what());
        return fail(std::string(i18n::tr("Could not start a worker thread.")));
    }
}

// Counts a fraction in whole percents: true when the percent (100 times the fraction,
// cut to a whole number) differs from the last one counted, so a progress callback
// sends a message only when the shown number would change.
class WholePercent {
public:
    bool changed(double fraction) {
        int percent = static_cast<int>(fraction * 100);
        if (percent == m_last) return false;
        m_last = percent;
        return true;
    }

private:
    int m_last = -1;
};

}  // namespace varneth::launcher
