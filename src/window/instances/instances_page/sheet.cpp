// The glass look's editor of an existing instance: a sheet over the window with the
// instance's badge, name and kind at its head, the sections down its left, the shown
// section's settings in rounded boxes on the right, the folder, Cancel and Save at its
// foot, and the discard question over it.
#include <algorithm>
#include <span>
#include <variant>

#include "game/instances/change_losses.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/instances/instances_page/dialog_parts.hpp"
#include "window/root/launcher/text_input.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/version_tag.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instances_page::detail {

namespace {

// A label over its text field.
Element labelled_field(std::string_view label, Element field) {
    return div().flex_col().gap(6)
        .child(glass_ui::text(std::string(tr(label)), 13, ui::FontWeight::Medium, 0.7f))
        .child(std::move(field));
}

// The rounded box a group of the sheet's setting rows sits in, under an optional
// caption; without one, nothing stands above the box.
Element sheet_section(std::optional<std::string> caption, Element body) {
    auto column = div().flex_col();
    if (caption) {
        column = std::move(column).child(
            glass_ui::text(std::move(*caption), 12.5f, ui::FontWeight::Semibold, 0.55f).px(4).pb(7).id("sheet-section-caption"));
    }
    return std::move(column).child(std::move(body).flex_col().p(2).rounded(14).bg(glass_ui::ink(0.03f)).border(1)
                                       .border_color(glass_ui::ink(0.1f)));
}

// The Launch section's Java arguments and window size.
Element java_and_window(DialogView const& view, ui::Window& window) {
    auto size = div().flex_row().items_center().gap(6)
        .child(launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::WindowWidth, "854", window, 84))
        .child(glass_ui::text("×", 13, ui::FontWeight::Normal, 0.45f))
        .child(launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::WindowHeight, "480", window, 84));
    return sheet_section(
        std::string(tr("Java and the window")),
        div().id("sheet-java-and-window")
            .child(glass_ui::field_row(std::string(tr("Java arguments")),
                                       std::string(tr("Added to this instance only, split on spaces.")),
                                       launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::JavaArguments, "For example -XX:+UseZGC", window, 400)))
            .child(glass_ui::row(std::string(tr("Window size")),
                                 std::string(tr("Width and height the game opens at. Empty: 854 by 480.")),
                                 std::move(size))));
}

// The sheet's side list: one entry per category asked for, the Launch category only
// for a Minecraft: Java Edition instance; one with unsaved edits carries the accent dot.
std::vector<Element> sheet_category_rows(instances::Instance const& instance, std::vector<std::uint8_t> const& categories,
                                         std::span<bool const> unsaved, std::uint8_t open,
                                         palette::Palette const& palette, WeakParts const& links) {
    std::vector<Element> rows;
    for (auto section : categories) {
        if (section >= k_section_labels.size() || (section == k_launch_section && !instance.java)) continue;
        std::string label(k_section_labels[section]);
        // The settings page's side-list entry, so the sheet reads as that page does.
        auto entry = glass_ui::settings_section("sheet-cat-" + label, k_section_icons[section], std::string(tr(label)),
                                                std::nullopt, open == section, true)
                         .on_mouse_down(ui::MouseButton::Left, press(links, [section](InstancesParts& l) { l.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = section; }); }));
        if (section < unsaved.size() && unsaved[section]) {
            entry = std::move(entry)
                        .child(div().id("sheet-dot-" + label).flex_shrink_0().flex_grow_0().ml(ui::Length{}).w(7).h(7)
                                   .rounded(4).bg(palette.accent.rgba()))
                        .tooltip(glass_ui::Tip{std::string(tr("Not saved yet"))});
        }
        rows.push_back(std::move(entry));
    }
    return rows;
}

// A section's content with 14 px around it, inside the box that `sheet_section` draws
// (the box sets its own 2 px padding and column on what it is given).
Element padded(Element content) { return div().child(std::move(content).p(14)); }

// The sheet's right side: the shown section's settings, each group in its rounded box.
Element section_content(DialogView const& view, form_ns::InstanceForm const& form, ui::Window& window, instances::Instance const& edited) {
    auto section = shown_section(view.reads.shared, view.reads.form, view.reads.sheet);
    if (section == k_general_section) {
        // The instance's badge beside its name and its group.
        auto fields = div().flex_col().gap(12).flex_1().min_w(0)
            .child(labelled_field("Name", launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::InstanceName, "My instance", window, 340)))
            .child(labelled_field("Group (optional)", launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::InstanceGroup, "For example Survival", window, 230)));
        return div().flex_col().gap(16)
            .child(sheet_section(std::nullopt, padded(div().id("sheet-name-row").flex_row().items_center().gap(16)
                                                          .child(instance_badge(view.pictures, edited, 56))
                                                          .child(std::move(fields)))))
            .child(icon_picker(view, form, window))
            .child(sheet_section(std::nullopt, padded(general_actions(view, edited))));
    }
    if (section == k_installation_section) return sheet_section(std::nullopt, padded(installation(view, form, window, edited)));
    if (section == k_launch_section) {
        // Memory and the window are set where the game is launched from: the selected instance.
        if (!is_selected_instance(view.reads.shared, edited)) return pick_on_home_note(view);
        auto memory = sheet_section(std::string(tr("Memory")), instance_memory_row(view, window, edited));
        if (!edited.java) return memory;
        return div().flex_col().gap(16).child(std::move(memory)).child(java_and_window(view, window));
    }
    if (section == k_commands_section) return sheet_section(std::nullopt, padded(launch_commands(view, window, edited)));
    return sheet_section(std::nullopt, padded(storage(view, edited)));
}

// The sheet's badge at `size`: the picture the form holds, else the badge the instance
// will have once saved, with the form's icon and its own picture only while the form
// keeps it.
Element sheet_badge(DialogView const& view, instances::Instance const& instance, float size) {
    auto const* form = view.reads.form ? &*view.reads.form : nullptr;
    if (auto const* chosen = form ? std::get_if<form_ns::picture::New>(&form->picture) : nullptr; chosen && chosen->preview) {
        return div().id("sheet-badge").flex_shrink_0().child(picture_tile(chosen->preview, size).id("picture"));
    }
    auto shown = instance;
    if (form) shown.icon = form->icon;
    bool keep = !form || std::holds_alternative<form_ns::picture::Keep>(form->picture);
    return div().id("sheet-badge").flex_shrink_0()
        .child(instance_badge(view.pictures, shown, size, keep ? OwnPicture::Shown : OwnPicture::Hidden));
}

// The header's pill: "Modded · 1.21.1 · Fabric 0.16.9", "Vanilla · 1.21.1", or
// "Varneth · " and the version it is pinned to ("Latest version" while it follows its
// channel).
std::string kind_and_version(instances::Instance const& instance) {
    auto kind = !instance.java ? tr("Varneth") : instance.java->loader ? tr("Modded") : tr("Vanilla");
    std::string version;
    if (instance.java) {
        // A modded game names its loader too, as Home's version chip does.
        version = instance.java->minecraft;
        if (auto const& loader = instance.java->loader) {
            version += " · " + std::string(instances::loader_display_name(loader->kind)) + " " + loader->version;
        }
    } else {
        version = instance.version ? widgets::version_display_name(*instance.version) : std::string(tr("Latest version"));
    }
    return std::string(kind) + " · " + version;
}

// The question over the sheet when unsaved edits would be dropped: Discard drops them at
// once, Keep editing goes back to them.
Element sheet_discard_prompt(DialogView const& view) {
    auto const& palette = view.palette();
    auto scrim = glass_ui::scrim_colour();
    scrim.a = 0.4f;
    return div().id("discard-layer").absolute().top(0).left(0).size_full().flex().items_center().justify_center().bg(scrim)
        .child(glass_ui::dialog_panel(28).id("discard-prompt").w(380).p(24).flex_col().gap(12)
                   .child(glass_ui::text(std::string(tr("Discard your changes?")), 18, ui::FontWeight::Semibold, 1)
                              .font_family("Bricolage Grotesque Display"))
                   .child(glass_ui::text(unsaved_sentence(view.reads), 13, ui::FontWeight::Normal, 0.6f))
                   .child(div().flex_row().justify_end().gap(10)
                              .child(glass_ui::soft_button("discard-yes", std::nullopt, std::string(tr("Discard")), 44, palette)
                                         .on_click([links = view.links](auto const&) {
                                             if (auto parts = links.upgrade()) parts->form.update([](std::optional<form_ns::InstanceForm>& form) { form.reset(); });
                                         }))
                              .child(widgets::button("discard-keep", "Keep editing", ButtonKind::Primary, palette).h(44).px(24)
                                         .on_click([links = view.links](auto const&) {
                                             if (auto parts = links.upgrade()) {
                                                 parts->form.update([](std::optional<form_ns::InstanceForm>& form) {
                                                     if (form) form->confirm_discard = false;
                                                 });
                                             }
                                         }))));
}

}  // namespace

Element instance_sheet(DialogView const& view, form_ns::InstanceForm const& form, ui::Window& window, instances::Instance const& edited) {
    auto const& palette = view.palette();
    bool busy = bool(form.saving);
    auto changes = unsaved_sections(view.reads);
    bool unsaved = std::any_of(changes.begin(), changes.end(), [](bool changed) { return changed; });
    auto shown = shown_section(view.reads.shared, view.reads.form, view.reads.sheet);

    auto close = glass_ui::icon_button("sheet-close", "cancel-01", false, palette, 36, 18, 10)
                     .tooltip(glass_ui::Tip{std::string(tr("Close"))});
    // The close button and the dimmed layer leave as Escape does: asking first about
    // unsaved edits, and not while a save runs.
    if (!busy) close = std::move(close).on_click([links = view.links](auto const&) {
            if (auto parts = links.upgrade()) escape_instance_form(*parts);
        });
    auto header = div().flex_row().items_center().gap(14).px(24).pt(22).pb(16)
        .child(sheet_badge(view, edited, 36))
        .child(div().flex_col().gap(2).flex_1().min_w(0)
                   .child(glass_ui::text(std::string(tr("Instance settings")), 20, ui::FontWeight::Semibold, 1)
                              .font_family("Bricolage Grotesque Display").line_height(ui::line_px(26)))
                   .child(div().flex_row().items_center().gap(8).min_w(0)
                              .child(glass_ui::text(edited.name, 13, ui::FontWeight::Medium, 0.7f).truncate())
                              .child(div().id("sheet-kind").px(8).py(1).rounded(999).bg(glass_ui::ink(0.07f)).border(1)
                                         .border_color(glass_ui::ink(0.12f))
                                         .child(glass_ui::text(kind_and_version(edited), 12, ui::FontWeight::Medium, 0.7f)))))
        .child(std::move(close));

    auto nav = scenery::glass::panel(20).id("sheet-sections").w(200).flex_shrink_0().p(6).flex_col().gap(4);
    for (auto& entry : sheet_category_rows(edited, {k_general_section, k_installation_section, k_launch_section, k_commands_section, k_storage_section}, changes, shown, palette, view.links)) {
        nav = std::move(nav).child(std::move(entry));
    }
    auto body = div().id("sheet-body").flex_1().min_w(0).h_full().overflow_y_scroll().pr(8).flex_col().gap(16)
        .child(div().flex_col().gap(4)
                   .child(glass_ui::text(std::string(tr(k_section_labels[shown])), 19, ui::FontWeight::Semibold, 1)
                              .font_family("Bricolage Grotesque Display").line_height(ui::line_px(23)))
                   .child(glass_ui::text(std::string(tr(k_section_notes[shown])), 13, ui::FontWeight::Normal, 0.6f)))
        .child(section_content(view, form, window, edited));

    auto left = form.waiting ? glass_ui::text(form.waiting->sentence, 13, ui::FontWeight::Normal, 0.7f).id("instance-waiting")
                : form.error ? glass_ui::text(*form.error, 13, ui::FontWeight::Normal, 1).text_color(glass_ui::danger_ink())
                                   .id("instance-error")
                             : glass_ui::text(widgets::display_path(edited.folder), 12.5f, ui::FontWeight::Normal, 0.55f)
                                   .id("sheet-foot-path").truncate();
    auto cancel = glass_ui::soft_button("instance-cancel", std::nullopt, std::string(tr("Cancel")), 44, palette);
    auto save = widgets::button("instance-save", "Save", ButtonKind::Primary, palette).h(44).px(24);
    auto cancel_click = [links = view.links](auto const&) {
        if (auto parts = links.upgrade()) cancel_instance_form(parts->form);
    };
    if (busy) {
        // A save or copy that waits for another launcher may still be cancelled.
        bool stoppable = form.waiting && form.waiting->stoppable;
        cancel = stoppable ? std::move(cancel).on_click(cancel_click) : std::move(cancel).opacity(0.5f).pointer_transparent();
        save = std::move(save).opacity(0.5f).pointer_transparent();
    } else {
        cancel = std::move(cancel).on_click(cancel_click);
        save = unsaved ? std::move(save).on_click([save = view.save](auto const&) { save(); })
                       : std::move(save).opacity(0.35f).pointer_transparent();
    }
    auto footer = div().flex_row().items_center().gap(10).px(24).py(16)
        .child(error_column(std::move(left), form, palette))
        .child(glass_ui::soft_button("sheet-foot-folder", std::string("folder-01"), std::string(tr("Open folder")), 44, palette)
                   .on_click(open_folder_click(edited.folder)))
        .child(std::move(cancel))
        .child(std::move(save));

    auto sheet = glass_ui::dialog_panel(28).id("instance-sheet").relative().w_full().max_w(960).h_full().max_h(660)
        .flex_col().overflow_hidden()
        .child(std::move(header))
        .child(div().flex_row().gap(20).px(24).flex_1().min_h(0).child(std::move(nav)).child(std::move(body)))
        .child(std::move(footer));
    auto scrim = glass_ui::scrim_colour();
    scrim.a = palette.dark ? 0.4f : 0.2f;
    auto layer = div().id("instance-sheet-layer").absolute().top(0).left(0).size_full().flex().items_center().justify_center()
        .p(24)
        .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
        .capture_key_down(form_keys(view));
    if (!view.reads.shared.settings.performance.value_or(false)) {
        layer = std::move(layer).child(scenery::glass::backdrop_layer(0).opacity(0.62f));
    }
    layer = std::move(layer)
        .child(div().id("sheet-scrim").absolute().top(0).left(0).size_full().bg(scrim)
                   .on_mouse_down(ui::MouseButton::Left, press(view.links, [](InstancesParts& l) { escape_instance_form(l); })))
        .child(glass_ui::enter_animation(std::move(sheet), ui::ElementId("sheet-in"),
                                         glass_ui::k_pop));
    if (form.confirm_discard) layer = std::move(layer).child(sheet_discard_prompt(view));
    return layer;
}

}  // namespace varneth::instances_page::detail
