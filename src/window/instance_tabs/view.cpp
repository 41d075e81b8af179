// The tabs as drawn: the strip of each look, and each tab's content built from the
// same state with the look's own pieces (glass rows and soft buttons; blocks panels
// and buttons). Removal asks twice: the glass control changes its label first, the
// blocks row asks "Move it to the trash?" (or "Remove it from the list?").
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

#include "base/text.hpp"
#include "base/unicode.hpp"
#include "game/instances/screenshots.hpp"
#include "game/versions/prepared_data.hpp"
#include "services/desktop/file_manager.hpp"
#include "services/desktop/opener.hpp"
#include "services/i18n/i18n.hpp"
#include "services/i18n/time_labels.hpp"
#include "window/cull/cull.hpp"
#include "window/blocks/blocks.hpp"
#include "window/blocks_play/blocks_play.hpp"
#include "window/glass_toast/clipboard.hpp"
#include "window/glass_toast/toast.hpp"
#include "window/glass_ui/glass_ui.hpp"
#include "window/glass_ui/transitions.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/home/click.hpp"
#include "window/home/home.hpp"
#include "window/instance_tabs/instance_tabs.hpp"
#include "window/build_log/build_log.hpp"
#include "window/launcher/accounts.hpp"
#include "window/launcher/text_fields.hpp"
#include "window/native_panel/native_panel.hpp"
#include "window/shell/shell.hpp"
#include "window/widgets/notices.hpp"
#include "window/widgets/small_helpers.hpp"
#include "window/widgets/select.hpp"
#include "window/widgets/widgets.hpp"

namespace varneth::instance_tabs {

using ui::div;
using ui::Element;
using ui::FontWeight;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

constexpr std::size_t k_shots_at_first = 8;
// The log tab draws the end of what it holds; the rest is one search away.
constexpr std::size_t k_log_rows = 400;
constexpr std::uint8_t k_log_search_field = 15;
constexpr std::uint8_t k_installed_filter_field = 12;

Element error_line(std::string message);

// What a tab's pieces need: the look, the palette, the handle and the window.
struct Look {
    Launcher& launcher;
    LauncherHandle const& handle;
    ui::Window& window;
    bool glass;
    palette::Palette const& palette;

    // A control: translated label; a strong one stands out. Dimmed controls take no
    // click: a press then changes nothing.
    Element button(std::string const& id, std::string_view label, bool strong, bool dimmed = false) const {
        Element out = glass ? glass_ui::soft_button(id, std::nullopt, tr(label), 32, palette)
                            : widgets::button(id, label, strong ? widgets::ButtonKind::Secondary : widgets::ButtonKind::Ghost, palette);
        if (dimmed) out = std::move(out).opacity(0.4f).cursor(ui::Cursor::Arrow);
        return out;
    }
    template <class F>
    Element button(std::string const& id, std::string_view label, bool strong, bool dimmed, F body) const {
        auto out = button(id, label, strong, dimmed);
        if (dimmed) return out;
        return std::move(out).on_click(home::click_handler(handle, body));
    }
    // A tab toolbar's button: in the blocks look the shell's toolbar button.
    template <class F>
    Element toolbar_button(std::string const& id, std::string_view label, bool dimmed, F body) const {
        if (glass) return button(id, label, false, dimmed, std::move(body));
        auto out = shell::toolbar_button(id, label, palette);
        if (dimmed) return std::move(out).opacity(0.4f).cursor(ui::Cursor::Arrow);
        return std::move(out).on_click(home::click_handler(handle, body));
    }
    Element title(std::string content) const {
        if (glass) return glass_ui::text(std::move(content), 15, FontWeight::Medium, 1).truncate();
        return blocks::text(15, FontWeight::Medium).text_color(palette.ink().rgba()).truncate().child(ui::text(std::move(content)));
    }
    Element caption(std::string content, std::optional<ui::Rgba> colour = std::nullopt) const {
        if (glass) {
            auto out = glass_ui::text(std::move(content), 13, FontWeight::Normal, 0.6f).truncate();
            return colour ? std::move(out).text_color(*colour) : std::move(out);
        }
        return widgets::type_text("caption").text_color(colour.value_or(palette.ink_muted().rgba())).truncate()
            .child(ui::text(std::move(content)));
    }
    Element danger(std::string content) const {
        return caption(std::move(content), glass ? glass_ui::danger_ink() : palette.danger.rgba());
    }
    // The muted line of a tab with nothing to list.
    Element empty(std::string content) const {
        if (glass) return glass_ui::text(std::move(content), 14, FontWeight::Normal, 0.6f).line_height(ui::line_px(21)).py(40).px(12);
        return caption(std::move(content));
    }
    // One row in either look, the element callers add the picture, texts and actions
    // to: the glass look's soft band, the blocks look's bevelled panel (its bevels are
    // positioned over it, so they take no place in the row).
    Element row(std::string const& id) const {
        auto out = glass ? div().rounded(14).bg(glass_ui::ink(0.05f)) : blocks::panel(palette);
        return std::move(out).id(id).flex_row().items_center().gap(14).py(10).px(14).w_full().min_w(0);
    }
    Element notice(tab_state::Notice const& notice) const {
        using Kind = tab_state::Notice::Kind;
        if (notice.kind == Kind::None) return div();
        if (notice.kind == Kind::Error) return glass ? error_line(notice.text) : widgets::info_box(notice.text, palette);
        return caption(notice.text);
    }
};

// The narrowest a row's texts become before its actions wrap onto more lines.
constexpr float k_row_texts_min = 140;

// A row's body: the title over its caption, taking the width left.
Element row_texts(Look const& look, std::string title, std::string caption) {
    return div().flex_col().gap(2).flex_1().min_w(k_row_texts_min).child(look.title(std::move(title))).child(look.caption(std::move(caption)));
}

// A row's actions at its right end; in a narrow window they wrap onto further lines
// rather than push the texts out of the row.
Element actions_row() { return div().flex_row().flex_wrap().justify_end().items_center().gap(6).shrink(1).min_w(0); }

// Click actions that carry their path: the desktop opens it, "Opened {path}" says so.
auto open_path_action(fs::path path) {
    return [path = std::move(path)](Launcher&) { glass_toast::show_opened_path(path); };
}

// The same for a folder, made first when missing (a failure to make it still asks the
// desktop, which then says what is wrong).
auto open_folder_action(fs::path folder) {
    return [folder = std::move(folder)](Launcher&) {
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        glass_toast::show_opened_path(folder);
    };
}

// A menu entry's click: the menu closes, then `body` acts.
std::function<void(Launcher&)> closing_menu(std::function<void(Launcher&)> body) {
    return [body = std::move(body)](Launcher& l) {
        l.open_menu.reset();
        body(l);
    };
}

// Whether this press is the one that just closed the pop-up `key` from outside: it then
// leaves the pop-up closed instead of opening it again. The mark is used up either way.
bool closed_by_this_press(Launcher& launcher, std::string const& key, ui::ClickEvent const& click) {
    auto dismissed = std::exchange(launcher.menu_dismiss, std::nullopt);
    return dismissed && dismissed->first == key && !click.from_keyboard && dismissed->second == click.down.position;
}

bool can_play_now(Launcher const& launcher) {
    auto const* entry = home::selected_entry(launcher);
    // A Minecraft: Java Edition instance opens no world from a row; its servers' Join
    // asks only that no game runs.
    if (!entry || entry->java || launcher.running_game || launcher.launching || launcher.preparing) return false;
    // Play starts only a prepared version; an unprepared one waits for Prepare.
    auto version = home::selected_version(launcher);
    return version && versions::cached_version_resources(*version);
}

// ---- Worlds ----

// A square picture, or the placeholder: a soft tile with the icon in its middle.
Element picture_tile(Look const& look, picture_store::Picture picture, float size, char const* placeholder) {
    auto radius = look.glass ? size / 4 : 2.0f;
    auto box = div().flex_shrink_0().w(size).h(size).rounded(radius).overflow_hidden().flex_row().items_center().justify_center();
    if (picture) return std::move(box).child(ui::img(std::move(picture)).w(size).h(size).object_fit(ui::ObjectFit::Cover));
    auto fill = look.glass ? glass_ui::ink(0.08f) : look.palette.well.rgba();
    auto ink = look.glass ? glass_ui::ink(0.55f) : look.palette.ink_muted().rgba();
    return std::move(box).bg(fill).child(blocks::icon(placeholder, std::round(size * (look.glass ? 0.47f : 0.5f)), ink));
}

// The glass lists' second click of a removal: the question in the danger ink over a
// faint red hover.
Element confirm_pill(std::string const& id, std::string_view label) {
    auto pill = div().id(id).relative().flex_row().flex_shrink_0().items_center().h(36).px(12).rounded(10).cursor_pointer()
                    .child(glass_ui::hover_fill_tinted(id, glass_ui::k_quick, ui::Rgba::hex(0xFF6B6B, 31.0f / 255), 10))
                    .child(glass_ui::text(tr(label), 13, FontWeight::Medium, 1).relative().text_color(glass_ui::danger_ink())
                               .whitespace_nowrap());
    return glass_ui::reporting_hover(std::move(pill), id);
}

// A glass list's error notice.
Element error_line(std::string message) {
    return glass_ui::text(std::move(message), 13, FontWeight::Normal, 1).text_color(glass_ui::danger_ink()).px(12).pb(8);
}

std::uint32_t device_side(Look const& look, float size) {
    return static_cast<std::uint32_t>(std::max(1.0f, std::round(size * look.launcher.window_scale)));
}

// The world's own icon.png, else the placeholder.
Element world_icon(Look const& look, worlds::World const& world) {
    // The glass lists share one leading tile: 36 px with 9 px corners.
    float size = look.glass ? 36 : 40;
    auto picture = world.picture ? file_picture(look.launcher, *world.picture, device_side(look, size)) : nullptr;
    return picture_tile(look, std::move(picture), size, "earth").id("world-icon-" + world.folder);
}


// The glass row tells the world's size at its end instead, where Play shows on hover.
std::string world_caption(worlds::World const& world, bool with_size) {
    std::vector<std::string> parts{tr(world.mode)};
    if (world.version) parts.push_back(*world.version);
    parts.push_back(i18n::relative_day_label(world.last_played));
    if (with_size) parts.push_back(widgets::megabytes(world.size));
    std::string out;
    for (auto const& part : parts) out += (out.empty() ? "" : " \u00B7 ") + part;
    return out;
}

// The hover listener every list row carries: the row under the pointer is the one
// `hovered_row` names.
auto row_hover_listener(LauncherHandle const& handle, std::string row_id) {
    return [handle, row_id = std::move(row_id)](ui::HoverEvent const& hover, ui::EventContext& context) {
        best_effort(handle.update([&](Launcher& l) { track_row_hover(l, row_id, hover.hovered); }));
        context.window().refresh();
    };
}

// A list row that knows when the pointer is on it: in the glass look it is lit while
// hovered or while `lit` (its menu open, its removal armed); the blocks row as it is.
Element list_row(Look const& look, std::string const& id, bool lit = false) {
    if (!look.glass) return look.row(id);
    bool hovered = look.launcher.hovered_row == id;
    return look.row(id).bg(glass_ui::ink(hovered || lit ? 0.09f : 0.05f)).on_hover(row_hover_listener(look.handle, id));
}

// A world row's More button: opens its menu (dropping any removal question) or closes
// it; the press that just closed this menu from outside doesn't open it again.
void toggle_world_menu(Launcher& launcher, std::string const& menu_key, ui::ClickEvent const& click) {
    if (closed_by_this_press(launcher, menu_key, click)) return;
    if (launcher.open_menu == menu_key) {
        launcher.open_menu.reset();
    } else {
        launcher.open_menu = menu_key;
        launcher.worlds.confirm_trash.reset();
    }
}

// Glass: the whole row plays the world while nothing else runs; its other actions sit
// behind "More", shown while the pointer is on the row or its menu is open.
Element glass_world_row(Look const& look, worlds::World const& world, bool show_pictures) {
    auto const& state = look.launcher.worlds;
    using tab_state::WorldAction;
    auto act = [world](WorldAction action) {
        return [world, action](Launcher& l) { start_world_action(l, action, world); };
    };
    auto row_id = "world-" + world.folder;
    auto menu_key = "world-menu:" + world.folder;
    bool open = look.launcher.open_menu == menu_key;
    bool hovered = look.launcher.hovered_row == row_id;
    bool busy = state.working == world.folder;
    bool idle = !state.working;
    bool playable = can_play_now(look.launcher);
    bool confirming = state.confirm_trash == world.folder;
    auto row = list_row(look, row_id, open);
    if (idle && playable) {
        row = std::move(row).cursor_pointer().on_click(home::click_handler(look.handle, [folder = world.folder](Launcher& l) {
            join_through_play(l, "--world", folder);
        }));
    }
    if (show_pictures) row = std::move(row).child(world_icon(look, world));
    row = std::move(row).child(row_texts(look, world.name, world_caption(world, false)));
    if (busy) {
        row = std::move(row).child(glass_ui::text(tr("Working\u2026"), 13, FontWeight::Normal, 0.55f).flex_shrink_0());
    } else if (idle && playable && hovered) {
        row = std::move(row).child(div().id(row_id + "-play").flex_row().items_center().gap(4).flex_shrink_0()
                                       .child(glass_ui::text(tr("Play"), 13, FontWeight::Medium, 1))
                                       .child(blocks::icon("arrow-right-01", 15, glass_ui::ink(1))));
    } else {
        row = std::move(row).child(glass_ui::text(widgets::megabytes(world.size), 13, FontWeight::Normal, 0.55f).flex_shrink_0());
    }
    if (hovered || open) {
        auto handle = look.handle;
        auto more = glass_ui::icon_button(row_id + "-more", "more-horizontal", open, look.palette, 36, 17, 10)
                        .tooltip(glass_ui::Tip{tr("More for this world")})
                        .on_click([handle, menu_key](ui::ClickEvent const& click, ui::EventContext& context) {
                            best_effort(handle.update([&](Launcher& l) { toggle_world_menu(l, menu_key, click); }));
                            // The row under the button plays on its own click.
                            context.stop_propagation();
                            context.window().refresh();
                        });
        row = std::move(row).child(std::move(more));
    }
    if (!open) return row;
    // Every entry but the first press of Delete closes the menu before it acts.
    auto entry = [&](std::string id, char const* icon, std::string label, bool danger, std::function<void(Launcher&)> body) {
        auto item = glass_ui::menu_item(std::move(id), icon, std::move(label), danger, look.palette);
        return std::move(item).on_click(home::click_handler(look.handle, std::move(body)));
    };
    auto handle = look.handle;
    auto menu = scenery::glass::panel(16).id("world-menu").w(230).p(6).flex_col()
                    .on_mouse_down_out([handle, menu_key](ui::MouseDownEvent const& e, ui::EventContext& c) {
                        best_effort(handle.update([&](Launcher& l) {
                            if (l.open_menu != menu_key) return;
                            l.open_menu.reset();
                            l.menu_dismiss = std::pair(menu_key, e.position);
                        }));
                        c.window().refresh();
                    })
                    .child(entry("world-menu-backup", "download-04", tr("Back up"), false, closing_menu(act(WorldAction::Backup))))
                    .child(entry("world-menu-copy", "copy-01", tr("Copy"), false, closing_menu(act(WorldAction::Copy))))
                    .child(entry("world-menu-packs", "package-01",
                                 tr(state.datapacks_world == world.path ? "Hide data packs" : "Data packs"), false,
                                 closing_menu([path = world.path](Launcher& l) { tab_state::toggle_world_datapacks(l.worlds, path); })))
                    .child(entry("world-menu-folder", "folder-01", tr("Open folder"), false,
                                 closing_menu(open_path_action(world.path))))
                    .child(entry("world-menu-delete", "delete-02", tr(confirming ? "Click again to delete" : "Delete…"), true,
                                 [world](Launcher& l) {
                                     if (l.worlds.working) return;
                                     if (l.worlds.confirm_trash != world.folder) {
                                         l.worlds.confirm_trash = world.folder;
                                         return;
                                     }
                                     l.open_menu.reset();
                                     start_world_action(l, WorldAction::Trash, world);
                                 }));
    // Drawn above the list, so the rows below stay where they are.
    return div().relative().w_full().child(std::move(row)).child(ui::overlay(std::move(menu)).absolute().top(52).right(8));
}

Element world_row(Look const& look, std::size_t i, worlds::World const& world, bool show_pictures) {
    if (look.glass) return glass_world_row(look, world, show_pictures);
    auto const& state = look.launcher.worlds;
    bool busy = state.working.has_value();
    bool confirming = state.confirm_trash == world.folder;
    auto n = "-" + std::to_string(i);
    auto actions = actions_row();
    using tab_state::WorldAction;
    auto act = [world](WorldAction action) {
        return [world, action](Launcher& l) { start_world_action(l, action, world); };
    };
    if (state.working == world.folder) {
        actions = std::move(actions).child(look.caption(tr("Working\u2026")));
    } else if (confirming && !look.glass) {
        actions = std::move(actions)
                      .child(look.danger(tr("Move it to the trash?")))
                      .child(look.button("world-keep" + n, "Keep", false, false, [](Launcher& l) { l.worlds.confirm_trash.reset(); }))
                      .child(look.button("world-trash" + n, "Move to trash", true, false, act(WorldAction::Trash)));
    } else {
        auto play = look.button("world-play" + n, "Play", true, !can_play_now(look.launcher), [folder = world.folder](Launcher& l) {
            join_through_play(l, "--world", folder);
        });
        auto remove = [world](Launcher& l) {
            if (l.worlds.working) return;
            // The glass control acts on its second press; the blocks one asks first.
            if (l.palette.glass && l.worlds.confirm_trash == world.folder) return start_world_action(l, WorldAction::Trash, world);
            l.worlds.confirm_trash = world.folder;
        };
        auto delete_label = look.glass && confirming ? i18n::tr_key("Click again to delete") : i18n::tr_key("Delete");
        actions = std::move(actions)
                      .child(std::move(play))
                      .child(look.button("world-backup" + n, "Back up", false, busy, act(WorldAction::Backup)))
                      .child(look.button("world-copy" + n, "Copy", false, busy, act(WorldAction::Copy)))
                      .child(look.button("world-delete" + n, delete_label, false, busy, remove))
                      .child(look.button("world-packs" + n, state.datapacks_world == world.path ? "Hide data packs" : "Data packs",
                                         false, false,
                                         [path = world.path](Launcher& l) { tab_state::toggle_world_datapacks(l.worlds, path); }))
                      .child(look.button("world-folder" + n, "Open folder", false, false, open_path_action(world.path)));
    }
    return look.row("world-" + world.folder).child(world_icon(look, world)).child(row_texts(look, world.name, world_caption(world, !look.glass)))
        .child(std::move(actions));
}

// The data packs of the world shown under its row.
Element datapacks_panel(Look const& look, fs::path const& world) {
    auto const& state = look.launcher.worlds;
    bool busy = state.working.has_value();
    auto folder = world / "datapacks";
    auto head = div().flex_row().items_center().justify_between().gap(12)
                    .child(look.caption(tr("Data packs")))
                    .child(div().flex_row().gap(8)
                               .child(look.button("world-packs-add", "Add data pack…", false, busy, [world](Launcher& l) {
                                   choose_files_to_add(l, [world](Launcher& in, std::vector<fs::path> files) {
                                       add_world_datapacks(in, world, std::move(files));
                                   });
                               }))
                               .child(look.button("world-packs-folder", "Open folder", false, false,
                                                  open_folder_action(folder))));
    auto column = div().id("world-datapacks").flex_col().gap(6).w_full().pl(look.glass ? 24 : 14).child(std::move(head))
                      .child(look.notice(state.datapacks_notice));
    if (state.datapacks.empty()) {
        column = std::move(column).child(look.caption(tr("None yet: drop a data pack .zip on the world, or use Add data pack\u2026")));
    }
    for (std::size_t i = 0; i < state.datapacks.size(); ++i) {
        auto const& pack = state.datapacks[i];
        auto n = "-" + std::to_string(i);
        auto actions = actions_row();
        if (state.confirm_datapack == pack.file) {
            actions = std::move(actions)
                          .child(look.danger(tr("Move it to the trash?")))
                          .child(look.button("world-pack-keep" + n, "Keep", false, false, [](Launcher& l) { l.worlds.confirm_datapack.reset(); }))
                          .child(look.button("world-pack-trash" + n, "Move to trash", true, busy, [world, pack](Launcher& l) {
                              start_datapack_trash(l, world, pack);
                          }));
        } else {
            actions = std::move(actions).child(look.button("world-pack-remove" + n, "Remove", false, busy, [file = pack.file](Launcher& l) {
                l.worlds.confirm_datapack = file;
            }));
        }
        auto meta = pack.description.empty() ? pack.file : pack.description;
        if (!pack.enabled) meta = tr("Off in the game") + " \u00B7 " + meta;
        auto muted = look.glass ? glass_ui::ink(0.55f) : look.palette.ink_muted().rgba();
        column = std::move(column).child(look.row("world-pack-" + pack.file)
                                             .child(blocks::icon("package", 16, muted).flex_shrink_0())
                                             .child(row_texts(look, pack.file, meta))
                                             .child(std::move(actions)));
    }
    return column;
}

Element worlds_content(Look const& look, fs::path const& game_folder) {
    auto const& state = look.launcher.worlds;
    auto column = div().id("worlds").flex_col().gap(8).w_full();
    if (state.notice.kind == tab_state::Notice::Kind::Done && state.notice.backup) {
        auto folder = state.notice.backup->has_parent_path() ? state.notice.backup->parent_path() : *state.notice.backup;
        column = std::move(column).child(div().flex_row().items_center().gap(12)
                                             .child(look.caption(state.notice.text))
                                             .child(look.button("world-backups", "Open backups", false, false, open_path_action(folder))));
    } else {
        column = std::move(column).child(look.notice(state.notice));
    }
    if (state.worlds.empty()) {
        if (!state.loaded) return column;
        auto saves = game_folder / "saves";
        auto text = look.glass ? i18n::tr_key("No worlds yet. Make one in the game and it shows up here.")
                               : i18n::tr_key("No worlds yet: they appear here once you play one.");
        return std::move(column).child(div().flex_row().items_center().justify_between().gap(12)
                                           .child(look.empty(tr(text)))
                                           .child(look.button("worlds-folder", "Open folder", false, false,
                                                              open_folder_action(saves))));
    }
    // Only the worlds near the view are built; a world with its menu open, a question
    // asked, a change running or its data packs shown stays built wherever it is.
    std::vector<std::size_t> keep;
    for (std::size_t i = 0; i < state.worlds.size(); ++i) {
        auto const& world = state.worlds[i];
        if (look.launcher.open_menu == "world-menu:" + world.folder || state.working == world.folder ||
            state.confirm_trash == world.folder || state.datapacks_world == world.path) {
            keep.push_back(i);
        }
    }
    // When one world has a picture every row keeps its slot, so the names line up.
    bool show_pictures = !look.glass || std::any_of(state.worlds.begin(), state.worlds.end(),
                                                    [](worlds::World const& world) { return world.picture.has_value(); });
    // The rows are built inside this call, while the frame's state stands still.
    auto rows = cull::visible_rows(state.list, look.launcher.content_scroll, state.worlds.size(), keep, [&look, show_pictures](std::size_t i) {
        auto const& state = look.launcher.worlds;
        if (i >= state.worlds.size()) return div();
        auto const& world = state.worlds[i];
        // Data packs dropped on a world go into it, not into the instance's import.
        auto drop = div().id("world-drop-" + std::to_string(i)).flex_col().w_full()
                        .on_drop([handle = look.handle, path = world.path](ui::FileDropEvent const& dropped, ui::EventContext& context) {
                            best_effort(handle.update([&](Launcher& l) { add_world_datapacks(l, path, dropped.paths); }));
                            context.stop_propagation();
                            context.window().refresh();
                        })
                        .child(world_row(look, i, world, show_pictures));
        auto slot = div().flex_col().gap(8).w_full().child(std::move(drop));
        if (state.datapacks_world == world.path) slot = std::move(slot).child(datapacks_panel(look, world.path));
        return slot;
    }, 8);
    return std::move(column).child(div().flex_col().w_full().child(std::move(rows)));
}

// ---- Saved servers ----

Element servers_toolbar(Look const& look) {
    return look.toolbar_button("server-add", "Add server", false, launcher::toggle_add_server_form);
}

Element servers_content(Look const& look) {
    auto& launcher = look.launcher;
    auto const& state = launcher.saved_servers;
    auto column = div().id("servers").flex_col().gap(8).w_full();
    if (state.notice) column = std::move(column).child(look.notice(tab_state::Notice::error(*state.notice)));
    if (state.adding) {
        auto form = div().id("server-form").flex_row().flex_wrap().items_center().gap(8).py(10).px(14)
                        .child(launcher::text_input(launcher, launcher::k_server_name_field, "Minecraft Server", look.window, 220))
                        .child(launcher::text_input(launcher, launcher::k_server_address_field, "play.example.com", look.window, 300))
                        .child(look.button("server-save", "Add", true, false, [](Launcher& l) { (void)launcher::save_server_entry(l); }));
        column = std::move(column).child(look.glass ? std::move(form) : blocks::panel(look.palette).child(std::move(form)));
    }
    auto const* entry = home::selected_entry(launcher);
    if (state.servers.empty() && !state.adding && state.seen) {
        column = std::move(column).child(look.empty(tr(look.glass ? "No servers saved in this instance."
                                                                  : "No servers yet: add one here or in the game's Multiplayer screen.")));
    } else if (look.glass && !state.servers.empty()) {
        auto count = state.servers.size();
        std::string name = entry ? entry->name : std::string();
        auto caption = count == 1 ? i18n::tr_with("1 server in {name}", {{"name", name}})
                                  : i18n::tr_with("{count} servers in {name}", {{"count", std::to_string(count)}, {"name", name}});
        column = std::move(column).child(look.caption(std::move(caption)).id("servers-count"));
    }
    bool can_join = entry && entry->java ? !launcher.running_game && !launcher.launching : can_play_now(launcher);
    // Without a game sign-in the game can't join a server: Join asks for one instead,
    // unless Play starts the developer game, which plays offline.
    bool needs_sign_in = !launcher.signed_in && !(look.glass && home::resolve_play_target(launcher));
    bool show_pictures = !look.glass || std::any_of(state.servers.begin(), state.servers.end(),
                                                    [](tab_state::SavedServer const& server) { return server.icon.has_value(); });
    for (std::size_t i = 0; i < state.servers.size(); ++i) {
        auto const& server = state.servers[i];
        auto n = "-" + std::to_string(i);
        // The glass row's controls carry the row's own id before their action.
        auto row_id = "server-" + std::to_string(i);
        auto control = [&](std::string_view action) {
            return look.glass ? row_id + "-" + std::string(action) : "server-" + std::string(action) + n;
        };
        bool confirming = state.loaded && state.confirm_remove == i;
        auto actions = actions_row();
        auto remove = [i, server](Launcher& l) { remove_saved_server(l, i, server); };
        if (confirming && !look.glass) {
            actions = std::move(actions)
                          .child(look.danger(tr("Remove it from the list?")))
                          .child(look.button("server-keep" + n, "Keep", false, false, [](Launcher& l) { l.saved_servers.confirm_remove.reset(); }))
                          .child(look.button("server-remove" + n, "Remove", true, false, remove));
        } else {
            auto ask = [i, server](Launcher& l) {
                if (l.palette.glass && l.saved_servers.confirm_remove == i) return remove_saved_server(l, i, server);
                l.saved_servers.confirm_remove = i;
            };
            auto ping = state.pings.find(server.address);
            bool offline = ping != state.pings.end() && !ping->second;
            Element join = look.button(control("join"), "Join", true);
            if (look.glass && needs_sign_in && !offline) {
                join = std::move(join).tooltip(glass_ui::Tip{tr("Sign in to join")})
                           .on_click(home::click_handler(look.handle, launcher::request_sign_in));
            } else if (can_join && !offline) {
                join = std::move(join).on_click(home::click_handler(look.handle, [address = server.address](Launcher& l) {
                    join_through_play(l, "--server", address);
                }));
            } else {
                join = std::move(join).opacity(0.4f).cursor(ui::Cursor::Arrow).tooltip(glass_ui::Tip{
                    tr(offline ? "This server doesn't answer right now" : "Wait for the game to finish starting or installing")});
            }
            actions = std::move(actions).child(std::move(join));
            if (!look.glass) {
                actions = std::move(actions).child(look.button("server-delete" + n, "Remove", false, !state.loaded, ask));
            } else if (confirming) {
                actions = std::move(actions).child(confirm_pill(control("remove"), "Click again to remove").on_click(home::click_handler(look.handle, ask)));
            } else if (state.loaded && launcher.hovered_row != row_id) {
                // The icon's place is kept, so Join stays under the pointer as it shows.
                actions = std::move(actions).child(div().w(36).h(36).flex_shrink_0());
            } else if (state.loaded) {
                // The delete icon shows while the pointer is on the row.
                actions = std::move(actions).child(
                    glass_ui::icon_button(control("delete"), "delete-02", false, look.palette, 36, 17, 10)
                        .tooltip(glass_ui::Tip{tr("Remove this server")})
                        .on_click(home::click_handler(look.handle, ask)));
            }
        }
        // The glass row tells the server's answer beside its address, after a status dot.
        std::string meta = server.address;
        std::optional<Element> dot;
        if (look.glass) {
            auto ping = state.pings.find(server.address);
            bool online = ping != state.pings.end() && ping->second;
            if (online) {
                meta += " \u00B7 " + i18n::tr_with("{online} of {max}", {{"online", std::to_string(ping->second->online)},
                                                                         {"max", std::to_string(ping->second->max)}});
            } else if (ping != state.pings.end()) {
                meta += " \u00B7 " + std::string(tr("Offline"));
            }
            dot = glass_ui::status_dot(online ? glass_ui::StatusKind::Success : glass_ui::StatusKind::Idle, 0)
                      .id("server-status-" + std::to_string(i));
        }
        picture_store::Picture picture;
        float tile = look.glass ? 36 : 40;
        if (server.icon) picture = bytes_picture(look.launcher, server.icon_key, *server.icon, device_side(look, tile));
        auto row = list_row(look, row_id, confirming);
        // The glass rows keep a picture slot only when one server has a picture, so the
        // names line up.
        if (show_pictures) {
            row = std::move(row).child(picture_tile(look, std::move(picture), tile, look.glass ? "globe-02" : "server")
                                           .id("server-icon-" + std::to_string(i)));
        }
        if (dot) row = std::move(row).child(std::move(*dot));
        column = std::move(column).child(std::move(row)
                                             .child(row_texts(look, server.name, std::move(meta)).id("server-texts-" + std::to_string(i)))
                                             .child(std::move(actions)));
    }
    return column;
}

// ---- Resource and shader packs ----

std::string pack_meta(packs::InstancePack const& pack, bool glass) {
    if (glass) {
        // The glass row says first what the pack is and whether the game uses it.
        bool resource = pack.kind == packs::PackKind::Resource;
        auto const* key = resource ? (pack.enabled ? i18n::tr_key("Resource pack \u00B7 on") : i18n::tr_key("Resource pack \u00B7 off"))
                                   : (pack.enabled ? i18n::tr_key("Shader pack \u00B7 on") : i18n::tr_key("Shader pack \u00B7 off"));
        auto what = std::string(tr(key));
        return pack.description.empty() ? what : what + " \u00B7 " + pack.description;
    }
    if (pack.description.empty()) return pack.file_name;
    if (pack.name == pack.file_name) return pack.description;
    return pack.description + " \u00B7 " + pack.file_name;
}

Element pack_row(Look const& look, packs::InstancePack const& pack) {
    auto const& state = look.launcher.packs;
    auto kind = pack.kind == packs::PackKind::Resource ? std::string("resource") : std::string("shader");
    // Controls are named by the pack's file, so an id keeps naming the same pack
    // while the list is read again.
    // The glass row's controls carry the row's own id before their action.
    auto row_id = "pack-" + kind + "-" + pack.file_name;
    auto id = [&](std::string_view action) {
        return look.glass ? row_id + "-" + std::string(action) : pack_control_id(action, pack.kind, pack.file_name);
    };
    bool confirming = state.confirm_trash && state.confirm_trash->first == pack.kind && state.confirm_trash->second == pack.file_name;
    bool locked = look.launcher.running_game.has_value() || state.working;
    auto actions = actions_row();
    auto trash = [pack](Launcher& l) { start_pack_trash(l, pack); };
    if (confirming && !look.glass) {
        actions = std::move(actions)
                      .child(look.danger(tr("Move it to the trash?")))
                      .child(look.button(id("keep"), "Keep", false, false, [](Launcher& l) { l.packs.confirm_trash.reset(); }))
                      .child(look.button(id("trash"), "Move to trash", true, state.working, trash));
    } else {
        auto toggle = look.glass ? glass_ui::switch_(id("toggle"), pack.enabled, look.palette.accent.rgb, look.palette.on_accent.rgb)
                                 : widgets::toggle(id("toggle"), pack.enabled, look.palette);
        if (locked) {
            toggle = std::move(toggle).opacity(0.4f).cursor(ui::Cursor::Arrow);
        } else {
            toggle = std::move(toggle).cursor_pointer().on_click(home::click_handler(look.handle, [pack](Launcher& l) { toggle_pack(l, pack); }));
        }
        auto ask = [pack](Launcher& l) { l.packs.confirm_trash = std::pair(pack.kind, pack.file_name); };
        Element remove = div();
        bool hovered = look.launcher.hovered_row == row_id;
        if (!look.glass) {
            remove = look.button(id("remove"), "Remove", false, locked, ask);
        } else if (look.launcher.running_game) {
            // The game changes its packs in its own menus meanwhile: nothing to remove here.
        } else if (confirming) {
            remove = confirm_pill(id("trash"), "Click again to remove");
            remove = state.working ? std::move(remove).opacity(0.4f).cursor(ui::Cursor::Arrow)
                                   : std::move(remove).on_click(home::click_handler(look.handle, trash));
        } else if (hovered) {
            remove = glass_ui::icon_button(id("remove"), "delete-02", false, look.palette, 36, 17, 10)
                         .tooltip(glass_ui::Tip{std::string(tr("Remove this pack"))});
            remove = locked ? std::move(remove).opacity(0.4f).cursor(ui::Cursor::Arrow)
                            : std::move(remove).on_click(home::click_handler(look.handle, ask));
        }
        actions = std::move(actions).child(std::move(remove)).child(std::move(toggle));
    }
    auto title = look.title(pack.name);
    if (!pack.enabled) title = std::move(title).opacity(0.6f);
    // A pack's picture is known by the read it came with: a later read decodes it afresh.
    picture_store::Picture picture;
    float size = look.glass ? 36 : 40;
    if (pack.icon) {
        auto key = "pack:" + std::to_string(state.generation) + ":" + pack.path.string();
        picture = bytes_picture(look.launcher, key, *pack.icon, device_side(look, size));
    }
    auto placeholder = look.glass ? "package-01" : pack.kind == packs::PackKind::Resource ? "image-01" : "sparkles";
    return list_row(look, row_id, confirming)
        .child(picture_tile(look, std::move(picture), size, placeholder).id("pack-icon-" + kind + "-" + pack.file_name))
        .child(div().flex_col().gap(2).flex_1().min_w(k_row_texts_min).child(std::move(title)).child(look.caption(pack_meta(pack, look.glass))))
        .child(std::move(actions));
}

Element packs_content(Look const& look, HomeTab tab) {
    auto const& state = look.launcher.packs;
    // Packs dropped anywhere on the tab are added as the Add pack… picker adds them.
    auto accent = look.palette.accent_ink().rgba();
    auto column = div().id("packs").flex_col().gap(8).w_full().border(2).border_color(ui::Rgba{})
                      .drag_over([accent](ui::Style& s) {
                          s.border_color = accent;
                          s.background = ui::Rgba{accent.r, accent.g, accent.b, 0.08f};
                      })
                      .on_drop([handle = look.handle](ui::FileDropEvent const& dropped, ui::EventContext& context) {
                          best_effort(handle.update([&](Launcher& l) { add_pack_files(l, dropped.paths); }));
                          context.stop_propagation();
                          context.window().refresh();
                      })
;
    auto running_note = [&] {
        return look.caption(tr("The game is running: change packs in its own menus, or here once it is closed."));
    };
    // The blocks tab tells the last action and the running game above both kinds; the
    // glass tab under its header. A glass kind with no pack left still tells how the last
    // action went (a removal, a drop that was refused), under its empty line.
    if (!look.glass) {
        column = std::move(column).child(look.notice(state.notice));
        if (look.launcher.running_game) column = std::move(column).child(running_note());
    }
    auto const* entry = home::selected_entry(look.launcher);
    auto section = [&](packs::PackKind kind, std::string_view heading, std::string_view none) {
        auto const& list = kind == packs::PackKind::Resource ? state.resource_packs : state.shader_packs;
        auto head = div().flex_col().gap(4);
        if (!look.glass) {
            head = std::move(head).child(look.caption(tr(heading)));
        } else if (!list.empty()) {
            std::string name = entry ? entry->name : std::string();
            auto count = list.size();
            head = std::move(head).child(
                look.caption(count == 1 ? i18n::tr_with("1 pack in {name}", {{"name", name}})
                                        : i18n::tr_with("{count} packs in {name}",
                                                        {{"count", std::to_string(count)}, {"name", name}}))
                    .id("packs-count"))
                .child(look.notice(state.notice));
            if (look.launcher.running_game) head = std::move(head).child(running_note());
        }
        if (list.empty() && state.seen) {
            if (look.glass) {
                none = kind == packs::PackKind::Resource ? i18n::tr_key("No resource packs. Find them on the Mods page under Modrinth.")
                                                         : i18n::tr_key("No shaders. Find them on the Mods page under Modrinth.");
            }
            head = std::move(head).child(look.empty(tr(none)));
            if (look.glass) head = std::move(head).child(look.notice(state.notice));
        }
        column = std::move(column).child(look.glass ? std::move(head) : blocks::panel(look.palette).p(10).child(std::move(head)));
        for (auto const& pack : list) column = std::move(column).child(pack_row(look, pack));
    };
    // The glass tab shows its own kind; the blocks tabs show both.
    if (!look.glass || tab == HomeTab::Packs) {
        section(packs::PackKind::Resource, i18n::tr_key("Resource packs"), "None yet: drop a .zip here, or find some on the Mods page.");
    }
    if (!look.glass || tab == HomeTab::Shaders) {
        section(packs::PackKind::Shader, i18n::tr_key("Shader packs"), "None yet: drop a .vshader or a shader pack .zip here.");
    }
    return column;
}

Element packs_toolbar(Look const& look, fs::path const& game_folder, HomeTab tab) {
    // The blocks look shows both kinds on either tab, and its folder button opens the
    // resource packs' folder on both; the glass tab opens its own kind's.
    bool shaders = look.glass && tab == HomeTab::Shaders;
    auto folder = game_folder / std::string(packs::pack_folder_name(shaders ? packs::PackKind::Shader : packs::PackKind::Resource));
    auto const& state = look.launcher.packs;
    bool busy = state.working;
    auto bar = div().flex_row().gap(8).child(look.toolbar_button("packs-add", "Add pack…", busy, [](Launcher& l) {
        choose_files_to_add(l, [](Launcher& in, std::vector<fs::path> files) { add_pack_files(in, std::move(files)); });
    }));
    // The glass tab with no pack of its kind offers only Add pack…, beside its empty line.
    auto const& list = tab == HomeTab::Shaders ? state.shader_packs : state.resource_packs;
    if (look.glass && list.empty()) return bar;
    return std::move(bar).child(look.toolbar_button("packs-folder", "Open folder", false, open_folder_action(folder)));
}

// ---- Screenshots ----

// A shot's thumbnail: the whole picture scaled down to fill its tile, which has a
// screen's shape; an empty tile until it is decoded. The picture is made at the tile's
// size in device pixels as last laid out, so it is neither enlarged nor cut to a strip.
Element shot_thumbnail(Look const& look, fs::path const& file, std::size_t i) {
    constexpr float k_shape = 16.0f / 9.0f;
    auto id = "screenshot-thumb-" + std::to_string(i);
    auto tile = div().id(id).w_full().aspect_ratio(k_shape).rounded(look.glass ? 12 : 2)
                    .overflow_hidden().bg(look.glass ? glass_ui::ink(0.05f) : look.palette.well.rgba());
    auto laid_out = look.window.find(id);
    if (!laid_out || laid_out->bounds.size.width < 1) return tile;
    auto size = laid_out->bounds.size;
    // Blurred, the picture is made a sixteenth of the tile's size and drawn stretched.
    float shrink = look.glass && look.launcher.screenshots_blurred ? 16.0f : 1.0f;
    auto picture = file_cover_picture(look.launcher, file, device_side(look, size.width / shrink),
                                      device_side(look, size.height / shrink));
    if (!picture) return tile;
    return std::move(tile).child(ui::img(std::move(picture)).w_full().h_full());
}

// "Show all {count}" past the first shots, "Show fewer" once all show (for the instance listed).
Element show_all_button(Look const& look, std::size_t count) {
    auto label = look.launcher.screenshots.show_all ? tr("Show fewer") : i18n::tr_with("Show all {count}", {{"count", std::to_string(count)}});
    return look.toolbar_button("screenshots-all", label, false, [](Launcher& l) { l.screenshots.show_all = !l.screenshots.show_all; });
}

// One thumbnail of the blocks look, a screen's shape; the picture covers it once it is
// decoded. A click opens the viewer on this shot with a clean slate.
Element screenshot_tile(std::size_t index, picture_store::Picture picture, palette::Palette const& palette,
                        LauncherHandle const& handle) {
    auto tile = div().id("screenshot-" + std::to_string(index)).w(196).h(110.25f).flex_shrink_0().overflow_hidden().cursor_pointer()
                    .border(2).border_color(palette.border.rgba()).bg(palette.well.rgba())
                    .on_click(home::click_handler(handle, [index](Launcher& l) {
                        l.screenshots.index = index;
                        l.screenshots.confirm_trash = false;
                        l.screenshots.status.reset();
                    }));
    if (picture) tile = std::move(tile).child(ui::img(std::move(picture)).w(ui::pct(100)).h(ui::pct(100)));
    return tile;
}

// The blocks look's tab: a toolbar (the Show all toggle from nine shots, the folder),
// a failed trash's sentence once the viewer is closed, and the tiles, at most eight
// until all are asked for. With no shot the tab is not offered and draws nothing.
Element blocks_screenshots(Look const& look, fs::path const& game_folder) {
    auto& launcher = look.launcher;
    auto const& shots = launcher.screenshots.screenshots;
    auto count = shots.size();
    if (count == 0) return div();
    bool all = launcher.screenshots.show_all;
    std::size_t shown = all ? count : std::min(count, k_shots_at_first);
    auto toolbar = div().flex_row().items_center().gap(8);
    if (count > k_shots_at_first) toolbar = std::move(toolbar).child(show_all_button(look, count));
    toolbar = std::move(toolbar).child(look.toolbar_button("screenshots-folder", "Open folder", false,
                                                           open_folder_action(instances::screenshots_dir(game_folder))));
    auto column = div().flex_col().gap(8).w_full().child(std::move(toolbar));
    auto const& status = launcher.screenshots.status;
    if (!launcher.screenshots.index && status && status->kind == screenshot_viewer::StatusLine::Kind::Error) {
        column = std::move(column).child(widgets::info_box(status->text, look.palette));
    }
    // Asked for at 360 px by the scale, in steps of 256, never the full picture; in the
    // tile's shape, so a shot of another shape is cut to fit rather than stretched.
    auto side = screenshot_viewer::thumbnail_side(launcher.window_scale, launcher::max_picture_side());
    auto height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(side * 9.0 / 16.0)));
    auto grid = div().id("screenshots").flex_row().flex_wrap().gap(10).w_full();
    for (std::size_t i = 0; i < shown; ++i) {
        auto picture = file_cover_picture(launcher, shots[i].path, side, height);
        grid = std::move(grid).child(screenshot_tile(i, std::move(picture), look.palette, look.handle));
    }
    return std::move(column).child(std::move(grid));
}

// The glass look's tab: how many there are, the privacy blur and the folder over a grid
// of captioned thumbnails.
Element screenshots_content(Look const& look, fs::path const& game_folder) {
    if (!look.glass) return blocks_screenshots(look, game_folder);
    auto& launcher = look.launcher;
    auto const& shots = launcher.screenshots.screenshots;
    auto count = shots.size();
    if (count == 0) return look.empty(tr("No screenshots yet. Press F2 in the game."));
    bool blurred = launcher.screenshots_blurred;
    auto folder = instances::screenshots_dir(game_folder);
    auto header = div().flex_row().items_center().gap(8).h(32)
                      .child(div().flex_1().min_w(0).child(look.caption(count == 1 ? tr("1 screenshot")
                                                                                   : i18n::tr_with("{count} screenshots",
                                                                                                   {{"count", std::to_string(count)}}))))
                      .child(glass_ui::icon_button("shots-privacy", blurred ? "view-off-slash" : "view", blurred, look.palette, 32, 17, 10)
                                 .tooltip(glass_ui::Tip{std::string(tr(blurred ? i18n::tr_key("Show the screenshots") : i18n::tr_key("Blur the screenshots")))})
                                 .on_click(home::click_handler(look.handle, [](Launcher& l) { l.screenshots_blurred = !l.screenshots_blurred; })))
                      .child(glass_ui::icon_button("screenshots-folder", "folder-01", false, look.palette, 32, 17, 10)
                                 .tooltip(glass_ui::Tip{std::string(tr("Open the screenshots folder"))})
                                 .on_click(home::click_handler(look.handle, open_folder_action(folder))));
    bool all = launcher.screenshots.show_all;
    std::size_t shown = all ? count : std::min(count, k_shots_at_first);
    std::size_t columns = launcher.viewport_width >= 1280 ? 4 : 2;
    auto grid = div().id("screenshots").flex_col().gap(16).w_full();
    for (std::size_t start = 0; start < shown; start += columns) {
        auto line = div().flex_row().gap(12).w_full();
        for (std::size_t i = start; i < start + columns; ++i) {
            if (i >= shown) {
                line = std::move(line).child(div().flex_1());
                continue;
            }
            auto tile = div().id("screenshot-" + std::to_string(i)).flex_1().min_w(0).flex_col().gap(8).cursor_pointer()
                            .on_click(home::click_handler(look.handle, [i](Launcher& l) {
                                l.screenshots.index = i;
                                l.screenshots.confirm_trash = false;
                                l.screenshots.status.reset();
                            }))
                            .child(shot_thumbnail(look, shots[i].path, i))
                            .child(glass_ui::text(shots[i].name, 12, FontWeight::Normal, 0.6f).line_height(ui::line_px(18)).truncate());
            line = std::move(line).child(std::move(tile));
        }
        grid = std::move(grid).child(std::move(line));
    }
    auto column = div().flex_col().gap(12).w_full().child(std::move(header)).child(std::move(grid));
    if (count > k_shots_at_first) column = std::move(column).child(show_all_button(look, count));
    auto const& status = launcher.screenshots.status;
    if (status && status->kind == screenshot_viewer::StatusLine::Kind::Error && !launcher.screenshots.index) {
        column = std::move(column).child(look.danger(status->text));
    }
    return column;
}

// ---- The game's log ----

int console_log_level(std::string_view line) {
    if (line.find("/ERROR]") != line.npos || line.find("ERROR:") != line.npos || line.find(" ERROR ") != line.npos) return 2;
    if (line.find("/WARN]") != line.npos || line.find(" WARN ") != line.npos || line.find("WARN:") != line.npos) return 1;
    return 0;
}

// One line of the console, one line high, in the log's monospaced face.
Element log_line(std::string const& line, ui::Rgba colour) {
    return div().text_size(12).font_family("Geist Mono").text_color(colour).whitespace_nowrap().overflow_hidden()
        .truncate().child(ui::text(line));
}

Element glass_log_line(std::string const& line, palette::Palette const& palette) {
    auto level = console_log_level(line);
    return log_line(line, level == 2 ? glass_ui::danger_ink() : level == 1 ? palette.warning.rgba() : glass_ui::ink(0.75f));
}

// The blocks look marks only the game's own bracketed levels and "ERROR:".
Element blocks_log_line(std::string const& line, ui::Rgba plain, ui::Rgba error, ui::Rgba warning) {
    if (line.find("/ERROR]") != line.npos || line.find("ERROR:") != line.npos) return log_line(line, error);
    return log_line(line, line.find("/WARN]") != line.npos ? warning : plain);
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Every white-space-separated word of the search, lower-cased, is in the lower-cased
// line; an empty search matches every line.
bool search_words_match(std::string const& lowered_line, std::vector<std::string> const& words) {
    return std::all_of(words.begin(), words.end(), [&](auto const& word) { return lowered_line.find(word) != std::string::npos; });
}

// "Share log…" asks first, then uploads; the shared link can be copied, opened and
// deleted again.
Element log_sharing(Look const& look, fs::path const& game_folder, bool has_lines) {
    auto const& share = look.launcher.console.share;
    auto service = std::string(internet::k_paste_service_name);
    auto column = div().id("console-sharing").flex_col().gap(6).w_full();
    bool can_share = has_lines && !share.sending;
    column = std::move(column).child(
        div().flex_row().gap(8).child(
            look.button("console-share", "Share log…", false, !can_share, [](Launcher& l) { l.console.share.confirm = true; })
                .tooltip(glass_ui::Tip{std::string(tr("Uploads the log to ")) + service + std::string(tr(", after you confirm"))})));
    if (share.confirm) {
        auto question = i18n::tr_with("Upload this log to {service}, a paste service for Minecraft logs? Anyone with the link "
                                      "can read it, until it is deleted or unread for 90 days. Your home folder, user name "
                                      "and account names are taken out first.",
                                      {{"service", service}});
        column = std::move(column).child(
            div().id("console-share-confirm").flex_row().items_center().gap(8).p(10).rounded(look.glass ? 12 : 2)
                .bg(look.glass ? glass_ui::ink(0.04f) : look.palette.well.rgba())
                .child(div().flex_1().min_w(0).child(look.caption(std::move(question))))
                .child(look.button("console-share-no", "Cancel", false, false, [](Launcher& l) { l.console.share.confirm = false; }))
                .child(look.button("console-share-yes", "Upload", true, false,
                                   [game_folder](Launcher& l) { share_log(l, game_folder); })));
    }
    if (share.sending) return std::move(column).child(look.caption(tr("Sending…")));
    if (share.problem) column = std::move(column).child(look.danger(*share.problem));
    if (share.shared) {
        auto url = share.shared->url;
        column = std::move(column).child(
            div().flex_row().items_center().gap(8)
                .child(look.caption(i18n::tr_with("Shared: {url}", {{"url", url}})))
                .child(look.button("console-link-copy", "Copy link", false, false, [url](Launcher& l) {
                    if (l.context.ops) glass_toast::copy_to_clipboard(*l.context.ops, {url});
                }))
                .child(look.button("console-link-open", "Open", false, false,
                                   [url](Launcher&) { best_effort(desktop::open_link(url)); }))
                .child(look.button("console-unshare", "Delete it", false, false, unshare_log)));
    }
    return column;
}

// The lines, in order, at `level` or above that match every word of the search; the
// lines are pointed at, not copied, as the log holds thousands.
template <class Lines>
std::vector<std::string const*> filter_console_lines(Lines const& all, int level, std::string_view search) {
    std::vector<std::string> words;
    auto lowered = lower(search);
    std::size_t at = 0;
    while (at < lowered.size()) {
        auto end = lowered.find_first_of(" \t\n\r\f\v", at);
        if (end == std::string::npos) end = lowered.size();
        if (end > at) words.push_back(lowered.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::string const*> lines;
    for (auto const& line : all) {
        if (console_log_level(line) >= level && (words.empty() || search_words_match(lower(line), words))) lines.push_back(&line);
    }
    return lines;
}

// The lines the log shows: the game's live output, else its last log, kept by every
// word of the search and, in the glass look, by the level chosen.
std::vector<std::string const*> shown_log_lines(Launcher& launcher) {
    int level = launcher.palette.glass ? launcher.console.level : 0;
    auto const& search = launcher.text_fields.by_id(k_log_search_field).text;
    if (!launcher.launch_log.empty()) return filter_console_lines(launcher.launch_log, level, search);
    return filter_console_lines(launcher.console.log.lines, level, search);
}

// Copy takes the lines as shown; a shared link is forgotten, not deleted.
void copy_shown_lines(Launcher& l) {
    std::string text;
    for (auto const* line : shown_log_lines(l)) text += (text.empty() ? "" : "\n") + *line;
    if (l.context.ops) glass_toast::copy_to_clipboard(*l.context.ops, {text});
    l.console.share.shared.reset();
    l.console.share.problem.reset();
}

// The glass console's line when nothing is shown: why, and a retry after a failed read.
Element empty_log_line(Look const& look, std::size_t held) {
    auto const& launcher = look.launcher;
    auto const& tail = launcher.console.log;
    bool file_mode = !launcher.running_game && launcher.launch_log.empty();
    auto message = [&](std::string text) {
        return glass_ui::text(std::move(text), 12, FontWeight::Normal, 0.45f).id("console-empty");
    };
    if (held > 0) return message(tr("No line matches. Clear the search or pick All."));
    if (file_mode && tail.error) {
        return div().flex_col().gap(8).items_start()
            .child(message(i18n::tr_with("Could not read the last game log: {error}", {{"error", *tail.error}})))
            .child(look.button("console-retry", "Retry", false, false, [](Launcher& l) {
                auto generation = l.console.log.generation;
                l.console.log = {};
                l.console.log.generation = generation + 1;
            }));
    }
    if (file_mode && tail.loading && !tail.loaded) return message(tr("Reading the last game log\u2026"));
    if (file_mode && tail.loaded) return message(tr("No game log yet. It shows here as soon as the game starts."));
    return message(tr("The game's log shows here as soon as it starts."));
}

Element log_content(Look const& look, fs::path const& game_folder) {
    auto& launcher = look.launcher;
    auto const& tail = launcher.console.log;
    bool file_mode = !launcher.running_game && launcher.launch_log.empty();
    auto held = launcher.launch_log.empty() ? tail.lines.size() : launcher.launch_log.size();
    auto column = div().id("console").flex_col().gap(8).w_full();
    auto search = launcher::text_input(launcher, k_log_search_field, tr("Search the log"), look.window, look.glass ? 220 : 260);
    auto count = std::to_string(held);
    auto caption = launcher.running_game ? i18n::tr_with("{count} lines, the game is running", {{"count", count}})
                   : look.glass && file_mode && held == 0 ? std::string(tr("Game log"))
                                                          : i18n::tr_with("{count} lines from the last run", {{"count", count}});
    column = std::move(column).child(look.caption(std::move(caption)).id("console-count"));
    auto logs = game_folder / "logs";
    // Flipped, Follow forgets what it saw, so turning it on goes to the end at once.
    auto flip_follow = home::click_handler(look.handle, [](Launcher& l) {
        l.console.follow = !l.console.follow;
        l.console.follow_marks.pushed = std::numeric_limits<std::uint64_t>::max();
    });
    if (look.glass) {
        auto dim = [&](Element element) {
            return held == 0 ? std::move(element).opacity(0.4f).pointer_transparent() : std::move(element);
        };
        std::vector<widgets::SelectOption<std::uint8_t>> levels{
            {0, std::string(i18n::tr_key("All"))}, {1, std::string(i18n::tr_key("Warnings"))}, {2, std::string(i18n::tr_key("Errors"))}};
        auto handle = look.handle;
        auto level = widgets::select<std::uint8_t>("console-level", levels, launcher.console.level, look.palette,
                                                   [handle](std::uint8_t const& value, ui::Window& window) {
                                                       best_effort(handle.update([&](Launcher& l) {
                                                           l.console.level = value;
                                                           l.console.follow_marks.pushed = std::numeric_limits<std::uint64_t>::max();
                                                       }));
                                                       window.refresh();
                                                   });
        auto follow = div().id("console-follow").flex_row().items_center().gap(8).ml(8).cursor_pointer()
            .child(glass_ui::switch_("console-follow-switch", launcher.console.follow, look.palette.accent.rgb,
                                     look.palette.on_accent.rgb))
            .child(glass_ui::text(std::string(tr("Follow")), 14, FontWeight::Normal, 0.7f))
            .on_click(flip_follow);
        auto folder = glass_ui::icon_button("console-folder", "folder-01", false, look.palette, 32, 16, 16)
                          .tooltip(glass_ui::Tip{std::string(tr("Open the logs folder"))})
                          .on_click(home::click_handler(look.handle, open_folder_action(logs)));
        auto tools = div().id("console-tools").flex_row().items_center().gap(8).w_full()
            .child(dim(std::move(search)))
            .child(dim(std::move(level)))
            .child(dim(std::move(follow)))
            .child(div().flex_1())
            .child(dim(look.button("console-copy", "Copy", false, false, copy_shown_lines)))
            .child(std::move(folder));
        std::error_code ignored;
        if (fs::is_regular_file(logs / "latest.log", ignored)) {
            tools = std::move(tools).child(look.button("console-open-file", "Open file", false, false, open_path_action(logs / "latest.log")));
        }
        column = std::move(column).child(std::move(tools));
    } else {
        auto follow = div().id("console-follow").flex_row().items_center().gap(8).cursor_pointer()
            .child(widgets::toggle("console-follow-switch", launcher.console.follow, look.palette))
            .child(widgets::type_text("label").text_color(look.palette.ink().rgba()).child(ui::text(tr("Follow"))))
            .on_click(flip_follow);
        column = std::move(column).child(std::move(follow)).child(
            div().id("console-tools").flex_row().items_center().gap(10).w_full()
                .child(std::move(search))
                .child(div().flex_1())
                .child(look.button("console-copy", "Copy", false, false, copy_shown_lines))
                .child(look.button("console-folder", "Open logs folder", false, false, open_folder_action(logs))));
        if (tail.error) column = std::move(column).child(look.danger(*tail.error));
    }
    auto lines = shown_log_lines(launcher);
    // Follow: new output, another search or another level brings the end into view.
    std::uint64_t stamp = !file_mode ? launcher.console_count : tail.stamp ? tail.stamp->size : 0;
    launcher::ConsoleState::FollowMarks now{stamp, held, std::string(base::trim_white_space(launcher.text_fields.by_id(k_log_search_field).text))};
    auto& seen = launcher.console.follow_marks;
    if (launcher.console.follow && (now.pushed != seen.pushed || now.lines != seen.lines || now.query != seen.query)) {
        launcher.console.scroll.scroll_to_bottom();
    }
    seen = std::move(now);
    auto list = div().id("console-lines").flex_col().gap(1).w_full().overflow_y_scroll().track_scroll(launcher.console.scroll);
    list = look.glass ? std::move(list).flex_1().min_h(0).pt(10).pb(10).px(14)
                      : std::move(list).h(320).p(10).rounded(2).bg(look.palette.well.rgba());
    std::size_t first = lines.size() > k_log_rows ? lines.size() - k_log_rows : 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
        list = std::move(list).child(look.glass ? glass_log_line(*lines[i], look.palette)
                                                : blocks_log_line(*lines[i], look.palette.ink_soft().rgba(),
                                                                  look.palette.danger.rgba(), look.palette.warning.rgba()));
    }
    if (look.glass && lines.empty()) list = std::move(list).child(empty_log_line(look, held));
    if (look.glass && launcher.running_game) list = std::move(list).child(div().w(7).h(14).bg(look.palette.accent.rgba()));
    Element panel = std::move(list);
    if (look.glass) {
        panel = div().id("console-panel").flex_col().h(380).w_full().rounded(12).border(1).border_color(glass_ui::ink(0.12f))
                    .bg(ui::Rgba{0, 0, 0, 0.42f}).overflow_hidden()
                    .child(div().h(32).flex_shrink_0().px(12).flex_row().items_center().border_b(1)
                               .border_color(glass_ui::ink(0.08f))
                               .child(glass_ui::text(file_mode ? std::string("latest.log") : std::string("varneth"), 11.5f,
                                                     FontWeight::Normal, 0.55f)
                                          .font_family("Geist Mono")))
                    .child(std::move(panel));
    }
    bool has_lines = !launcher.launch_log.empty() || !tail.lines.empty();
    return std::move(column).child(log_sharing(look, game_folder, has_lines)).child(std::move(panel));
}

// ---- Installed mods ----

ui::Rgba tone_colour(Look const& look, Tone tone) {
    switch (tone) {
        case Tone::Success: return look.palette.success.rgba();
        case Tone::Warning: return look.palette.warning.rgba();
        case Tone::Danger: return look.glass ? glass_ui::danger_ink() : look.palette.danger.rgba();
        case Tone::Accent: return look.palette.accent.rgba();
        case Tone::Muted: break;
    }
    return look.glass ? glass_ui::ink(0.55f) : look.palette.ink_muted().rgba();
}

// The project's icon of a Modrinth mod, else the package's own picture, else the placeholder.
Element mod_icon(Look const& look, tab_state::InstalledMod const& mod, float size) {
    picture_store::Picture picture;
    if (mod.entry && mod.entry->source == mod_browser::SourceId::Modrinth) {
        if (auto url = look.launcher.project_icons.find(mod.entry->project); url != look.launcher.project_icons.end()) {
            picture = launcher::cached_picture(look.launcher, url->second, 128);
        }
    }
    if (!picture && mod.icon) picture = bytes_picture(look.launcher, mod.icon_key, *mod.icon, device_side(look, size));
    return picture_tile(look, std::move(picture), size, look.glass ? "puzzle" : "box").id("mod-icon-" + mod.path);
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

// A small rounded tag with a tooltip.
Element mod_tag(Look const& look, std::string id, std::string label, std::string tip) {
    auto fill = look.glass ? glass_ui::ink(0.07f) : look.palette.control.rgba();
    auto ink = look.glass ? glass_ui::ink(0.6f) : look.palette.ink_soft().rgba();
    return div().id(std::move(id)).flex_shrink_0().h(18).px(7).rounded(9).flex_row().items_center().bg(fill)
        .text_size(11).text_color(ink).whitespace_nowrap().child(ui::text(std::move(label)))
        .tooltip(glass_ui::Tip{std::move(tip)});
}

Element kind_badge(std::string id, tab_state::CodeKind kind, std::string tip) {
    return div().id(std::move(id)).flex_shrink_0().h(20).px(8).rounded(9999).flex_row().items_center().justify_center()
        .bg(glass_ui::ink(0.07f))
        .child(glass_ui::text(tr(kind_name(kind)), 11, FontWeight::Medium, 0.6f).whitespace_nowrap())
        .tooltip(glass_ui::Tip{std::move(tip)});
}

Element status_chip(Look const& look, tab_state::InstalledMod const& mod, ModStatus const& status) {
    auto colour = tone_colour(look, status.tone);
    auto chip = div().id("mod-status-" + mod.path).flex_shrink_0().flex_row().items_center().gap(6)
                    .child(div().w(6).h(6).rounded(3).bg(colour))
                    .child(div().text_size(12).font_weight(FontWeight::Medium).text_color(colour).whitespace_nowrap()
                               .child(ui::text(tr(status.label))));
    if (!status.tip.empty() && !look.glass) {
        // The blocks look shows a row's notes on its own note block, a line per line.
        std::vector<std::string> lines;
        std::string_view rest = status.tip;
        while (true) {
            auto cut = rest.find('\n');
            lines.emplace_back(rest.substr(0, cut));
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
        chip = std::move(chip).tooltip(
            widgets::note_tooltip_lines(std::move(lines), look.palette.ink().rgba(), look.palette.surface_solid.rgba()));
    } else if (!status.tip.empty()) {
        chip = std::move(chip).tooltip(glass_ui::Tip{status.tip});
    } else if (status.label == "Needs permission") {
        chip = std::move(chip).tooltip(glass_ui::Tip{tr("Native mods need your permission before they build. Build asks you first.")});
    }
    return chip;
}

// A route chip's click: it opens its mod's route menu, closing any other pop-up, or
// closes the menu it opened. The press that just closed the menu from outside, landing
// on the chip, leaves it closed.
std::function<void(Launcher&, ui::ClickEvent const&)> toggle_route_menu(std::string key) {
    return [key = std::move(key)](Launcher& l, ui::ClickEvent const& click) {
        if (closed_by_this_press(l, "route:" + key, click)) return;
        if (l.native.route_menu_key == key) {
            l.native.route_menu_key.reset();
            return;
        }
        l.open_menu.reset();
        l.native.route_menu_key = key;
    };
}

// A turned-on native mod's status chip opens its route menu: what happens to the mod
// on the native road, tinted with its build state's colour while open. Opening it
// closes any other row's pop-up.
Element route_chip(Look const& look, tab_state::InstalledMod const& mod, std::string const& key, ModStatus const& status,
                   native_panel::NativeModState const& state) {
    bool open = look.launcher.native.route_menu_key == key;
    auto tint = state.colour;
    tint.a = open ? 0.2f : 0.0f;
    auto chip = div().id("mod-route-" + mod.path).relative().flex_shrink_0().h(28).px(8).rounded(9).flex_row().items_center()
                    .bg(tint).cursor_pointer().child(status_chip(look, mod, status))
                    .on_click(home::click_handler(look.handle, toggle_route_menu(key)));
    return chip;
}

// Blocks: the route is an icon chip of its own beside the status, tinted with the build
// state's colour, stronger while its menu is open.
Element route_icon_chip(Look const& look, std::string const& key, native_panel::NativeModState const& state) {
    bool open = look.launcher.native.route_menu_key == key;
    auto fill = state.colour;
    fill.a = open ? 0.24f : 0.14f;
    return div().id("route-" + key).relative().flex_shrink_0().w(28).h(28).rounded(8).flex_row().items_center()
        .justify_center().bg(fill).cursor_pointer().child(blocks::icon(state.icon, 16, state.colour))
        .tooltip(widgets::note_tooltip(state.title, look.palette.ink().rgba(), look.palette.surface_solid.rgba()))
        .on_click(home::click_handler(look.handle, toggle_route_menu(key)));
}

bool content_busy(Launcher const& launcher);

// The installed mods the tab shows, by index in list order: every one for an empty
// query, else those whose lower-cased name holds the (lower-cased) query.
std::vector<std::size_t> filtered_installed(std::vector<tab_state::InstalledMod> const& mods, std::string const& query) {
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < mods.size(); ++i) {
        if (query.empty() || base::unicode::lower(mods[i].name, base::unicode::LowerRules::Root).find(query) != std::string::npos) {
            shown.push_back(i);
        }
    }
    return shown;
}

// The glass row's "More" button: the press that just closed its menu from outside
// leaves it closed; otherwise the menu opens (closing any other pop-up) or closes.
void toggle_mod_menu(Launcher& launcher, ui::ClickEvent const& click, std::string const& menu_key, bool open) {
    if (closed_by_this_press(launcher, menu_key, click)) return;
    if (open) {
        launcher.open_menu.reset();
    } else {
        launcher.open_menu = menu_key;
        launcher.native.route_menu_key.reset();
    }
}

// Remove asks twice: the first press arms it (the menu stays open, its entry reads
// "Remove for good"), the second closes the menu and removes.
std::function<void(Launcher&)> remove_mod_action(std::string arm_key, bool armed, std::function<void(Launcher&)> remove, bool busy) {
    return [arm_key = std::move(arm_key), armed, remove = std::move(remove), busy](Launcher& l) {
        if (busy) return;
        if (!armed) {
            l.open_menu = arm_key;
            return;
        }
        l.open_menu.reset();
        remove(l);
    };
}

// "Update {version}": the entry's project updated in the selected instance.
std::function<void(Launcher&)> update_mod_action(mod_browser::Entry entry) {
    return [entry = std::move(entry)](Launcher& l) {
        launcher::sync_mods_target(l);
        launcher::update_installed(l, {entry});
    };
}

// One installed mod: its picture, name, version and where it came from, what its code
// is, its status, and its switch (or, for a mod whose file is gone, Remove).
Element mod_row(Look const& look, NativeFacts const& facts, std::size_t i, tab_state::InstalledMod const& mod) {
    auto const& state = look.launcher.instance_mods;
    // Every control is named by the mod's path, the update button by its project.
    (void)i;
    auto const& key_path = mod.path;
    bool locked = look.launcher.running_game.has_value() || state.working || mod.missing;
    auto toggle = look.glass ? glass_ui::switch_("mod-switch-" + key_path, mod.enabled, look.palette.accent.rgb, look.palette.on_accent.rgb)
                             : widgets::toggle("mod-switch-" + key_path, mod.enabled, look.palette);
    if (locked) {
        toggle = std::move(toggle).opacity(0.4f).cursor(ui::Cursor::Arrow);
    } else {
        toggle = std::move(toggle).cursor_pointer().on_click(
            home::click_handler(look.handle, [mod](Launcher& l) { switch_installed_mod(l, mod); }));
    }
    auto title = look.title(mod.name);
    if (!mod.enabled) title = std::move(title).opacity(0.6f);
    auto meta = mod_source_line(mod, !look.glass);
    auto body = div().flex_col().gap(2).flex_1().min_w(k_row_texts_min).child(std::move(title))
                    .child(mod.missing || mod.notice ? look.danger(meta) : look.caption(meta));
    auto status = mod_status(look.launcher, facts, mod);
    auto tags = actions_row();
    if (mod.mod_id) {
        auto id = "kind-" + mod.path;
        auto tip = tr(kind_description(mod.code_kind));
        tags = std::move(tags).child(look.glass ? kind_badge(std::move(id), mod.code_kind, std::move(tip))
                                                : mod_tag(look, std::move(id), tr(kind_name(mod.code_kind)), std::move(tip)));
    }
    auto native_key = tab_state::native_key(mod);
    // A native mod's chip opens its route menu once its build state is known.
    std::optional<native_panel::NativeModState> route;
    if (native_key && mod.enabled && !mod.missing && !mod.notice) {
        route = native_panel::native_mod_build_state(look.launcher, *native_key);
    }
    bool routed = route.has_value();
    if (routed && !look.glass) tags = std::move(tags).child(route_icon_chip(look, *native_key, *route));
    if (!look.glass && !mod.internals.empty()) {
        auto joined = std::string();
        for (auto const& internal : mod.internals) joined += (joined.empty() ? "" : "\n") + internal;
        tags = std::move(tags).child(mod_tag(look, "internals-" + mod.path,
                                         i18n::tr_with("Uses game internals ({count})", {{"count", std::to_string(mod.internals.size())}}),
                                         std::move(joined)));
    }
    tags = std::move(tags).child(routed && look.glass ? route_chip(look, mod, *native_key, status, *route)
                                                      : status_chip(look, mod, status));
    // A switch of this list, or the mods page's install, update or removal, runs.
    bool busy = state.working || content_busy(look.launcher);
    // A known update of a listed entry whose file is there: "Update {version}".
    if (mod.entry && !mod.missing) {
        auto const& updates = look.launcher.mods.findings;
        if (auto found = updates.find({static_cast<std::uint8_t>(mod.entry->source), mod.entry->project}); found != updates.end()) {
            auto id = "mod-update-" + mod.entry->project;
            auto label = i18n::tr_with("Update {version}", {{"version", found->second}});
            auto update = update_mod_action(*mod.entry);
            if (look.glass) {
                tags = std::move(tags).child(look.button(id, label, false, busy, update));
            } else {
                // Blocks: a small pill in the highlight colour, stronger under the pointer.
                auto highlight = look.palette.accent_text;
                auto pill = div().id(id).flex_shrink_0().h(24).px(10).flex_row().items_center()
                                .bg(highlight.with_alpha(41.0f / 255.0f))
                                .child(shell::text(widgets::type_token("night-caption"), highlight.rgba())
                                           .font_weight(FontWeight::Semibold).whitespace_nowrap().child(ui::text(std::move(label))));
                if (busy) {
                    pill = std::move(pill).opacity(0.4f).cursor(ui::Cursor::Arrow);
                } else {
                    auto hover = highlight.with_alpha(66.0f / 255.0f);
                    pill = std::move(pill).cursor_pointer().hover([hover](ui::Style& style) { style.background = hover; })
                               .on_click(home::click_handler(look.handle, update));
                }
                tags = std::move(tags).child(std::move(pill));
            }
        }
    }
    // The open route menu hangs under the row, beside it in the tree so that its cards'
    // clicks don't reach the chip.
    auto with_route_menu = [&](Element row) -> Element {
        if (!routed || look.launcher.native.route_menu_key != *native_key) return row;
        auto menu = native_panel::native_route_menu(look.launcher, *native_key, *route, look.handle);
        return div().relative().w_full().child(std::move(row)).child(ui::overlay(std::move(menu)).absolute().top(52).right(8));
    };
    auto remove = [mod](Launcher& l) { start_mod_removal(l, mod); };
    auto lead = [&](Element row) {
        return std::move(row).child(mod_icon(look, mod, look.glass ? 36 : 40)).child(std::move(body)).child(std::move(tags));
    };
    if (!look.glass) {
        // Blocks: a missing mod's switch gives way to Remove, which asks first.
        auto actions = actions_row();
        if (!mod.missing) {
            actions = std::move(actions).child(std::move(toggle));
            // A Varneth instance's own package (no mod browser entry covers it) is
            // removed here: the first press arms, the second takes the file out.
            auto const* selected = home::selected_entry(look.launcher);
            if (!mod.entry && selected && !selected->java) {
                bool armed = look.launcher.open_menu == "mod-remove:" + mod.path;
                actions = std::move(actions).child(look.button(
                    "mod-remove-" + key_path, armed ? "Remove for good" : "Remove", armed, busy,
                    [remove, armed, path = mod.path](Launcher& l) {
                        if (!armed) {
                            l.open_menu = "mod-remove:" + path;
                            return;
                        }
                        l.open_menu.reset();
                        remove(l);
                    }));
            }
            return with_route_menu(lead(look.row("mod-" + key_path)).child(std::move(actions)));
        }
        bool confirming = look.launcher.open_menu == "mod-remove:" + mod.path;
        if (confirming) {
            actions = std::move(actions)
                          .child(look.danger(tr("Remove it from the list?")))
                          .child(look.button("mod-keep-" + key_path, "Keep", false, false, [](Launcher& l) { l.open_menu.reset(); }))
                          .child(look.button("mod-remove-missing-" + key_path, "Remove", true, busy, [remove](Launcher& l) {
                              l.open_menu.reset();
                              remove(l);
                          }));
        } else {
            actions = std::move(actions).child(look.button("mod-remove-missing-" + key_path, "Remove", false, busy, [path = mod.path](Launcher& l) {
                l.open_menu = "mod-remove:" + path;
            }));
        }
        return lead(look.row("mod-" + key_path)).child(std::move(actions));
    }
    // Glass: the switch, and the mod's other actions behind its "More" menu. The menu is
    // open while `open_menu` starts with its key; Remove is armed while it ends in the
    // removal's word, so any other menu change disarms it.
    auto menu_key = "mod-menu:" + mod.path;
    auto arm_key = menu_key + (mod.missing ? ":forget" : ":remove");
    auto const& open_menu = look.launcher.open_menu;
    bool open = open_menu && open_menu->starts_with(menu_key) &&
                (open_menu->size() == menu_key.size() || *open_menu == arm_key);
    bool armed = open_menu == arm_key;
    auto more = glass_ui::icon_button("mod-more-" + key_path, "more-vertical", open, look.palette, 32, 18, 7)
                    .tooltip(glass_ui::Tip{tr("More for this mod")})
                    .on_click(home::click_handler(look.handle, [menu_key, open](Launcher& l, ui::ClickEvent const& click) {
                        toggle_mod_menu(l, click, menu_key, open);
                    }));
    // A mod whose file is gone has Remove in place of its switch.
    auto trailing = mod.missing ? look.button("mod-remove-missing-" + key_path, "Remove", false, busy, remove)
                                : std::move(toggle);
    auto row = lead(list_row(look, "mod-" + key_path, open)).child(actions_row().child(std::move(trailing)).child(std::move(more)));
    if (!open) return with_route_menu(std::move(row));
    // Each entry says what it does under its title; a disabled one takes no click.
    auto entry = [&](std::string id, std::string title, std::string description, bool disabled,
                     std::function<void(Launcher&)> click) {
        auto item = glass_ui::option_card(std::move(id), std::move(title), std::move(description), disabled, look.palette);
        if (disabled) return item;
        return std::move(item).on_click(home::click_handler(look.handle, std::move(click)));
    };
    auto folder = (fs::path(*state.instance) / mod.path).parent_path();
    auto handle = look.handle;
    auto remove_item = entry("mod-menu-remove", tr(armed ? "Remove for good" : "Remove"), tr("Takes it out of this instance"), busy,
                             remove_mod_action(arm_key, armed, remove, busy));
    auto menu = scenery::glass::panel(16).id("mod-menu").w(260).p(6).flex_col()
                    .on_mouse_down_out([handle, menu_key](ui::MouseDownEvent const& e, ui::EventContext& c) {
                        best_effort(handle.update([&](Launcher& l) {
                            if (!l.open_menu || !l.open_menu->starts_with(menu_key)) return;
                            l.open_menu.reset();
                            l.menu_dismiss = std::pair(menu_key, e.position);
                        }));
                        c.window().refresh();
                    })
                    // Where the file is, without a toast; the desktop tells of a folder that isn't there.
                    .child(entry("mod-menu-folder", tr("Open folder"), tr("Where the file is"), false,
                                 closing_menu([folder](Launcher&) { best_effort(desktop::open_with_desktop(folder)); })));
    // A native mod's last build is in the native build log.
    if (tab_state::native_key(mod)) {
        menu = std::move(menu).child(entry("mod-menu-log", tr("View build log"), tr("What the last build printed"), false, 
                                           closing_menu([](Launcher& l) { build_log::open_viewer(l.build_log); })));
    }
    // What the mod reaches into is told, not acted on.
    if (!mod.internals.empty()) {
        std::string joined;
        for (auto const& internal : mod.internals) joined += (joined.empty() ? "" : ", ") + internal;
        menu = std::move(menu).child(
            entry("mod-menu-internals",
                  i18n::tr_with("Uses game internals ({count})", {{"count", std::to_string(mod.internals.size())}}),
                  std::move(joined), true, [](Launcher&) {}));
    }
    // The file itself, selected in the file manager; the folder when none answers.
    menu = std::move(menu).child(entry("mod-menu-file", tr("Show file"), mod.path, false,
                                       closing_menu([file = shown_mod_file(fs::path(*state.instance), mod)](Launcher&) {
                                           desktop::reveal_file(file);
                                       })));
    menu = std::move(menu).child(std::move(remove_item));
    return div().relative().w_full().child(std::move(row)).child(ui::overlay(std::move(menu)).absolute().top(52).right(8));
}

// Glass: one row per mod the native build the instance plays left out, with why and,
// when an installed row is the mod the build knows by that name, "Switch off". The
// rows sit together in one faint section.
std::optional<Element> left_out_rows(Look const& look, NativeFacts const& facts) {
    if (!look.glass || facts.left_out.empty()) return std::nullopt;
    auto const& mods = look.launcher.instance_mods.mods;
    auto section = div().id("left-out-mods").flex_col().gap(12).p(12).rounded(14).w_full().bg(glass_ui::ink(0.04f));
    for (auto const& item : facts.left_out) {
        auto match = std::find_if(mods.begin(), mods.end(), [&](auto const& mod) { return tab_state::native_key(mod) == item.key; });
        auto row = div().flex_row().items_center().gap(12).w_full().child(
            glass_ui::text(item.text, 13, FontWeight::Normal, 1).text_color(look.palette.warning.rgba()).flex_1().min_w(0));
        if (match != mods.end()) {
            // Every match is installed here, so switching it off never installs anything.
            row = std::move(row).child(look.button("left-off-" + item.key, "Switch off", false, false,
                                                   [mod = *match](Launcher& l) { switch_off_left_out(l, mod); }));
        }
        section = std::move(section).child(std::move(row));
    }
    return section;
}

// Busy: an install, update or removal of content runs, so no bulk change starts.
bool content_busy(Launcher const& launcher) { return launcher.mods.installing_id.has_value() || launcher.mods.removing; }

// What "Update all" does: the mods page's list brought up to this instance, then every
// entry with an update, on the page's worker.
void update_all_action(Launcher& launcher) {
    launcher::sync_mods_target(launcher);
    launcher::update_installed(launcher, mods_state::updatable_items(launcher.mods));
}

// The click that leads from the mods tab to the mod browser.
auto open_mods_page_listener(LauncherHandle const& handle) {
    return home::click_handler(handle, [](Launcher& l) { l.switch_page(launcher::Mods); });
}

// "Find mods": the Mods page.
Element find_mods_button(Look const& look, std::string const& id) {
    Element out = look.glass ? glass_ui::soft_button(id, std::string("plus-sign"), tr("Find mods"), 36, look.palette)
                             : widgets::button(id, "Add mods", widgets::ButtonKind::Secondary, look.palette);
    return std::move(out).on_click(open_mods_page_listener(look.handle));
}

// A bulk button of the header, 36 px high in the glass look.
template <class F>
Element bulk_button(Look const& look, std::string const& id, std::string label, F body) {
    Element out = look.glass ? glass_ui::soft_button(id, std::nullopt, std::move(label), 36, look.palette)
                             : widgets::button(id, std::move(label), widgets::ButtonKind::Secondary, look.palette);
    return std::move(out).on_click(home::click_handler(look.handle, body));
}

Element mods_content(Look const& look) {
    auto& launcher = look.launcher;
    auto& state = launcher.instance_mods;
    auto const* selected = home::selected_entry(launcher);
    std::string name = selected ? selected->name : std::string();
    auto column = div().id("installed-mods").flex_col().gap(8).w_full().child(look.notice(state.notice));
    // Reading: the names come in one by one; nothing else yet.
    if (!state.loaded) {
        column = std::move(column).child(look.empty(tr("Reading the mods\u2026")));
        auto const& names = state.reading_names;
        std::vector<std::size_t> none;
        auto rows = cull::visible_rows(state.list, launcher.content_scroll, names.size(), none,
                                     [&look, &names](std::size_t i) {
                                         return div().py(4).px(18).child(look.caption(i < names.size() ? names[i] : std::string()));
                                     },
                                     0);
        return std::move(column).child(div().flex_col().w_full().child(std::move(rows)));
    }
    if (state.mods.empty()) {
        return std::move(column)
            .child(look.empty(look.glass ? i18n::tr_with("No mods in {name} yet.", {{"name", name}})
                                         : std::string(tr("No mods yet: Add mods finds some for this instance."))))
            .child(div().flex_row().justify_center().w_full().child(find_mods_button(look, "instance-mods-find")));
    }
    bool busy = content_busy(launcher);
    auto updates = mods_state::updatable_items(launcher.mods).size();
    auto count = state.mods.size();
    auto caption = count == 1 ? i18n::tr_with("1 mod in {name}", {{"name", name}})
                              : i18n::tr_with("{count} mods in {name}", {{"count", std::to_string(count)}, {"name", name}});
    auto controls = div().flex_row().flex_wrap().justify_end().items_center().gap(8).shrink(1).min_w(0)
                        .child(launcher::text_input(launcher, k_installed_filter_field, "Filter installed", look.window, 220));
    if (updates > 0 && !busy) {
        controls = std::move(controls).child(bulk_button(look, "instance-mods-update-all",
                                                         i18n::tr_with("Update all ({count})", {{"count", std::to_string(updates)}}),
                                                         update_all_action));
    }
    // The bulk removal shows only while nothing else changes the mods.
    auto missing = std::count_if(state.mods.begin(), state.mods.end(), [](auto const& mod) { return mod.missing; });
    if (missing > 0 && !busy && !state.working) {
        controls = std::move(controls).child(bulk_button(look, "instance-mods-remove-missing",
                                                         i18n::tr_with("Remove missing ({count})", {{"count", std::to_string(missing)}}),
                                                         remove_missing_mods));
    }
    controls = std::move(controls).child(find_mods_button(look, "instance-mods-add"));
    column = std::move(column).child(div().id("installed-mods-header").flex_row().items_center().justify_between().gap(12).w_full()
                                         .child(look.caption(std::move(caption)).flex_1().min_w(0))
                                         .child(std::move(controls)));
    auto facts = native_facts(launcher);
    if (auto left_out = left_out_rows(look, facts)) column = std::move(column).child(std::move(*left_out));
    // The filter: trimmed, lower-cased, matched inside the lower-cased names.
    auto query = base::unicode::lower(base::trim_white_space(launcher.text_fields.by_id(k_installed_filter_field).text),
                                      base::unicode::LowerRules::Root);
    auto shown = std::make_shared<std::vector<std::size_t>>(filtered_installed(state.mods, query));
    // Another set of matches is laid out anew; a keystroke that keeps both is not.
    std::pair<std::size_t, std::string> memo{shown->size(), query};
    if (memo != state.filter_memo) {
        state.filter_memo = std::move(memo);
        ui::reset_list(state.list);
    }
    if (shown->empty()) return std::move(column).child(look.empty(tr("No mod matches.")));
    // Only the mods near the view are built; a mod whose menu or question is open stays
    // built wherever it is.
    std::vector<std::size_t> keep;
    auto const& open_menu = launcher.open_menu;
    auto const& route_menu = launcher.native.route_menu_key;
    for (std::size_t at = 0; at < shown->size(); ++at) {
        auto const& mod = state.mods[(*shown)[at]];
        bool menu = open_menu && (open_menu->starts_with("mod-menu:" + mod.path) || *open_menu == "mod-remove:" + mod.path);
        if (menu || (route_menu && route_menu == tab_state::native_key(mod))) keep.push_back(at);
    }
    // The rows are built inside this call, while the frame's state stands still.
    auto rows = cull::visible_rows(state.list, launcher.content_scroll, shown->size(), keep,
                                 [&look, &facts, shown](std::size_t at) {
                                     auto const& mods = look.launcher.instance_mods.mods;
                                     if (at >= shown->size() || (*shown)[at] >= mods.size()) return div();
                                     auto i = (*shown)[at];
                                     return mod_row(look, facts, i, mods[i]);
                                 },
                                 8);
    return std::move(column).child(div().flex_col().w_full().child(std::move(rows)));
}

struct TabParts {
    std::optional<Element> toolbar;
    std::optional<Element> content;
};

TabParts tab_parts(Look const& look, HomeTab tab, fs::path const& game_folder) {
    switch (tab) {
        // Blocks: the Home page's overview of the instance; the glass strip has no Overview.
        case HomeTab::Overview:
            if (look.glass) return {};
            return {std::nullopt, blocks_play::home_overview(look.launcher, look.handle, &look.window)};
        case HomeTab::Mods: return {std::nullopt, mods_content(look)};
        case HomeTab::Worlds: return {std::nullopt, worlds_content(look, game_folder)};
        case HomeTab::Multiplayer: return {servers_toolbar(look), servers_content(look)};
        case HomeTab::Packs:
        case HomeTab::Shaders: return {packs_toolbar(look, game_folder, tab), packs_content(look, tab)};
        case HomeTab::Screenshots: return {std::nullopt, screenshots_content(look, game_folder)};
        case HomeTab::Console: return {std::nullopt, log_content(look, console_folder(look.launcher, game_folder))};
    }
    return {};
}

bool offers_tab(std::vector<glass_ui::HomeTabItem> const& items, HomeTab tab) {
    return std::any_of(items.begin(), items.end(), [&](auto const& item) { return item.kind == tab; });
}

}  // namespace

std::string pack_control_id(std::string_view action, packs::PackKind kind, std::string_view file_name) {
    auto id = "pack-" + std::string(action) + (kind == packs::PackKind::Resource ? "-resource-" : "-shader-") + std::string(file_name);
    return base::unicode::lower(id, base::unicode::LowerRules::Root);
}

NativeFacts native_facts(Launcher& launcher) {
    NativeFacts facts;
    facts.allowed = launcher.settings.native_mods_allowed_at.has_value();
    auto const* instance = native_panel::panel_instance(launcher);
    if (!instance) return facts;
    facts.instance = instance->id;
    auto const& mods = launcher.instance_mods.mods;
    bool any_native = std::any_of(mods.begin(), mods.end(), [](auto const& mod) { return tab_state::native_key(mod).has_value(); });
    // Only a list with native mods asks for the instance's status (which reads its mods).
    if (!any_native) return facts;
    facts.status = native_panel::instance_native_status(launcher, *instance);
    facts.left_out = native_panel::native_left_out_items(launcher);
    if (auto plan = native_panel::instance_build_choice(launcher)) {
        for (auto const& entry : *plan) {
            if (entry.verdict == 3) facts.unfit.push_back(entry.key);
        }
    }
    return facts;
}

ModStatus mod_status(Launcher const& launcher, NativeFacts const& facts, tab_state::InstalledMod const& mod) {
    if (mod.missing) return {i18n::tr_key("File missing"), Tone::Warning};
    if (!mod.enabled) return {i18n::tr_key("Off"), Tone::Muted};
    if (mod.notice) return {i18n::tr_key("Failed"), Tone::Danger};
    auto key = tab_state::native_key(mod);
    if (!key) return {i18n::tr_key("Ready"), Tone::Success};
    auto left_out = std::find_if(facts.left_out.begin(), facts.left_out.end(), [&](auto const& item) { return item.key == *key; });
    if (left_out != facts.left_out.end()) return {i18n::tr_key("Left out"), Tone::Warning, left_out->text};
    auto const& native = launcher.native;
    // 1 not built, 2 needs build: the instance's native mods wait for a build.
    std::optional<bool> needs_build;
    if (facts.instance && facts.status != 255) needs_build = facts.status == 1 || facts.status == 2;
    bool build_here = facts.instance && native.build_instance == facts.instance;
    if (build_here) {
        auto const& failed = native.build_failed_mods;
        if (std::find(failed.begin(), failed.end(), *key) != failed.end()) return {i18n::tr_key("Failed"), Tone::Danger};
        if (needs_build == true && native.build_status) return {i18n::tr_key("Building"), Tone::Accent};
    }
    if (!facts.allowed) return {i18n::tr_key("Needs permission"), Tone::Warning};
    if (std::find(facts.unfit.begin(), facts.unfit.end(), *key) != facts.unfit.end()) return {i18n::tr_key("Does not fit"), Tone::Warning};
    if (!needs_build) return {i18n::tr_key("Reading the mods\u2026"), Tone::Muted};
    if (*needs_build) return {i18n::tr_key("Needs build"), Tone::Warning};
    return {i18n::tr_key("Ready"), Tone::Success};
}

std::string mod_source_line(tab_state::InstalledMod const& mod, bool with_file) {
    std::string source;
    if (mod.missing) {
        source = tr("File missing");
    } else if (mod.notice) {
        source = *mod.notice;
    } else if (mod.from_github) {
        source = i18n::tr_with("from GitHub: {source}", {{"source", *mod.from_github}});
    } else if (!mod.entry && with_file) {
        std::string_view file = mod.path;
        while (file.starts_with("mods/")) file.remove_prefix(5);
        source = i18n::tr_with("Local file \u00B7 {file}", {{"file", std::string(file)}});
    } else if (!mod.entry) {
        source = tr("Local file");
    } else {
        // The source names stand as they are in every language.
        std::string name = mod.entry->source == mod_browser::SourceId::Modrinth     ? "Modrinth"
                           : mod.entry->source == mod_browser::SourceId::CurseForge ? "CurseForge"
                                                                                    : "Varneth";
        source = mod.entry->dependency ? i18n::tr_with("{source} \u00B7 needed by another mod", {{"source", name}}) : name;
    }
    if (mod.version.empty()) return source;
    return mod.version + " \u00B7 " + source;
}

Element home_content_tabs(Launcher& launcher, LauncherHandle const& handle, ui::Window& window) {
    auto items = home_tab_entries(launcher);
    auto const* entry = home::selected_entry(launcher);
    auto strip = glass_ui::home_content_strip(items, static_cast<HomeTab>(launcher.home_tab), launcher.palette,
                                              launcher.viewport_width, [handle](HomeTab tab, ui::Window& w) {
                                                  best_effort(handle.update([&](Launcher& l) { l.home_tab = static_cast<std::uint8_t>(tab); }));
                                                  w.refresh();
                                              });
    auto out = div().id("home-content").flex_col().gap(20).w_full().child(std::move(strip.strip));
    if (!entry) return out;
    Look look{launcher, handle, window, true, launcher.palette};
    auto parts = tab_parts(look, strip.shown, entry->home);
    auto panel = div().flex_col().gap(12).w_full();
    if (parts.toolbar) panel = std::move(panel).child(div().flex_row().justify_end().child(std::move(*parts.toolbar)));
    if (parts.content) panel = std::move(panel).child(std::move(*parts.content));
    return std::move(out).child(std::move(panel));
}

// The blocks look's content tabs: one shell tab per entry, labelled with its count when
// it has one, each choosing its tab; ids keep the English kind names in every language.
std::vector<Element> home_tab_items(std::vector<glass_ui::HomeTabItem> const& items, HomeTab current,
                                    palette::Palette const& palette, LauncherHandle const& handle) {
    std::vector<Element> tabs;
    for (auto const& item : items) {
        std::string label = item.kind == HomeTab::Console ? tr("Console") : tr(glass_ui::home_tab_label(item.kind));
        if (item.show_count && item.count != 0) label += " " + std::to_string(item.count);
        auto kind = item.kind;
        tabs.push_back(shell::tab("home-tab-" + std::string(glass_ui::home_tab_name(kind)), label, kind == current, palette)
                           .on_click(home::click_handler(handle, [kind](Launcher& l) { l.home_tab = static_cast<std::uint8_t>(kind); })));
    }
    return tabs;
}

Element home_tabs(Launcher& launcher, LauncherHandle const& handle, ui::Window& window) {
    auto items = home_tab_entries(launcher);
    auto const& palette = launcher.palette;
    auto current = static_cast<HomeTab>(launcher.home_tab);
    auto shown = offers_tab(items, current) ? current : HomeTab::Overview;
    auto strip = div().id("home-tabs").flex_row().flex_wrap().gap(4).children(home_tab_items(items, shown, palette, handle));
    auto top = div().flex_row().items_center().justify_between().gap(16).w_full().child(std::move(strip));
    auto const* entry = home::selected_entry(launcher);
    auto out = div().id("home-content").flex_col().gap(20).w_full();
    if (!entry) {
        return std::move(out).child(std::move(top)).child(blocks_play::home_overview(launcher, handle, &window));
    }
    Look look{launcher, handle, window, false, palette};
    auto parts = tab_parts(look, shown, entry->home);
    if (parts.toolbar) top = std::move(top).child(std::move(*parts.toolbar));
    out = std::move(out).child(std::move(top));
    if (parts.content) out = std::move(out).child(std::move(*parts.content));
    return out;
}

Element home_page(Launcher& launcher, LauncherHandle const& handle, ui::Window& window) {
    // Pictures the tab store let go are drawn no more: their textures go with the next frame.
    for (auto const& picture : launcher.tab_pictures.take_dropped()) window.release_image(picture->id);
    // Blocks: the instance's overview moves under the tabs, as their Overview tab.
    auto page = blocks_play::render_home(launcher, handle, &window, launcher.palette.glass);
    // The no-version state has no instance content to show under it.
    if (!blocks_play::home_facts(launcher)) return page;
    auto tabs = launcher.palette.glass ? home_content_tabs(launcher, handle, window) : home_tabs(launcher, handle, window);
    auto column = div().flex_col().gap(24).w_full().child(std::move(page));
    // The selected instance's Mod build panel sits between the play panel and its tabs.
    if (auto panel = native_panel::build_mode_panel(launcher, handle)) column = std::move(column).child(std::move(*panel));
    return std::move(column).child(std::move(tabs));
}

}  // namespace varneth::instance_tabs
