#include "window/root/launcher_render/native_work.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/root/launcher/dropped_files.hpp"

#include "window/root/launcher/prompts.hpp"

#include <cmath>
#include <utility>

#include "base/env.hpp"
#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "services/desktop/file_manager.hpp"
#include "window/home/blocks_play/blocks_play.hpp"
#include "window/home/instance_tabs/instance_tabs.hpp"
#include "window/mods/build_log/build_log.hpp"
#include "window/root/launcher_render/frame_links.hpp"
#include "window/root/launcher/threads.hpp"
#include "window/root/launcher_render/mods_links.hpp"
#include "window/root/launcher_render/versions_links.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/chrome/glass_toast/clipboard.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/chrome/command_palette/command_palette.hpp"
#include "window/root/launcher_render/palette_links.hpp"
#include "window/mods/native_permission/native_permission.hpp"
#include "window/scenery/colour/motion.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/kit/scrollbar/scrollbar.hpp"
#include "window/servers/servers_view/servers_view.hpp"
#include "window/kit/shell/shell.hpp"
#include "window/kit/specimen/specimen.hpp"
#include "services/i18n/i18n.hpp"
#include "services/themes/themes.hpp"
#include "window/chrome/titlebar/titlebar.hpp"
#include "window/chrome/welcome/welcome.hpp"
#include "window/settings_page/frame/settings_page.hpp"
#include "window/root/launcher_render/wardrobe_links.hpp"
#include "window/wardrobe/wardrobe_page/wardrobe_page.hpp"
#include "window/settings_page/sign_in/sign_in.hpp"

namespace varneth::launcher_render {

using launcher::Reveal;
using ui::div;
using ui::Element;

namespace {

float seconds_between(ui::TimePoint from, ui::TimePoint to) { return std::chrono::duration<float>(to - from).count(); }

void publish_look(Launcher& launcher) {
    auto& look = glass_ui::look();
    auto const& palette = launcher.shared.palette;
    look.look_glass = palette.glass;
    look.hover_serial = 0;
    look.look_light = !palette.dark;
    scenery::glass::set_light(look.look_light);
    launcher.shared.accent_copy = palette.accent_set;
    look.look_accent = palette.accent_set;
    look.effects = launcher.shared.settings.effects;
    scenery::glass::set_theme_mode(palette.accent_set);
    bool performance = launcher.shared.settings.performance.value_or(false);
    scenery::glass::set_flat(performance || (palette.dark && !palette.night_glass()), palette.scene_glow);
    look.effects_on = !performance;
    scenery::set_motion_setting(launcher.shared.settings.reduce_motion);
}

// The splash gives its focus back to the root when the reveal ends, so keys reach the
// root's handlers without waiting for a click.
void release_splash(Launcher& launcher, ui::Window& window) {
    if (!launcher.first_run.splash_focus) return;
    if (window.focused() == launcher.first_run.splash_focus) window.focus(launcher.root_focus);
    launcher.first_run.splash_focus.reset();
}

// The opening reveal: its progress, stepped by the frame.
float step_reveal(Launcher& launcher, ui::Window& window, bool motion) {
    auto now = window.now();
    if (!motion && launcher.first_run.reveal != Reveal::Done) launcher.first_run.reveal = Reveal::Done;
    if (launcher.first_run.reveal == Reveal::Done) {
        release_splash(launcher, window);
        return 1;
    }
    // The opening's clock starts as its first frame shows, not as it is built: drawing
    // the first frame takes the longest of all, and the logo would show already half in.
    if (auto shown = window.first_shown_at()) launcher.first_run.first_frame_at = *shown;
    if (!launcher.first_run.first_frame_at) launcher.first_run.first_frame_at = now;
    if (launcher.first_run.reveal == Reveal::NotStarted) {
        float since = seconds_between(*launcher.first_run.first_frame_at, now);
        if ((launcher.versions_page.read().release_list_state != home_state::ReleaseList::Waiting && since >= 1.4f) || since >= 2.5f) {
            launcher.first_run.reveal = Reveal::Started;
            launcher.first_run.reveal_started_at = now;
        }
    }
    float p = 0;
    if (launcher.first_run.reveal == Reveal::Started) p = seconds_between(launcher.first_run.reveal_started_at, now) / 0.8f;
    if (p >= 1) {
        launcher.first_run.reveal = Reveal::Done;
        release_splash(launcher, window);
        return 1;
    }
    window.refresh();
    return p;
}

Element specimen_frame(Launcher const& launcher) {
    auto column = div().flex_col().size_full().bg(launcher.shared.palette.window_base().rgba());
    if (launcher.context.ops) {
        if (auto bar = titlebar::title_bar(launcher.shared.palette, *launcher.context.ops)) column = std::move(column).child(std::move(*bar));
    }
    return std::move(column).child(specimen::motion_specimen(launcher.shared.palette));
}

}  // namespace

settings_page::SectionWindows section_windows(LauncherHandle const& handle) {
    return {.privacy = privacy_window(handle),
            .looks = looks_window(handle),
            .accounts = accounts_window(handle),
            .storage = storage_window(handle),
            .data_folder = data_folder_window(handle),
            .flip_ping = ping_flip(handle),
            .frame = frame_window(handle)};
}

namespace {

// The glass look's settings: a dialog over the page that stays drawn under it. The
// wheel over it reaches the dialog's own scrolling boxes and no further: the page lies
// beside the dialog, not above it, so the page below never scrolls while it is open.
Element settings_dialog(Launcher const& launcher, LauncherHandle const& handle, ui::Window& window) {
    auto close = [handle] { best_effort(handle.update([](Launcher& l) { l.switch_page(l.nav.return_page); })); };
    auto scrim = glass_ui::scrim_colour();
    scrim.a *= glass_ui::look().look_light ? 0.2f : 0.4f;
    auto layer = div().id("settings-dialog").absolute().top(0).left(0).size_full().flex().items_center().justify_center().p(24)
                     .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); });
    if (!launcher.shared.settings.performance.value_or(false)) {
        layer = std::move(layer).child(div().id("settings-frost").absolute().top(0).left(0).size_full().opacity(0.62f)
                                           .child(scenery::glass::backdrop_layer(0)));
    }
    auto close_button = glass_ui::icon_button("settings-close", "cancel-01", false, launcher.shared.palette, 36, 18, 10)
                            .tooltip([](ui::Window&) { return glass_ui::tip_body(std::string(i18n::tr("Close"))); })
                            .on_click([close](ui::ClickEvent const&, ui::EventContext& c) {
                                close();
                                c.window().refresh();
                            });
    auto card = glass_ui::dialog_panel(28).id("settings-card").relative().flex_col().w_full().max_w(960).h_full().max_h(660)
                    .px(18).pb(16).pt(0)
                    .child(div().relative().flex_col().flex_1().basis(0).min_h(0)
                               .child(settings_page::settings_page(frame_reads(launcher), frame_link(launcher, handle), window)))
                    .child(div().absolute().top(14).right(14).child(std::move(close_button)));
    return std::move(layer)
        .child(div().id("settings-scrim").absolute().top(0).left(0).size_full().bg(scrim)
                   .on_any_mouse_down([close](ui::MouseDownEvent const&, ui::EventContext& c) {
                       close();
                       c.window().refresh();
                   }))
        .child(std::move(card));
}

// The native build log's viewer over the page; its buttons act on the `Launcher`
// through the handle, and Copy reads the whole file only when pressed.
Element build_log_overlay(Launcher const& launcher, LauncherHandle const& handle) {
    auto path = native_mods::native_build_log_path();
    auto with = [handle](auto body) {
        return [handle, body] { best_effort(handle.update([&](Launcher& l) { body(l); })); };
    };
    build_log::ViewerActions actions{
        .close = with([](Launcher& l) { build_log::close_viewer(l.build_log); }),
        .copy =
            [handle, path](ui::WindowOps& ops) {
                auto text = base::read_whole_file(path);
                if (text) glass_toast::copy_to_clipboard(ops, {*text}, glass_toast::CopyToast::None);
                auto notice = text ? i18n::tr("Copied build log.")
                                   : i18n::tr_with("Could not read the build log: {error}", {{"error", text.error()}});
                best_effort(handle.update([&](Launcher& l) { l.build_log.notice = std::string(notice); }));
            },
        .open_file = [path] { glass_toast::show_opened_path(path); },
        .reveal = [path] { desktop::reveal_file(path); },
        .refresh = with([](Launcher& l) { l.build_log.reload = true; }),
    };
    return build_log::viewer(launcher.build_log, glass_toast::shorten_home_path(path), launcher.shared.palette, actions,
                             launcher.context.ops);
}

// The screenshot viewer over home, showing `picture`; its buttons act on the shared
// screenshot state.
std::optional<Element> screenshot_overlay(Launcher const& launcher, std::shared_ptr<ui::ImageData const> picture,
                                          LauncherHandle const& handle) {
    auto with = [handle](auto body) {
        return [handle, body] {
            best_effort(handle.update([&](Launcher& l) { l.tabs.update([&](tab_state::TabsState& tabs) { body(tabs.screenshots); }); }));
        };
    };
    auto const& shots = launcher.tabs.read().screenshots;
    auto open_path = [&shots]() -> std::filesystem::path { return shots.screenshots[*shots.index].path; };
    auto path = open_path();
    screenshot_viewer::ViewerActions actions{
        .newer = with([](screenshot_viewer::ScreenshotsState& s) { screenshot_viewer::step_newer(s); }),
        .older = with([](screenshot_viewer::ScreenshotsState& s) { screenshot_viewer::step_older(s); }),
        .close = with([](screenshot_viewer::ScreenshotsState& s) { screenshot_viewer::close_viewer(s); }),
        .copy =
            [handle](ui::WindowOps& ops) {
                best_effort(handle.update([&](Launcher& l) {
                    l.tabs.update([&](tab_state::TabsState& tabs) { screenshot_viewer::copy_shot(tabs.screenshots, ops); });
                }));
            },
        .open = [path] { glass_toast::show_opened_path(path); },
        .show = [path] { desktop::reveal_file(path); },
        .confirm =
            [handle](bool asking) {
                best_effort(handle.update([&](Launcher& l) {
                    l.tabs.update([&](tab_state::TabsState& tabs) { tabs.screenshots.confirm_trash = asking; });
                }));
            },
        .trash = with([](screenshot_viewer::ScreenshotsState& s) { screenshot_viewer::trash_shot(s); }),
    };
    return screenshot_viewer::viewer(shots, std::move(picture), launcher.shared.palette, actions, launcher.context.ops);
}

// The glass chrome: the top bar across the whole window, and under it the page beside
// the closed rail's room. The rail itself lies over that room in a strip of its own, so
// opening it covers the page's edge instead of moving the page: the page (its tabs
// above all) keeps its place and width at every window size. The strip comes after
// the page so it paints and hears clicks above it.
Element glass_chrome(Launcher const& launcher, ui::Window& window, Element area) {
    auto const reads = chrome_reads(launcher);
    auto const link = chrome_link(launcher);
    auto rail = div().id("rail-strip").absolute().top(0).bottom(0).left(0).flex()
                    .child(frame::rail(launcher.chrome.read(), reads, link, window).ml(14).mb(14));
    auto body = div().relative().flex().flex_1().basis(ui::pct(0)).min_h(0)
                    .child(div().id("rail-place").flex_grow_0().flex_shrink_0().w(frame::k_narrow_rail_width + 14))
                    .child(div().flex_col().flex_1().basis(ui::pct(0)).min_w(0).child(std::move(area).mt(14)))
                    .child(std::move(rail));
    return div().relative().flex_col().size_full().child(frame::top_bar(launcher.chrome.read(), reads, link, window)).child(std::move(body));
}

// The blocks chrome: the side bar, and beside it its own top bar over the page.
Element blocks_chrome(Launcher const& launcher, ui::Window& window, Element area) {
    auto const reads = chrome_reads(launcher);
    auto const link = chrome_link(launcher);
    auto column = div().flex_col().flex_1().basis(ui::pct(0)).min_w(0);
    return div().relative().flex_row().size_full()
        .child(frame::title_and_side_bar(launcher.chrome.read(), reads, link, window))
        .child(std::move(column).child(frame::blocks_top_bar(launcher.chrome.read(), reads, link)).child(std::move(area)));
}

bool screenshot_open(Launcher const& launcher) {
    auto const& state = launcher.tabs.read().screenshots;
    return launcher.nav.page == launcher::Page::Home && state.index && *state.index < state.screenshots.size();
}

}  // namespace

bool handle_escape(Launcher& launcher) {
    // A worker's question goes first: closing it answers no, and the worker goes on.
    if (launcher.prompt) {
        launcher::dismiss_prompt(launcher.prompt, launcher.context.redraw);
        return true;
    }
    // The permission question is answered before anything under it closes.
    if (launcher.permission.native_prompt) {
        launcher::close_native_permission(launcher);
        return true;
    }
    if (launcher::first_run_showing(launcher)) return escape_first_run(launcher);
    // A menu over the page closes before anything under it, and its opener gets the
    // keys back.
    bool row_menu = launcher.chrome.update([](frame::ChromeState& chrome) { return std::exchange(chrome.row_menu, std::nullopt).has_value(); });
    if (row_menu) return true;
    if (launcher.nav.open_menu) {
        launcher.nav.open_menu.reset();
        return true;
    }
    if (launcher.native.route_menu_key) {
        launcher.native.route_menu_key.reset();
        return true;
    }
    bool language_menu = launcher.settings_state.update([](settings_page::SettingsState& page) {
        return std::exchange(page.general.language_menu_open, false);
    });
    if (language_menu) return true;
    if (launcher.nav.page == launcher::Page::Mods && launcher.mods.read().sort_open) {
        launcher.mods.update([&](mods_state::ModsPageState& m) { m.sort_open = false; });
        return true;
    }
    if (launcher.command_palette.read().open) {
        launcher.command_palette.update([&](frame::CommandPaletteState& p) { command_palette::close_palette(p, launcher.page_context()); });
        return true;
    }
    if (launcher.build_log.open) {
        build_log::close_viewer(launcher.build_log);
        return true;
    }
    if (instances_page::escape_instance_form(instances_parts(launcher))) return true;
    if (launcher.shared.palette.glass && launcher.nav.page == launcher::Page::Settings) {
        launcher.switch_page(launcher.nav.return_page);
        return true;
    }
    // The mods page's open world list closes before the page itself has anything to close.
    if (launcher.nav.page == launcher::Page::Mods && launcher.mods.read().world_picker_open) {
        launcher.mods.update([&](mods_state::ModsPageState& m) { m.world_picker_open = false; });
        return true;
    }
    if (launcher.nav.page == launcher::Page::Servers &&
        launcher.servers.update([](servers_page::ServersPage& page) { return servers_view::server_page_escape(page); })) {
        return true;
    }
    if (launcher.tabs.read().screenshots.index) {
        launcher.tabs.update([](tab_state::TabsState& tabs) { screenshot_viewer::close_viewer(tabs.screenshots); });
        return true;
    }
    return false;
}

namespace {

// A look switched from Settings (a theme card of the other kind) keeps the player's
// place there: the control that held the focus, else the card of the theme now in use,
// is looked for in the other look's Settings once that has been drawn.
void keep_settings_place(Launcher& launcher, ui::Window const& window) {
    if (launcher.nav.page != launcher::Page::Settings) return;
    launcher::KeptPlace kept{"theme-" + std::string(themes::theme_key(launcher.shared.settings.theme))};
    if (auto focused = window.find_focused(); focused && window.focus_within("settings-page")) {
        kept = {focused->path.substr(focused->path.rfind('/') + 1), true};
    }
    launcher.nav.kept_place = std::move(kept);
}

// The kept place, brought into view once the frame after the switch has drawn the page
// that holds it (and given the focus again), or given up after a few frames.
void find_kept_place(Launcher& launcher, ui::Window& window) {
    auto& kept = launcher.nav.kept_place;
    if (!kept) return;
    bool drawn = kept->frames++ > 0;
    auto focus = kept->focused ? ui::Window::RevealFocus::Give : ui::Window::RevealFocus::Keep;
    if ((drawn && window.reveal(kept->id, focus)) || kept->frames > 4) {
        kept.reset();
        return;
    }
    window.refresh();
}

// What the frame's steps before the views decided for them: the page shown, the reveal's
// progress, what the Servers and Home pages prepared, the screenshot viewer's picture.
struct FrameSteps {
    launcher::Page shown = launcher::Page::Home;
    float reveal = 1;
    bool motion = false;
    // The motion specimen drawn in place of the launcher (`VARNETH_LAUNCHER_SPECIMEN`).
    bool specimen = false;
    std::optional<servers_view::ServersLinks> servers;
    std::optional<instance_tabs::HomeFrame> home;
    std::optional<std::shared_ptr<ui::ImageData const>> screenshot;
};

// Every change a frame makes to the launcher before its views are built: the look, the
// focus asked for, the window's size, each shown page's own step, the reveal, the
// dialog's and the viewer's reads. The views then only read.
FrameSteps prepare_frame(Launcher& launcher, LauncherHandle const& handle, ui::Window& window) {
    FrameSteps steps;
    if (launcher.shared.palette_dirty) {
        launcher.shared.palette_dirty = false;
        bool was_glass = launcher.shared.palette.glass;
        launcher.shared.palette = palette::build_palette(launcher.shared.settings, palette::WindowAppearance::Unknown);
        if (launcher.shared.palette.glass != was_glass) keep_settings_place(launcher, window);
    }
    find_kept_place(launcher, window);
    publish_look(launcher);
    // A control that draws no ring of its own wears the look's after a Tab press.
    window.set_focus_ring(launcher.shared.palette.glass ? glass_ui::focus_ring_style(launcher.shared.palette) : shell::focus_rings(launcher.shared.palette));
    bind_native_links(launcher.native);
    // Pictures the glass no longer draws leave now, before any panel of this frame paints.
    scenery::glass::release_retired_images(window);
    if (specimen::specimen_switch()) {
        steps.specimen = true;
        return steps;
    }
    // The palette's focus step: the root's focus back once it closed, its field's once it opened.
    auto palette_focus = launcher.command_palette.update([](frame::CommandPaletteState& palette) {
        std::pair<bool, std::optional<ui::FocusHandle>> focus{std::exchange(palette.root_focus_pending, false), std::nullopt};
        if (palette.open && std::exchange(palette.open->focus_pending, false)) focus.second = palette.open->focus;
        return focus;
    });
    if (palette_focus.first) window.focus(launcher.root_focus);
    if (palette_focus.second) window.focus(*palette_focus.second);
    // The fields' focus step: the field a page asked for takes the focus, and the field
    // holding it is known to the views of this frame.
    launcher.text_fields.update([&](line_edit::TextFields& fields) {
        if (fields.pending_focus != line_edit::Field::None) {
            window.focus(fields.field_focus_handle(std::exchange(fields.pending_focus, line_edit::Field::None)));
        }
        fields.follow_focus(window.focused());
    });
    steps.motion = scenery::motion_mode() != 0;
    window.set_reduced_motion(!steps.motion);
    launcher::perf::on_frame(launcher.perf);
    if (launcher.bench_run && launcher.bench_run->phase == launcher::perf::BenchPhase::Scrolling) {
        auto offset = launcher.nav.content_scroll.offset();
        auto max = launcher.nav.content_scroll.max_offset();
        offset.y = 24 - offset.y > max.y ? 0 : offset.y - 24;
        launcher.nav.content_scroll.set_offset(offset);
        window.refresh();
    }
    auto viewport = window.viewport();
    launcher.shared.viewport_width = viewport.width;
    launcher.shared.viewport_longest_side = std::max(viewport.width, viewport.height);
    launcher.shared.window_scale = window.scale_factor();

    prepare_settings(launcher, window, launcher.nav.page == launcher::Page::Settings);
    prepare_chrome(launcher, window);
    auto const& palette = launcher.shared.palette;
    steps.shown = launcher.nav.page;
    if (palette.glass && steps.shown == launcher::Page::Settings) steps.shown = launcher.nav.return_page;
    if (steps.shown == launcher::Page::Wardrobe) {
        wardrobe_page::prepare_frame(launcher.wardrobe, launcher.shared.accounts, launcher.default_skins_folder(),
                                     launcher_render::wardrobe_link(launcher), window);
    }
    if (steps.shown == launcher::Page::Mods) launcher_render::prepare_mods(launcher, window, native_window(handle));
    if (steps.shown == launcher::Page::Servers || launcher.nav.page == launcher::Page::Servers) steps.servers = servers_links(launcher);
    if (steps.shown == launcher::Page::Servers) {
        launcher.text_fields.update([&](line_edit::TextFields& fields) {
            launcher.servers.update([&](servers_page::ServersPage& page) {
                servers_view::prepare_frame(page, fields, palette.glass, launcher.now(), steps.servers->post);
            });
        });
    }
    if (steps.shown == launcher::Page::Home) steps.home = prepare_home_page(launcher, window, native_window(handle));
    steps.reveal = step_reveal(launcher, window, steps.motion);
    instances_page::prepare_dialog(instances_parts(launcher));
    if (screenshot_open(launcher)) {
        // The viewer's picture is asked for before it draws, at the side the window wants;
        // it shows what the store holds.
        auto side = screenshot_viewer::picture_side(launcher.shared.viewport_longest_side, launcher.shared.window_scale,
                                                    launcher::max_picture_side());
        auto sender = launcher.message_sender();
        screenshot_viewer::PictureWork work{.start = [](std::function<void()> body) { return launcher::spawn_detached(std::move(body)); },
                                            .send = [sender](screenshot_viewer::ScreenshotPictureLoaded loaded) { sender.send(std::move(loaded)); }};
        steps.screenshot = launcher.tabs.update([&](tab_state::TabsState& tabs) {
            screenshot_viewer::request_picture(tabs.screenshots, tabs.tab_pictures, side, work);
            return screenshot_viewer::shown_picture(tabs.screenshots, tabs.tab_pictures, side);
        });
    }
    return steps;
}

// The frame's views over what `prepare_frame` left: the chrome and the page, then every
// overlay that is open, top last.
Element draw_frame(Launcher const& launcher, LauncherHandle const& handle, ui::Window& window, FrameSteps& steps) {
    auto const& palette = launcher.shared.palette;
    auto const shown = steps.shown;
    auto native = native_window(handle);
    auto body = shown == launcher::Page::Home       ? instance_tabs::home_page(play_page_reads(launcher), tabs_reads(launcher), play_page_link(launcher), tabs_link(launcher), tabs_window(handle), native, window, *steps.home)
                : shown == launcher::Page::Versions ? versions_page(launcher)
                : shown == launcher::Page::Settings ? settings_page::settings_page(frame_reads(launcher), frame_link(launcher, handle), window)
                : shown == launcher::Page::Servers
                    ? servers_view::servers_page({launcher.shared, launcher.servers.read(), launcher.text_fields.read(), *steps.servers}, window)
                                                  : page_content(launcher, handle, window, shown);
    auto page = glass_ui::enter_animation(div().relative().w_full().min_w(0).child(std::move(body)),
                                          ui::ElementId("page", launcher.nav.page_requests), glass_ui::k_page);

    float p = steps.reveal;
    float e = launcher.first_run.reveal == Reveal::Done ? 1 : ui::ease_out_cubic((p - 0.3f) / 0.7f);
    if (launcher.first_run.reveal == Reveal::Done && !window.focused()) window.focus(launcher.root_focus);
    if (launcher.first_run.splash_focus && !window.focused()) window.focus(*launcher.first_run.splash_focus);

    bool blocks_page_padding = !palette.glass && shown != launcher::Page::Home;
    auto content = div().id("content").relative().flex_1().min_h(0).overflow_y_scroll().child(
        div().flex().w_full().min_w(0).px(32).pb(48).pt(blocks_page_padding ? 28 : 0).child(std::move(page)));
    auto area = scrollbar::scrollbar(std::move(content), launcher.nav.content_scroll, palette).flex_1().min_h(0);
    auto chrome = palette.glass ? glass_chrome(launcher, window, std::move(area))
                                : blocks_chrome(launcher, window, std::move(area));
    chrome = std::move(chrome).opacity(e).top((1 - e) * 8);

    // Each dialog, card and menu over the page holds the keyboard while it is open: Tab
    // walks only its controls, and when it closes the focus goes back to its opener.
    auto root = div().id("root").relative().flex_col().size_full().font_family("Bricolage Grotesque")
                    .text_color(palette.ink().rgba()).overflow_hidden().track_focus(launcher.root_focus).no_tab_stop().wheel_line(k_wheel_line)
                    .child(std::move(chrome));
    if (palette.glass) {
        if (auto menu = frame::row_menu(launcher.chrome.read(), chrome_reads(launcher), chrome_link(launcher), window)) root = std::move(root).child(std::move(*menu));
    }
    if (launcher.nav.page == launcher::Page::Servers) {
        servers_view::ServersView view{launcher.shared, launcher.servers.read(), launcher.text_fields.read(), *steps.servers};
        if (auto dialog = servers_view::server_dialog(view, window)) root = std::move(root).child(std::move(*dialog).focus_trap());
    }
    if (auto card = import_card(launcher, handle)) root = std::move(root).child(std::move(*card));
    if (auto editor = instances_page::instance_editor(dialog_view(launcher), window)) root = std::move(root).child(std::move(*editor).focus_trap());
    if (palette.glass && launcher.nav.page == launcher::Page::Settings) root = std::move(root).child(settings_dialog(launcher, handle, window).focus_trap());
    if (launcher.build_log.open) root = std::move(root).child(build_log_overlay(launcher, handle).focus_trap());
    if (steps.screenshot) {
        if (auto viewer = screenshot_overlay(launcher, *steps.screenshot, handle)) root = std::move(root).child(std::move(*viewer).focus_trap());
    }
    if (auto const& palette_state = launcher.command_palette.read(); palette_state.open) {
        root = std::move(root).child(command_palette::palette_overlay(palette_state, launcher.shared, launcher.mods.read(), palette_link(launcher), window).focus_trap());
    }
    if (launcher.permission.native_prompt) root = std::move(root).child(native_permission::permission_dialog(launcher.permission, launcher.shared, native_permission::PermissionAnswers{
        .allow = [handle] { best_effort(handle.update([](Launcher& l) { launcher::allow_native_permission(l); })); },
        .cancel = [handle] { best_effort(handle.update([](Launcher& l) { launcher::close_native_permission(l); })); }}).focus_trap());
    auto first_run = welcome::first_run(launcher.shared, launcher.first_run);
    if (first_run == welcome::FirstRun::Welcome) {
        root = std::move(root).child(welcome::welcome_overlay(welcome_reads(launcher), frame_link(launcher, handle), welcome_window(handle), window).focus_trap());
    }
    if (first_run == welcome::FirstRun::Question) {
        root = std::move(root).child(welcome::consent_overlay(welcome_reads(launcher), frame_link(launcher, handle), welcome_window(handle)).focus_trap());
    }
    if (first_run == welcome::FirstRun::SignIn) {
        root = std::move(root).child(settings_page::sign_in::microsoft_sign_in_panel(launcher.shared, launcher.first_run, launcher.account_work,
                                                                                    launcher.page_context(), sign_in_window(handle))
                                          .focus_trap());
    }
    // The window's prompt, which a worker's question (the jar download's) opens: over every card, under the toast.
    if (auto prompt = prompt_overlay(launcher, handle)) root = std::move(root).child(std::move(*prompt).focus_trap());
    if (auto toast = toast_overlay(launcher, window.now())) root = std::move(root).child(std::move(*toast));
    if (launcher.first_run.reveal != Reveal::Done) {
        float since = launcher.first_run.first_frame_at ? seconds_between(*launcher.first_run.first_frame_at, window.now()) : 0;
        root = std::move(root).child(opening_splash(launcher, handle, p, since).focus_trap());
    }
    root = std::move(root).on_key_down([handle](ui::KeyDownEvent const& key, ui::EventContext& context) {
        if (key.key == "tab") {
            if (key.modifiers.shift) {
                context.window().focus_previous();
            } else {
                context.window().focus_next();
            }
            context.window().set_keyboard_navigation(true);
            context.stop_propagation();
            return;
        }
        // Control+K, whatever Alt and the platform key do; Control+Shift+K is another chord.
        if (key.key == "k" && key.modifiers.control && !key.modifiers.shift) {
            auto taken = handle.update([](Launcher& l) {
                if (!l.shared.palette.glass) return false;
                l.command_palette.update([&](frame::CommandPaletteState& p) { command_palette::toggle_palette(p, l.page_context()); });
                return true;
            });
            if (taken && *taken) context.stop_propagation();
            return;
        }
        if (key.key == "left" || key.key == "right") {
            bool right = key.key == "right";
            auto taken = handle.update([right](Launcher& l) {
                if (!screenshot_open(l)) return false;
                l.tabs.update([&](tab_state::TabsState& tabs) {
                    right ? screenshot_viewer::step_older(tabs.screenshots) : screenshot_viewer::step_newer(tabs.screenshots);
                });
                return true;
            });
            if (taken && *taken) {
                context.stop_propagation();
                context.window().refresh();
            }
            return;
        }
        // The open settings dialog's pane takes the paging keys no field under the focus took.
        if (key.key != "escape") {
            auto taken = handle.update([&key](Launcher& l) {
                return l.shared.palette.glass && l.nav.page == launcher::Page::Settings && !key.modifiers.command() &&
                       l.settings_state.update([&](settings_page::SettingsState& page) {
                           return scrollbar::scroll_by_key(page.pane.settings_scroll, key.key);
                       });
            });
            if (taken && *taken) {
                context.stop_propagation();
                context.window().refresh();
            }
            return;
        }
        auto taken = handle.update([](Launcher& l) { return handle_escape(l); });
        // With nothing else to close, a focus inside the glass rail leaves it for the
        // window's root, and the rail, open for that focus, closes.
        if (taken && !*taken && context.window().focus_within("rail")) {
            taken = handle.update([&context](Launcher& l) { context.window().focus(l.root_focus); return true; });
        }
        if (taken && *taken) {
            context.stop_propagation();
            context.window().refresh();
        }
    });
    root = std::move(root).on_drop([handle](ui::FileDropEvent const& drop) {
        best_effort(handle.update([&](Launcher& l) { launcher::import_dropped_files(l, drop.paths); }));
    });
    root = std::move(root).on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& context) {
        context.window().set_keyboard_navigation(false);
    });

    auto outer = div().relative().flex_col().size_full();
    auto* ops = launcher.context.ops;
    if (ops) {
        if (auto bar = titlebar::title_bar(palette, *ops)) outer = std::move(outer).child(std::move(*bar));
    }
    if (auto banner = save_banner(launcher, handle)) outer = std::move(outer).child(std::move(*banner));
    outer = std::move(outer).child(std::move(root).flex_1().min_h(0));
    if (ops) {
        if (auto areas = titlebar::resize_areas(*ops)) outer = std::move(outer).child(std::move(*areas));
    }
    return outer;
}

}  // namespace

Element render(ui::Entity<Launcher>& entity, ui::Window& window) {
    auto handle = entity.downgrade();
    auto steps = entity.update([&](Launcher& launcher) { return prepare_frame(launcher, handle, window); });
    auto const& launcher = entity.read();
    if (steps.specimen) return specimen_frame(launcher);
    auto outer = draw_frame(launcher, handle, window, steps);
    entity.update([&](Launcher& launcher) {
        // The pictures Home's tabs asked for start once the page is built.
        if (steps.home) finish_home_page(launcher, std::move(*steps.home));
        // After the frame's views: the pictures and the shortcut answers they asked for.
        if (launcher::fill_view_asks(*launcher.channels.view_asks, launcher.caches) && launcher.context.redraw) {
            // What was drawn shows from the next frame on.
            launcher.context.redraw();
        }
    });
    return outer;
}

}  // namespace varneth::launcher_render
