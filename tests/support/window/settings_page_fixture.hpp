// The settings page's tests' shared fixture: the page over a real `Launcher` in a
// private data folder, drawn headless in either look.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "base/files.hpp"
#include "services/account/accounts.hpp"
#include "services/shortcut/menu_entry.hpp"
#include "services/i18n/i18n.hpp"
#include "services/i18n/languages.hpp"
#include "services/settings/setting_rules.hpp"
#include "services/settings/settings.hpp"
#include "window/kit/palette/palette.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "window/settings_page/data_folder/data_folder.hpp"
#include "support/test_frame.hpp"
#include "ui/clock.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/settings_page/search/search.hpp"
#include "window/settings_page/frame/update_rows.hpp"
#include "game/self_update/update_check.hpp"
#include "game/releases/link_records.hpp"
#include "game/self_update/update_worker.hpp"
#include "window/settings_page/looks/looks.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/chrome/welcome/welcome.hpp"
#include "window/settings_page/storage/storage.hpp"
#include "runs/launch/tracked_child.hpp"
#include "runs/storage/storage_report.hpp"
#include "mod_package/holder/holder_marker.hpp"
#include "game/telemetry/consent.hpp"
#include "game/telemetry/item.hpp"
#include "game/telemetry/outbox.hpp"

#include "window/settings_page/sign_in/sign_in.hpp"
#include "support/test_paths.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "window/settings_page/frame/settings_page.hpp"
#include "window/root/launcher_render/render.hpp"

namespace varneth::settings_page {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

// The real `Launcher` and its settings page in a headless window, in either look.
struct Page {
    // A page whose window watches its records for other programs' changes, as the real
    // window does, on a clock the test moves.
    struct WatchRecords {};

    testing::TempRoot root;
    testing::StandInPath bin{root.path() / "bin"};
    bool quit_asked = false;
    ui::RecordingWindowOps ops;
    std::vector<settings::Settings> saved;
    bool failing = false;
    ui::ManualClock clock;
    bool watching = false;
    ui::Entity<Launcher> launcher = make();
    ui::testing::TestWindow window;

    explicit Page(bool glass, ui::Size viewport = {1280, 800}) : Page(glass, viewport, false) {}
    Page(bool glass, ui::Size viewport, WatchRecords) : Page(glass, viewport, true) {}

private:
    Page(bool glass, ui::Size viewport, bool watch)
        : watching(watch),
          window(
              [this](ui::Window& w) {
                  return launcher.update([&](Launcher& l) {
                      auto& look = glass_ui::look();
                      look.look_glass = l.shared.palette.glass;
                      return div_page(l, w);
                  });
              },
              viewport) {
        if (!glass) {
            launcher.update([](Launcher& l) {
                l.shared.settings.theme = "nord";
                l.shared.palette = palette::build_palette(l.shared.settings, palette::WindowAppearance::Unknown);
            });
        }
        launcher.update([&](Launcher& l) { l.shared.viewport_width = viewport.width; });
        window.draw();
    }

public:
    // The page's frame as the window's render root makes it: its work first, then the view.
    ui::Element div_page(Launcher& l, ui::Window& w) {
        launcher_render::prepare_settings(l, w, true);
        return ui::div().size_full().child(
            settings_page(launcher_render::frame_reads(l), launcher_render::frame_link(l, launcher.downgrade()), w));
    }

    ui::Entity<Launcher> make() {
        root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
        root.env().set("XDG_DATA_HOME", (root.path() / "data").string());
        launcher::LauncherContext context;
        context.start_workers = false;
        context.ops = &ops;
        context.quit = [this] { quit_asked = true; };
        context.services.data_move_program = bin.folder() / "varneth-launcher";
        if (watching) {
            context.watch_records = true;
            context.clock = &clock;
        }
        context.save_settings = [this](settings::Settings const& s) -> Result<void> {
            if (failing) return fail("No space left on device");
            saved.push_back(s);
            return {};
        };
        return launcher::create_launcher(context);
    }
    // The page's own state, as the launcher holds it.
    SettingsState const& state() const { return launcher.read().settings_state.read(); }
    bool shows(std::string_view id) { return window.window.find(id).has_value(); }
    std::string text_of(std::string_view id) {
        auto found = window.window.find(id);
        return found ? found->text : std::string();
    }
    // The text of the details line the page shows under the element `within` (anywhere
    // when empty); empty when it shows none.
    std::string details_text(std::string_view within = {}) const {
        for (auto const& shown : window.window.shown_texts()) {
            bool details = shown.near == "details" || shown.near.ends_with("/details");
            if (details && shown.near.find(within) != std::string::npos) return shown.text;
        }
        return {};
    }
    void type(std::string const& text) {
        window.click("settings-search");
        window.send(ui::TextInputEvent{text});
    }
};

}  // namespace varneth::settings_page
