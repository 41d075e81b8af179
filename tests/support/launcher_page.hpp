// A window page drawn from a real `Launcher` over a private data folder, for the pages'
// tests: the versions given are installed in the folder before the launcher opens, no
// background worker starts, preparations end at once without touching the disk, and
// the page is drawn in the look asked for by the render function given.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_root.hpp"
#include "support/test_frame.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/root/launcher/launcher.hpp"

namespace varneth::testing {

struct LauncherPage {
    using Render = std::function<ui::Element(launcher::Launcher&, ui::WeakEntity<launcher::Launcher> const&)>;
    // For pages whose text fields follow the window's focus.
    using RenderInWindow =
        std::function<ui::Element(launcher::Launcher&, ui::WeakEntity<launcher::Launcher> const&, ui::Window&)>;

    TempRoot root;
    ui::RecordingWindowOps ops;
    bool glass;
    std::optional<ui::Entity<launcher::Launcher>> launcher;
    std::optional<ui::testing::TestWindow> frame;

    LauncherPage(bool glass_look, std::vector<std::string> const& installed, Render render,
                 ui::Size viewport = {1280, 1400})
        : LauncherPage(glass_look, installed,
                       RenderInWindow([render = std::move(render)](launcher::Launcher& l,
                                                                   ui::WeakEntity<launcher::Launcher> const& handle,
                                                                   ui::Window&) { return render(l, handle); }),
                       viewport) {}
    LauncherPage(bool glass_look, std::vector<std::string> const& installed, RenderInWindow render,
                 ui::Size viewport = {1280, 1400})
        : glass(glass_look) {
        for (auto const& tag : installed) root.write(std::filesystem::path("launcher/versions") / tag / ".installed", "");
        launcher::LauncherContext context;
        context.start_workers = false;
        context.ops = &ops;
        context.services.prepare = [](auto const&, auto const&, bool, auto const&) -> Result<void> { return {}; };
        launcher = launcher::create_launcher(context);
        frame.emplace([this, render = std::move(render)](ui::Window& window) {
            return launcher->update([&](launcher::Launcher& l) {
                l.shared.palette.glass = glass;
                glass_ui::look().look_glass = glass;
                return ui::div().id("root").size_full().child(render(l, launcher->downgrade(), window));
            });
        }, viewport);
    }
    void set(std::function<void(launcher::Launcher&)> change) {
        launcher->update(change);
        frame->draw();
    }
    launcher::Launcher const& state() { return launcher->read(); }
    bool shows_id(std::string_view id) { return frame->window.find(id).has_value(); }
    bool shows(std::string_view words) { return ui::testing::drawn_text(frame->draw()).find(words) != std::string::npos; }
};

}  // namespace varneth::testing
