/*
 * Runs the data move on a thread of its own while the calling thread shows a small progress
 * window. The two share a byte channel, a cancel flag and an exit status: the mover sends steps
 * and file ticks, and the window loop adds them up and redraws. The loop ends when the channel is
 * closed, so the mover must store its status first and close the channel on every path. If the
 * thread cannot start, the move runs without a window on the calling thread.
 */
#include "window/root/move_window/move_window.hpp"

#include <pthread.h>

#include <atomic>
#include <fmt/core.h>
#include <memory>
#include <system_error>
#include <thread>
#include <variant>

#include "services/i18n/i18n.hpp"
#include "runs/relocation/move.hpp"
#include "services/settings/settings.hpp"
#include "ui/clock.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "ui/window.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::move_window {

using ui::div;
using ui::Element;

namespace {

// Counted in a row, with a pause of 100 ms before each try, so 50 failures take at least 5 seconds
// before the move is asked to cancel.
constexpr int k_reopen_attempts = 50;
constexpr auto k_pass = std::chrono::milliseconds(100);

Element line(char const* id, std::string_view token, std::optional<char const*> family, ui::FontWeight weight,
             palette::Colour colour, std::string text) {
    auto element = widgets::type_text(token)
                       .id(id)
                       .font_family(family.value_or("Bricolage Grotesque"))
                       .font_weight(weight)
                       .text_color(colour.rgba());
    return std::move(element).child(ui::text(std::move(text)).id("text"));
}

// One open window and what draws into it.
struct Shown {
    // The order matters: members are destroyed from last to first, and ui holds a plain pointer to
    // text. Both sit behind unique_ptr, so that pointer stays valid when a Shown is moved.
    std::unique_ptr<ui::window::NativeWindow> native;
    std::unique_ptr<ui::shaping::ShapingTextSystem> text;
    std::unique_ptr<ui::Window> ui;
    MoveWindow view;
};

// Returns nothing when the native window cannot be opened. The fonts and the clock are borrowed
// and must outlive the result.
std::optional<Shown> open_move_window(ui::shaping::FontCollection& fonts, std::optional<std::string> const& target,
                                      ui::SteadyClock const& clock) {
    auto native = ui::window::NativeWindow::open(move_window_options(), fonts);
    if (!native) return std::nullopt;
    Shown shown;
    shown.native = std::move(*native);
    shown.text = std::make_unique<ui::shaping::ShapingTextSystem>(fonts);
    // The desktop's appearance is read once per opening; a window opened again reads it afresh.
    bool dark = shown.native->appearance() == ui::window::Appearance::Dark;
    shown.view = MoveWindow{.target = target, .palette = move_window_palette(dark), .progress = {}};
    ui::WindowOptions ui_options;
    ui_options.viewport = shown.native->size();
    ui_options.scale_factor = shown.native->scale_factor();
    ui_options.text_system = shown.text.get();
    ui_options.clock = &clock;
    ui_options.clear_color = shown.view.palette.window_base().rgba();
    shown.ui = std::make_unique<ui::Window>(ui_options);
    return shown;
}

// Handles the window's events; false when the user closed it.
bool keep_open(Shown& shown) {
    // This wait also paces the loop in move_window_task while a window is shown. A close request
    // returns at once and leaves the rest of the batch unhandled.
    for (auto const& event : shown.native->wait_events(k_pass)) {
        if (std::holds_alternative<ui::window::CloseRequested>(event)) return false;
        if (auto const* resized = std::get_if<ui::window::Resized>(&event)) {
            shown.ui->resize(resized->size, resized->scale_factor);
        }
    }
    return true;
}

}  // namespace

// A byte is either the file tick, which adds one to the count, or a step, which replaces the one
// before. A tick, step 2 and another tick leave step at 2 and files_copied two higher.
void take_step_bytes(MoveProgress& progress, std::span<std::uint8_t const> bytes) {
    for (auto byte : bytes) {
        if (byte == relocation::k_file_tick) {
            ++progress.files_copied;
        } else {
            progress.step = byte;
        }
    }
}

palette::Palette move_window_palette(bool desktop_dark) {
    // An override is a value that wins whatever the fallback is.
    auto if_unset_dark = settings::appearance_from_environment(settings::Appearance::Dark);
    // Asking with both fallbacks shows whether an override exists. With none the answers are Dark
    // and Light, they differ, and desktop_dark decides; with an override of Light both are Light,
    // so dark is false whatever the desktop says.
    auto if_unset_light = settings::appearance_from_environment(settings::Appearance::Light);
    bool dark = if_unset_dark == if_unset_light ? if_unset_dark == settings::Appearance::Dark : desktop_dark;
    auto const& preset = dark ? palette::dark_preset() : palette::light_preset();
    themes::Accent const none{};
    auto base = palette::accent_shades(none, scenery::base_palette(preset));
    return palette::glass_palette_colours(palette::derive_palette_colours(base, preset, none), none);
}

ui::window::NativeWindowOptions move_window_options() {
    ui::window::NativeWindowOptions options;
    options.size = {520, 220};
    // Equal to the opening size, so the window cannot be made smaller than its lines were laid out
    // for.
    options.min_size = {520, 220};
    options.decorated = true;
    options.title = std::string(i18n::tr("Moving Varneth's data"));
    return options;
}

Element MoveWindow::render() const {
    auto column = div().id("move-window").flex_col().size_full().p(24).gap(12).bg(palette.window_base().rgba());
    column = std::move(column).child(line("title", "night-title", std::nullopt, ui::FontWeight::Bold, palette.ink(),
                                          std::string(i18n::tr("Moving Varneth's data"))));
    if (target) {
        column = std::move(column).child(line("target", "micro", "Geist Mono", ui::FontWeight::Normal, palette.caption_ink(), *target));
    }
    // 255 is shown with the label of step 0; other values pass unchanged.
    std::uint8_t const step = progress.step == 255 ? 0 : progress.step;
    column = std::move(column).child(line("step", "night-ui", std::nullopt, ui::FontWeight::Medium, palette.ink(),
                                          std::string(i18n::tr(relocation::move_step_label(step)))));
    column = std::move(column).child(
        line("count", "night-caption", "Geist Mono", ui::FontWeight::Normal, palette.quiet_ink(),
             i18n::tr_with("{count} files copied", {{"count", std::to_string(progress.files_copied)}})));
    return std::move(column).child(line("note", "night-caption", std::nullopt, ui::FontWeight::Normal, palette.caption_ink(),
                                        std::string(i18n::tr("Your data stays where it is until the copy is verified. "
                                                             "The launcher opens again when the move ends."))));
}

namespace {

// What the window side of a move keeps: the fonts and clock its windows draw with, the
// window shown (none while closed), whether the first one opened, and how many times in
// a row a new one failed to open.
struct MoveWindowTask {
    // shown comes after fonts and clock so that it is destroyed before them, as it draws with
    // both.
    std::optional<std::string> target;
    std::unique_ptr<ui::shaping::FontCollection> fonts;
    ui::SteadyClock clock;
    std::optional<Shown> shown;
    bool opened = false;
    int failed_opens = 0;
    MoveProgress progress;
};

// Loads the built-in fonts and opens the first window. The window opens before the
// move's thread starts: opening it may set environment variables, which the move reads
// when it starts programs.
std::unique_ptr<MoveWindowTask> move_window_app(std::optional<std::string> target) {
    // Kept on the heap so the clock's address, which each window stores, does not change when the
    // task is returned.
    auto task = std::make_unique<MoveWindowTask>();
    task->target = std::move(target);
    if (auto fonts = ui::shaping::FontCollection::create()) task->fonts = std::move(*fonts);
    if (task->fonts) task->shown = open_move_window(*task->fonts, task->target, task->clock);
    // Stays false when the fonts or the first window failed. The loop then never tries to open
    // one, and the move goes on unseen without being cancelled for it.
    task->opened = task->shown.has_value();
    return task;
}

// Every 100 ms: the bytes the move sent, the window redrawn or opened again, until the
// move's thread has ended; then its status (1 when it set none).
int move_window_task(MoveWindowTask& task, relocation::StepChannel& channel, std::atomic<bool>& cancel,
                     std::atomic<int> const& exit_status) {
    while (true) {
        // Closing the window does not stop the move: shown is emptied here, and if the move is
        // still running a new window opens later in the same pass.
        if (task.shown && !keep_open(*task.shown)) task.shown.reset();
        // Without a window there are no events to wait for, and the loop would spin.
        if (!task.shown) std::this_thread::sleep_for(k_pass);
        auto drained = channel.drain();
        take_step_bytes(task.progress, drained.bytes);
        // Checked after the last bytes are taken and before drawing. The mover stores its status
        // before it closes the channel, so the load below sees the final value; -1 means none was
        // set and becomes 1.
        if (drained.closed) {
            int status = exit_status.load();
            return status < 0 ? 1 : status;
        }
        if (task.shown) {
            task.shown->view.progress = task.progress;
            task.shown->native->present(task.shown->ui->draw([&](ui::Window&) { return task.shown->view.render(); }));
        } else if (task.opened) {
            // opened is true only if the fonts were loaded, so the pointer can be followed here.
            task.shown = open_move_window(*task.fonts, task.target, task.clock);
            if (task.shown) {
                task.failed_opens = 0;
            } else if (++task.failed_opens >= k_reopen_attempts) {
                // Only a request: the loop keeps running until the mover closes the channel, so
                // its status is still collected.
                cancel = true;
            }
        }
    }
}

}  // namespace

int run_move_with_window(relocation::RelocateArgs const& args) {
    relocation::StepChannel channel;
    std::atomic<bool> cancel = false;
    std::atomic<int> exit_status = -1;
    std::optional<std::string> target;
    if (args.target) target = args.target->string();
    auto task = move_window_app(std::move(target));

    // Declared after everything its thread uses by reference, so on an early exit it joins before
    // those are destroyed.
    std::jthread mover;
    try {
        mover = std::jthread([&] {
            try {
                // An exception leaving the thread's function would end the whole process, so it is
                // caught here and the channel still gets closed.
                exit_status = relocation::move_thread_main(args, channel, cancel);
            } catch (...) {
                // The status stays unset: the window side ends with 1.
            }
            channel.close();
        });
    } catch (std::system_error const& error) {
        fmt::print(stderr, "Could not start the move's thread: {}\n", error.what());
        // No mover exists, so nothing would ever close the channel; the window goes away instead
        // of waiting on it, and the move runs here to its end.
        task->shown.reset();
        std::atomic<bool> const never_cancelled = false;
        return relocation::run_move_headless(args, never_cancelled);
    }
    ::pthread_setname_np(mover.native_handle(), "relocation");
    int status = move_window_task(*task, channel, cancel, exit_status);
    mover.join();
    return status;
}

}  // namespace varneth::move_window
