// The toast: one short confirmation line that any part of the window posts and that
// goes away by itself 4.2 s later, the path shortening toasts use, and the opening of
// a path with the desktop that toasts what it opened. The render
// root asks for the current toast every frame; expiry happens only in that ask.
// Thread rule: post from any thread; one process-wide mutex guards the state.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "services/desktop/opener.hpp"

namespace varneth::glass_toast {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::milliseconds k_toast_life{4200};

struct Toast {
    std::string message;
    std::uint64_t serial = 0;  // 1 for a toast posted while none showed, then counting up
    std::uint64_t id = 0;      // this process's count of toasts posted, so two toasts never share one
};

void show(std::string message, Instant now = std::chrono::steady_clock::now());
std::optional<Toast> current(Instant now = std::chrono::steady_clock::now());
// Called on the posting thread after each `show`, so the window that draws the toast
// wakes for it; the last one given replaces the one before.
void on_show(std::function<void()> listener);

// "~" for the home folder (`HOME`) as whole leading components, else the path as is.
std::string shorten_home_path(std::filesystem::path const& path);

// What kept a link or a folder from opening, in the reader's language (a link that is no
// https address, no `xdg-open` on this computer, an opener that would not start); the
// system's own sentence goes to the log, standard error.
std::string opening_failure_text(desktop::OpenFailure const& failure);

// Opens the file or folder with the desktop and confirms it with "Opened {path}" (the
// home folder shortened); when the desktop's opener can't start, the toast says so
// instead, so nothing claims to have opened.
void show_opened_path(std::filesystem::path const& path, Instant now = std::chrono::steady_clock::now());

}  // namespace varneth::glass_toast
