// The instance dialog over the page: the glass sheet for an edited instance, the glass
// new form's card beside its preview column, or the look's plain card; the form's
// column as the blocks look and the glass new form lay it out (for a new instance its
// kind, game, name, group, icon and version; for an edited one its section chips and
// the shown section), with the error line and the buttons; the blocks look's discard
// question; the keys every form takes.
#include <algorithm>
#include <array>
#include <functional>

#include "window/kit/blocks/blocks.hpp"
#include "window/kit/blocks/dialog_card.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/instances/instances_page/dialog_parts.hpp"
#include "window/root/launcher/text_input.hpp"
#include "window/kit/scrollbar/scrollbar.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instances_page::detail {

namespace {

// Leaves the form without a word: its edits are dropped.
auto drop_form(WeakParts const& links) {
    return [links](auto const&) {
        if (auto parts = links.upgrade()) parts->form.update([](std::optional<form_ns::InstanceForm>& form) { form.reset(); });
    };
}

// The blocks look's question in the form's place when unsaved edits would be dropped.
Element discard_question(DialogView const& view) {
    auto const& palette = view.palette();
    return div().id("instance-discard-question").flex_col().gap(10)
        .child(widgets::type_text("heading").child(ui::text(std::string(tr("Discard your changes?")))))
        .child(caption(unsaved_sentence(view.reads), palette.ink_soft().rgba()))
        .child(div().flex_row().justify_end().gap(12)
                   .child(widgets::button("instance-keep-editing", "Keep editing", ButtonKind::Ghost, palette)
                              .on_click([links = view.links](auto const&) {
                                  if (auto parts = links.upgrade()) {
                                      parts->form.update([](std::optional<form_ns::InstanceForm>& form) {
                                          if (form) form->confirm_discard = false;
                                      });
                                  }
                              }))
                   .child(widgets::button("instance-discard", "Discard", ButtonKind::Primary, palette)
                              .on_click(drop_form(view.links))));
}

// The blocks look's name, the start choice of a new Varneth instance (`offer_start`),
// the group and the icon row.
Element general_fields(DialogView const& view, form_ns::InstanceForm const& form, ui::Window& window, bool offer_start) {
    auto column = div().flex_col().gap(14)
        .child(row("Name", launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::InstanceName, "My instance", window, 400)));
    if (offer_start) column = std::move(column).child(start_from(view, form));
    return std::move(column)
        .child(row("Group", launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::InstanceGroup, "No group", window, 400)))
        .child(icon_row(view, form, window));
}

// The glass new form's sections, top to bottom: the ways to a new instance, name and
// group, what it plays, where a Varneth instance starts from, and its icon.
Element glass_new_sections(DialogView const& view, form_ns::InstanceForm const& form, ui::Window& window) {
    bool varneth = form.kind == form_ns::k_varneth;
    auto fields = div().flex_row().gap(10)
        .child(div().flex_1().min_w(0).child(launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::InstanceName, "My instance", window, 340)))
        .child(div().flex_1().min_w(0).child(launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::InstanceGroup, "No group", window, 340)));
    auto sections = div().flex_col().gap(36)
        .child(entry_cards(view))
        .child(option_section("Name and group", std::move(fields)))
        .child(varneth ? version_choice_section(view, form) : minecraft_version_section(view, form, window));
    if (varneth) sections = std::move(sections).child(glass_start_from(view, form));
    return std::move(sections).child(icon_picker(view, form, window));
}

// The glass new form's heading, which stays in place while the form scrolls: the
// title by kind, what to do, and the close button.
Element glass_new_header(DialogView const& view, form_ns::InstanceForm const& form) {
    auto const& palette = view.palette();
    constexpr std::array<std::string_view, 3> k_titles{i18n::tr_key("A new Varneth instance"), i18n::tr_key("A new vanilla instance"),
                                                       i18n::tr_key("A new modded instance")};
    auto size = std::clamp(view.reads.shared.viewport_width * 0.024f, 25.6f, 33.6f);
    auto close = glass_ui::icon_button("instance-close", "cancel-01", false, palette, 36, 18, 10);
    if (!form.saving) close = std::move(close).on_click(drop_form(view.links));
    return div().id("instance-form-head").flex_row().flex_shrink_0().items_start().justify_between().gap(16).pt(32).px(36).pb(20)
        .child(div().flex_col().gap(6).min_w(0)
                   .child(glass_ui::text(std::string(tr(k_titles[std::min<std::size_t>(form.kind, 2)])), size,
                                         ui::FontWeight::Semibold, 1)
                              .id("instance-form-title").font_family("Bricolage Grotesque Display")
                              .line_height(ui::line_px(1.25f * size)).truncate())
                   .child(glass_ui::text(std::string(tr("Name it, pick what it plays, then an icon.")), 14,
                                         ui::FontWeight::Normal, 0.6f)))
        .child(std::move(close));
}

// The form's column: its heading; for a new instance its kind, its game or the fields
// and the Varneth version; for an edited one the section chips and the shown section;
// the unsaved line, and (but in the glass new form) the error and the buttons.
Element form_body(DialogView const& view, form_ns::InstanceForm const& form, ui::Window& window) {
    auto const& palette = view.palette();
    bool editing = form.editing.has_value();
    // In the glass look the kind cards and the import entry stand in the side column,
    // and the heading and the foot stand outside the scrolling form
    // (`glass_new_header`, `new_form_footer`).
    if (palette.glass && !editing) return glass_new_sections(view, form, window);
    auto column = div().flex_col().gap(14)
        .child(widgets::type_text("night-title").child(ui::text(std::string(tr(editing ? "Edit instance" : "New instance")))));
    if (!editing) column = std::move(column).child(kind_tabs(view, form));
    if (!editing && form.kind != form_ns::k_varneth) column = std::move(column).child(minecraft_version_section(view, form, window));
    auto edited = edited_instance(view.reads.shared, view.reads.form);
    if (edited) {
        column = std::move(column).child(sheet_category_rows(view, *edited));
        auto section = shown_section(view.reads.shared, view.reads.form, view.reads.sheet);
        column = std::move(column).child(section_heading(view, section));
        if (section == k_general_section) {
            column = std::move(column).child(general_fields(view, form, window, false));
            column = std::move(column).child(general_actions(view, *edited));
        } else if (section == k_installation_section) {
            column = std::move(column).child(installation(view, form, window, *edited));
        } else if (section == k_launch_section) {
            column = std::move(column).child(java_settings(view, window, *edited));
        } else if (section == k_commands_section) {
            column = std::move(column).child(launch_commands(view, window, *edited));
        } else {
            column = std::move(column).child(storage(view, *edited));
        }
    } else {
        column = std::move(column).child(general_fields(view, form, window, !editing && form.kind == form_ns::k_varneth));
        if (form.kind == form_ns::k_varneth) column = std::move(column).child(version_choice_section(view, form));
    }
    if (auto unsaved = unsaved_sentence(view.reads); !unsaved.empty()) {
        column = std::move(column).child(caption(unsaved, palette.warning.rgba()).id("instance-unsaved"));
    }
    if (form.waiting) column = std::move(column).child(caption(form.waiting->sentence, palette.ink_soft().rgba()).id("instance-waiting"));
    if (form.error) column = std::move(column).child(caption(*form.error, palette.danger.rgba()).id("instance-error"));
    if (form.error && !form.error_details.empty()) column = std::move(column).child(widgets::details_line(form.error_details, palette));
    return column;
}

// The plain card's buttons, under its scrolling form so they stay in view however long
// the form grows (an open version list, a long error).
Element form_buttons(DialogView const& view, form_ns::InstanceForm const& form) {
    auto const& palette = view.palette();
    bool editing = form.editing.has_value();
    bool copying = form.saving && form.copy_from_selected && !(!editing && form.kind != form_ns::k_varneth);
    auto save_label = copying ? i18n::tr_key("Copying…") : editing ? i18n::tr_key("Save") : i18n::tr_key("Create");
    auto cancel = widgets::button("instance-cancel", "Cancel", ButtonKind::Ghost, palette)
                      .on_click([links = view.links](auto const&) {
                          if (auto parts = links.upgrade()) cancel_instance_form(parts->form);
                      });
    // A save that waits for another launcher may still be cancelled.
    if (form.saving && !(form.waiting && form.waiting->stoppable)) cancel = std::move(cancel).opacity(0.4f).pointer_transparent();
    auto save = widgets::button("instance-save", save_label, ButtonKind::Primary, palette)
                    .on_click([save = view.save](auto const&) { save(); });
    if (form.saving) save = std::move(save).opacity(0.4f).pointer_transparent();
    auto buttons = div().flex_row().justify_end().gap(12).child(std::move(cancel)).child(std::move(save));
    // The glass new form never stands in the plain card: its import entry is in its side column.
    if (editing || form.saving) return buttons;
    return std::move(buttons).child(widgets::button("instance-import", "Import a modpack…", ButtonKind::Ghost, palette)
                                        .on_click([import = view.import_modpack](auto const&) { import(); }));
}

}  // namespace

std::function<void(ui::KeyDownEvent const&, ui::EventContext&)> form_keys(DialogView const& view) {
    return [links = view.links, save = view.save](ui::KeyDownEvent const& key, ui::EventContext& context) {
        if (key.key != "enter" && key.key != "escape") return;
        auto parts = links.upgrade();
        if (!parts) return;
        auto taken = [&] {
            if (key.key == "escape") return escape_instance_form(*parts);
            auto focused = parts->fields.read().focused_field;
            if (focused >= line_edit::Field::PreLaunch && focused <= line_edit::Field::PostExit) {
                save_launch_options(*parts);
                return true;
            }
            if (focused != line_edit::Field::InstanceName && focused != line_edit::Field::InstanceGroup) return false;
            save();
            return true;
        }();
        if (taken) {
            context.stop_propagation();
            context.window().refresh();
        }
    };
}

}  // namespace varneth::instances_page::detail

namespace varneth::instances_page {

using detail::div;
using detail::Element;
using detail::instance_aside;
using detail::glass_new_header;
using detail::new_form_footer;
using detail::form_keys;
using detail::instance_sheet;
using detail::discard_question;
using detail::form_body;
using detail::form_buttons;

std::optional<Element> instance_editor(DialogView const& view, ui::Window& window) {
    if (!view.reads.form) return std::nullopt;
    auto const& palette = view.palette();
    auto const& form = *view.reads.form;
    if (palette.glass) {
        if (auto edited = edited_instance(view.reads.shared, view.reads.form)) return instance_sheet(view, form, window, *edited);
    }
    auto body = form.confirm_discard ? discard_question(view) : form_body(view, form, window);
    if (palette.glass && !form.editing && !form.confirm_discard) {
        // The new form beside its preview: the column keeps the card's height, the form
        // scrolls on its own.
        return div().id("instance-dialog").absolute().top(0).left(0).size_full().flex().items_center().justify_center().p(24)
            .bg(glass_ui::scrim_colour())
            .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
            .capture_key_down(form_keys(view))
            .child(glass_ui::dialog_panel(28).relative().id("instance-card").w_full().max_w(1180).h_full().max_h(820)
                       .flex_row().overflow_hidden()
                       // A press beside the card leaves the new form, unless it is being made.
                       .on_mouse_down_out([links = view.links, saving = bool(form.saving)](ui::MouseDownEvent const&,
                                                                                            ui::EventContext& context) {
                           if (saving) return;
                           if (auto parts = links.upgrade()) close_instance_form(parts->form);
                           context.window().refresh();
                       })
                       .child(instance_aside(view, form))
                       .child(div().flex_1().min_w(0).flex_col()
                                  .child(glass_new_header(view, form))
                                  .child(scrollbar::scrollbar(div().id("instance-form").flex_1().min_h(0).px(36).pb(32)
                                                                  .child(std::move(body)),
                                                              view.reads.state.form_scroll, palette))
                                  .child(new_form_footer(view, form))));
    }
    auto card = blocks::dialog_card(palette).relative()
                    .id("instance-card").w_full().max_w(600).max_h(ui::pct(100)).flex_col().overflow_hidden()
                    .child(scrollbar::scrollbar(div().id("instance-form").shrink().min_h(0).p(28).child(std::move(body)),
                                                view.reads.state.form_scroll, palette));
    if (!form.confirm_discard) {
        card = std::move(card).child(form_buttons(view, form).flex_shrink_0().px(28).pb(28));
    }
    return div().id("instance-dialog").absolute().top(0).left(0).size_full().flex().items_center().justify_center().p(24)
        .bg(palette.dialog_scrim.rgba())
        .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
        .capture_key_down(form_keys(view))
        .child(std::move(card));
}

}  // namespace varneth::instances_page
