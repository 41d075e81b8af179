// The look's controls and texts, and the pieces every tab's list uses, in both looks.
#include <algorithm>
#include <cmath>

#include "game/versions/prepared_data.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/home/home/home.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "window/home/instance_tabs/tab_look.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instance_tabs::detail {

// `strong` picks the button kind in the blocks look alone; the glass button looks the same either
// way. The glass button gets the label already translated, the blocks one gets it as passed.
Element TabLook::button(std::string const& id, std::string_view label, bool strong, bool dimmed) const {
    Element out = glass ? glass_ui::soft_button(id, std::nullopt, tr(label), 32, palette)
                        : widgets::button(id, label, strong ? widgets::ButtonKind::Secondary : widgets::ButtonKind::Ghost, palette);
    // Dimming here is only appearance. The overload that takes a body relies on the same flag to
    // leave out the click handler, so a caller that adds its own handler has to check it too.
    if (dimmed) out = std::move(out).opacity(0.4f).cursor(ui::Cursor::Arrow);
    return out;
}

Element TabLook::title(std::string content) const {
    if (glass) return glass_ui::text(std::move(content), 15, FontWeight::Medium, 1).truncate();
    return blocks::text(15, FontWeight::Medium).text_color(palette.ink().rgba()).truncate().child(ui::text(std::move(content)));
}

Element TabLook::label(std::string content) const {
    if (glass) return caption(std::move(content));
    return widgets::label(std::move(content)).text_color(palette.ink_muted().rgba());
}

// Without a `colour` the glass text keeps the ink `glass_ui::text` gave it at 0.6, while the
// blocks text falls back to the muted ink. Both cut an overlong line short, so a sentence that
// must be read whole goes through `prose`, which leaves out `truncate()`.
Element TabLook::caption(std::string content, std::optional<ui::Rgba> colour) const {
    if (glass) {
        auto out = glass_ui::text(std::move(content), 13, FontWeight::Normal, 0.6f).truncate();
        return colour ? std::move(out).text_color(*colour) : std::move(out);
    }
    return widgets::type_text("caption").text_color(colour.value_or(palette.ink_muted().rgba())).truncate()
        .child(ui::text(std::move(content)));
}

Element TabLook::danger(std::string content) const {
    return caption(std::move(content), palette.danger.rgba());
}

Element TabLook::outcome(std::string content) const {
    return glass ? caption(std::move(content)) : caption(std::move(content), palette.ink().rgba());
}

Element TabLook::prose(std::string content) const {
    if (glass) return glass_ui::text(std::move(content), 13, FontWeight::Normal, 0.75f);
    return widgets::type_text("caption").text_color(palette.ink().rgba()).child(ui::text(std::move(content)));
}

Element TabLook::empty(std::string content) const {
    if (glass) return glass_ui::text(std::move(content), 14, FontWeight::Normal, 0.6f).line_height(ui::line_px(21)).py(40).px(12);
    return caption(std::move(content));
}

Element TabLook::row(std::string const& id) const {
    return blocks::card(palette, palette.metrics().row_radius).id(id).flex_row().items_center().gap(14).py(10).px(14).w_full().min_w(0);
}

// A notice of kind None still yields an element, an empty div, so callers can add the result
// unchecked. `details` are drawn for errors only; with any other kind they are dropped.
Element TabLook::notice(tab_state::Notice const& notice) const {
    using Kind = tab_state::Notice::Kind;
    if (notice.kind == Kind::None) return div();
    if (notice.kind == Kind::Error) {
        auto sentence = glass ? error_line(notice.text) : widgets::info_box(notice.text, palette);
        if (notice.details.empty()) return sentence;
        // What the service said goes under the sentence, for whoever reports it.
        return div().flex_col().gap(4).w_full().min_w(0).child(std::move(sentence)).child(widgets::details_line(notice.details, palette));
    }
    return caption(notice.text);
}

// The texts take the spare width but stop shrinking at `k_row_texts_min`; from there the actions,
// which may shrink to nothing and wrap, have to give way.
Element row_texts(TabLook const& look, std::string title, std::string caption) {
    return div().flex_col().gap(2).flex_1().min_w(k_row_texts_min).child(look.title(std::move(title))).child(look.caption(std::move(caption)));
}

Element actions_row() { return div().flex_row().flex_wrap().justify_end().items_center().gap(6).shrink(1).min_w(0); }

// `id` is both the element's id and the name stored in `hovered_row`. A caller that compares
// `hovered_row` to decide what to draw, as the server rows do for their delete icon, must use the
// same string. The blocks look tracks no hover and ignores `lit`.
Element list_row(TabLook const& look, std::string const& id, bool lit) {
    if (!look.glass) return look.row(id);
    // The row under the pointer is the one `hovered_row` names.
    auto on_hover = [tabs = look.link.tabs, id](bool hovered) {
        best_effort(tabs.update([&](TabsState& state) { track_row_hover(state, id, hovered); }));
    };
    return glass_ui::list_entry(id, lit, std::move(on_hover), look.palette).min_w(0);
}

Element picture_tile(TabLook const& look, picture_store::Picture picture, float size, std::string_view placeholder) {
    auto const& metrics = look.palette.metrics();
    // The corner is a share of the size plus a fixed part: a share of 0.25 and a fixed 2 would
    // give a 40 px tile a radius of 12.
    auto radius = size * metrics.tile_corner_share + metrics.tile_corner;
    auto box = div().flex_shrink_0().w(size).h(size).rounded(radius).overflow_hidden().flex_row().items_center().justify_center();
    // The picture carries the corners itself: the box's clip alone leaves them square.
    if (picture) {
        return std::move(box).child(
            ui::img(std::move(picture)).w(size).h(size).rounded(radius).object_fit(ui::ObjectFit::Cover));
    }
    // Only the placeholder gets the fill; a picture with transparent parts shows the row behind
    // it.
    box = std::move(box).bg(look.palette.tile_fill.rgba());
    auto ink = look.palette.ink_muted().rgba();
    // Icon sizes are rounded to whole layout pixels: in a 44 px tile the glass icon is 21 px
    // (20.68 rounded), the blocks one 22 px.
    if (look.glass) return std::move(box).child(glass_ui::icon(std::string(placeholder), std::round(size * 0.47f), ink));
    return std::move(box).child(blocks::icon(std::string(placeholder), std::round(size * 0.5f), ink));
}

std::uint32_t device_side(TabLook const& look, float size) {
    // A 45 px side at scale 1.5 gives 67.5, so 68. The floor of one is applied before the cast, so
    // a negative value never reaches the unsigned conversion and a tiny size still asks for a
    // picture of one pixel.
    return static_cast<std::uint32_t>(std::max(1.0f, std::round(size * look.shared.window_scale)));
}

// The pill carries no click of its own; the caller adds the one that removes. `label` is
// translated here, so it is passed untranslated.
Element confirm_pill(std::string const& id, std::string_view label) {
    auto pill = div().id(id).relative().flex_row().flex_shrink_0().items_center().h(36).px(12).rounded(10).cursor_pointer()
                    .child(glass_ui::hover_fill_tinted(id, glass_ui::k_quick, ui::Rgba::hex(0xFF6B6B, 31.0f / 255), 10))
                    .child(glass_ui::text(tr(label), 13, FontWeight::Medium, 1).relative().text_color(glass_ui::danger_ink())
                               .whitespace_nowrap());
    return glass_ui::reporting_hover(std::move(pill), id);
}

Element error_line(std::string message) {
    return glass_ui::text(std::move(message), 13, FontWeight::Normal, 1).text_color(glass_ui::danger_ink()).px(12).pb(8);
}

std::function<void()> open_path_action(fs::path path, launcher::PageContext const& page) {
    // Path and page context are captured by value because the press comes after the frame that
    // built the control. `page.now()` is read at the press, not when the action is made.
    return [path = std::move(path), page] { glass_toast::show_opened_path(path, page.now()); };
}

bool can_play_now(shared_state::Shared const& shared, play_flow::Play const& playing) {
    // A Minecraft: Java Edition instance opens no world from a row; its servers' Join
    // asks only that no game runs. Only the instance the selection names counts here:
    // with none, Play plays the version the selection falls back to.
    auto const* named = home::find_instance_entry(shared.instances,
                                                  shared.settings.instance.value_or(std::string(instances::k_main_id)));
    // This answers false for every Java instance, so `servers_content` tests those itself and
    // calls here only for the rest.
    if (named && named->java) return false;
    auto version = home::selected_version(shared);
    if (!version || playing.busy()) return false;
    // Play starts only a prepared version; an unprepared one waits for Prepare.
    return versions::cached_version_resources(*version);
}

// The body takes no argument, so `run_tabs_body` calls it outside any update of the tabs' state.
std::function<void()> open_folder_action(fs::path folder) {
    return [folder = std::move(folder)] {
        std::error_code ignored;
        // The error-code overload keeps a failed creation from throwing out of the click handler.
        fs::create_directories(folder, ignored);
        glass_toast::show_opened_path(folder);
    };
}

}  // namespace varneth::instance_tabs::detail

namespace varneth::instance_tabs {

bool closed_by_this_press(launcher::Navigation& nav, std::string const& key, ui::ClickEvent const& click) {
    // The exchange empties the mark before anything is compared, so a press on another menu's
    // button uses it up too and a later click can't match a stale one.
    auto dismissed = std::exchange(nav.menu_dismiss, std::nullopt);
    // The same press is recognised by where it went down. If a press at (40, 12) closed menu
    // `key`, the click that follows on its button has that same down position and returns true; a
    // later press elsewhere returns false. A keyboard click never counts, whatever position it
    // carries.
    return dismissed && dismissed->first == key && !click.from_keyboard && dismissed->second == click.down.position;
}

void choose_files_to_add(TabsLink const& link, std::function<void(TabsState&, Answers const&, std::vector<fs::path>)> chosen) {
    if (!link.page.ops) return;
    link.page.ops->choose_paths(
        ui::PathChoice{std::string(i18n::tr("Add")), false, true},
        [link, chosen = std::move(chosen)](Result<std::vector<fs::path>> paths) {
            // The chooser's answer doesn't touch the tabs here; it is sent on as a window task,
            // which runs on the UI thread. The task is `mutable` so the paths can be moved out to
            // `chosen`.
            link.page.aux.send(launcher::WindowTask{[link, chosen, paths = std::move(paths)](launcher::Launcher&) mutable {
                // The failure has to be reported before the shared return below, which leaves
                // silently for failed and empty results alike.
                if (!paths) launcher::show_chooser_failure(link.page, paths.error());
                // A cancelled chooser changes nothing; a failed one has said so in its toast.
                if (!paths || paths->empty()) return;
                best_effort(link.tabs.update([&](TabsState& tabs) { chosen(tabs, link.page.aux, std::move(*paths)); }));
                // The answer arrives long after the click that asked for its own frame, so the
                // change needs a new one, requested once the update is done.
                link.page.redraw();
            }});
        });
}

}  // namespace varneth::instance_tabs
