// What a page is lent of the window, so it needs nothing of the window's root: the
// redraw, the window's operations (clipboard, file choosers, ...), the clock, whether it
// may start workers, and the channels its workers answer on. The root makes one per
// frame (`Launcher::page_context`); a page's handlers keep a copy next to the weak
// handle of their own state's entity.
// Thread rule: made and used on the UI thread; the senders may be copied to workers.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <cstdint>

#include "ui/clock.hpp"
#include "ui/entity.hpp"
#include "ui/tasks.hpp"
#include "ui/window_ops.hpp"
#include "window/root/launcher/messages.hpp"
#include "window/kit/line_edit/line_edit.hpp"

namespace varneth::launcher {

struct PageContext {
    std::function<void()> redraw = [] {};
    ui::WindowOps* ops = nullptr;
    // Where a worker's answer is handed back to the window's thread.
    ui::TaskQueue* tasks = nullptr;
    ui::Clock const* clock = nullptr;
    // False in tests that must not reach the network or start threads.
    bool start_workers = true;
    MessageSender messages;
    Sender<AuxMessage> aux;
    // The window's text fields, and what Enter (submit) and Escape (cancel) in
    // one of them do: the field's owner page's action, the delete confirmation closed.
    ui::WeakEntity<line_edit::TextFields> text_fields;
    std::function<void(line_edit::Field)> submit_field = [](line_edit::Field) {};
    std::function<void()> cancel_field = [] {};

    // The window's clock: the context's, else the steady clock.
    ui::TimePoint now() const { return clock ? clock->now() : std::chrono::steady_clock::now(); }
};

// The toast of a chooser that could not be shown; `error`, saying why, goes to standard error.
void show_chooser_failure(PageContext const& page, std::string const& error);

}  // namespace varneth::launcher
