// What the build panel asks of the window: the steps before its frames, its clicks, and
// what it asks of pages beyond it (Home's preparation of a version's game data, which a
// build waits for, and the instances page's copy form, which a failure's "Change
// version" opens). The last two run inside the launcher's own update (a click's or the
// drain's), so they take the launcher they are handed.
#include "content/mod_browser/installed_records.hpp"
#include "game/releases/code_host.hpp"
#include "services/desktop/opener.hpp"
#include "window/mods/build_log/build_log.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/version_work.hpp"
#include "window/root/launcher_render/native_work.hpp"
#include "window/root/launcher_render/render.hpp"

namespace varneth::launcher_render {

void bind_native_links(launcher::NativeBuildState& native) {
    if (!native.start_preparation) {
        native.start_preparation = [](Launcher& l, std::string const& version) {
            return launcher::start_prepare_worker(l, version, false);
        };
    }
    if (!native.change_version) {
        native.change_version = [](Launcher& l) { instances_page::open_copy_form(instances_parts(l)); };
    }
}

namespace {

namespace github = mod_browser::github;

// The route menu closes with every card that acts.
void close_route_menu(Launcher& l) { l.native.route_menu_key.reset(); }

void reset_installed(Launcher& l) {
    l.mods.update([](mods_state::ModsPageState& m) { ui::reset_list(m.installed_list); });
}

// The Mods page with its mods shown, where the GitHub section stands.
void show_github_section(Launcher& l) {
    if (l.nav.page != launcher::Page::Mods) l.switch_page(launcher::Page::Mods);
    l.mods.update([&](mods_state::ModsPageState& m) {
        mods_state::select_mods_kind(m, launcher::mods_context(l), mod_browser::sources::ProjectKind::Mod);
    });
}

}  // namespace

native_panel::NativeWindow native_window(LauncherHandle const& handle) {
    // `act(l, args...)` on the launcher through its handle; nothing once the window has gone.
    auto on = [handle](auto act) {
        return [handle, act](auto const&... args) { best_effort(handle.update([&](Launcher& l) { act(l, args...); })); };
    };
    native_panel::NativeWindow window;
    window.prepare_panel = prepare_panel;
    window.ask_plan = [](Launcher& l) {
        if (auto const* instance = native_panel::panel_instance(l.shared)) instance_native_status(l, *instance);
        instance_build_choice(l);
    };
    window.prepare_github = prepare_github;
    window.build = on([](Launcher& l, std::optional<std::string> const& version, bool back_up) {
        request_native_build(l, version, back_up);
    });
    window.back_up_and_build = on([](Launcher& l) {
        if (!l.native.worlds_question) return;
        auto version = l.native.worlds_question->version;
        request_native_build(l, version.empty() ? std::nullopt : std::optional(version), true);
    });
    window.keep_game = on([](Launcher& l) {
        l.native.worlds_question.reset();
        l.native.build_error.reset();
    });
    window.change_version = on([](Launcher& l) {
        if (l.native.change_version) l.native.change_version(l);
    });
    window.report = on([](Launcher& l) {
        if (auto opened = desktop::open_link(releases::issues_page_url()); !opened) {
            l.native.build_notice = glass_toast::opening_failure_text(opened.error());
        }
    });
    window.stop = on(launcher::stop_build);
    window.open_log = on([](Launcher& l) { build_log::open_viewer(l.build_log); });
    window.switch_off = on([](Launcher& l, std::string const& key) {
        // The failure card goes either way; a list that could not be written says so
        // where the mods list shows its notices, not as a failed search.
        if (auto const* instance = native_panel::panel_instance(l.shared)) {
            auto removed = mod_browser::update_mods_list(instance->home, {key}, mod_browser::ModsListChange::Remove);
            if (!removed) {
                l.tabs.update([&](tab_state::TabsState& tabs) {
                    tabs.instance_mods.notice = tab_state::Notice::error(native_panel::mods_list_not_saved(removed.error()));
                });
            }
        }
        l.native.build_error.reset();
        l.native.build_failed_mods.clear();
        l.native.native_status_cache.reset();
        reset_installed(l);
        // The mod's row on Home and its switch on the mods page show it off.
        l.tabs.update([](tab_state::TabsState& tabs) { tabs.instance_mods.loaded = false; });
        l.mods.update([&](mods_state::ModsPageState& m) { mods_state::reload_installed(m, launcher::mods_context(l)); });
    });
    window.decline_update = on([](Launcher& l, std::string const& key) { l.native.dismissed_update_key = key; });
    window.menu_turn_off = on([](Launcher& l, std::filesystem::path const& home, std::string const& key, bool in_question) {
        if (l.native.build_status || in_question) return;
        // The outcome is the mods list's notice; the mods page's search keeps its own.
        auto removed = mod_browser::update_mods_list(home, {key}, mod_browser::ModsListChange::Remove);
        l.tabs.update([&](tab_state::TabsState& tabs) {
            tabs.instance_mods.notice =
                removed ? tab_state::Notice{} : tab_state::Notice::error(native_panel::mods_list_not_saved(removed.error()));
        });
        close_route_menu(l);
        l.native.native_status_cache.reset();
        reset_installed(l);
    });
    window.menu_build = on([](Launcher& l, bool question_here) {
        if (l.native.build_status || question_here) return;
        close_route_menu(l);
        if (l.shared.settings.native_mods_allowed_at) {
            request_native_build(l, std::nullopt, false);
        } else {
            open_native_consent(l);
        }
    });
    window.menu_log = on([](Launcher& l) {
        close_route_menu(l);
        build_log::open_viewer(l.build_log);
    });
    window.close_menu = on(close_route_menu);
    window.menu_pressed_out = on([](Launcher& l, std::string const& key, ui::Point position) {
        if (l.native.route_menu_key != key) return;
        close_route_menu(l);
        // The chip this press may land on must not open the menu again.
        l.nav.menu_dismiss = std::pair("route:" + key, position);
    });
    window.allow_mod = on([](Launcher& l, std::string const& key, std::filesystem::path const& home, bool from_menu) {
        if (from_menu) close_route_menu(l);
        l.permission.native_prompt = launcher::permission::EnableMod{key, home};
    });
    window.add_link = on(add_github_link);
    window.link_key = [handle](ui::KeyDownEvent const& key) {
        auto taken = handle.update([&](Launcher& l) {
            ui::RecordingWindowOps fallback;
            auto* ops = l.context.ops;
            auto outcome = l.github.link.handle_key(key, ops ? *ops : fallback);
            // Enter does what the add button does.
            if (outcome == line_edit::KeyOutcome::Submit) add_github_link(l);
            return outcome != line_edit::KeyOutcome::Ignored;
        });
        return taken && *taken;
    };
    window.link_text = on([](Launcher& l, std::string const& text) { l.github.link.handle_text(text); });
    window.pick = on([](Launcher& l, github::GitHubSource const& source, std::vector<github::GitHubBundle> const& bundles,
                        std::optional<std::string> const& chosen) { install_github_pick(l, source, bundles, chosen); });
    window.trust = on([](Launcher& l, github::GitHubSource const& source) { install_from_github(l, source); });
    window.cancel = on([](Launcher& l) { l.github.flow = launcher::github_flow::Idle{}; });
    window.switch_mod = on([](Launcher& l, std::string const& key, std::filesystem::path const& home, bool turn_on) {
        // Turning a GitHub mod on waits for the permission to run native code; turning it
        // off never does.
        if (turn_on && !l.shared.settings.native_mods_allowed_at) {
            l.permission.native_prompt = launcher::permission::EnableMod{key, home};
            return;
        }
        auto changed = mod_browser::update_mods_list(home, {key}, turn_on ? mod_browser::ModsListChange::Add
                                                                          : mod_browser::ModsListChange::Remove);
        if (!changed) l.github.notice = launcher::GithubNotice{true, native_panel::mods_list_not_saved(changed.error())};
        l.native.native_status_cache.reset();
    });
    window.remove_github = on(press_remove);
    window.remove_local = on([](Launcher& l, std::string const& path) {
        l.mods.update([&](mods_state::ModsPageState& m) { return mods_state::confirm_remove_native(m, launcher::mods_context(l), path); });
    });
    window.review_update = on([](Launcher& l, github::GitHubSource const& source, std::string const& key) {
        show_github_section(l);
        l.github.flow = launcher::github_flow::Review{source, key};
    });
    window.check_updates = on([](Launcher& l, native_mods::Origin const& origin) {
        show_github_section(l);
        ask_github(l, github::origin_follow_ref(origin), origin.id);
    });
    return window;
}

}  // namespace varneth::launcher_render
