// The Home page's frame on the window's side, around `instance_tabs::home_page`: the
// step before it reads the tabs' lists, starts the play panel's, the shown tab's and
// the build panel's work and lets the tab's state settle; the step after it starts
// decoding the pictures the tabs asked for. Both write several parts of the launcher
// (the tabs, the blocks overview, the native build's jobs), so they are the root's.
#include <algorithm>
#include <string>
#include <utility>

#include "game/releases/launcher_links.hpp"
#include "window/home/blocks_play/blocks_play.hpp"
#include "window/home/home/home.hpp"
#include "window/home/instance_tabs/instance_tabs.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/mods/mods_state/mods_jobs.hpp"

namespace varneth::launcher_render {

using glass_ui::HomeTab;
using tab_state::TabsState;

void load_tabs(Launcher& launcher) {
    auto const* entry = home::selected_entry(launcher.shared);
    if (!entry) return;
    auto const& home = entry->home;
    auto answers = launcher.aux_sender();
    bool content_busy = launcher.mods.read().installing_id.has_value() || launcher.mods.read().removing.has_value();
    auto links = launcher.shared.links ? *launcher.shared.links : releases::launcher_links();
    // A benchmark run measures the window on the player's own data: it changes nothing
    // of it, so the official server joins the list at the player's next start instead.
    if (launcher.bench_run) links.official_server.clear();
    auto log_folder = instance_tabs::console_folder(launcher.playing, home);
    auto now = launcher.now();
    bool glass = launcher.shared.palette.glass;
    bool mods_tab = !entry->java || entry->java->loader;
    if (mods_tab) {
        auto context = launcher::mods_context(launcher);
        // Its own updates, checked once, not the Mods page turned to it: that resets the page's search and checks again at every switch.
        launcher.mods.update([&](mods_state::ModsPageState& m) { mods_state::check_known_updates(m, context); });
    }
    launcher.tabs.update([&](TabsState& tabs) {
        using namespace instance_tabs;
        if (mods_tab) ensure_mods_loaded(tabs, answers, home, entry->java.has_value(), content_busy);
        ensure_worlds_loaded(tabs, answers, home);
        ensure_servers_loaded(tabs, answers, home, std::move(links));
        // Only the glass rows show how many play.
        if (glass) start_status_checks(tabs, answers);
        ensure_packs_loaded(tabs, answers, home);
        ensure_screenshots_loaded(tabs, answers, home);
        ensure_log_loaded(tabs, answers, log_folder, now);
    });
}

instance_tabs::NativeFacts native_facts(Launcher& launcher, native_panel::NativeWindow const& native) {
    instance_tabs::NativeFacts facts;
    facts.allowed = launcher.shared.settings.native_mods_allowed_at.has_value();
    auto const* instance = native_panel::panel_instance(launcher.shared);
    if (!instance) return facts;
    facts.instance = instance->id;
    auto const& mods = launcher.tabs.read().instance_mods.mods;
    bool any_native = std::any_of(mods.begin(), mods.end(), [](auto const& mod) { return tab_state::native_key(mod).has_value(); });
    // Only a list with native mods asks for the instance's status (which reads its mods).
    if (!any_native) return facts;
    native.ask_plan(launcher);
    auto reads = native_panel::NativeReads{launcher.shared, launcher.native, launcher.permission};
    facts.status = native_panel::known_native_status(reads, *instance);
    auto const& cache = launcher.native.native_status_cache;
    if (launcher.native.preview_status == 255 && cache && cache->status != 255) facts.needs_build = cache->needs_build;
    facts.left_out = native_panel::native_left_out_items(reads);
    if (auto plan = native_panel::known_build_choice(reads)) {
        for (auto const& entry : *plan) {
            if (entry.verdict == 3) facts.unfit.push_back(entry.key);
        }
    }
    return facts;
}

instance_tabs::HomeFrame prepare_home_page(Launcher& launcher, ui::Window& window, native_panel::NativeWindow const& native) {
    // The page's update before the tabs are drawn: pictures the tab store let go are
    // drawn no more (their textures go with the next frame), the console's last layout
    // is taken, and, after the play panel, every listed tab's list is read when it isn't.
    instance_tabs::HomeFrame frame;
    launcher.tabs.update([&](TabsState& tabs) {
        for (auto const& picture : tabs.tab_pictures.take_dropped()) window.release_image(picture->id);
        tabs.console.last_tabs_box = std::exchange(*tabs.console.tabs_box, std::nullopt);
    });
    // Blocks: the instance's overview moves under the tabs, as their Overview tab.
    blocks_play::prepare_home(instances_parts(launcher), launcher.home_page, &window, launcher.shared.palette.glass);
    load_tabs(launcher);
    auto items = instance_tabs::home_tab_entries(launcher.shared, launcher.playing, launcher.tabs.read());
    if (!blocks_play::home_facts(launcher.shared) && !instance_tabs::holds_content(launcher.shared, launcher.tabs.read(), items)) {
        return frame;
    }
    bool glass = launcher.shared.palette.glass;
    auto shown = instance_tabs::shown_tab(items, launcher.home_page.read().home_tab, glass);
    // What the shown tab draws of other parts of the window is settled first; then the
    // tab's own state settles.
    bool selected = home::selected_entry(launcher.shared) != nullptr;
    if (!glass && (shown == HomeTab::Overview || !selected)) blocks_play::prepare_overview(instances_parts(launcher), launcher.home_page, &window);
    if (selected && shown == HomeTab::Mods) {
        auto const& mods = launcher.tabs.read().instance_mods;
        // The glass tab's facts are there only once a read listed mods.
        bool listed = mods.loaded && !mods.mods.empty();
        if (!glass || listed) frame.facts = native_facts(launcher, native);
        launcher.tabs.update([&](TabsState& tabs) { instance_tabs::settle_mods_filter(tabs, launcher.text_fields.read()); });
    }
    if (selected && shown == HomeTab::Console) {
        launcher.tabs.update([&](TabsState& tabs) {
            instance_tabs::settle_console(tabs, launcher.playing, launcher.shared.palette.metrics(), launcher.text_fields.read(), launcher.nav.content_scroll, window);
        });
    }
    frame.panel = true;
    native.prepare_panel(launcher);
    return frame;
}

void finish_home_page(Launcher& launcher, instance_tabs::HomeFrame frame) {
    auto answers = launcher.aux_sender();
    launcher.tabs.update([&](TabsState& state) { instance_tabs::start_asked_pictures(state, answers, std::move(frame.asks)); });
}

}  // namespace varneth::launcher_render
