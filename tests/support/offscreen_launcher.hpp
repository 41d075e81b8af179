// A launcher for the window's off-screen tests: no workers, settings saved nowhere,
// past the opening, the first-run question and the sign-in.
#pragma once

#include "window/root/launcher_render/render.hpp"

namespace varneth::launcher_render {

inline ui::Entity<Launcher> launcher_past_first_run() {
    launcher::LauncherContext context;
    context.start_workers = false;
    context.save_settings = [](settings::Settings const&) -> Result<void> { return {}; };
    auto entity = launcher::create_launcher(context);
    entity.update([&](Launcher& l) {
        l.first_run.reveal = launcher::Reveal::Done;
        l.first_run.data_collection.consent.version = 2;
        l.shared.signed_in = true;
    });
    return entity;
}

}  // namespace varneth::launcher_render
