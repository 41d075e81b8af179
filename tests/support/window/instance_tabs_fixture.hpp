// The content tabs' tests' shared fixture: Home over a private data folder drawn
// headless in either look, the game files it starts with, and the helpers the tabs'
// test files share to find what a frame drew.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/files.hpp"
#include "support/canned_server.hpp"
#include "support/fake_services.hpp"
#include "support/loopback_server.hpp"
#include "support/stand_in.hpp"
#include "support/zip_maker.hpp"
#include "game/releases/launcher_links.hpp"
#include "game/server_list/server_list.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/worlds/worlds.hpp"
#include "window/mods/native_panel/native_panel.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "mod_package/files/install_lock.hpp"
#include "game_files/nbt.hpp"
#include "support/temp_root.hpp"
#include "support/test_frame.hpp"
#include "ui/image/picture.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/home/home/home.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher_render/native_work.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/scenery/art/art.hpp"
#include "window/home/instance_tabs/instance_tabs.hpp"

namespace varneth::instance_tabs {

using core::NbtCompound;
using core::NbtValue;

inline void write_level(fs::path const& world, std::string const& name, std::int64_t played) {
    NbtCompound data;
    data.insert_or_assign(core::nbt_string_from_text("LevelName"), core::nbt_string_from_text(name));
    data.insert_or_assign(core::nbt_string_from_text("LastPlayed"), NbtValue(played));
    NbtCompound root;
    root.insert_or_assign(core::nbt_string_from_text("Data"), NbtValue(std::move(data)));
    fs::create_directories(world);
    ASSERT_TRUE(core::write_nbt_file(world / "level.dat", {{}, NbtValue(std::move(root))}, core::NbtCompression::Gzip,
                                     core::k_nbt_limits));
}

inline NbtCompound server(std::string_view name, std::string_view ip, bool hidden = false) {
    NbtCompound made;
    made.insert_or_assign(u"name", NbtValue(core::nbt_string_from_text(name)));
    made.insert_or_assign(u"ip", NbtValue(core::nbt_string_from_text(ip)));
    if (hidden) made.insert_or_assign(u"hidden", NbtValue(std::int8_t{1}));
    return made;
}

inline std::string file_text(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Home over a data folder whose main instance holds two worlds, a resource pack, a
// game-written server list with a hidden LAN entry, screenshots and a log. The servers
// are loopback addresses, so the glass rows' status pings stay on this machine.
struct Tabs {
    testing::TempRoot root;
    // Modrinth's icon requests of Modrinth mods go to a stand-in that knows no project.
    testing::CannedServer modrinth;
    testing::ScopedEnv env;
    ui::RecordingWindowOps ops;
    bool glass;
    fs::path game;
    std::optional<ui::Entity<launcher::Launcher>> launcher;
    std::optional<ui::testing::TestWindow> frame;
    // Icons the tabs asked for that neither built-in set holds: each would draw nothing.
    std::set<std::string> missing_icons;

    // No `tab` keeps the tab the launcher chose at its start. A window `height` other
    // than the default puts the page in a scrolling content area, as the window does.
    explicit Tabs(bool glass_look, std::optional<glass_ui::HomeTab> tab, float height = 5000,
                  std::function<void(launcher::LauncherContext&)> const& configure = {})
        : glass(glass_look) {
        env.set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
        env.set("VARNETH_ENDPOINT_MODRINTH_API", modrinth.base_url());
        // The check of an instance's updates asks the own registry of a registry mod: an
        // empty one of this computer.
        env.set("VARNETH_MOD_INDEX", root.write("index.json", R"({"schema": 1, "projects": []})").string());
        root.write("launcher/versions/v0.3.0/.installed", "");
        game = root.varneth_home();
        write_level(game / "saves/first", "First Light", 2'000);
        write_level(game / "saves/second", "Second Wind", 1'000);
        root.write(game / "resourcepacks/Crisp/pack.mcmeta", R"({"pack":{"pack_format":34,"description":"Sharp"}})");
        root.write(game / "options.txt", "fov:0.5\nresourcePacks:[\"vanilla\"]\n");
        EXPECT_TRUE(server_list::save_server_list({server("Lobby", "127.0.0.1:9"), server("Friends", "127.0.0.2:9"),
                                                   server("LAN", "10.0.0.2", true)},
                                                  game));
        // The official server was added to this list before.
        root.write(game / "varneth_official_server.txt", releases::launcher_links().official_server);
        root.write(game / "screenshots/a.PNG", "png");
        root.write(game / "screenshots/b.jpeg", "jpg");
        root.write(game / "screenshots/c.gif", "gif");
        root.write(game / "logs/latest.log", "[12:00:00] [Render thread/INFO]: Hello from the game\n");
        launcher::LauncherContext context;
        context.start_workers = false;
        context.ops = &ops;
        if (configure) configure(context);
        launcher = launcher::create_launcher(context);
        if (tab) launcher->update([&](launcher::Launcher& l) { l.home_page.update([&](auto& home) { home.home_tab = *tab; }); });
        frame.emplace([this, height](ui::Window& window) {
            return launcher->update([&](launcher::Launcher& l) {
                l.shared.palette.glass = glass;
                glass_ui::look().look_glass = glass;
                auto native = launcher_render::native_window(launcher->downgrade());
                auto home = launcher_render::prepare_home_page(l, window, native);
                auto page = home_page(launcher_render::play_page_reads(l), launcher_render::tabs_reads(l), launcher_render::play_page_link(l),
                                      launcher_render::tabs_link(l), launcher_render::tabs_window(launcher->downgrade()), native, window,
                                      home);
                launcher_render::finish_home_page(l, std::move(home));
                if (height != 5000) {
                    page = ui::div().size_full().flex_col().overflow_y_scroll().track_scroll(l.nav.content_scroll).child(std::move(page));
                }
                return ui::div().id("root").size_full().child(std::move(page));
            });
        }, ui::Size{1400, height}, [this](std::string_view name) -> std::shared_ptr<std::string const> {
            auto svg = scenery::art::icon_asset(name);
            if (!svg) {
                missing_icons.emplace(name);
                return nullptr;
            }
            return std::make_shared<std::string const>(*svg);
        });
    }
    ~Tabs() { ::unsetenv("VARNETH_LAUNCHER_TRASH"); }
    launcher::Launcher const& state() { return launcher->read(); }
    tab_state::TabsState const& tab() { return launcher->read().tabs.read(); }
    // Adds a Fabric instance "Fabric" over `folder` and selects it.
    void select_fabric(fs::path const& folder) {
        launcher->update([&](launcher::Launcher& l) {
            instances::Instance entry{.id = "fabric", .name = "Fabric", .folder = folder, .home = folder};
            entry.java = instances::JavaGame{.minecraft = "1.21.4"};
            entry.java->loader = instances::Loader{};
            l.shared.instances.push_back(entry);
            l.shared.settings.instance = "fabric";
        });
    }
    bool shows_id(std::string_view id) { return frame->window.find(id).has_value(); }
    // Moves the pointer onto the element from the window's corner, so it enters it even
    // when a list moved under a resting pointer.
    void hover(std::string_view id) {
        frame->send(ui::MouseMoveEvent{{1, 1}, std::nullopt, {}});
        frame->send(ui::MouseMoveEvent{frame->middle(id), std::nullopt, {}});
    }
    // Clicks each id in turn; "hover:" and an id only moves the pointer onto it.
    void press(std::vector<std::string> const& steps) {
        for (auto const& step : steps) {
            if (step.starts_with("hover:")) {
                hover(std::string_view(step).substr(6));
            } else {
                frame->click(step);
            }
        }
    }
    bool shows(std::string_view words) { return ui::testing::drawn_text(frame->draw()).find(words) != std::string::npos; }
    // Lets the workers answer until the condition holds; a set-up guard, not a timing check.
    template <class Condition>
    bool settle(Condition condition) {
        for (int i = 0; i < 4'000; ++i) {
            launcher->update([](launcher::Launcher& l) { l.handle_messages(); });
            frame->draw();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Lets the check of the instance `id`'s updates answer, so a test's own known updates
    // are not replaced by it; a set-up guard, not a timing check.
    bool updates_checked(std::string const& id) {
        return settle([&] {
            auto const& known = state().mods.read().known_updates;
            auto found = known.find(id);
            return found != known.end() && found->second.checked;
        });
    }
    // Everything the page reads as it opens, the mod build's status too: its panel
    // takes room above the tabs once known, so a click aimed before then can miss.
    bool read_all() {
        return settle([&] {
            auto const& l = state();
            return l.tabs.read().worlds.loaded && l.tabs.read().packs.loaded && l.tabs.read().saved_servers.loaded && l.tabs.read().screenshots.screenshots_loaded &&
                   !l.tabs.read().console.log.lines.empty() && launcher::known_native_status(l.native) != 255;
        });
    }
};

// The channel the tabs' workers answer on, its answers applied to a tabs' state of the
// test's own as the window's drain applies them to the window's.
struct TabsAnswers {
    std::shared_ptr<launcher::Channel<launcher::AuxMessage>> channel = std::make_shared<launcher::Channel<launcher::AuxMessage>>();
    // Applies the answers that came until the condition holds; a set-up guard, not a timing check.
    template <class Condition>
    bool settle(tab_state::TabsState& state, Condition condition) {
        for (int i = 0; i < 4'000; ++i) {
            for (auto& message : channel->drain()) {
                if (auto* task = std::get_if<launcher::TabsTask>(&message); task && task->apply) task->apply(state);
            }
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

inline std::string png_of(std::uint32_t width, std::uint32_t height) {
    ui::ImageData picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(std::size_t(width) * height * 4, 180);
    auto png = ui::image::encode_png(picture);
    EXPECT_TRUE(png);
    return png ? *png : std::string();
}

// Whether the last frame drew a picture at the middle of the element.
// Whether a picture (`ui::Image`) or an icon (`ui::Icon`) with something in it is drawn
// over the middle of `id`.
template <class Drawn>
inline bool drawn_in(Tabs& tabs, std::string_view id) {
    auto const& frame = tabs.frame->draw();
    auto element = tabs.frame->window.find(id);
    if (!element) return false;
    auto middle = ui::center(element->bounds);
    for (auto const& primitive : frame.primitives) {
        auto const* drawn = std::get_if<Drawn>(&primitive);
        if (!drawn || !drawn->bounds.contains(middle)) continue;
        if constexpr (std::is_same_v<Drawn, ui::Image>) {
            if (drawn->data) return true;
        } else {
            if (drawn->svg) return true;
        }
    }
    return false;
}

}  // namespace varneth::instance_tabs
