// The resource packs and shaders tabs: a row per pack with its switch and its removal
// to the trash, the files dropped on the tab added as packs, Add pack… and the folder.
// The glass look gives each kind its tab; the blocks tabs show both.
#include "base/unicode.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/home/home.hpp"
#include "window/home/instance_tabs/tab_look.hpp"
#include "window/kit/widgets/drop_target.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instance_tabs::detail {

namespace {

// What the pack is: the glass row says first what kind it is and whether the game uses
// it; the blocks row gives its description and file.
std::string pack_facts(packs::InstancePack const& pack, bool glass) {
    if (glass) {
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

// The line under a pack's name; a pack the game can't run says so first.
std::string pack_meta(packs::InstancePack const& pack, bool glass) {
    auto facts = pack_facts(pack, glass);
    if (!pack.problem) return facts;
    return std::string(tr("Doesn't run")) + " \u00B7 " + *pack.problem + " \u00B7 " + facts;
}

Element pack_row(TabLook const& look, std::size_t index, packs::InstancePack const& pack) {
    auto const& state = look.tabs.packs;
    auto kind = pack.kind == packs::PackKind::Resource ? std::string("resource") : std::string("shader");
    // The blocks row's controls are named by the row's place in its list, as every
    // repeated row of these tabs is; the glass row's carry the row's own id, named by
    // the pack's file, before their action.
    auto row_id = "pack-" + kind + "-" + pack.file_name;
    auto id = [&](std::string_view action) {
        return look.glass ? row_id + "-" + std::string(action) : pack_control_id(action, pack.kind, index);
    };
    bool confirming = state.confirm_trash && state.confirm_trash->first == pack.kind && state.confirm_trash->second == pack.file_name;
    bool locked = look.playing.running_game().has_value() || state.working;
    auto actions = actions_row();
    auto trash = [pack](TabsState& tabs, Answers const& answers) { start_pack_trash(tabs, answers, pack); };
    if (confirming && !look.glass) {
        actions = std::move(actions)
                      .child(look.danger(tr("Move it to the trash?")))
                      .child(look.button(id("keep"), "Keep", false, false, [](TabsState& tabs) { tabs.packs.confirm_trash.reset(); }))
                      .child(look.button(id("trash"), "Move to trash", true, state.working, trash));
    } else {
        auto toggle = widgets::toggle(id("toggle"), pack.enabled, look.palette);
        if (locked) {
            toggle = std::move(toggle).opacity(0.4f).cursor(ui::Cursor::Arrow).no_tab_stop();
        } else {
            toggle = std::move(toggle).cursor_pointer().on_click(tabs_click(look.link, [pack](TabsState& tabs, Answers const& answers) { toggle_pack(tabs, answers, pack); }));
        }
        auto ask = [pack](TabsState& tabs) { tabs.packs.confirm_trash = std::pair(pack.kind, pack.file_name); };
        Element remove = div();
        bool hovered = look.tabs.hovered_row == row_id;
        if (!look.glass) {
            remove = look.button(id("remove"), "Remove", false, locked, ask);
        } else if (look.playing.running_game()) {
            // The game changes its packs in its own menus meanwhile: nothing to remove here.
        } else if (confirming) {
            remove = confirm_pill(id("trash"), "Click again to remove");
            remove = state.working ? std::move(remove).opacity(0.4f).cursor(ui::Cursor::Arrow)
                                   : std::move(remove).on_click(tabs_click(look.link, trash));
        } else if (hovered) {
            remove = glass_ui::icon_button(id("remove"), "delete-02", false, look.palette, 36, 17, 10)
                         .tooltip(glass_ui::Tip{std::string(tr("Remove this pack"))});
            remove = locked ? std::move(remove).opacity(0.4f).cursor(ui::Cursor::Arrow)
                            : std::move(remove).on_click(tabs_click(look.link, ask));
        }
        // The blocks row gives the switch first, then Remove; the glass row ends on its switch.
        actions = look.glass ? std::move(actions).child(std::move(remove)).child(std::move(toggle))
                             : std::move(actions).child(std::move(toggle)).child(std::move(remove));
    }
    auto title = look.title(pack.name);
    if (!pack.enabled) title = std::move(title).opacity(0.6f);
    // A pack's picture is known by the read it came with: a later read decodes it afresh.
    picture_store::Picture picture;
    float size = look.palette.metrics().list_icon_size;
    if (pack.icon) {
        auto key = "pack:" + std::to_string(state.generation) + ":" + pack.path.string();
        picture = bytes_picture(look.tabs, look.asks, key, *pack.icon, device_side(look, size));
    }
    auto const& metrics = look.palette.metrics();
    auto placeholder = pack.kind == packs::PackKind::Resource ? metrics.resource_pack_icon : metrics.shader_pack_icon;
    return list_row(look, row_id, confirming)
        .child(picture_tile(look, std::move(picture), size, placeholder).id("pack-icon-" + kind + "-" + pack.file_name))
        .child(div().flex_col().gap(2).flex_1().min_w(k_row_texts_min).child(std::move(title)).child(look.caption(pack_meta(pack, look.glass))))
        .child(std::move(actions));
}

}  // namespace

Element packs_content(TabLook const& look, HomeTab tab) {
    auto const& state = look.tabs.packs;
    // Packs dropped anywhere on the tab are added as the Add pack… picker adds them. A
    // drag over it tints the glass tab with the ink; the blocks tab lights its border.
    auto column = widgets::drop_target(div().id("packs").flex_col().gap(8).w_full(), look.palette, glass_ui::ink(0.06f), 0.08f);
    column = std::move(column).on_drop([link = look.link](ui::FileDropEvent const& dropped, ui::EventContext& context) {
        best_effort(link.tabs.update([&](TabsState& tabs) { add_pack_files(tabs, link.page.aux, dropped.paths); }));
        context.stop_propagation();
        context.window().refresh();
    });
    auto running_note = [&] {
        return look.caption(tr("The game is running: change packs in its own menus, or here once it is closed."));
    };
    // The blocks tab tells the last action and the running game above both kinds; the
    // glass tab under its header. A glass kind with no pack left still tells how the last
    // action went (a removal, a drop that was refused), under its empty line.
    if (!look.glass) {
        column = std::move(column).child(look.notice(state.notice));
        if (look.playing.running_game()) column = std::move(column).child(running_note());
    }
    auto const* entry = home::selected_entry(look.shared);
    auto section = [&](packs::PackKind kind, std::string_view heading, std::string_view none) {
        auto const& list = kind == packs::PackKind::Resource ? state.resource_packs : state.shader_packs;
        auto head = div().flex_col().gap(4);
        if (!look.glass) {
            head = std::move(head).child(look.label(tr(heading)));
        } else if (!list.empty()) {
            std::string name = entry ? entry->name : std::string();
            auto count = list.size();
            head = std::move(head).child(
                look.caption(count == 1 ? i18n::tr_with("1 pack in {name}", {{"name", name}})
                                        : i18n::tr_with("{count} packs in {name}",
                                                        {{"count", std::to_string(count)}, {"name", name}}))
                    .id("packs-count"))
                .child(look.notice(state.notice));
            if (look.playing.running_game()) head = std::move(head).child(running_note());
        }
        if (list.empty() && state.seen) {
            if (look.glass) {
                none = kind == packs::PackKind::Resource ? i18n::tr_key("No resource packs. Find them on the Mods page under Modrinth.")
                                                         : i18n::tr_key("No shaders. Find them on the Mods page under Modrinth.");
            }
            head = std::move(head).child(look.empty(tr(none)));
            if (look.glass) head = std::move(head).child(look.notice(state.notice));
        }
        column = std::move(column).child(blocks::framed(look.palette, std::move(head), 10));
        for (std::size_t index = 0; index < list.size(); ++index) {
            column = std::move(column).child(pack_row(look, index, list[index]));
        }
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

Element packs_toolbar(TabLook const& look, fs::path const& game_folder, HomeTab tab) {
    // The blocks look shows both kinds on either tab, and its folder button opens the
    // resource packs' folder on both; the glass tab opens its own kind's.
    bool shaders = look.glass && tab == HomeTab::Shaders;
    auto folder = game_folder / std::string(packs::pack_folder_name(shaders ? packs::PackKind::Shader : packs::PackKind::Resource));
    auto const& state = look.tabs.packs;
    bool busy = state.working;
    auto add = [link = look.link] {
        choose_files_to_add(link, [](TabsState& tabs, Answers const& answers, std::vector<fs::path> files) {
            add_pack_files(tabs, answers, std::move(files));
        });
    };
    auto add_button = look.header_button("packs-add", std::string("plus-sign"), "Add pack…", busy, add);
    auto open = look.header_button("packs-folder", std::nullopt, "Open folder", false, open_folder_action(folder));
    if (!look.glass) return div().flex_row().gap(8).child(std::move(add_button)).child(std::move(open));
    // Glass: the folder, then Add pack… with its plus; a kind with no pack offers only
    // Add pack…, beside its empty line.
    auto const& list = tab == HomeTab::Shaders ? state.shader_packs : state.resource_packs;
    if (list.empty()) return add_button;
    return div().flex_row().gap(8).child(std::move(open)).child(std::move(add_button));
}

}  // namespace varneth::instance_tabs::detail

namespace varneth::instance_tabs {

std::string pack_control_id(std::string_view action, packs::PackKind kind, std::size_t index) {
    auto id = "pack-" + std::string(action) + (kind == packs::PackKind::Resource ? "-resource-" : "-shader-") + std::to_string(index);
    return base::unicode::lower(id, base::unicode::LowerRules::Root);
}

}  // namespace varneth::instance_tabs
