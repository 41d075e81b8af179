// What the instance's tabs ask of the window, bound to the launcher through its weak
// handle: the pop-up menus the window keeps open (the mods tab's route menu among them),
// Play with a world opened or a server joined, the log's Copy and upload, which read the
// game's output at the press, and the mods tab's steps on the Mods page, the native
// permission and the build log. The tabs call them outside every update, so each may
// update the launcher.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "window/mods/build_log/build_log.hpp"
#include "window/chrome/glass_toast/clipboard.hpp"
#include "window/home/instance_tabs/instance_tabs.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/root/launcher/text_fields.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/mods/mods_state/mods_jobs.hpp"

namespace varneth::launcher_render {

// Each action keeps its own copy of the handle, so the returned struct can outlive this call. The
// inner lambdas capture by reference, which holds because the update runs them before the action
// returns.
instance_tabs::TabsWindow tabs_window(LauncherHandle const& handle) {
    return instance_tabs::TabsWindow{
        .toggle_menu = [handle](std::string const& key, ui::ClickEvent const& click) {
            // Stays false when this press closes a menu, and also when the update doesn't run, so
            // the caller hears true only for a menu opened just now.
            bool opened = false;
            best_effort(handle.update([&](Launcher& l) {
                // The press that dismissed this menu can also arrive as a click on its button.
                // Without this check the click would find the menu closed and open it again.
                if (instance_tabs::closed_by_this_press(l.nav, key, click)) return;
                if (l.nav.open_menu == key) {
                    l.nav.open_menu.reset();
                } else {
                    // One slot holds the open menu's key, so opening this one replaces whichever
                    // other menu was open.
                    l.nav.open_menu = key;
                    opened = true;
                }
            }));
            return opened;
        },
        .dismiss_menu = [handle](std::string const& key, ui::Point at) {
            best_effort(handle.update([&](Launcher& l) {
                // A dismissal that comes after another menu took the slot must neither close that
                // menu nor leave a record.
                if (l.nav.open_menu != key) return;
                l.nav.open_menu.reset();
                // The key and the point are what the toggle's check has to recognise the same
                // press by.
                l.nav.menu_dismiss = std::pair(key, at);
            }));
        },
        .close_menu = [handle] { best_effort(handle.update([](Launcher& l) { l.nav.open_menu.reset(); })); },
        // The request is dropped when Play didn't start.
        .join = [handle](std::string kind, std::string value) {
            best_effort(handle.update([&](Launcher& l) {
                // The request has to be in place before Play runs, so that the start can find it.
                l.playing.ask_join(std::move(kind), std::move(value));
                l.play();
                // A start still preparing counts as started and keeps its request. When neither
                // state holds, a request left behind would wait for a later, unrelated Play.
                if (!l.playing.launching() && !l.playing.preparing()) l.playing.forget_join();
            }));
        },
        .sign_in = [handle] { best_effort(handle.update([](Launcher& l) { launcher::request_sign_in(l.account_parts()); })); },
        .copy_log = [handle] {
            best_effort(handle.update([](Launcher& l) {
                std::string text;
                auto search = l.text_fields.read().text(line_edit::Field::LogSearch);
                // Takes the lines as the console shows them, under the current look and search,
                // while the upload below passes the launch log without the search text.
                for (auto const* line : instance_tabs::shown_log_lines(l.playing.launch_log(), l.tabs.read(), l.shared.palette.glass, search)) {
                    // The break goes in front of a line once the text holds something, so "a" and
                    // "b" give "a\nb" with no break at the end.
                    text += (text.empty() ? "" : "\n") + *line;
                }
                if (l.context.ops) glass_toast::copy_to_clipboard(*l.context.ops, {text});
            }));
        },
        .upload_log = [handle](std::filesystem::path game_folder) {
            best_effort(handle.update([&](Launcher& l) {
                auto answers = l.aux_sender();
                l.tabs.update([&](tab_state::TabsState& tabs) { instance_tabs::share_log(tabs, answers, game_folder, l.playing.launch_log()); });
            }));
        },
        .find_mods = [handle] { best_effort(handle.update([](Launcher& l) { l.switch_page(launcher::Page::Mods); })); },
        // The entries updated are those the button counted: the selected instance's own.
        .update_all_mods = [handle] {
            best_effort(handle.update([](Launcher& l) {
                auto context = launcher::mods_context(l);
                auto const& target = context.target;
                l.mods.update([&](mods_state::ModsPageState& m) {
                    // The page's state is turned to the selected instance first, because the
                    // lookup and the install below both work on that state.
                    mods_state::sync_mods_target(m, context);
                    auto const* known = mods_state::known_updates_of(m, target.id, target.home, mods_state::mods_target_of(target.java));
                    // With no known updates for this target the press does nothing.
                    if (known) mods_state::update_installed(m, context, mods_state::updatable_items(*known));
                });
            }));
        },
        .update_mod = [handle](mod_browser::Entry const& entry) {
            best_effort(handle.update([&](Launcher& l) {
                l.mods.update([&](mods_state::ModsPageState& m) {
                    mods_state::sync_mods_target(m, launcher::mods_context(l));
                    // A list of one entry, so a single mod takes the same path as updating all of
                    // them.
                    mods_state::update_installed(m, launcher::mods_context(l), {entry});
                });
            }));
        },
        .ask_native_permission = [handle](launcher::permission::EnableMod ask) {
            // Only stores the question to be shown; nothing is permitted or enabled here.
            best_effort(handle.update([&](Launcher& l) { l.permission.native_prompt = std::move(ask); }));
        },
        .open_build_log = [handle] { best_effort(handle.update([](Launcher& l) { build_log::open_viewer(l.build_log); })); },
        .toggle_mod_menu = [handle](std::string const& key, bool open, ui::ClickEvent const& click) {
            best_effort(handle.update([&](Launcher& l) {
                if (instance_tabs::closed_by_this_press(l.nav, key, click)) return;
                // The caller says whether the menu is open, as the open key may be a longer one
                // that merely starts with this key.
                if (open) {
                    l.nav.open_menu.reset();
                } else {
                    l.nav.open_menu = key;
                    // The route menu has a slot of its own, so it is cleared here to keep the two
                    // menus from showing together.
                    l.native.route_menu_key.reset();
                }
            }));
        },
        .dismiss_mod_menu = [handle](std::string const& key, ui::Point at) {
            best_effort(handle.update([&](Launcher& l) {
                // Matches by prefix: key "a" also closes a menu open as "a:b".
                if (!l.nav.open_menu || !l.nav.open_menu->starts_with(key)) return;
                l.nav.open_menu.reset();
                // Recorded under the given key, not the longer open one, since the toggle checks
                // for that key.
                l.nav.menu_dismiss = std::pair(key, at);
            }));
        },
        .open_menu = [handle](std::string key) { best_effort(handle.update([&](Launcher& l) { l.nav.open_menu = std::move(key); })); },
        .toggle_route_menu = [handle](std::string const& key, ui::ClickEvent const& click) {
            best_effort(handle.update([&](Launcher& l) {
                // The prefix keeps a route menu's dismissal apart from that of a mod menu with the
                // same key: "a" is looked up as "route:a", while the slot below holds plain "a".
                if (instance_tabs::closed_by_this_press(l.nav, "route:" + key, click)) return;
                if (l.native.route_menu_key == key) {
                    l.native.route_menu_key.reset();
                    return;
                }
                // The counterpart of the mod menu's toggle: opening the route menu closes any menu
                // in the shared slot.
                l.nav.open_menu.reset();
                l.native.route_menu_key = key;
            }));
        },
    };
}

// Holds the tabs weakly, so a link kept by a view doesn't keep their state alive.
instance_tabs::TabsLink tabs_link(Launcher const& launcher) { return {launcher.tabs.downgrade(), launcher.page_context()}; }

// The picture lookup refers to the Mods page's state in place, so these reads are meant for the
// current draw and must not be stored past it.
instance_tabs::TabsReads tabs_reads(Launcher const& launcher) {
    return {.tabs = launcher.tabs.read(),
            .permission = launcher.permission,
            .github = launcher.github,
            .picture = [&mods = launcher.mods.read(), window = launcher::mods_context(launcher).window](std::string const& url,
                                                                                                    std::uint32_t size) {
                return mods_state::view_picture(mods, window, url, size);
            }};
}

}  // namespace varneth::launcher_render
