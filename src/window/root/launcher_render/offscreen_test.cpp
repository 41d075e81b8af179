// The overlays and the chrome drawn for real, off screen, so a person can look at them:
// the command palette, the native build log viewer, the native-mods question, the glass
// rail shut and open with the partner card, and the blocks side bar.
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "window/chrome/command_palette/command_palette.hpp"
#include "window/root/launcher_render/render.hpp"
#include "support/offscreen_launcher.hpp"

namespace varneth::launcher_render {
namespace {

TEST(Overlays, DrawOffScreen) {
    testing::TempRoot root;
    root.env().set("VARNETH_LAUNCHER_MOTION", "full");
    auto fonts = ui::shaping::FontCollection::create().value();
    auto offscreen = ui::render::OffscreenRenderer::create(*fonts);
    if (!offscreen) GTEST_SKIP() << offscreen.error();
    ui::shaping::ShapingTextSystem text(*fonts);
    ui::ManualClock clock;
    auto entity = launcher_past_first_run();
    ui::WindowOptions options;
    options.viewport = {1280, 800};
    options.text_system = &text;
    options.clock = &clock;
    ui::Window window(options);
    auto shoot = [&](std::string const& name, std::string_view shown) {
        auto frame = window.draw([&](ui::Window& w) {
            return render(entity, w);
        });
        ASSERT_TRUE(window.find(shown)) << name;
        auto picture = (*offscreen)->render(frame);
        ASSERT_TRUE(picture) << picture.error();
        ASSERT_TRUE(ui::render::write_png(*picture, testing::artefact_folder() / (name + ".png")));
    };

    auto three_games = [](Launcher& l) {
        l.shared.instances.clear();
        for (int i = 0; i < 3; ++i) {
            instances::Instance instance;
            instance.id = i == 0 ? std::string(instances::k_main_id) : "inst-" + std::to_string(i);
            instance.name = "Game " + std::to_string(i);
            instance.kind = i == 0 ? instances::InstanceKind::Main : instances::InstanceKind::Folder;
            l.shared.instances.push_back(instance);
        }
    };
    entity.update([&](Launcher& l) {
        three_games(l);
        l.command_palette.update([&](frame::CommandPaletteState& p) { command_palette::toggle_palette(p, l.page_context()); });
    });
    shoot("palette", "palette-row#7");

    std::string log;
    for (int i = 1; i <= 2001; ++i) log += "step " + std::to_string(i) + "\n";
    std::filesystem::create_directories(native_mods::native_build_log_path().parent_path());
    ASSERT_TRUE(base::write_file_atomic(native_mods::native_build_log_path(), log).has_value());
    entity.update([](Launcher& l) {
        l.command_palette.update([&](frame::CommandPaletteState& p) { command_palette::close_palette(p, l.page_context()); });
        build_log::open_viewer(l.build_log);
        ASSERT_TRUE(build_log::begin_load(l.build_log));
        build_log::finish_load(l.build_log, build_log::read_build_log(std::nullopt, native_mods::native_build_log_path()));
    });
    shoot("build_log", "native-log-cut");

    entity.update([&](Launcher& l) {
        build_log::close_viewer(l.build_log);
        l.permission.native_prompt = launcher::permission::BuildInstance{{"glow-worms", "sky-lanterns"}, root.path()};
    });
    shoot("native_permission", "native-permission-card");

    entity.update([&](Launcher& l) {
        l.permission.native_prompt.reset();
        // The chrome read the data folder's one instance; it lists two of the three again,
        // which leave the 800 px rail the room for the partner card under them.
        three_games(l);
        l.shared.instances.pop_back();
        l.caches.side_lists_loaded_at = l.now();
        l.shared.instances[1].group = "Survival";
    });
    shoot("rail_shut", "rail-settings");
    // The pointer comes over the rail, which opens under it.
    window.dispatch(ui::MouseMoveEvent{ui::center(window.find("rail-settings")->bounds), std::nullopt, {}});
    for (int i = 0; i < 30; ++i) {
        clock.advance(std::chrono::milliseconds(16));
        window.draw([&](ui::Window& w) { return render(entity, w); });
    }
    shoot("rail_open", "partner-side");
    entity.update([](Launcher& l) {
        l.shared.settings.theme = "nord";
        l.shared.palette_dirty = true;
    });
    shoot("blocks_side_bar", "partner-side");

    // The create-a-server dialog in both looks, its friends list holding two names: the
    // window turns from the blocks look to the glass one with the dialog open.
    struct Look {
        char const* theme;
        char const* picture;
    };
    for (auto const& look : {Look{"nord", "create_server_blocks"}, Look{"", "create_server_glass"}}) {
        entity.update([&](Launcher& l) { l.servers.update([&](servers_page::ServersPage& servers) {
            l.shared.settings.theme = look.theme;
            l.shared.palette_dirty = true;
            l.nav.page = launcher::Page::Servers;
            servers.server_dialog_state = servers_page::ServerDialogState{};
            servers.server_dialog_state->friends = {"Alex", "Sam_2024"};
        }); });
        shoot(look.picture, "create-go");
    }
}

}  // namespace
}  // namespace varneth::launcher_render
