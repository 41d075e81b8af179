#include "window/scenery/colour/motion.hpp"

#include <atomic>
#include <system_error>
#include <thread>

#include "base/env.hpp"
#include "base/process.hpp"
#include "base/text.hpp"

namespace varneth::scenery {

namespace {

std::atomic<std::uint8_t> s_setting{0};  // 0 follow the desktop, 1 reduced, 2 full
std::atomic<bool> s_follow_desktop{false};
std::atomic<bool> s_desktop_disabled{false};
// Set once the desktop's answer is had or being asked for: `gsettings` runs once at most.
std::atomic<bool> s_desktop_known{false};
// Set by the first change announced on the bus, which a slower query's answer must not undo.
std::atomic<bool> s_announced{false};

// The one query where no portal answered: detached, since it only stores process-wide
// atomics; a frame never waits for the desktop's answer, and the process's end need not.
void ask_desktop_once() {
    if (s_desktop_known.exchange(true, std::memory_order_acq_rel)) return;
    try {
        std::thread(desktop_animations_query).detach();
    } catch (std::system_error const&) {
        // No thread to ask with: animations stay as the desktop's default has them.
    }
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
    if (!s_announced.load(std::memory_order_acquire)) s_desktop_disabled.store(disabled, std::memory_order_release);
}

bool desktop_animations_disabled() { return s_desktop_disabled.load(std::memory_order_acquire); }

void follow_desktop_motion(std::optional<bool> animations) {
    if (animations) set_desktop_animations(*animations);
    s_follow_desktop.store(true, std::memory_order_release);
}

void set_desktop_animations(bool enabled) {
    // A change announced on the bus stands for the desktop's answer: no query is left to run.
    s_desktop_known.store(true, std::memory_order_release);
    s_announced.store(true, std::memory_order_release);
    s_desktop_disabled.store(!enabled, std::memory_order_release);
}

std::uint8_t motion_mode() {
    static std::optional<std::uint8_t> const s_override = motion_env_override();
    if (s_override) return *s_override;
    auto setting = s_setting.load(std::memory_order_relaxed);
    if (setting == 2) return 1;
    if (setting == 1) return 0;
    if (!s_follow_desktop.load(std::memory_order_acquire)) return 1;
    if (!s_desktop_known.load(std::memory_order_acquire)) ask_desktop_once();
    return s_desktop_disabled.load(std::memory_order_acquire) ? 0 : 1;
}

}  // namespace varneth::scenery
