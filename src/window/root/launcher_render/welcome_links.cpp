// The first-run overlays bound to the window: what they read of it and what their
// buttons ask of it.
#include "window/root/launcher_render/render.hpp"

namespace varneth::launcher_render {

namespace {

// Shared by the welcome card's button and Escape, so both leave the same settings behind.
void continue_welcome(Launcher& launcher) {
    launcher.shared.settings.welcomed = true;
    launcher.commit_settings();
}

}  // namespace

welcome::WelcomeReads welcome_reads(Launcher const& launcher) {
    return {.shared = launcher.shared,
            .first_run = launcher.first_run,
            .page = launcher.settings_state.read(),
            .operations = launcher.operations,
            .page_requests = launcher.nav.page_requests};
}

// The callbacks hold the handle, so they look up the launcher's state when clicked, not when the
// overlay was built.
welcome::WelcomeWindow welcome_window(LauncherHandle const& handle) {
    return {
        .continue_welcome = [handle] { best_effort(handle.update(continue_welcome)); },
        .fewer_effects =
            [handle] {
                best_effort(handle.update([](Launcher& l) {
                    l.shared.settings.effects = {false, false, false};
                    l.shared.palette_dirty = true;
                    l.commit_settings();
                }));
            },
        .toggle_ping_details = [handle] { on_launcher_then_draw(handle, [](Launcher& l) { welcome::toggle_ping_details(l.first_run); }); },
        .flip_report =
            [handle](bool telemetry::Choices::*flag, bool shown) {
                // Stores the opposite of what the row showed: a flag shown as true becomes false.
                // This touches the working copy alone; nothing is answered until save_choices
                // passes that copy on.
                on_launcher_then_draw(handle, [&](Launcher& l) { l.first_run.data_collection.working.*flag = !shown; });
            },
        .turn_everything_off =
            [handle] {
                best_effort(handle.update([](Launcher& l) {
                    // The ping is a setting of its own, saved here separately from the default
                    // choices given as the answer below.
                    l.shared.settings.ping_off = true;
                    l.commit_settings();
                    l.answer_data_collection({});
                }));
            },
        .save_choices =
            [handle] {
                best_effort(handle.update([](Launcher& l) { l.answer_data_collection(l.first_run.data_collection.working); }));
            },
    };
}


// Returns true when Escape was used up by an overlay, false when the caller may use it for
// something else. Escape on the question answers with default choices, like turn_everything_off,
// but leaves ping_off as it was.
bool escape_first_run(Launcher& launcher) {
    switch (welcome::first_run(launcher.shared, launcher.first_run)) {
        case welcome::FirstRun::Welcome: continue_welcome(launcher); return true;
        case welcome::FirstRun::Question: launcher.answer_data_collection({}); return true;
        default: return false;
    }
}

}  // namespace varneth::launcher_render
