// The window's tests' `Launcher`: a private data folder whose settings have passed the
// welcome, in the look asked for (glass, or the blocks look's "nord"), built as the
// window builds it but without workers, and motion off so every frame is final.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "services/settings/settings.hpp"
#include "support/temp_root.hpp"
#include "ui/window_ops.hpp"
#include "window/root/launcher/launcher.hpp"

namespace varneth::window_root {

struct TestLauncher {
    testing::TempRoot root;
    ui::RecordingWindowOps ops;
    std::optional<ui::Entity<launcher::Launcher>> entity;

    // `prepare` fills the data folder before the launcher first reads it.
    explicit TestLauncher(bool glass, std::function<void(testing::TempRoot&)> const& prepare = {}) {
        root.env().set("VARNETH_LAUNCHER_MOTION", "off");
        if (prepare) prepare(root);
        settings::Settings values;
        values.welcomed = true;
        if (!glass) values.theme = "nord";
        EXPECT_TRUE(settings::save_settings(values));
        launcher::LauncherContext context;
        context.start_workers = false;
        context.ops = &ops;
        context.save_settings = [](settings::Settings const&) -> Result<void> { return {}; };
        entity = launcher::create_launcher(context);
    }
    ui::Entity<launcher::Launcher>& launcher() { return *entity; }
};

}  // namespace varneth::window_root
