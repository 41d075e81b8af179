// The instance dialog over the page, in the look's panel: what the instance plays, its
// name, group and icon, the Java settings of an edited Minecraft: Java Edition
// instance, the error line and the buttons; the discard question over it.
#include <algorithm>
#include <array>

#include "base/unicode.hpp"
#include "services/i18n/i18n.hpp"
#include "window/blocks/blocks.hpp"
#include "window/glass_ui/glass_ui.hpp"
#include "window/instances_page/instances_page.hpp"
#include "window/launcher/text_fields.hpp"
#include "window/widgets/widgets.hpp"

namespace varneth::instances_page {

namespace {

namespace form_ns = instance_form;
using i18n::tr;
using ui::div;
using ui::Element;
using widgets::ButtonKind;
using Handle = ui::WeakEntity<Launcher>;

constexpr std::array<std::string_view, 8> k_swatches{"#5b3fd6", "#3f7fd6", "#2f9e8f", "#4f9e2f",
                                                     "#c9a227", "#d9732f", "#c4405a", "#7d7591"};
constexpr std::array<std::string_view, 3> k_kind_labels{"Varneth", "Vanilla", "Modded"};
// Rows of the game-version list the dialog shows at most.
constexpr std::size_t k_version_rows = 60;

template <class F>
auto act(Handle const& handle, F f) {
    return [handle, f](ui::MouseDownEvent const&, ui::EventContext& context) {
        best_effort(handle.update([&](Launcher& l) { f(l); }));
        context.window().refresh();
    };
}

Element caption(std::string text, ui::Rgba colour) {
    return widgets::type_text("caption").text_color(colour).child(ui::text(std::move(text)));
}

Element row(std::string_view label, Element body) {
    return div().flex_row().items_center().gap(12).child(
        div().w(120).flex_shrink_0().child(widgets::type_text("label").child(ui::text(std::string(tr(label))))))
        .child(std::move(body));
}

// A small choice chip; the chosen one is filled with the accent.
Element chip(std::string id, std::string label, bool chosen, palette::Palette const& palette) {
    auto fill = chosen ? palette.accent.rgba() : palette.control.rgba();
    auto ink = chosen ? palette.on_accent.rgba() : palette.ink().rgba();
    return div().id(std::move(id)).flex_shrink_0().px(10).h(28).flex().items_center().rounded(6).bg(fill).text_color(ink)
        .cursor_pointer().child(widgets::type_text("ui").child(ui::text(std::move(label))));
}

// A Minecraft version on two lines, its id over its kind and date, with a tick at the
// end of the chosen one.
Element version_row(std::string id, std::string version, std::string detail, bool chosen, palette::Palette const& palette) {
    auto tick = div().w(20).flex_shrink_0().flex().items_center().justify_center();
    if (chosen) tick = std::move(tick).child(ui::icon("icons/glass/tick-02.svg").w(18).h(18).text_color(palette.accent.rgba()));
    return div().id(std::move(id)).flex_row().items_center().justify_between().gap(12).px(12).py(6).rounded(10)
        .cursor_pointer().bg(chosen ? palette.control.rgba() : ui::Rgba{})
        .child(div().flex_col().min_w(0)
                   .child(glass_ui::text(std::move(version), 15, ui::FontWeight::Semibold, 1))
                   .child(glass_ui::text(std::move(detail), 13, ui::FontWeight::Normal, 0.55f)))
        .child(std::move(tick));
}

// The kind tiles of a new form.
Element kind_tabs(Launcher const& launcher, Handle const& handle) {
    auto const& form = *launcher.instance_form;
    auto tiles = div().id("new-kind").flex_row().gap(8);
    for (std::uint8_t kind = 0; kind < k_kind_labels.size(); ++kind) {
        tiles = std::move(tiles).child(
            chip("new-kind-" + std::to_string(kind), std::string(tr(k_kind_labels[kind])), form.kind == kind,
                 launcher.palette)
                .flex_1().justify_center().h(36)
                .on_mouse_down(ui::MouseButton::Left, act(handle, [kind](Launcher& l) { set_form_kind(l, kind); })));
    }
    return tiles;
}

// The loader buttons and, under them, the loader's versions for the chosen game.
Element loader_version_row(Launcher const& launcher, Handle const& handle) {
    auto const& form = *launcher.instance_form;
    auto const& palette = launcher.palette;
    auto loaders = div().flex_row().gap(6);
    for (std::uint8_t loader = 0; loader < form_ns::k_loader_count; ++loader) {
        loaders = std::move(loaders).child(
            chip("loader-" + std::string(form_ns::loader_id(loader)), std::string(form_ns::loader_label(loader)),
                 form.loader == loader, palette)
                .on_mouse_down(ui::MouseButton::Left, act(handle, [loader](Launcher& l) { set_form_loader(l, loader); })));
    }
    auto versions = div().id("loader-versions").flex_row().flex_wrap().gap(6);
    auto const& state = form.game.loader_version_list;
    if (auto const* loaded = std::get_if<form_ns::loader_versions::Loaded>(&state)) {
        versions = std::move(versions).child(
            chip("loader-version-newest", std::string(tr("Newest stable")), !form.game.loader_version, palette)
                .on_mouse_down(ui::MouseButton::Left,
                               act(handle, [](Launcher& l) { set_form_loader_version(l, std::nullopt); })));
        std::size_t shown = 0;
        for (auto const& entry : *loaded->list) {
            if (++shown > 8) break;
            versions = std::move(versions).child(
                chip("loader-version-" + entry.version, entry.version, form.game.loader_version == entry.version, palette)
                    .on_mouse_down(ui::MouseButton::Left, act(handle, [version = entry.version](Launcher& l) {
                                       set_form_loader_version(l, version);
                                   })));
        }
    } else if (auto const* failed = std::get_if<form_ns::loader_versions::Failed>(&state)) {
        versions = std::move(versions).child(caption(failed->message, palette.danger.rgba()));
    } else if (std::holds_alternative<form_ns::loader_versions::Loading>(state)) {
        versions = std::move(versions).child(caption(std::string(tr("Loading loader versions…")), palette.ink_soft().rgba()));
    }
    return div().flex_col().gap(8).child(row("Loader", std::move(loaders))).child(std::move(versions));
}

Element game_section(Launcher& launcher, Handle const& handle, ui::Window& window) {
    auto const& form = *launcher.instance_form;
    auto const& palette = launcher.palette;
    auto section = div().id("instance-game").flex_col().gap(8);
    auto const& versions = launcher.minecraft_versions;
    if (auto const* failed = std::get_if<form_ns::minecraft_versions::Failed>(&versions)) {
        section = std::move(section).child(caption(failed->message, palette.danger.rgba()).id("instance-versions-failed"));
    } else if (auto const* loaded = std::get_if<form_ns::minecraft_versions::Loaded>(&versions)) {
        auto chosen = form_ns::effective_minecraft(form, versions);
        auto list = div().id("minecraft-versions").flex_col().gap(2).max_h(320).overflow_y_scroll();
        VersionRowFilter filter{form.game.show_snapshots, form.game.show_old,
                                base::unicode::lower(launcher.text_fields.text(k_version_search_field), base::unicode::LowerRules::Root),
                                k_version_rows};
        for (auto const& [id, detail] : minecraft_version_rows(loaded->manifest->versions, filter)) {
            list = std::move(list).child(version_row("minecraft-version-" + id, id, detail, chosen == id, palette)
                                             .on_mouse_down(ui::MouseButton::Left, act(handle, [id](Launcher& l) {
                                                                set_form_game_version(l, id);
                                                            })));
        }
        auto switches = div().flex_row().gap(6)
            .child(chip("minecraft-snapshots", std::string(tr("Snapshots")), form.game.show_snapshots, palette)
                       .on_mouse_down(ui::MouseButton::Left, act(handle, [](Launcher& l) {
                                          if (l.instance_form) l.instance_form->game.show_snapshots ^= true;
                                      })))
            .child(chip("minecraft-old", std::string(tr("Old")), form.game.show_old, palette)
                       .on_mouse_down(ui::MouseButton::Left, act(handle, [](Launcher& l) {
                                          if (l.instance_form) l.instance_form->game.show_old ^= true;
                                      })));
        section = std::move(section)
                      .child(row("Minecraft", std::move(switches)))
                      .child(launcher::text_input(launcher, k_version_search_field, "Search versions", window, 240))
                      .child(std::move(list));
    } else {
        section = std::move(section).child(caption(std::string(tr("Loading Minecraft versions…")), palette.ink_soft().rgba()));
    }
    if (form.kind == form_ns::k_modded) section = std::move(section).child(loader_version_row(launcher, handle));
    return section;
}

Element start_from(Launcher const& launcher, Handle const& handle) {
    auto const& form = *launcher.instance_form;
    auto const& palette = launcher.palette;
    auto id = launcher.settings.instance.value_or(std::string(instances::k_main_id));
    auto found = std::find_if(launcher.instances.begin(), launcher.instances.end(),
                              [&](instances::Instance const& instance) { return instance.id == id; });
    std::string from = found == launcher.instances.end() ? std::string("Varneth") : found->name;
    auto choices = div().flex_row().gap(6)
        .child(chip("instance-from-empty", std::string(tr("Empty")), !form.copy_from_selected, palette)
                   .on_mouse_down(ui::MouseButton::Left, act(handle, [](Launcher& l) {
                                      if (l.instance_form) l.instance_form->copy_from_selected = false;
                                  })))
        .child(chip("instance-from-copy", std::string(tr("A copy of the selected one")), form.copy_from_selected, palette)
                   .on_mouse_down(ui::MouseButton::Left, act(handle, [](Launcher& l) {
                                      if (l.instance_form) l.instance_form->copy_from_selected = true;
                                  })));
    auto note = form.copy_from_selected
                    ? i18n::tr_with("{from}'s worlds, options and packs are copied; {from} stays as it is.", {{"from", from}})
                    : std::string(tr("Its own worlds and packs; your options and player name come along."));
    return div().flex_col().gap(6).child(row("Start from", std::move(choices))).child(caption(note, palette.ink_soft().rgba()));
}

ui::Rgba swatch_colour(std::string_view text) {
    std::uint32_t rgb = 0;
    auto hex = text.substr(text.find_first_not_of('#') == std::string_view::npos ? text.size() : text.find_first_not_of('#'));
    if (hex.size() != 6) return ui::Rgba{0, 0, 0, 1};
    for (char c : hex) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return ui::Rgba{0, 0, 0, 1};
        rgb = rgb * 16 + static_cast<std::uint32_t>(digit);
    }
    return ui::Rgba{((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, 1};
}

Element icon_row(Launcher const& launcher, Handle const& handle) {
    auto const& form = *launcher.instance_form;
    auto const& palette = launcher.palette;
    auto tiles = div().flex_row().flex_wrap().gap(6);
    auto mark = [&](Element tile, bool chosen) {
        return std::move(tile).border(2).border_color(chosen ? palette.accent.rgba() : ui::Rgba{0, 0, 0, 0});
    };
    tiles = std::move(tiles).child(
        mark(div().id("instance-icon-none").min_w(28).px(4).h(28).rounded(4).bg(palette.control.rgba()).flex().items_center()
                 .justify_center().child(widgets::type_text("micro").child(ui::text(std::string(tr("NONE"))))),
             !form.icon)
            .on_mouse_down(ui::MouseButton::Left, act(handle, [](Launcher& l) {
                               if (!l.instance_form) return;
                               l.instance_form->icon.reset();
                               l.instance_form->picture = form_ns::picture::Remove{};
                           })));
    for (auto swatch : k_swatches) {
        std::string value(swatch);
        bool chosen = form.icon && form.icon->kind == instances::InstanceIcon::Kind::Colour && form.icon->value == value;
        tiles = std::move(tiles).child(
            mark(div().id("instance-icon-" + value).w(28).h(28).rounded(4).bg(swatch_colour(value)), chosen)
                .on_mouse_down(ui::MouseButton::Left, act(handle, [value](Launcher& l) {
                                   if (!l.instance_form) return;
                                   l.instance_form->icon = instances::InstanceIcon{instances::InstanceIcon::Kind::Colour, value};
                                   l.instance_form->picture = form_ns::picture::Remove{};
                               })));
    }
    return row("Icon", std::move(tiles));
}

Element java_settings(Launcher& launcher, ui::Window& window) {
    launcher.memory_shown_for = launcher.instance_form->editing;
    auto size = div().flex_row().items_center().gap(8)
        .child(launcher::text_input(launcher, k_width_field, "Width", window, 120))
        .child(ui::text("×"))
        .child(launcher::text_input(launcher, k_height_field, "Height", window, 120));
    return div().flex_col().gap(10)
        .child(row("Java arguments", launcher::text_input(launcher, k_jvm_field, "-XX:+UseZGC", window, 400)))
        .child(row("Window size", std::move(size)))
        .child(row("Maximum memory", launcher::text_input(launcher, k_memory_field, "4096", window, 160)));
}

Element discard_question(Launcher const& launcher, Handle const& handle) {
    auto const& palette = launcher.palette;
    return div().id("instance-discard-question").flex_col().gap(10)
        .child(widgets::type_text("heading").child(ui::text(std::string(tr("Discard your changes?")))))
        .child(caption(unsaved_sentence(launcher), palette.ink_soft().rgba()))
        .child(div().flex_row().justify_end().gap(12)
                   .child(widgets::button("instance-keep-editing", "Keep editing", ButtonKind::Ghost, palette)
                              .on_click(launcher::on_launcher(handle, [](Launcher& l) {
                                  if (l.instance_form) l.instance_form->confirm_discard = false;
                              })))
                   .child(widgets::button("instance-discard", "Discard", ButtonKind::Primary, palette)
                              .on_click(launcher::on_launcher(handle, [](Launcher& l) { l.instance_form.reset(); }))));
}

Element form_body(Launcher& launcher, Handle const& handle, ui::Window& window) {
    auto const& palette = launcher.palette;
    auto& form = *launcher.instance_form;
    bool editing = form.editing.has_value();
    auto column = div().flex_col().gap(14).child(
        widgets::type_text("night-title").child(ui::text(std::string(tr(editing ? "Edit instance" : "New instance")))));
    if (!editing) column = std::move(column).child(kind_tabs(launcher, handle));
    if (!editing && form.kind != form_ns::k_varneth) column = std::move(column).child(game_section(launcher, handle, window));
    column = std::move(column).child(row("Name", launcher::text_input(launcher, k_name_field, "My instance", window, 400)));
    if (!editing && form.kind == form_ns::k_varneth) column = std::move(column).child(start_from(launcher, handle));
    column = std::move(column).child(row("Group", launcher::text_input(launcher, k_group_field, "No group", window, 400)));
    column = std::move(column).child(icon_row(launcher, handle));
    bool java_edit = false;
    if (editing) {
        auto found = std::find_if(launcher.instances.begin(), launcher.instances.end(),
                                  [&](instances::Instance const& instance) { return instance.id == *form.editing; });
        java_edit = found != launcher.instances.end() && found->java;
    }
    if (java_edit) column = std::move(column).child(java_settings(launcher, window));
    if (auto unsaved = unsaved_sentence(launcher); !unsaved.empty()) {
        column = std::move(column).child(caption(unsaved, palette.warning.rgba()).id("instance-unsaved"));
    }
    if (form.error) column = std::move(column).child(caption(*form.error, palette.danger.rgba()).id("instance-error"));
    bool copying = form.saving && form.copy_from_selected && !(!editing && form.kind != form_ns::k_varneth);
    auto save_label = copying ? "Copying…" : editing ? "Save" : "Create";
    auto buttons = div().flex_row().justify_end().gap(12)
        .child(widgets::button("instance-cancel", "Cancel", ButtonKind::Ghost, palette)
                   .on_click(launcher::on_launcher(handle, [](Launcher& l) { close_instance_form(l); })));
    if (!editing && !form.saving) {
        buttons = std::move(buttons).child(
            widgets::button("instance-import", "Import a modpack…", ButtonKind::Ghost, palette)
                .on_click(launcher::on_launcher(handle, [](Launcher& l) {
                    close_instance_form(l);
                    l.switch_page(launcher::Mods);
                    launcher::select_mods_kind(l, mod_browser::sources::ProjectKind::Modpack);
                })));
    }
    buttons = std::move(buttons).child(widgets::button("instance-save", save_label, ButtonKind::Primary, palette)
                                           .on_click(launcher::on_launcher(handle, [](Launcher& l) { save_instance_form(l); })));
    if (form.saving) buttons = std::move(buttons).opacity(0.4f).pointer_transparent();
    return std::move(column).child(std::move(buttons));
}

}  // namespace

std::optional<Element> instance_editor(Launcher& launcher, ui::Window& window) {
    if (!launcher.instance_form) return std::nullopt;
    auto handle = launcher.self;
    auto const& palette = launcher.palette;
    auto body = launcher.instance_form->confirm_discard ? discard_question(launcher, handle)
                                                        : form_body(launcher, handle, window);
    auto card = palette.glass ? glass_ui::dialog_panel(28).relative() : blocks::panel(palette).relative();
    auto backdrop = palette.surface.rgba();
    backdrop.a = 0xCC / 255.0f;
    return div().id("instance-dialog").absolute().top(0).left(0).size_full().flex().items_center().justify_center().p(24)
        .bg(palette.glass ? glass_ui::scrim_colour() : backdrop)
        .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
        .capture_key_down([handle](ui::KeyDownEvent const& key, ui::EventContext& context) {
            if (key.key != "enter" && key.key != "escape") return;
            auto taken = handle.update([&](Launcher& l) {
                if (key.key == "escape") return escape_instance_form(l);
                if (l.focused_field != k_name_field && l.focused_field != k_group_field) return false;
                save_instance_form(l);
                return true;
            });
            if (taken && *taken) {
                context.stop_propagation();
                context.window().refresh();
            }
        })
        .child(std::move(card).id("instance-card").w_full().max_w(640).max_h(ui::pct(100)).overflow_y_scroll().p(28)
                   .child(std::move(body)));
}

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
        auto label = version.kind == VersionKind::Release    ? "Release"
                     : version.kind == VersionKind::Snapshot ? "Snapshot"
                     : version.kind == VersionKind::OldBeta  ? "Beta"
                                                             : "Alpha";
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
