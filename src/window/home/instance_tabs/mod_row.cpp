// One installed mod's row in either look: its picture; its name over its version and
// source (`mod_source_line`); its tags (what its code is, the native route, the game
// internals it uses, its status, an update); its switch; and its removal, behind the
// glass row's "More" menu or beside the blocks row's switch.
#include <cmath>

#include "content/mod_browser/github/github_bundles.hpp"
#include "services/desktop/file_manager.hpp"
#include "services/desktop/opener.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/home/home.hpp"
#include "window/home/instance_tabs/instance_tabs.hpp"
#include "window/home/instance_tabs/pieces.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instance_tabs::detail {

namespace {

// The project's icon of a Modrinth mod, else the package's own picture, else the placeholder.
Element mod_icon(TabLook const& look, ModsReads const& reads, tab_state::InstalledMod const& mod, float size) {
    picture_store::Picture picture;
    if (mod.entry && mod.entry->source == mod_browser::SourceId::Modrinth) {
        if (auto url = look.tabs.project_icons.find(mod.entry->project); url != look.tabs.project_icons.end()) {
            picture = reads.picture(url->second, 80);
        }
    }
    if (!picture && mod.icon) picture = bytes_picture(look.tabs, look.asks, mod.icon_key, *mod.icon, device_side(look, size));
    auto id = "mod-icon-" + mod.path;
    if (picture) return picture_tile(look, std::move(picture), size, "box").id(id);
    // The placeholder: the glass look's puzzle piece on a faint tile, the blocks look's
    // box on the plate's fill.
    auto tile = div().id(id).flex_shrink_0().w(size).h(size).flex_row().items_center().justify_center();
    if (look.glass) {
        return std::move(tile).rounded(size / 4).bg(glass_ui::ink(0.08f))
            .child(glass_ui::icon("puzzle", 17, glass_ui::ink(0.55f)).id("placeholder"));
    }
    return std::move(tile).rounded(2.0f).bg(look.palette.control_fill().rgba())
        .child(blocks::icon("box", std::round(size / 2), look.palette.ink_soft().rgba()).id("placeholder"));
}

// The name, faded while the mod is off, over where it came from, in the danger ink for
// a mod whose file is gone or whose package can't be used. The glass line starts with
// the version; the blocks row sets the version beside the name instead.
Element mod_texts(TabLook const& look, tab_state::InstalledMod const& mod) {
    auto title = look.title(mod.name);
    if (!mod.enabled) title = std::move(title).opacity(0.6f);
    auto source = mod_source_line(mod, !look.glass);
    if (look.glass && !mod.version.empty()) source = mod.version + " \u00B7 " + source;
    auto meta = mod.missing || mod.notice ? look.danger(std::move(source)) : look.caption(std::move(source));
    if (!look.glass && !mod.version.empty()) {
        title = div().flex_row().items_baseline().gap(6).min_w(0).child(std::move(title).min_w(0))
                    .child(look.caption(mod.version).flex_shrink_0().id("mod-version-" + mod.path));
    }
    return div().flex_col().gap(2).flex_1().min_w(k_row_texts_min).child(std::move(title)).child(std::move(meta));
}

char const* kind_name(tab_state::CodeKind kind) {
    switch (kind) {
        case tab_state::CodeKind::Native: return i18n::tr_key("Native");
        case tab_state::CodeKind::Wasm: return i18n::tr_key("WebAssembly");
        case tab_state::CodeKind::Content: break;
    }
    return i18n::tr_key("Content");
}

char const* kind_description(tab_state::CodeKind kind) {
    switch (kind) {
        case tab_state::CodeKind::Native:
            return i18n::tr_key("Has its own program code. It runs inside your game and is built on this computer, so it "
                                "needs your permission first.");
        case tab_state::CodeKind::Wasm: return i18n::tr_key("Has its own program code, run in a protected sandbox. It never needs a build.");
        case tab_state::CodeKind::Content: break;
    }
    return i18n::tr_key("Only data and pictures, no program code. It never needs a build.");
}

// A small rounded tag of the blocks row with a tooltip.
Element mod_tag(TabLook const& look, std::string id, std::string label, std::string tip) {
    return div().id(std::move(id)).flex_shrink_0().h(18).px(7).rounded(9).flex_row().items_center().bg(look.palette.tag_fill.rgba())
        .text_size(11).text_color(look.palette.tag_ink.rgba()).whitespace_nowrap().child(ui::text(std::move(label)))
        .tooltip(glass_ui::Tip{std::move(tip)});
}

// The glass row's badge of what the mod's code is.
Element kind_badge(std::string id, tab_state::CodeKind kind, std::string tip) {
    return div().id(std::move(id)).flex_shrink_0().h(20).px(8).rounded(9999).flex_row().items_center().justify_center()
        .bg(glass_ui::ink(0.07f))
        .child(glass_ui::text(tr(kind_name(kind)), 11, FontWeight::Medium, 0.6f).whitespace_nowrap())
        .tooltip(glass_ui::Tip{std::move(tip)});
}

// The native road of a turned-on native mod whose build state is known: its status
// chip then opens the route menu.
struct ModRoute {
    std::string key;
    native_panel::NativeModState state;
};

// The build state the Home page worked out for the mod's key, when it is a turned-on
// native mod that has one.
std::optional<ModRoute> mod_route(ModsReads const& reads, tab_state::InstalledMod const& mod) {
    auto key = route_key(mod);
    if (!key) return std::nullopt;
    auto found = reads.routes.find(*key);
    if (found == reads.routes.end()) return std::nullopt;
    return ModRoute{std::move(*key), found->second};
}

// The open route menu hangs under the row, beside it in the tree so that its cards'
// clicks don't reach the chip.
Element with_route_menu(ModsReads const& reads, Borrowed& borrowed, Element row, std::optional<ModRoute> const& route) {
    if (!route || reads.native.native.route_menu_key != route->key || !borrowed.route_menu) return row;
    auto menu = std::move(*borrowed.route_menu);
    borrowed.route_menu.reset();
    return div().relative().w_full().child(std::move(row)).child(ui::overlay(std::move(menu)).absolute().top(52).right(8));
}

// A known update of a listed entry whose file is there: "Update {version}", a soft
// button in the glass look, in the blocks look a small pill in the highlight colour,
// stronger under the pointer.
std::optional<Element> update_control(TabLook const& look, ModsReads const& reads, tab_state::InstalledMod const& mod, bool busy) {
    if (!mod.entry || mod.missing || !reads.updates) return std::nullopt;
    auto const& updates = reads.updates->findings;
    auto found = updates.find({static_cast<std::uint8_t>(mod.entry->source), mod.entry->project});
    if (found == updates.end()) return std::nullopt;
    auto id = "mod-update-" + mod.entry->project;
    auto label = i18n::tr_with("Update {version}", {{"version", found->second}});
    auto update = [update = look.tabs_window.update_mod, entry = *mod.entry] { update(entry); };
    if (look.glass) return look.button(id, label, false, busy, update);
    auto highlight = look.palette.accent_text;
    auto pill = div().id(id).flex_shrink_0().h(24).px(10).flex_row().items_center()
                    .bg(highlight.with_alpha(41.0f / 255.0f))
                    .child(shell::text(widgets::type_token("night-caption"), highlight.rgba())
                               .font_weight(FontWeight::Semibold).whitespace_nowrap().child(ui::text(std::move(label))));
    if (busy) return std::move(pill).opacity(0.4f).cursor(ui::Cursor::Arrow);
    auto hover = highlight.with_alpha(66.0f / 255.0f);
    return std::move(pill).cursor_pointer().hover([hover](ui::Style& style) { style.background = hover; })
        .on_click(tabs_click(look.link, update));
}

// The tags after the texts: what the mod's code is; in the blocks look the native
// route's own chip and the game internals the mod uses; its status (in the glass look
// the route chip around it); and a known update.
Element mod_tags(TabLook const& look, ModsReads const& reads, tab_state::InstalledMod const& mod,
                 std::optional<ModRoute> const& route, bool busy) {
    auto tags = actions_row();
    if (mod.mod_id) {
        // The glass badge is named by the mod's path, the blocks tag by its kind's word,
        // which is the same in every language.
        auto id = std::string("kind-") + (look.glass ? mod.path : kind_name(mod.code_kind));
        auto tip = tr(kind_description(mod.code_kind));
        tags = std::move(tags).child(look.glass ? kind_badge(std::move(id), mod.code_kind, std::move(tip))
                                                : mod_tag(look, std::move(id), tr(kind_name(mod.code_kind)), std::move(tip)));
    }
    if (route && !look.glass) tags = std::move(tags).child(route_icon_chip(look, reads, route->key, route->state));
    if (!look.glass && !mod.internals.empty()) {
        auto joined = std::string();
        for (auto const& internal : mod.internals) joined += (joined.empty() ? "" : "\n") + internal;
        tags = std::move(tags).child(mod_tag(look, "internals-" + mod.path,
                                             i18n::tr_with("Uses game internals ({count})", {{"count", std::to_string(mod.internals.size())}}),
                                             std::move(joined)));
    }
    auto status = mod_status(reads.native.native, reads.facts, mod);
    tags = std::move(tags).child(route && look.glass ? route_chip(look, reads, mod, route->key, status, route->state)
                                                     : status_chip(look, mod, status));
    if (auto update = update_control(look, reads, mod, busy)) tags = std::move(tags).child(std::move(*update));
    return tags;
}

// The mod's switch: the mod (or its package's line in `varneth-mods.txt`) turned the
// other way. It stays active whatever runs: a press while another change of this list
// runs does nothing, the installed-content list's lock refuses one during an install,
// and what it changes applies when the game next starts.
Element mod_switch(TabLook const& look, tab_state::InstalledMod const& mod) {
    auto id = "mod-switch-" + mod.path;
    return widgets::toggle(id, mod.enabled, look.palette).cursor_pointer().on_click(tabs_click(
        look.link, [link = look.link, target = mods_target(look.shared), ask = look.tabs_window.ask_native_permission, mod] {
            auto asked = link.tabs.update([&](TabsState& tabs) { return switch_installed_mod(tabs, link.page.aux, target, mod); });
            if (asked && *asked) ask(std::move(**asked));
        }));
}

// Remove asks twice: the first press arms it (`open_menu` becomes `arm_key`, so a menu
// stays open and its entry reads "Remove for good"), the second closes the pop-up and
// removes.
std::function<void()> remove_on_second_press(TabLook const& look, std::string arm_key, bool armed, std::function<void()> remove,
                                             bool busy) {
    return [open = look.tabs_window.open_menu, close = look.tabs_window.close_menu, arm_key = std::move(arm_key), armed,
            remove = std::move(remove), busy] {
        if (busy) return;
        if (!armed) {
            open(arm_key);
            return;
        }
        close();
        remove();
    };
}

// Blocks: the switch, and Remove for a Varneth instance's own package (no mod browser
// entry covers it), which arms on its first press and takes the file out on the second.
// A missing mod's switch gives way to Remove, which forgets its entry at once: its file
// is gone already.
Element blocks_mod_actions(TabLook const& look, ModsReads const& reads, tab_state::InstalledMod const& mod,
                           std::function<void()> const& remove, bool busy) {
    auto actions = actions_row();
    if (mod.missing) return std::move(actions).child(look.button("mod-remove-missing-" + mod.path, "Remove", false, busy, remove));
    auto question = "mod-remove:" + mod.path;
    bool asked = look.nav.open_menu == question;
    if (mod.origin) actions = std::move(actions).child(native_panel::github_row_controls(look.palette, reads.github, *mod.origin, busy, reads.native_window));
    actions = std::move(actions).child(mod_switch(look, mod));
    auto const* selected = home::selected_entry(look.shared);
    if (mod.entry || !selected || selected->java) return actions;
    return std::move(actions).child(look.button("mod-remove-" + mod.path, asked ? "Remove for good" : "Remove", asked, busy,
                                                remove_on_second_press(look, question, asked, remove, busy)));
}

// The glass row's "More" menu: Open folder, View build log (for a native mod), the game
// internals the mod uses, Show file and Remove, which is armed while `open_menu` is
// `arm_key`. Each entry says what it does under its title; a disabled one takes no
// click, and every other one closes the menu before it acts.
Element glass_mod_menu(TabLook const& look, tab_state::InstalledMod const& mod, std::string const& menu_key, std::string const& arm_key,
                       std::function<void()> const& remove, bool busy) {
    auto entry = [&](std::string id, std::string title, std::string description, bool disabled, std::function<void()> click) {
        auto item = glass_ui::option_card(std::move(id), std::move(title), std::move(description), disabled, look.palette);
        if (disabled) return item;
        return std::move(item).on_click(tabs_click(look.link, std::move(click)));
    };
    auto base = fs::path(*look.tabs.instance_mods.instance);
    auto menu = widgets::keyboard_menu(scenery::glass::panel(16).id("mod-menu").w(260).p(6).flex_col(), look.tabs_window.close_menu)
                    .on_mouse_down_out([dismiss = look.tabs_window.dismiss_mod_menu, menu_key](ui::MouseDownEvent const& e, ui::EventContext& c) {
                        dismiss(menu_key, e.position);
                        c.window().refresh();
                    })
                    // Where the file is, without a toast; the desktop tells of a folder that isn't there.
                    .child(entry("mod-menu-folder", tr("Open folder"), tr("Where the file is"), false,
                                 closing_menu(look, [folder = (base / mod.path).parent_path()] {
                                     best_effort(desktop::open_with_desktop(folder));
                                 })));
    // A native mod's last build is in the native build log.
    if (tab_state::native_key(mod)) {
        menu = std::move(menu).child(entry("mod-menu-log", tr("View build log"), tr("What the last build printed"), false,
                                           closing_menu(look, [open = look.tabs_window.open_build_log] { open(); })));
    }
    // What the mod reaches into is told, not acted on.
    if (!mod.internals.empty()) {
        std::string joined;
        for (auto const& internal : mod.internals) joined += (joined.empty() ? "" : ", ") + internal;
        menu = std::move(menu).child(
            entry("mod-menu-internals",
                  i18n::tr_with("Uses game internals ({count})", {{"count", std::to_string(mod.internals.size())}}),
                  std::move(joined), true, [] {}));
    }
    // The file itself, selected in the file manager; the folder when none answers. Which
    // file that is is asked of the disk on the click.
    menu = std::move(menu).child(entry("mod-menu-file", tr("Show file"), mod.path, false,
                                       closing_menu(look, [base, mod] { desktop::reveal_file(shown_mod_file(base, mod)); })));
    bool armed = look.nav.open_menu == arm_key;
    return std::move(menu).child(entry("mod-menu-remove", tr(armed ? "Remove for good" : "Remove"), tr("Takes it out of this instance"),
                                       busy, remove_on_second_press(look, arm_key, armed, remove, busy)));
}

}  // namespace

// Every control is named by the mod's path, the update button by its project.
Element mod_row(TabLook const& look, ModsReads const& reads, Borrowed& borrowed, tab_state::InstalledMod const& mod) {
    // A switch of this list, or the mods page's install, update or removal, runs.
    bool busy = look.tabs.instance_mods.working || content_busy(reads.mods);
    auto route = mod_route(reads, mod);
    auto lead = [&](Element row) {
        return std::move(row).child(mod_icon(look, reads, mod, look.palette.metrics().list_icon_size)).child(mod_texts(look, mod))
            .child(mod_tags(look, reads, mod, route, busy));
    };
    std::function<void()> remove = [link = look.link, target = mods_target(look.shared), mod] {
        best_effort(link.tabs.update([&](TabsState& tabs) { start_mod_removal(tabs, link.page.aux, target, mod); }));
    };
    if (!look.glass) {
        return with_route_menu(reads, borrowed, lead(look.row("mod-" + mod.path)).child(blocks_mod_actions(look, reads, mod, remove, busy)), route);
    }
    // Glass: the switch, and the mod's other actions behind its "More" menu. The menu is
    // open while `open_menu` starts with its key; Remove is armed while it ends in the
    // removal's word, so any other menu change disarms it.
    auto menu_key = "mod-menu:" + mod.path;
    auto arm_key = menu_key + (mod.missing ? ":forget" : ":remove");
    auto const& open_menu = look.nav.open_menu;
    bool open = open_menu && open_menu->starts_with(menu_key) &&
                (open_menu->size() == menu_key.size() || *open_menu == arm_key);
    auto more = glass_ui::icon_button("mod-more-" + mod.path, "more-vertical", open, look.palette, 32, 18, 7)
                    .tooltip(glass_ui::Tip{tr("More for this mod")})
                    .on_click([toggle = look.tabs_window.toggle_mod_menu, menu_key, open](ui::ClickEvent const& click,
                                                                                          ui::EventContext& context) {
                        toggle(menu_key, open, click);
                        context.window().refresh();
                    });
    // A mod whose file is gone has Remove in place of its switch. A package whose id an
    // entry also holds has neither: the entry's row switches that id. A package added
    // from GitHub has its update check before it.
    auto trailing = actions_row();
    if (mod.origin && !mod.missing) {
        trailing = std::move(trailing).child(native_panel::github_row_controls(look.palette, reads.github, *mod.origin, busy, reads.native_window));
    }
    if (mod.missing) {
        trailing = std::move(trailing).child(look.button("mod-remove-missing-" + mod.path, "Remove", false, busy, remove));
    } else if (mod.stands_alone) {
        trailing = std::move(trailing).child(mod_switch(look, mod));
    }
    auto row = lead(list_row(look, "mod-" + mod.path, open)).child(std::move(trailing).child(std::move(more)));
    if (!open) return with_route_menu(reads, borrowed, std::move(row), route);
    auto menu = glass_mod_menu(look, mod, menu_key, arm_key, remove, busy);
    return div().relative().w_full().child(std::move(row)).child(ui::overlay(std::move(menu)).absolute().top(52).right(8));
}

std::optional<std::string> route_key(tab_state::InstalledMod const& mod) {
    auto key = tab_state::native_key(mod);
    // The route of a package whose id an entry also holds is the entry's row's. A mod
    // that is off, gone or unreadable takes no part in a build, so neither look offers it one.
    if (!key || !mod.enabled || mod.missing || mod.notice || !mod.stands_alone) return std::nullopt;
    return key;
}

std::map<std::string, native_panel::NativeModState> mod_routes(native_panel::NativeReads const& reads, TabsState const& tabs) {
    std::map<std::string, native_panel::NativeModState> routes;
    for (auto const& mod : tabs.instance_mods.mods) {
        auto key = route_key(mod);
        if (!key || routes.contains(*key)) continue;
        if (auto state = native_panel::native_mod_build_state(reads, *key)) routes.emplace(*key, std::move(*state));
    }
    return routes;
}

std::optional<Element> open_route_menu(native_panel::NativeReads const& reads,
                                       std::map<std::string, native_panel::NativeModState> const& routes,
                                       native_panel::NativeWindow const& window) {
    auto const& open = reads.native.route_menu_key;
    if (!open) return std::nullopt;
    auto found = routes.find(*open);
    if (found == routes.end()) return std::nullopt;
    return native_panel::native_route_menu(reads, found->first, found->second, window);
}

}  // namespace varneth::instance_tabs::detail

namespace varneth::instance_tabs {

std::string mod_source_line(tab_state::InstalledMod const& mod, bool with_file) {
    std::string source;
    if (mod.missing) {
        source = detail::tr("File missing");
    } else if (mod.notice) {
        source = *mod.notice;
    } else if (mod.origin) {
        source = i18n::tr_with("from GitHub: {source}", {{"source", mod_browser::github::github_pin_display(*mod.origin)}});
    } else if (!mod.entry && with_file) {
        std::string_view file = mod.path;
        while (file.starts_with("mods/")) file.remove_prefix(5);
        source = i18n::tr_with("Local file \u00B7 {file}", {{"file", std::string(file)}});
    } else if (!mod.entry) {
        source = detail::tr("Local file");
    } else {
        // The source names stand as they are in every language.
        std::string name = mod.entry->source == mod_browser::SourceId::Modrinth     ? "Modrinth"
                           : mod.entry->source == mod_browser::SourceId::CurseForge ? "CurseForge"
                                                                                    : "Varneth";
        source = mod.entry->dependency ? i18n::tr_with("{source} \u00B7 needed by another mod", {{"source", name}}) : name;
    }
    return source;
}

}  // namespace varneth::instance_tabs
