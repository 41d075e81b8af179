/*
 * Holds the one toast the window shows and words the messages about opened paths. Posting replaces
 * the current message and then wakes a listener; the drawing side asks for the current toast, and
 * that question is also what retires an expired one. The state is shared by the whole process
 * behind a mutex.
 */
#include "window/chrome/glass_toast/toast.hpp"

#include <cstdio>
#include <mutex>

#include "base/env.hpp"
#include "services/desktop/opener.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::glass_toast {

namespace {

struct ToastState {
    std::mutex mutex;  // guards the fields below
    std::optional<std::string> message;
    Instant shown_at{};
    // Restarts at 1 when no message is held and grows with each replacement, while `posted` never
    // restarts. Two toasts in a row give serials 1 and 2; after expiry the next has serial 1 and
    // `posted` 3.
    std::uint64_t serial = 0;
    std::uint64_t posted = 0;
    std::function<void()> listener;
};

ToastState& state() {
    static ToastState s_state;
    return s_state;
}

}  // namespace

void show(std::string message, Instant now) {
    auto& s = state();
    std::function<void()> listener;
    {
        std::lock_guard lock(s.mutex);
        s.serial = s.message ? s.serial + 1 : 1;
        ++s.posted;
        s.message = std::move(message);
        s.shown_at = now;
        // Copied under the lock and called after it is released: a listener that asks for
        // `current` would otherwise lock the same mutex twice.
        listener = s.listener;
    }
    if (listener) listener();
}

// Replaces the earlier listener; a toast already showing is not announced to the new one.
void on_show(std::function<void()> listener) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.listener = std::move(listener);
}

std::optional<Toast> current(Instant now) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.message) return std::nullopt;
    // No timer clears a toast. It ends at the first call made at or after its full life, and until
    // then counts as held for the serial.
    if (now - s.shown_at >= k_toast_life) {
        s.message.reset();
        return std::nullopt;
    }
    return Toast{*s.message, s.serial, s.posted};
}

std::string shorten_home_path(std::filesystem::path const& path) {
    std::string text = path.string();
    auto home = base::env_value("HOME");
    if (!home) return text;
    std::string prefix = *home;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (text.compare(0, prefix.size(), prefix) != 0) return text;
    if (text.size() == prefix.size()) return "~";
    // Whole components only: /home/ana2 is no folder of the home /home/ana.
    if (text[prefix.size()] != '/' && prefix != "/") return text;
    // With the home /home/user, /home/user/games becomes ~/games. A home of "/" keeps the path's
    // own slash, so /srv becomes ~/srv.
    return "~" + text.substr(prefix == "/" ? 0 : prefix.size());
}

// The raw error goes to standard error; the returned sentence is the translated one for the toast.
std::string opening_failure_text(desktop::OpenFailure const& failure) {
    std::fprintf(stderr, "%s\n", failure.text.c_str());
    switch (failure.kind) {
        case desktop::OpenFailure::Kind::NotHttps:
            return std::string(i18n::tr("Varneth opens only secure https links, and this one isn't."));
        case desktop::OpenFailure::Kind::NoOpener:
            return std::string(i18n::tr("Varneth couldn't open it: this computer has no xdg-open, the program that opens "
                                        "links and folders."));
        case desktop::OpenFailure::Kind::NotStarted:
            break;
    }
    return std::string(i18n::tr("Varneth couldn't start xdg-open, the program that opens links and folders."));
}

// Opens the full path and shortens it only for display.
void show_opened_path(std::filesystem::path const& path, Instant now) {
    auto opened = desktop::open_with_desktop(path);
    if (!opened) {
        show(opening_failure_text(opened.error()), now);
        return;
    }
    show(i18n::tr_with("Opened {path}", {{"path", shorten_home_path(path)}}), now);
}

}  // namespace varneth::glass_toast
