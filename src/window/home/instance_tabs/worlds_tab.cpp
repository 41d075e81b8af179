// The worlds tab: a row per world (the glass row plays it on a click and keeps its
// other actions behind "More"; the blocks row shows them all), the data packs of the
// world shown under its row, and how the last change went.
#include <algorithm>

#include "services/i18n/time_labels.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/kit/blocks/nested_list.hpp"
#include "ui/virtual_list.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/instance_tabs/tab_look.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/widgets/drop_target.hpp"
#include "window/kit/widgets/widgets.hpp"
#include "window/kit/widgets/small_helpers.hpp"

namespace varneth::instance_tabs::detail {

namespace {

// The world's own icon.png, else the placeholder.
Element world_icon(TabLook const& look, worlds::World const& world) {
    // The glass lists share one leading tile: 36 px with 9 px corners.
    float size = look.palette.metrics().list_icon_size;
    auto picture = world.picture ? file_picture(look.tabs, look.asks, *world.picture, device_side(look, size)) : nullptr;
    return picture_tile(look, std::move(picture), size, look.palette.metrics().world_icon).id("world-icon-" + world.folder);
}

// The line under a world's name: its mode, version and the day it was last played, then
// its size when `with_size` (the glass row tells the size at its end instead, where
// Play shows on hover).
std::string world_caption(worlds::World const& world, bool with_size) {
    std::vector<std::string> parts{tr(world.mode)};
    if (world.version) parts.push_back(*world.version);
    parts.push_back(i18n::relative_day_label(world.last_played));
    if (with_size) parts.push_back(widgets::megabytes(world.size));
    std::string out;
    for (auto const& part : parts) out += (out.empty() ? "" : " \u00B7 ") + part;
    return out;
}

// The glass row's "More" menu: Back up, Copy, Data packs, Open folder and Delete…,
// which asks on its first press ("Click again to delete"). Every entry but that first
// press closes the menu before it acts.
Element glass_world_menu(TabLook const& look, worlds::World const& world, std::string const& menu_key) {
    using tab_state::WorldAction;
    auto act = [world](WorldAction action) {
        return [world, action](TabsState& tabs, Answers const& answers) { start_world_action(tabs, answers, action, world); };
    };
    bool confirming = look.tabs.worlds.confirm_trash == world.folder;
    bool packs_shown = look.tabs.worlds.datapacks_world == world.path;
    auto entry = [&](std::string id, char const* icon, std::string label, bool danger, std::function<void()> body) {
        auto item = glass_ui::menu_item(std::move(id), icon, std::move(label), danger, look.palette);
        return std::move(item).on_click(tabs_click(look.link, std::move(body)));
    };
    return widgets::keyboard_menu(scenery::glass::panel(16).id("world-menu").w(230).p(6).flex_col(), look.tabs_window.close_menu)
        .on_mouse_down_out([dismiss = look.tabs_window.dismiss_menu, menu_key](ui::MouseDownEvent const& e, ui::EventContext& c) {
            dismiss(menu_key, e.position);
            c.window().refresh();
        })
        .child(entry("world-menu-backup", "download-04", tr("Back up"), false, closing_menu(look, act(WorldAction::Backup))))
        .child(entry("world-menu-copy", "copy-01", tr("Copy"), false, closing_menu(look, act(WorldAction::Copy))))
        .child(entry("world-menu-packs", "package-01",
                     tr(packs_shown ? "Hide data packs" : "Data packs"), false,
                     closing_menu(look, [path = world.path](TabsState& tabs) { tab_state::toggle_world_datapacks(tabs.worlds, path); })))
        .child(entry("world-menu-folder", "folder-01", tr("Open folder"), false,
                     closing_menu(look, open_path_action(world.path, look.link.page))))
        .child(entry("world-menu-delete", "delete-02", tr(confirming ? "Click again to delete" : "Delete…"), true,
                     [link = look.link, close_menu = look.tabs_window.close_menu, world] {
                         auto close = link.tabs.update([&](TabsState& tabs) {
                             if (tabs.worlds.working) return false;
                             if (tabs.worlds.confirm_trash != world.folder) {
                                 tabs.worlds.confirm_trash = world.folder;
                                 return false;
                             }
                             return true;
                         });
                         if (!close || !*close) return;
                         close_menu();
                         best_effort(link.tabs.update([&](TabsState& tabs) { start_world_action(tabs, link.page.aux, WorldAction::Trash, world); }));
                     }));
}

// Glass: the whole row plays the world while nothing else runs; its other actions sit
// behind "More", shown while the pointer is on the row or its menu is open.
Element glass_world_row(TabLook const& look, worlds::World const& world, bool show_pictures) {
    auto const& state = look.tabs.worlds;
    auto row_id = "world-" + world.folder;
    auto menu_key = "world-menu:" + world.folder;
    bool open = look.nav.open_menu == menu_key;
    bool hovered = look.tabs.hovered_row == row_id;
    bool busy = state.working == world.folder;
    bool idle = !state.working;
    bool playable = can_play_now(look.shared, look.playing);
    auto row = list_row(look, row_id, open);
    if (idle && playable) {
        row = std::move(row).cursor_pointer().on_click(tabs_click(look.link, [join = look.tabs_window.join, folder = world.folder] { join("--world", folder); }));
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
        // Opening the menu drops any removal question; the press that just closed it from
        // outside doesn't open it again.
        auto more = glass_ui::icon_button(row_id + "-more", "more-horizontal", open, look.palette, 36, 17, 10)
                        .tooltip(glass_ui::Tip{tr("More for this world")})
                        .on_click([link = look.link, toggle = look.tabs_window.toggle_menu, menu_key](ui::ClickEvent const& click,
                                                                                                     ui::EventContext& context) {
                            if (toggle(menu_key, click)) {
                                best_effort(link.tabs.update([](TabsState& tabs) { tabs.worlds.confirm_trash.reset(); }));
                            }
                            // The row under the button plays on its own click.
                            context.stop_propagation();
                            context.window().refresh();
                        });
        row = std::move(row).child(std::move(more));
    }
    if (!open) return row;
    auto menu = glass_world_menu(look, world, menu_key);
    // Drawn above the list, so the rows below stay where they are.
    return div().relative().w_full().child(std::move(row)).child(ui::overlay(std::move(menu)).absolute().top(52).right(8));
}

// A world's row; the blocks row shows every action, named by the world's place in the list.
Element world_row(TabLook const& look, std::size_t i, worlds::World const& world, bool show_pictures) {
    if (look.glass) return glass_world_row(look, world, show_pictures);
    auto const& state = look.tabs.worlds;
    bool busy = state.working.has_value();
    bool confirming = state.confirm_trash == world.folder;
    auto n = "-" + std::to_string(i);
    auto actions = actions_row();
    using tab_state::WorldAction;
    auto act = [world](WorldAction action) {
        return [world, action](TabsState& tabs, Answers const& answers) { start_world_action(tabs, answers, action, world); };
    };
    if (state.working == world.folder) {
        actions = std::move(actions).child(look.caption(tr("Working\u2026")));
    } else if (confirming) {
        actions = std::move(actions)
                      .child(look.danger(tr("Move it to the trash?")))
                      .child(look.button("world-keep" + n, "Keep", false, false, [](TabsState& tabs) { tabs.worlds.confirm_trash.reset(); }))
                      .child(look.button("world-trash" + n, "Move to trash", true, false, act(WorldAction::Trash)));
    } else {
        auto play = look.button("world-play" + n, "Play", true, busy || !can_play_now(look.shared, look.playing), [join = look.tabs_window.join, folder = world.folder] { join("--world", folder); });
        // Delete asks first, in the row's place of its actions.
        auto remove = [folder = world.folder](TabsState& tabs) {
            if (!tabs.worlds.working) tabs.worlds.confirm_trash = folder;
        };
        actions = std::move(actions)
                      .child(std::move(play))
                      .child(look.button("world-backup" + n, "Back up", false, busy, act(WorldAction::Backup)))
                      .child(look.button("world-copy" + n, "Copy", false, busy, act(WorldAction::Copy)))
                      .child(look.button("world-delete" + n, "Delete", false, busy, remove))
                      .child(look.button("world-packs" + n, state.datapacks_world == world.path ? "Hide data packs" : "Data packs",
                                         false, busy,
                                         [path = world.path](TabsState& tabs) { tab_state::toggle_world_datapacks(tabs.worlds, path); }))
                      .child(look.button("world-folder" + n, "Open folder", false, busy, open_path_action(world.path, look.link.page)));
    }
    return look.row("world-" + world.folder).child(world_icon(look, world)).child(row_texts(look, world.name, world_caption(world, true)))
        .child(std::move(actions));
}

// The data packs of the world shown under its row. The blocks panel stands in from
// the row's edge by its picture and gap, so it lines up with the row's text, and holds
// its rows on its own fill, so they never stand on the backdrop.
Element datapacks_panel(TabLook const& look, fs::path const& world) {
    auto const& state = look.tabs.worlds;
    bool busy = state.working.has_value();
    auto folder = world / "datapacks";
    auto muted = look.palette.ink_muted().rgba();
    auto head = div().flex_row().items_center().justify_between().gap(12)
                    .child(look.label(tr("Data packs")))
                    .child(div().flex_row().gap(look.palette.metrics().button_gap)
                               .child(look.button("world-packs-add", "Add data pack…", false, busy, [link = look.link, world] {
                                   choose_files_to_add(link, [world](TabsState& tabs, Answers const& answers, std::vector<fs::path> files) {
                                       add_world_datapacks(tabs, answers, world, std::move(files));
                                   });
                               }))
                               .child(look.button("world-packs-folder", "Open folder", false, false,
                                                  open_folder_action(folder))));
    auto column = blocks::nested_panel(look.palette)
                      .id("world-datapacks").flex_col().gap(6).w_full().child(std::move(head))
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
                          .child(look.button("world-pack-keep" + n, "Keep", false, false, [](TabsState& tabs) { tabs.worlds.confirm_datapack.reset(); }))
                          .child(look.button("world-pack-trash" + n, "Move to trash", true, busy, [world, pack](TabsState& tabs, Answers const& answers) {
                              start_datapack_trash(tabs, answers, world, pack);
                          }));
        } else {
            if (!pack.enabled && !look.glass) actions = std::move(actions).child(look.caption(tr("Off in the game")));
            actions = std::move(actions).child(look.button("world-pack-remove" + n, "Remove", false, busy, [file = pack.file](TabsState& tabs) {
                tabs.worlds.confirm_datapack = file;
            }));
        }
        // The second line is the pack's description, empty when it has none.
        auto meta = pack.description;
        if (!pack.enabled && look.glass) meta = tr("Off in the game") + (meta.empty() ? "" : " \u00B7 " + meta);
        auto const& metrics = look.palette.metrics();
        auto row = look.row("world-pack-" + pack.file).gap(metrics.nested_row_gap).py(metrics.nested_row_inset_y)
                       .px(metrics.nested_row_inset_x);
        column = std::move(column).child(std::move(row)
                                             .child(blocks::icon("package", 16, muted).flex_shrink_0())
                                             .child(row_texts(look, pack.file, meta))
                                             .child(std::move(actions)));
    }
    return blocks::hang_under(look.palette, std::move(column), look.palette.metrics().nested_list_indent);
}

}  // namespace

Element worlds_content(TabLook const& look, fs::path const& game_folder) {
    auto const& state = look.tabs.worlds;
    auto column = div().id("worlds").flex_col().gap(8).w_full();
    if (state.notice.kind == tab_state::Notice::Kind::Done && state.notice.backup) {
        auto folder = state.notice.backup->has_parent_path() ? state.notice.backup->parent_path() : *state.notice.backup;
        column = std::move(column).child(div().flex_row().items_center().gap(12)
                                             .child(look.caption(state.notice.text))
                                             .child(look.button("world-backups", "Open backups", false, false, open_path_action(folder, look.link.page))));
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
        if (look.nav.open_menu == "world-menu:" + world.folder || state.working == world.folder ||
            state.confirm_trash == world.folder || state.datapacks_world == world.path) {
            keep.push_back(i);
        }
    }
    // When one world has a picture every row keeps its slot, so the names line up.
    bool show_pictures = look.palette.metrics().every_row_pictured || std::any_of(state.worlds.begin(), state.worlds.end(),
                                                    [](worlds::World const& world) { return world.picture.has_value(); });
    // The rows are built inside this call, while the frame's state stands still.
    auto rows = ui::virtual_list(state.list, look.nav.content_scroll, state.worlds.size(), keep, [&look, show_pictures](std::size_t i) {
        auto const& state = look.tabs.worlds;
        if (i >= state.worlds.size()) return div();
        auto const& world = state.worlds[i];
        // Data packs dropped on a world go into it, not into the instance's import.
        // The blocks look lights the world a drag is over, so the player sees where the packs go.
        auto drop = widgets::drop_target(div().id("world-drop-" + std::to_string(i)).flex_col().w_full(), look.palette)
                   .on_drop([link = look.link, path = world.path](ui::FileDropEvent const& dropped, ui::EventContext& context) {
                       best_effort(link.tabs.update([&](TabsState& tabs) { add_world_datapacks(tabs, link.page.aux, path, dropped.paths); }));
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

}  // namespace varneth::instance_tabs::detail
