// The new-instance form's own parts: "Start from" in both looks, and the glass card's
// side column (the instance previewed as its choices make it, the kind cards and the
// way to a modpack), its three ways to a new instance and its foot.
#include <algorithm>
#include <cmath>
#include <variant>

#include "game/versions/version_tags.hpp"
#include "services/data_location/paths.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "window/instances/instances_page/dialog_parts.hpp"
#include "window/kit/scrollbar/scrollbar.hpp"
#include "window/kit/widgets/select.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/version_tag.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instances_page::detail {

namespace {

// What the new instance's kind line says: "Vanilla · Minecraft 1.21.4 · Friends". Until
// Mojang's list names the version, the kind stands alone: an ellipsis there would read
// as a line cut short.
std::string new_instance_kind_line(DialogView const& view) {
    // The form must be open here: it is read without a test.
    auto const& form = *view.reads.form;
    constexpr std::string_view k_dot = " \u00B7 ";
    auto version = form_ns::effective_minecraft(form, view.reads.state.minecraft_versions);
    // The version brings its own leading dot, so it can be appended as it is: with no version
    // known it is empty and leaves no stray separator behind the kind.
    auto minecraft = version ? std::string(k_dot) + i18n::tr_with("Minecraft {version}", {{"version", *version}}) : std::string();
    std::string line;
    if (form.kind == form_ns::k_varneth) {
        // A version picked in the form wins. Without one, the line names the default tag among the
        // installed versions, which depends on the channel and on the version selected in the
        // settings.
        auto tag = form.version;
        if (!tag) {
            // Every channel other than Stable lets the default be a nightly.
            auto follow = form.channel == instances::Channel::Stable ? versions::FollowNightlies::No : versions::FollowNightlies::Yes;
            // This is a view into the settings' own string, used only within this call. The tag
            // found is copied into a string before it is kept.
            std::optional<std::string_view> selected;
            if (view.reads.shared.settings.selected) selected = *view.reads.shared.settings.selected;
            // With no default to be had, `tag` stays empty and the line falls back to the
            // product's name alone.
            if (auto now = versions::default_version_tag(follow, view.reads.shared.installed_versions, selected)) tag = std::string(*now);
        }
        // The product's name stands as it is in every language.
        line = tag ? "Varneth" + std::string(k_dot) + widgets::version_display_name(*tag) : std::string("Varneth");
    } else if (form.kind == form_ns::k_vanilla) {
        line = std::string(tr("Vanilla")) + minecraft;
    } else {
        // For the remaining kinds the loader's name takes the place of the kind's: a loader named
        // Fabric with 1.21.4 reads "Fabric · Minecraft 1.21.4".
        line = std::string(form_ns::loader_name(form.loader)) + minecraft;
    }
    // Read from the field itself, so the line follows the group as it is typed. An empty field
    // adds neither text nor dot.
    auto group = view.reads.fields.text(line_edit::Field::InstanceGroup);
    if (!group.empty()) line += std::string(k_dot) + group;
    return line;
}

// The new instance's picture at `size`: the chosen picture, else the chosen texture or
// colour with the title's letter, else its kind's art.
Element preview_icon(DialogView const& view, form_ns::InstanceForm const& form, std::string const& title, float size) {
    // The order of the tests is the order of precedence. A chosen picture without bytes, or one
    // whose image can't be had, falls through to the icon and then to the kind's art, so the
    // preview is never left blank by it.
    if (auto const* chosen = std::get_if<form_ns::picture::New>(&form.picture); chosen && chosen->bytes) {
        if (auto image = chosen_picture_image(view.pictures, *chosen->bytes, size)) {
            // A built-in mark fills its tile; the user's own picture keeps its pixels.
            return form.logo ? picture_tile(std::move(image), size).id("picture") : pixel_picture(std::move(image), size, view.reads.shared.window_scale).id("picture");
        }
    }
    // A texture ends the search even when its image can't be had: the title's letter on the accent
    // colour then stands in for it, not the kind's art.
    if (form.icon && form.icon->kind == instances::InstanceIcon::Kind::Texture) {
        if (auto image = game_icon_image(view.pictures, form.icon->value, size, view.reads.shared.window_scale)) {
            return picture_tile(std::move(image), size).id("texture");
        }
        return monogram_tile(view.reads.shared.palette.accent.rgba(), title, size).id("monogram");
    }
    // The letter comes from the title the caller passes, which instance_aside sets to "New
    // instance" while the name field is empty.
    if (form.icon && form.icon->kind == instances::InstanceIcon::Kind::Colour) {
        return monogram_tile(swatch_colour(form.icon->value), title, size).id("monogram");
    }
    return kind_art(view.pictures, form.kind, form.loader, size);
}

}  // namespace

// The plain look's choice between an empty folder and a copy. It writes the same
// `copy_from_selected` as the cards of glass_start_from, so either look shows what the other set.
Element start_from(DialogView const& view, form_ns::InstanceForm const& form) {
    auto const& palette = view.reads.shared.palette;
    // The copy's source is the instance selected in the settings, or the main one when none is
    // selected. If that id isn't in the list, the sentence below uses a fixed name instead.
    auto id = view.reads.shared.settings.instance.value_or(std::string(instances::k_main_id));
    auto found = std::find_if(view.reads.shared.instances.begin(), view.reads.shared.instances.end(),
                              [&](instances::Instance const& instance) { return instance.id == id; });
    std::string from = found == view.reads.shared.instances.end() ? std::string("Varneth") : found->name;
    // A drop-down of the two ways to begin: value 0 an empty folder, 1 a copy.
    auto choices = widgets::select<std::uint8_t>(
        "instance-from", {{0, i18n::tr_key("Empty")}, {1, i18n::tr_key("A copy of the selected one")}},
        static_cast<std::uint8_t>(form.copy_from_selected ? 1 : 0), palette,
        [links = view.links](std::uint8_t const& chosen, ui::Window& window) {
            // The handler holds only a weak link and may run after the dialog's parts are gone, in
            // which case nothing is set. The form inside may be closed too, hence the second test.
            if (auto parts = links.upgrade()) {
                parts->form.update([&](std::optional<form_ns::InstanceForm>& form) {
                    if (form) form->copy_from_selected = chosen == 1;
                });
            }
            window.refresh();
        });
    // The name fills both places in the sentence: with "Survival" selected it reads "Survival's
    // worlds, options and packs are copied; Survival stays as it is."
    auto note = form.copy_from_selected
                    ? i18n::tr_with("{from}'s worlds, options and packs are copied; {from} stays as it is.", {{"from", from}})
                    : std::string(tr("Its own worlds and packs; your options and player name come along."));
    return div().flex_col().gap(6).child(row("Start from", std::move(choices))).child(caption(note, palette.ink_soft().rgba()));
}

// The glass look's version of the same choice, drawn as two cards. A press only sets
// `copy_from_selected` in the form; no folder is made or copied by it.
Element glass_start_from(DialogView const& view, form_ns::InstanceForm const& form) {
    auto id = view.reads.shared.settings.instance.value_or(std::string(instances::k_main_id));
    auto found = std::find_if(view.reads.shared.instances.begin(), view.reads.shared.instances.end(),
                              [&](instances::Instance const& instance) { return instance.id == id; });
    // Kept apart because `found` may be the list's end, which must not be dereferenced: the name
    // and the badge below are both taken from it only when this holds.
    bool listed = found != view.reads.shared.instances.end();
    std::string from = listed ? found->name : std::string("varneth");
    auto start_card = [&](std::string card_id, Element art, std::string title, std::string description, bool chosen) {
        // The card's id decides what a press sets, so it has to be read before the id is moved
        // into the card on the next line. Renaming the copy card's id without changing this would
        // make both cards choose the empty folder.
        bool copy = card_id == "instance-from-copy";
        return choice_card(std::move(card_id), chosen).flex_1().min_w(0).flex_row().items_center().gap(12).p(16)
            .child(std::move(art))
            .child(option_text(std::move(title), std::move(description)))
            .on_mouse_down(ui::MouseButton::Left, press(view.links, [copy](InstancesParts& l) {
                               l.form.update([&](std::optional<form_ns::InstanceForm>& form) {
                                   if (form) form->copy_from_selected = copy;
                               });
                           }));
    };
    // The tile neither grows nor shrinks, so it stays 36 by 36 beside a long title, the same size
    // as the badge on the other card.
    auto plus = div().w(36).h(36).flex_grow_0().flex_shrink_0().rounded(10).bg(glass_ui::ink(0.08f)).flex().items_center()
                    .justify_center().child(glass_ui::icon("plus-sign", 18, glass_ui::ink(0.7f)));
    // Shows the source's own badge, or the mark when it isn't listed. The last number comes from
    // the size: 0.26 × 36 = 9.36, rounded to 9.
    auto copied = listed ? instance_badge(view.pictures, *found, 36)
                         : mark_element(view.pictures, "varneth", 36, std::round(0.26f * 36)).id("mark");
    // In a narrow window the two stand one above the other, so a long title keeps its room.
    auto cards = view.reads.shared.viewport_width < 1100 ? div().flex_col().gap(10) : div().flex_row().gap(10);
    // The two cards get opposite values of one flag, so exactly one of them is shown as chosen.
    return option_section("Start from",
                          std::move(cards)
                              .child(start_card("instance-from-empty", std::move(plus), std::string(tr("Empty")),
                                                std::string(tr("A fresh game folder")), !form.copy_from_selected))
                              .child(start_card("instance-from-copy", std::move(copied),
                                                i18n::tr_with("A copy of {name}", {{"name", from}}),
                                                std::string(tr("Its mods, worlds and options")), form.copy_from_selected)));
}

// The three ways to a new instance. The first is the form already open, so it is drawn as chosen
// and has no press of its own; the other two hand over to the view's callbacks.
Element entry_cards(DialogView const& view) {
    auto const& palette = view.reads.shared.palette;
    // In a narrow window the icon stands above the title, which keeps the width to wrap
    // in whole words.
    bool narrow = view.reads.shared.viewport_width < 1100;
    // Builds a card's looks only. The caller adds the press to the element returned, which is how
    // the first card can do without one.
    auto card = [&](std::string id, std::string icon, std::string_view title, std::string_view description, bool chosen) {
        auto accent = palette.accent;
        auto tile = div().w(36).h(36).flex_shrink_0().rounded(10).bg(glass_ui::ink(0.07f)).flex().items_center()
                        .justify_center().child(glass_ui::icon(icon, 18, chosen ? accent.rgba() : glass_ui::ink(0.8f)));
        // The zero minimum width lets the three share the row evenly and shrink below their texts'
        // natural width.
        auto face = div().id(id).relative().flex_1().min_w(0);
        face = narrow ? std::move(face).flex_col().gap(10) : std::move(face).flex_row().items_center().gap(12);
        // The id is used once more for the hover fill, which needs a name of its own for each
        // card.
        return std::move(face).py(12).px(12).rounded(14)
            .cursor_pointer().bg(chosen ? accent.with_alpha(0.14f) : glass_ui::ink(0.035f)).border(1)
            .border_color(chosen ? accent.with_alpha(0.6f) : glass_ui::ink(0.1f))
            .child(glass_ui::hover_fill(id + "-hover", glass_ui::k_quick, 0, 14, 0.025f))
            .child(std::move(tile))
            .child(div().flex_col().gap(2).min_w(0).flex_1()
                       .child(glass_ui::text(std::string(tr(title)), 14, ui::FontWeight::Semibold, 1))
                       .child(glass_ui::text(std::string(tr(description)), 12, ui::FontWeight::Normal, 0.6f)));
    };
    return div().id("instance-entries").flex_row().gap(10)
        .child(card("entry-custom", "plus-sign", "Create custom", "Pick the game and version", true))
        .child(card("entry-pack", "package-01", "Install a modpack", "Browse Modrinth and Varneth packs", false)
                   .on_mouse_down(ui::MouseButton::Left, window_press(view.import_modpack)))
        .child(card("entry-import", "download-04", "Import an instance", "A file, or another launcher", false)
                   .on_mouse_down(ui::MouseButton::Left, window_press(view.import_instance)));
}

// The column beside the form, drawn afresh from the fields and the form's choices, so the picture,
// title and kind line change as they are edited. A press on the picture opens the choice of
// another.
Element instance_aside(DialogView const& view, form_ns::InstanceForm const& form) {
    // The same title serves the heading and the preview's letter tile, so an empty name field
    // gives both the "New instance" text.
    auto name = view.reads.fields.text(line_edit::Field::InstanceName);
    auto title = name.empty() ? std::string(tr("New instance")) : name;
    // The kind chooses the note: the first speaks of what comes along from the player's own setup,
    // the second of the download that the other kinds need at the first Play.
    auto note = form.kind == form_ns::k_varneth ? tr("Its own worlds and packs. Your options and player name come along.")
                                                : tr("Play downloads the game from Mojang the first time, with the Java it needs.");
    // A window too low for the whole column scrolls it, with its bar as the form beside
    // it has, so that none of its parts is squeezed away: the heading, the title and the
    // kind cards keep their height.
    auto column = div().id("instance-aside").flex_col().w(340).flex_shrink_0().p(28).rounded_l(28).bg(glass_ui::ink(0.035f))
        .child(glass_ui::text(std::string(tr("New instance")), 13, ui::FontWeight::Medium, 0.55f).flex_shrink_0()
                   .id("instance-aside-heading"))
        // The column's controls are read before the form beside it: Tab comes to them first.
        .child(div().id("aside-instance-icon").mt(24).w(88).h(88).flex_shrink_0().cursor_pointer().tab_index(-1)
                   .child(preview_icon(view, form, title, 88))
                   .on_mouse_down(ui::MouseButton::Left, press(view.links, [](InstancesParts& l) { choose_picture(l.form, l.page); })))
        .child(glass_ui::text(30, ui::FontWeight::Semibold, 1).mt(20).flex_shrink_0().font_family("Bricolage Grotesque Display")
                   .line_height(ui::line_px(32)).truncate().child(ui::text(title).id("aside-title")))
        .child(glass_ui::text(14, ui::FontWeight::Normal, 0.65f).mt(8).flex_shrink_0()
                   .child(ui::text(new_instance_kind_line(view)).id("aside-kind-line")))
        .child(glass_ui::text(13, ui::FontWeight::Normal, 0.5f).mt(16).flex_shrink_0().line_height(ui::line_px(20))
                   .child(ui::text(std::string(note)).id("aside-note")))
        .child(kind_tabs(view, form).mt(32).flex_shrink_0())
        .child(div().flex_1().min_h(32).flex_shrink_0());
    // The scroll position lives in the page's state and not in the element, which is built anew
    // with each call.
    auto scrolled = [&](Element whole) { return scrollbar::scrollbar(std::move(whole), view.reads.state.aside_scroll, view.palette()); };
    // While a save runs the way to a modpack is left out, so the form can't be left for it halfway
    // through.
    if (form.saving) return scrolled(std::move(column));
    // The stretching spacer at the end of the column takes the spare height, which puts this row
    // at the foot. Its minimum of 32 keeps a gap to the kind cards when the column has to scroll.
    return scrolled(std::move(column).child(
        div().id("instance-import").flex_row().flex_shrink_0().items_center().gap(10).h(40).px(8).rounded(10).cursor_pointer().tab_index(-1)
            .hover([fill = glass_ui::ink(0.06f)](ui::Style& s) { s.background = fill; })
            .child(ui::icon("icons/glass/package-01.svg").size(18).text_color(glass_ui::ink(0.7f)))
            .child(glass_ui::text(std::string(tr("Import a modpack…")), 14, ui::FontWeight::Normal, 0.7f))
            .on_mouse_down(ui::MouseButton::Left, window_press(view.import_modpack))));
}

// The foot of the card: one line of text on the left, Cancel and Create on the right. Which
// buttons react depends on `saving` and on whether the job's wait may be stopped.
Element new_form_footer(DialogView const& view, form_ns::InstanceForm const& form) {
    auto const& palette = view.reads.shared.palette;
    // One line is shown at a time: a wait comes before an error, and an error before the folder
    // the instance will be made in. The folder line alone is cut short when it is too long.
    auto left = form.waiting
                    ? glass_ui::text(13, ui::FontWeight::Normal, 0.7f).min_w(0)
                          .child(ui::text(form.waiting->sentence).id("instance-waiting"))
                : form.error
                    ? glass_ui::text(13, ui::FontWeight::Normal, 1).text_color(glass_ui::danger_ink()).min_w(0)
                          .child(ui::text(*form.error).id("instance-error"))
                    : glass_ui::text(13, ui::FontWeight::Normal, 0.5f).min_w(0).truncate().child(
                          ui::text(i18n::tr_with("Makes a folder in {path}",
                                                 {{"path", widgets::display_path(data_location::current_roots().game /
                                                                                 "instances")}}))
                              .id("instance-folder-line"));
    // The copy is named on the button only for this one kind; a save of another kind keeps "Create
    // instance" even with the copy chosen.
    bool copying = form.saving && form.copy_from_selected && form.kind == form_ns::k_varneth;
    auto cancel = quiet_button("instance-cancel", std::string(tr("Cancel")), palette);
    auto create = accent_fill_button("instance-save", std::string(copying ? tr("Copying…") : tr("Create instance")), palette);
    auto buttons = div().flex_row().gap(8).flex_shrink_0();
    // One handler serves both states, because cancel_instance_form looks at the form itself: it
    // closes a form that isn't saving, and asks the job to stop when the save is in a stoppable
    // wait.
    auto cancel_click = [links = view.links](auto const&) {
        if (auto parts = links.upgrade()) cancel_instance_form(parts->form);
    };
    // Create is faded and deaf to the pointer, and it gets no handler, so a second save can't be
    // started during the wait.
    if (form.saving && form.waiting && form.waiting->stoppable) {
        // A save that waits for another launcher may still be cancelled.
        buttons = std::move(buttons).child(std::move(cancel).on_click(cancel_click))
                      .child(std::move(create).opacity(0.5f).pointer_transparent());
    } else if (form.saving) {
        // Neither button gets a handler here: the save is running, or its wait can't be stopped,
        // so cancel_instance_form would do nothing. The whole row is faded to show it.
        buttons = std::move(buttons).opacity(0.5f).pointer_transparent().child(std::move(cancel)).child(std::move(create));
    } else {
        // The handler keeps its own copy of the save callback, so it doesn't depend on `view`,
        // which is only borrowed for this call.
        buttons = std::move(buttons)
                      .child(std::move(cancel).on_click(cancel_click))
                      .child(std::move(create).on_click([save = view.save](auto const&) { save(); }));
    }
    // The left part may shrink while the buttons may not, so a long sentence gives way before
    // Cancel and Create do.
    return div().id("instance-footer").flex_row().items_center().justify_between().gap(12).flex_shrink_0().py(20).px(36)
        .bg(glass_ui::ink(0.03f)).rounded_br(28)
        .child(error_column(std::move(left), form, palette))
        .child(std::move(buttons));
}

}  // namespace varneth::instances_page::detail
