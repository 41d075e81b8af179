#include "window/scenery/colour/motion.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/env.hpp"
#include "base/process.hpp"
#include "base/text.hpp"

namespace varneth::scenery {

namespace {

std::atomic<std::uint8_t> s_setting{0};  // 0 follow the desktop, 1 reduced, 2 full
std::atomic<bool> s_follow_desktop{false};
std::atomic<bool> s_desktop_disabled{false};
std::atomic<bool> s_query_running{false};

struct DesktopCache {
    std::mutex mutex;  // guards the two fields below
    std::optional<std::chrono::steady_clock::time_point> asked_at;
    bool disabled = false;
};

DesktopCache& desktop_cache() {
    static DesktopCache s_cache;
    return s_cache;
}

}  // namespace

std::optional<std::uint8_t> motion_env_override() {
    auto value = base::env_raw("VARNETH_LAUNCHER_MOTION");
    if (!value) return std::nullopt;
    if (*value == "off" || *value == "reduced") return 0;
    if (*value == "full") return 1;
    if (*value == "always") return 2;
    return std::nullopt;
}

void set_motion_setting(std::optional<bool> reduce_motion) {
    s_setting.store(!reduce_motion ? 0 : (*reduce_motion ? 1 : 2), std::memory_order_relaxed);
}

void desktop_animations_query() {
    bool disabled = false;
    auto run = base::run_capture({.program = "gsettings",
                                  .args = {"get", "org.gnome.desktop.interface", "enable-animations"},
                                  .stdin_ = base::Stdio::Null,
                                  .stdout_ = base::Stdio::Pipe,
                                  .stderr_ = base::Stdio::Pipe});
    if (run && run->status.succeeded()) disabled = base::trim_white_space(run->stdout_text) == "false";
    s_desktop_disabled.store(disabled, std::memory_order_relaxed);
    s_query_running.store(false, std::memory_order_release);
}

bool desktop_animations_disabled() { return s_desktop_disabled.load(std::memory_order_acquire); }

void follow_desktop_motion() { s_follow_desktop.store(true, std::memory_order_relaxed); }

std::uint8_t motion_mode() {
    static std::optional<std::uint8_t> const s_override = motion_env_override();
    if (s_override) return *s_override;
    auto setting = s_setting.load(std::memory_order_relaxed);
    if (setting == 2) return 1;
    if (setting == 1) return 0;
    if (!s_follow_desktop.load(std::memory_order_relaxed)) return 1;
    auto& cache = desktop_cache();
    std::lock_guard lock(cache.mutex);
    auto now = std::chrono::steady_clock::now();
    bool fresh = cache.asked_at &&
                 std::chrono::duration_cast<std::chrono::seconds>(now - *cache.asked_at).count() <= 1;
    if (!fresh) {
        if (!s_query_running.exchange(true)) {
            try {
                // Detached: a short query that only stores two process-wide atomics; a
                // frame never waits for the desktop's answer, and the process's end need not.
                std::thread(desktop_animations_query).detach();
            } catch (std::system_error const&) {
                // No thread to ask with: keep the last answer and ask again later.
                s_query_running.store(false, std::memory_order_release);
            }
        }
        cache.disabled = s_desktop_disabled.load(std::memory_order_acquire);
        cache.asked_at = now;
    }
    return cache.disabled ? 0 : 1;
}

}  // namespace varneth::scenery
