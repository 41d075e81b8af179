// What a new Minecraft: Java Edition instance plays, in both looks: the kind cards
// (glass) or tabs (blocks), Mojang's versions with their search and their Snapshots and
// Old switches, and for a modded game the loader cards (glass) or the loader buttons
// with the chosen loader's versions (blocks); then the version rows those lists offer.
#include <array>
#include <variant>

#include "base/unicode.hpp"
#include "game/loaders/loader_versions.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "window/instances/instances_page/dialog_parts.hpp"
#include "window/root/launcher/text_input.hpp"
#include "window/kit/shell/shell.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instances_page::detail {

namespace {

// Mojang's list that could not be had: offline, or that it failed, in the player's words.
std::string minecraft_list_failure(form_ns::minecraft_versions::Failed const& failed) {
    auto offline = widgets::offline_notice(failed.message);
    return offline != failed.message ? offline : std::string(tr("Couldn't get Mojang's list of Minecraft versions."));
}

// A loader's versions that could not be had: none at all for this Minecraft version
// (pick another), or that the list failed.
std::string loader_list_failure(form_ns::loader_versions::Failed const& failed) {
    auto name = form_ns::loader_name(failed.key.second);
    if (failed.no_loader) {
        return i18n::tr_with("{name} has no loader for Minecraft {minecraft}.", {{"name", name}, {"minecraft", failed.key.first}});
    }
    auto offline = widgets::offline_notice(failed.message);
    return offline != failed.message ? offline : i18n::tr_with("Couldn't get {name}'s versions.", {{"name", name}});
}

// Rows of the game-version list the dialog shows at most.
constexpr std::size_t k_version_rows = 60;

// A glass choice card: the art, then the title over the description (wrapped, so a
// narrow column still shows all of it); the chosen one is outlined in the accent.
Element option_card(std::string id, bool chosen, float padding, Element art, float gap, std::string title,
                    std::string description, palette::Palette const& palette) {
    auto accent = palette.accent.rgba();
    return glass_ui::hover_glow(div().id(std::move(id)).flex_row().items_center().gap(gap).p(padding).rounded(16)
                                    .cursor_pointer().min_w(0))
        .bg(chosen ? palette.accent.with_alpha(0.14f) : glass_ui::ink(0.035f)).border(1)
        .border_color(chosen ? accent : glass_ui::ink(0.13f))
        .child(std::move(art))
        .child(div().flex_col().min_w(0).flex_1()
                   .child(glass_ui::text(std::move(title), 15, ui::FontWeight::Semibold, 1).truncate())
                   .child(glass_ui::text(13, ui::FontWeight::Normal, 0.6f).child(ui::text(std::move(description)).id("description"))));
}

// The loaders as the glass cards list them, newest projects first: the ones of this
// list the loader parser knows (it has no LiteLoader, so that one stays out).
std::vector<std::uint8_t> const& card_loaders() {
    static auto const loaders = [] {
        std::vector<std::uint8_t> out;
        for (std::string_view id : {"fabric", "quilt", "neoforge", "forge", "liteloader"}) {
            if (auto kind = loaders::parse_loader(id)) out.push_back(form_ns::loader_code(*kind));
        }
        return out;
    }();
    return loaders;
}

// "Fabric, Quilt, NeoForge or Forge": the loaders a modded instance can play.
std::string modded_description() {
    std::vector<std::string> names;
    for (auto code : card_loaders()) names.emplace_back(form_ns::loader_name(code));
    if (names.size() == 1) return names.front();
    std::string first;
    for (std::size_t at = 0; at + 1 < names.size(); ++at) first += (at == 0 ? "" : ", ") + names[at];
    return i18n::tr_with("{first} or {last}", {{"first", first}, {"last", names.back()}});
}

constexpr std::array<std::string_view, 4> k_loader_notes{i18n::tr_key("Light and fast to update"), i18n::tr_key("Fabric mods run here too"),
                                                         i18n::tr_key("For older packs"), i18n::tr_key("The big modpacks' home")};

// A Minecraft version on one line: its id in a column of its own, its kind and date,
// and a tick at the end of the chosen one.
Element version_row(std::string id, std::string version, std::string detail, bool chosen, palette::Palette const& palette) {
    auto tick = div().w(20).flex_shrink_0().flex().items_center().justify_center();
    if (chosen) tick = std::move(tick).child(ui::icon("icons/glass/tick-02.svg").w(18).h(18).text_color(palette.accent.rgba()));
    return glass_ui::hover_glow(div().id(std::move(id)).flex_row().items_center().gap(12).px(12).py(8).rounded(10)
                                    .cursor_pointer())
        .bg(chosen ? palette.control.rgba() : ui::Rgba{})
        .child(glass_ui::text(std::move(version), 15, ui::FontWeight::Semibold, 1).w(160).flex_shrink_0().truncate())
        .child(glass_ui::text(std::move(detail), 13, ui::FontWeight::Normal, 0.55f).flex_1().min_w(0).truncate())
        .child(std::move(tick));
}

// A filter chip of the glass picker: on, filled with faint ink, its text whole and
// medium; off, bare and faded, lit under the pointer.
Element filter_chip(std::string id, std::string label, bool on) {
    auto chip = div().id(id).relative().flex_row().items_center().h(32).px(12).rounded(10).cursor_pointer();
    if (on) {
        chip = std::move(chip).bg(glass_ui::ink(0.14f));
    } else {
        chip = std::move(chip).child(glass_ui::hover_fill(id + "-hover", glass_ui::k_quick, 0, 10, 0.06f));
    }
    return std::move(chip).child(
        glass_ui::text(std::move(label), 13, on ? ui::FontWeight::Medium : ui::FontWeight::Normal, on ? 1 : 0.65f).relative());
}

namespace new_instance {

// One row of the blocks look's loader-version list: the version in the control ink over
// nothing, its caption ("Beta", or nothing) after it, on a short `shell::bar`.
Element loader_row(std::string id, std::string version, std::string caption_text, bool selected,
                   palette::Palette const& palette) {
    return shell::bar(std::move(id), selected, palette).flex_grow_0().flex_shrink_0().h(28).px(12).gap(10)
        .child(shell::text(widgets::type_token("night-ui"), palette.control_ink().rgba()).font_weight(ui::FontWeight::Semibold)
                   .relative().child(ui::text(std::move(version))))
        .child(shell::text(widgets::type_token("night-caption"), palette.caption_ink().rgba()).relative()
                   .child(ui::text(std::move(caption_text))));
}

// The loader's versions as rows, in list order and at most `k_version_rows` of them;
// a click makes the row's version the form's.
std::vector<Element> loader_version_row(std::vector<form_ns::LoaderVersionEntry> const& entries,
                                        std::optional<std::string> const& chosen, palette::Palette const& palette,
                                        WeakParts const& links) {
    std::vector<Element> rows;
    for (auto const& entry : entries) {
        if (rows.size() == k_version_rows) break;
        auto caption_text = entry.stable ? std::string() : std::string(tr("Beta"));
        rows.push_back(loader_row("loader-version-" + entry.version, entry.version, std::move(caption_text),
                                  chosen && *chosen == entry.version, palette)
                           .on_mouse_down(ui::MouseButton::Left, press(links, [version = entry.version](InstancesParts& l) {
                                              choose_loader_version(l, version);
                                          })));
    }
    return rows;
}

// A kind's tab, "new-kind-" and its English label; a click turns the form to that kind.
Element kind_tab(form_ns::InstanceKind kind, form_ns::InstanceKind current, palette::Palette const& palette,
                 WeakParts const& links) {
    auto label = k_kind_labels[kind];
    return shell::tab("new-kind-" + std::string(label), std::string(tr(label)), kind == current, palette)
        .on_mouse_down(ui::MouseButton::Left, press(links, [kind](InstancesParts& l) { set_instance_kind(l, kind); }));
}

// Under a failed fetch of Mojang's version list: "Try again" asks once more.
Element retry_versions_row(palette::Palette const& palette, WeakParts const& links) {
    return div().flex_row().child(
        widgets::button("instance-versions-retry", "Try again", widgets::ButtonKind::Secondary, palette)
            .on_mouse_down(ui::MouseButton::Left, press(links, [](InstancesParts& l) {
                               l.instances_state.update([](instance_form::InstancesState& state) {
                                   state.minecraft_versions = form_ns::minecraft_versions::NotAsked{};
                               });
                               ensure_minecraft_versions(l);
                           })));
}

// The three kind tabs, in kind order.
std::vector<Element> kind_tabs(form_ns::InstanceKind current, palette::Palette const& palette, WeakParts const& links) {
    std::vector<Element> tabs;
    for (form_ns::InstanceKind kind = 0; kind < k_kind_labels.size(); ++kind) tabs.push_back(kind_tab(kind, current, palette, links));
    return tabs;
}

}  // namespace new_instance

// The glass look's loader cards, each with its logo, and the loader Save installs.
Element loader_version_row(DialogView const& view, form_ns::InstanceForm const& form) {
    auto const& links = view.links;
    auto const& palette = view.palette();
    // Cards in rows of four on a wide window, else two; the newest stable loader
    // version is what Save installs, so no version is offered here.
    std::uint8_t columns = view.reads.shared.viewport_width >= 1280 ? 4 : 2;
    auto grid = div().id("loader-cards").flex_col().gap(10);
    auto const& card_loaders_shown = card_loaders();
    for (std::size_t first = 0; first < card_loaders_shown.size(); first += columns) {
        auto line = div().flex_row().gap(10);
        for (std::size_t place = first; place < first + columns; ++place) {
            if (place >= card_loaders_shown.size()) {
                line = std::move(line).child(div().flex_1());
                continue;
            }
            auto loader = card_loaders_shown[place];
            auto id = std::string(form_ns::loader_id(loader));
            line = std::move(line).child(
                option_card("loader-" + id, form.loader == loader, 16, loader_art(view.pictures, loader, 40), 12,
                            std::string(form_ns::loader_name(loader)), std::string(tr(k_loader_notes[loader])), palette)
                    .flex_1()
                    .on_mouse_down(ui::MouseButton::Left, press(links, [loader](InstancesParts& l) { choose_loader(l, loader); })));
        }
        grid = std::move(grid).child(std::move(line));
    }
    auto version = form_ns::effective_minecraft(form, view.reads.state.minecraft_versions);
    auto hint = i18n::tr_with("Installs the newest stable {loader} for Minecraft {version}.",
                              {{"loader", std::string(form_ns::loader_name(form.loader))},
                               {"version", version.value_or("\u2026")}});
    return div().flex_col().gap(8)
        .child(widgets::type_text("label").child(ui::text(std::string(tr("Loader")))))
        .child(std::move(grid))
        .child(glass_ui::text(13, ui::FontWeight::Normal, 0.5f).id("loader-hint").child(ui::text(std::move(hint)).id("text")));
}

namespace new_instance {

// A list switch of the blocks look: a short shell button, raised while on.
Element list_switch(std::string id, std::string_view label, bool on, palette::Palette const& palette) {
    return shell::button(id, on ? shell::ShellButtonKind::Secondary : shell::ShellButtonKind::Ghost, palette)
        .h(26).px(10).child(shell::owned_text(std::string(tr(label))));
}

// A Minecraft version row: the id at the start, its kind and date at the end.
Element minecraft_version_row(std::string const& id, std::string const& detail, bool selected,
                              palette::Palette const& palette, WeakParts const& links) {
    return shell::bar("mc-" + id, selected, palette).flex_grow_0().flex_shrink_0().h(32).px(12).justify_between()
        .child(shell::text(widgets::type_token("night-ui"), palette.control_ink().rgba()).relative().child(ui::text(id)))
        .child(shell::text(widgets::type_token("night-caption"), palette.caption_ink().rgba()).relative()
                   .child(ui::text(detail)))
        .on_mouse_down(ui::MouseButton::Left, press(links, [id](InstancesParts& l) { choose_minecraft_version(l, id); }));
}

}  // namespace new_instance

// The four loaders' logos at 24 px, by loader code; a loader without a logo has none.
std::array<std::shared_ptr<ui::ImageData const>, form_ns::k_loader_count> loader_icons(DialogView const& view) {
    std::array<std::shared_ptr<ui::ImageData const>, form_ns::k_loader_count> icons;
    for (std::uint8_t loader = 0; loader < form_ns::k_loader_count; ++loader) {
        icons[loader] = loader_logo(view.pictures, form_ns::loader_id(loader), 24);
    }
    return icons;
}

// A loader's button: its logo, its name and the version Save installs; the form's
// loader is told by its border. Two stand side by side in the card, wide enough for
// "newest stable version" in the longer words of other languages.
Element loader_choice_button(DialogView const& view, std::uint8_t loader,
                             std::shared_ptr<ui::ImageData const> icon) {
    auto const& links = view.links;
    auto const& form = *view.reads.form;
    auto const& palette = view.palette();
    bool chosen = form.loader == loader;
    auto version = chosen && form.game.loader_version ? *form.game.loader_version : std::string(tr("newest stable version"));
    auto button = shell::button("loader-" + std::string(form_ns::loader_id(loader)), shell::ShellButtonKind::Secondary, palette)
                      .w(240).max_w(ui::pct(100)).h(48).px(8).justify_start().gap(10);
    if (chosen) button = std::move(button).border_color(palette.accent.rgba());
    if (icon) button = std::move(button).child(ui::img(std::move(icon)).id("logo").w(24).h(24).flex_shrink_0());
    return std::move(button)
        .child(div().flex_col().min_w(0)
                   .child(shell::text(widgets::type_token("night-ui"), palette.control_ink().rgba())
                              .child(ui::text(std::string(form_ns::loader_name(loader)))))
                   .child(shell::text(widgets::type_token("night-caption"), palette.caption_ink().rgba()).truncate()
                              .child(ui::text(std::move(version)))))
        .on_mouse_down(ui::MouseButton::Left, press(links, [loader](InstancesParts& l) { choose_loader(l, loader); }));
}

// The four loader buttons, in loader order.
std::vector<Element> loader_choice_buttons(DialogView const& view) {
    auto icons = loader_icons(view);
    std::vector<Element> buttons;
    for (std::uint8_t loader = 0; loader < form_ns::k_loader_count; ++loader) {
        buttons.push_back(loader_choice_button(view, loader, icons[loader]));
    }
    return buttons;
}

// The blocks look's game choice: Mojang's versions with their search and switches, a
// modded form's loaders and the chosen loader's versions, then what Play downloads.
Element blocks_minecraft_version_section(DialogView const& view, form_ns::InstanceForm const& form, ui::Window& window) {
    auto const& links = view.links;
    auto const& palette = view.palette();
    auto label = [](std::string_view text) { return widgets::type_text("label").child(ui::text(std::string(tr(text)))); };
    auto message = [&](std::string text, ui::Rgba colour) {
        return shell::text(widgets::type_token("night-ui"), colour).child(ui::text(std::move(text)));
    };
    auto section = div().id("instance-game").flex_col().gap(10).child(label("Minecraft version"))
                       .child(div().flex_row().items_center().gap(8)
                                  .child(launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::VersionSearch, "Search versions", window, 240))
                                  .child(new_instance::list_switch("mc-snapshots", "Snapshots", form.game.show_snapshots, palette)
                                             .on_mouse_down(ui::MouseButton::Left,
                                                            press(links, [](InstancesParts& l) { toggle_show_snapshots(l); })))
                                  .child(new_instance::list_switch("mc-old", "Old", form.game.show_old, palette)
                                             .on_mouse_down(ui::MouseButton::Left,
                                                            press(links, [](InstancesParts& l) { toggle_show_old(l); }))));
    auto const& versions = view.reads.state.minecraft_versions;
    if (auto const* failed = std::get_if<form_ns::minecraft_versions::Failed>(&versions)) {
        section = std::move(section)
                      .child(message(minecraft_list_failure(*failed), palette.danger.rgba()).id("instance-versions-failed"))
                      .child(widgets::details_line(failed->message, palette))
                      .child(new_instance::retry_versions_row(palette, links));
    } else if (auto const* loaded = std::get_if<form_ns::minecraft_versions::Loaded>(&versions)) {
        auto chosen = form_ns::effective_minecraft(form, versions);
        VersionRowFilter filter{form.game.show_snapshots, form.game.show_old,
                                base::unicode::lower(view.reads.fields.text(line_edit::Field::VersionSearch), base::unicode::LowerRules::Root),
                                k_version_rows};
        auto rows = minecraft_version_rows(loaded->manifest->versions, filter);
        auto list = div().id("mc-versions").flex_col().h(200).p(4).overflow_y_scroll();
        if (rows.empty()) list = std::move(list).child(message(std::string(tr("No version matches.")), palette.caption_ink().rgba()));
        for (auto const& [id, detail] : rows) {
            list = std::move(list).child(new_instance::minecraft_version_row(id, detail, chosen == id, palette, links));
        }
        section = std::move(section).child(std::move(list));
    } else {
        section = std::move(section).child(message(std::string(tr("Asking Mojang for its versions…")), palette.caption_ink().rgba()));
    }
    if (form.kind == form_ns::k_modded) {
        auto buttons = div().flex_row().flex_wrap().gap(10);
        for (auto& button : loader_choice_buttons(view)) buttons = std::move(buttons).child(std::move(button));
        section = std::move(section).child(label("Loader")).child(std::move(buttons));
        if (form_ns::effective_minecraft(form, versions)) {
            // The loader versions of the pair shown were asked for before the frame
            // (`prepare_dialog`).
            section = std::move(section).child(label("Version"));
            auto const& state = form.game.loader_version_list;
            if (auto const* listed = std::get_if<form_ns::loader_versions::Loaded>(&state)) {
                // First the form's empty choice, the newest stable version, so it can be chosen again.
                auto list = div().id("loader-versions").flex_col().h(120).p(4).overflow_y_scroll()
                                .child(new_instance::loader_row("loader-version-newest", std::string(tr("newest stable version")), {},
                                                                !form.game.loader_version, palette)
                                           .on_mouse_down(ui::MouseButton::Left,
                                                          press(links, [](InstancesParts& l) { choose_loader_version(l, std::nullopt); })));
                for (auto& row : new_instance::loader_version_row(*listed->list, form.game.loader_version, palette, links)) {
                    list = std::move(list).child(std::move(row));
                }
                section = std::move(section).child(std::move(list));
            } else if (auto const* failed = std::get_if<form_ns::loader_versions::Failed>(&state)) {
                section = std::move(section).child(message(loader_list_failure(*failed), palette.danger.rgba()));
                if (!failed->no_loader) section = std::move(section).child(widgets::details_line(failed->message, palette));
            } else {
                section = std::move(section).child(message(std::string(tr("Loading…")), palette.caption_ink().rgba()));
            }
        }
    }
    return std::move(section).child(
        shell::text(widgets::type_token("night-caption"), palette.caption_ink().rgba())
            .child(ui::text(std::string(tr("Play downloads the game from Mojang for your account the first time, with the Java it needs.")))));
}

}  // namespace

Element kind_tabs(DialogView const& view, form_ns::InstanceForm const& form) {
    auto const& links = view.links;
    if (view.palette().glass) {
        constexpr std::array<std::string_view, 3> k_kind_notes{i18n::tr_key("Minecraft rebuilt in Rust, with Varneth mods"),
                                                               i18n::tr_key("Minecraft as Mojang ships it"), ""};
        // The card ids name the kinds in the form's words, not its numbers.
        constexpr std::array<std::string_view, 3> k_kind_ids{"varneth", "vanilla", "modded"};
        auto cards = div().id("new-kind").flex_col().gap(8);
        for (std::uint8_t kind = 0; kind < k_kind_labels.size(); ++kind) {
            auto note = kind == form_ns::k_modded ? modded_description() : std::string(tr(k_kind_notes[kind]));
            auto art = kind == form_ns::k_modded
                           ? div().w(42).h(42).flex_shrink_0().rounded(11).bg(glass_ui::ink(0.08f)).flex().items_center()
                                 .justify_center().child(ui::icon("icons/glass/puzzle.svg").size(21).text_color(glass_ui::ink(0.85f)))
                           : kind_art(view.pictures, kind, form.loader, 42);
            cards = std::move(cards).child(
                option_card("new-kind-" + std::string(k_kind_ids[kind]), form.kind == kind, 12, std::move(art), 14,
                            std::string(tr(k_kind_labels[kind])), std::move(note), view.palette())
                    .on_mouse_down(ui::MouseButton::Left, press(links, [kind](InstancesParts& l) { set_instance_kind(l, kind); }))
                    // The side column they stand in is read before the form beside it.
                    .tab_index(-1));
        }
        return cards;
    }
    auto tabs = div().id("new-kind").flex_row().gap(6);
    for (auto& tab : new_instance::kind_tabs(form.kind, view.palette(), links)) tabs = std::move(tabs).child(std::move(tab));
    return tabs;
}

Element minecraft_version_section(DialogView const& view, form_ns::InstanceForm const& form, ui::Window& window) {
    auto const& links = view.links;
    if (!view.palette().glass) return blocks_minecraft_version_section(view, form, window);
    auto const& palette = view.palette();
    auto section = div().id("instance-game").flex_col().gap(8);
    auto const& versions = view.reads.state.minecraft_versions;
    if (auto const* failed = std::get_if<form_ns::minecraft_versions::Failed>(&versions)) {
        // Offline or refused: the sentence, and a way to ask Mojang again.
        section = std::move(section)
                      .child(caption(minecraft_list_failure(*failed), palette.danger.rgba()).id("instance-versions-failed"))
                      .child(widgets::details_line(failed->message, palette))
                      .child(new_instance::retry_versions_row(palette, links));
    } else if (auto const* loaded = std::get_if<form_ns::minecraft_versions::Loaded>(&versions)) {
        auto chosen = form_ns::effective_minecraft(form, versions);
        auto list = div().id("mc-versions").flex_col().gap(2).max_h(208).overflow_y_scroll();
        VersionRowFilter filter{form.game.show_snapshots, form.game.show_old,
                                base::unicode::lower(view.reads.fields.text(line_edit::Field::VersionSearch), base::unicode::LowerRules::Root),
                                k_version_rows};
        auto rows = minecraft_version_rows(loaded->manifest->versions, filter);
        if (rows.empty()) {
            // The glass look names the search as typed.
            auto none = i18n::tr_with("No version matches “{search}”.",
                                      {{"search", view.reads.fields.text(line_edit::Field::VersionSearch)}});
            list = std::move(list).child(caption(std::move(none), palette.ink_soft().rgba()));
        }
        for (auto const& [id, detail] : rows) {
            list = std::move(list).child(version_row("mc-" + id, id, detail, chosen == id, palette)
                                             .on_mouse_down(ui::MouseButton::Left, press(links, [id](InstancesParts& l) {
                                                                choose_minecraft_version(l, id);
                                                            })));
        }
        auto switches = div().flex_row().gap(6)
            .child(filter_chip("mc-snapshots", std::string(tr("Snapshots")), form.game.show_snapshots)
                       .on_mouse_down(ui::MouseButton::Left, press(links, [](InstancesParts& l) { toggle_show_snapshots(l); })))
            .child(filter_chip("mc-old", std::string(tr("Old")), form.game.show_old)
                       .on_mouse_down(ui::MouseButton::Left, press(links, [](InstancesParts& l) { toggle_show_old(l); })));
        section = std::move(section)
                      .child(row("Minecraft version", std::move(switches)))
                      .child(div().id("mc-search").relative().w_full()
                                 .child(launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::VersionSearch, "Search versions", window, 240)
                                            .w_full())
                                 .child(glass_ui::icon("search-01", 17, glass_ui::ink(0.45f)).absolute().left(16)
                                            .top(15.5f).pointer_transparent()))
                      .child(std::move(list));
    } else {
        section = std::move(section).child(caption(std::string(tr("Asking Mojang for its versions…")), palette.ink_soft().rgba()));
    }
    if (form.kind == form_ns::k_modded) section = std::move(section).child(loader_version_row(view, form));
    return std::move(section).child(
        caption(std::string(tr("Play downloads the game from Mojang for your account the first time, with the Java it needs.")),
                palette.ink_soft().rgba()));
}

}  // namespace varneth::instances_page::detail

namespace varneth::instances_page {

using detail::tr;

std::vector<MinecraftVersionRow> minecraft_version_rows(std::vector<minecraft::MinecraftVersion> const& versions,
                                                        VersionRowFilter const& filter) {
    using minecraft::VersionKind;
    std::vector<MinecraftVersionRow> rows;
    for (auto const& version : versions) {
        if (rows.size() >= filter.limit) break;
        bool shown = version.kind == VersionKind::Release || (filter.snapshots && version.kind == VersionKind::Snapshot) ||
                     (filter.old && (version.kind == VersionKind::OldBeta || version.kind == VersionKind::OldAlpha));
        if (!shown) continue;
        if (!filter.search.empty() &&
            base::unicode::lower(version.id, base::unicode::LowerRules::Root).find(filter.search) == std::string::npos) {
            continue;
        }
        auto label = version.kind == VersionKind::Release    ? i18n::tr_key("Release")
                     : version.kind == VersionKind::Snapshot ? i18n::tr_key("Snapshot")
                     : version.kind == VersionKind::OldBeta  ? i18n::tr_key("Beta")
                                                             : i18n::tr_key("Alpha");
        // The date is the first ten bytes, unless they end inside a character.
        std::string date;
        auto const& when = version.released;
        if (when.size() >= 10 && (when.size() == 10 || (static_cast<unsigned char>(when[10]) & 0xC0) != 0x80)) {
            date = when.substr(0, 10);
        }
        rows.push_back({version.id, std::string(tr(label)) + " \u00B7 " + date});
    }
    return rows;
}

}  // namespace varneth::instances_page
