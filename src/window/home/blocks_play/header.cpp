// The blocks home header: Play, the pre-launch command's Cancel, the version chooser
// and its list, "Mods" and "Folder"; or, while the game is being got ready, Play as a
// progress label with the downloads' Cancel.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "game/versions/version_tags.hpp"
#include "services/downloads/jobs.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/home/blocks_play/blocks_play.hpp"
#include "window/home/glass_home/glass_home.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/home/play_state.hpp"
#include "window/home/home/version_lines.hpp"
#include "window/kit/shell/shell.hpp"
#include "window/kit/widgets/chrome_hover.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::blocks_play {

using ui::div;
using ui::Element;

namespace {

// Translates a label and returns it as an owned string, so getting_ready_header can append a
// percentage to it and the button builders can move it into a text element.
std::string header_text(std::string_view text) { return std::string(i18n::tr(text)); }

// What the header's Play does, first rule that applies: nothing while a game runs or
// starts; plays a ready instance; else gets the game ready and then plays it, when a
// developer offline game needs no account or an account is signed in; else nothing.
enum class PlayMode : std::uint8_t { Disabled, Play, Prepare };

// A launch under way counts as busy just like a running game. play_mode and play_button both ask
// here, so a button labelled "Running" is also one that can't be pressed.
bool play_busy(play_flow::Play const& playing) { return playing.running_game() || playing.launching(); }

PlayMode play_mode(home::PlayReads const& reads, bool ready) {
    // This test has to come first: an instance that is ready stays ready while its game runs, and
    // testing ready earlier would let a second press start it again.
    if (play_busy(reads.playing)) return PlayMode::Disabled;
    if (ready) return PlayMode::Play;
    // Either condition is enough, and sign-in is read only when no play target resolves. Both
    // matter only for an instance that isn't ready, because a ready one has already returned Play.
    if (home::resolve_play_target(reads.shared) || reads.shared.signed_in) return PlayMode::Prepare;
    return PlayMode::Disabled;
}

// The downloads' percentage while the game is got ready, rounded; the preview's fixed
// figure without any download; else none.
std::optional<long> getting_ready_percent(bool preview) {
    // Real progress wins over the preview figure, so a preview with a download under way shows
    // that download's own percentage.
    if (auto progress = downloads::download_progress()) {
        auto [done, expected] = *progress;
        // The multiplication is done in float, so a large byte count times 100 can't overflow an
        // integer. Raising expected to at least 1 avoids a division by zero while the total is
        // still unknown: 0 of 0 gives 0.
        float percent = static_cast<float>(done) * 100.0f / static_cast<float>(std::max<std::uint64_t>(expected, 1));
        // Clamping comes before rounding and keeps the label within 0 to 100 even when more
        // arrives than was expected. For example, 2 of 3 gives 66.67 and shows 67, while 5 of an
        // expected 0 gives 500 and shows 100.
        return std::lround(std::clamp(percent, 0.0f, 100.0f));
    }
    // The division gives about 33.99, which rounds to 34.
    if (preview) return std::lround(175400.0f / 5160.0f);
    return std::nullopt;
}

// A control shown but not pressable: faded, with the arrow cursor and no handler.
Element inert(Element control) {
    // This doesn't remove a click handler, so it must be given a control that has none;
    // play_button calls it only on the path where no handler was attached. Dropping the tab stop
    // keeps the keyboard from landing on a control that does nothing.
    return std::move(control).opacity(0.4f).cursor(ui::Cursor::Arrow).no_tab_stop();
}

// Takes the untranslated label and translates it here, so callers must not translate it first. The
// button comes back without a handler, and each caller chains its own on_click.
Element small_button(std::string const& id, std::string_view label, palette::Palette const& palette) {
    return shell::button(id, shell::ShellButtonKind::Ghost, palette).child(ui::text(header_text(label)));
}

// The progress label keeps the id "play" but is wider than the normal button, 260 against 180, to
// hold the longer text. Unlike an inert control it isn't faded, though it too has the arrow
// cursor, no tab stop and no handler.
Element getting_ready_header(palette::Palette const& palette, bool preview) {
    auto percent = getting_ready_percent(preview);
    auto label = header_text("Getting ready\u2026");
    // With the preview figure the label reads "Getting ready… 34%"; without a percentage it ends
    // at the ellipsis.
    if (percent) label += " " + std::to_string(*percent) + "%";
    auto row = div().flex_row().items_center().gap(10).child(
        shell::button("play", shell::ShellButtonKind::Primary, palette).min_w(260).cursor(ui::Cursor::Arrow).no_tab_stop()
            .child(ui::text(std::move(label)).id("label")));
    // With no percentage there is no reported download to stop, so Cancel is left out. It
    // therefore appears and disappears together with the figure in the label.
    if (!percent) return row;
    // Stops every running download; the worker's failure then redraws the page.
    return std::move(row).child(small_button("download-cancel", "Cancel", palette)
                                    .on_click([](ui::ClickEvent const&, ui::EventContext&) { downloads::download_cancel() = true; }));
}

Element play_button(home::PlayReads const& reads, glass_home::HomeWindow const& home_window, bool ready) {
    auto const& palette = reads.shared.palette;
    auto const& playing = reads.playing;
    // The status line is used only during a launch, so one left over afterwards is ignored. A
    // launch that has no status line yet falls through to "Running", because play_busy includes
    // launching. The status line is shown as it stands, while the two fixed words are translated.
    std::string label = playing.play_status_line() && playing.launching() ? *playing.play_status_line()
                                                                        : header_text(play_busy(playing) ? "Running" : "Play");
    auto icon_ink = ui::Rgba::hex(palette.primary_ink().rgb, 1.0f);
    auto play = shell::button("play", shell::ShellButtonKind::Primary, palette).min_w(180)
                    .child(div().relative().flex().child(blocks::icon("play", 20, icon_ink)))
                    .child(ui::text(std::move(label)).id("label"));
    // Both pressable cases return at once and move the button away, so only Disabled reaches the
    // end with the button still whole and without a handler, as inert needs.
    switch (play_mode(reads, ready)) {
        case PlayMode::Play: return std::move(play).on_click(glass_home::press_click(home_window, [](home::PlayPress& press) {
            home::on_play(press);
        }));
        case PlayMode::Prepare: return std::move(play).on_click(glass_home::press_click(home_window, [](home::PlayPress& press) {
            home::on_prepare_and_play(press);
        }));
        case PlayMode::Disabled: break;
    }
    return inert(std::move(play));
}

// The list under the chooser: the installed versions, the default one marked
// "auto-update" and the one played by a square, then "Manage versions".
Element version_list(shared_state::Shared const& shared, PlayPageLink const& link, instances::Instance const& entry) {
    auto const& palette = shared.palette;
    // The instance's channel decides whether nightlies count when the default version is worked
    // out, so the "auto-update" mark can sit on a different row for a nightly instance.
    auto follow = entry.channel == instances::Channel::Nightly ? versions::FollowNightlies::Yes : versions::FollowNightlies::No;
    // This is a view into the settings' string, not a copy. It is used only while the list is
    // being built and must not be captured by a click handler.
    std::optional<std::string_view> selected;
    if (shared.settings.selected) selected = *shared.settings.selected;
    auto default_tag = versions::default_version_tag(follow, shared.installed_versions, selected);
    auto current = home::version_for_instance(shared, entry);
    auto edge = palette.border_ink();
    // The handlers below capture press by value, which copies it even though this is a reference.
    // They run long after this function has returned, so they must not hold on to link itself.
    auto const& press = link.home.window.press;
    // Shared by the keyboard menu and the "Manage versions" row, so both close the list by
    // clearing the same open_menu state that version_chooser reads.
    auto close = [press] { press([](home::PlayPress& state) { state.nav.open_menu.reset(); }); };
    // The border has twice the palette's alpha, capped at 1: 0.3 becomes 0.6, and 0.7 becomes 1.
    auto list = widgets::keyboard_menu(div().id(std::string(home::k_version_menu)).flex_col().w(340).p(6).border(1)
                                           .border_color(ui::Rgba::hex(edge.rgb, std::min(1.0f, 2 * edge.alpha)))
                                           .bg(palette.panel_fill().rgba()), close)
                    .on_mouse_down_out([press](ui::MouseDownEvent const& down, ui::EventContext& context) {
                        // The position of the press is handed over along with the dismissal, so
                        // that the chooser's own click handler, which passes its pointer position
                        // too, can tell when both come from one press.
                        press([&](home::PlayPress& state) { home::dismiss_menu(state.nav, down.position); });
                        context.window().refresh();
                    });
    // Rows follow the order of installed_versions. With nothing installed, the list still shows
    // the separator and "Manage versions".
    for (auto const& tag : shared.installed_versions) {
        auto marks = div().flex_row().flex_shrink_0().items_center().gap(8);
        // The two marks are tested separately, so a version that is both the default and the
        // current one shows both, text first and square last.
        if (tag == default_tag) {
            marks = std::move(marks).child(widgets::label(header_text("auto-update")).text_color(palette.ink_muted().rgba()));
        }
        if (tag == current) marks = std::move(marks).child(div().id("current").w(6).h(6).bg(palette.primary_fill().rgba()));
        // The tag is part of the row's id, which keeps the rows apart as long as no tag is listed
        // twice. The handler copies the tag and the instance id, because the loop variable and
        // entry may be gone by the time of the click.
        list = std::move(list).child(glass_ui::focus_ring(
            div().id("pick-" + tag).flex_row().items_center().justify_between().gap(12).h(32).px(10).font_family("Geist Mono")
                .text_size(12).text_color(palette.ink().rgba()).cursor_pointer().tab_index(0)
                .hover([hover = palette.hover_fill().rgba()](ui::Style& style) { style.background = hover; })
                .child(div().min_w(0).truncate().child(ui::text(tag)))
                .child(std::move(marks))
                .on_click([choose = link.window.choose_instance_version, press, id = entry.id, tag](
                              ui::ClickEvent const&, ui::EventContext& context) {
                    // The choice is made before press is entered, and its result is an error text
                    // when the version is refused, or empty when it is accepted.
                    auto refused = choose(id, tag);
                    press([&](home::PlayPress& state) {
                        if (refused) {
                            state.playing.show_play_error(std::move(*refused));
                        }
                        // The list closes in both cases; after a refusal the error is carried by
                        // the play state, not by the list.
                        state.nav.open_menu.reset();
                    });
                    context.window().refresh();
                }), palette));
    }
    return std::move(list)
        .child(div().h(1).my(6).flex_shrink_0().bg(palette.border_ink().rgba()))
        .child(div().id("manage").flex_row().items_center().h(32).px(10).text_size(13).text_color(palette.ink_muted().rgba())
                   .cursor_pointer().tab_index(0)
                   .hover([hover = palette.hover_fill().rgba(), ink = palette.ink().rgba()](ui::Style& style) {
                       style.background = hover;
                       style.text.color = ink;
                   })
                   .child(ui::text(header_text("Manage versions")))
                   .on_click(ask_click([close, show = link.window.show_page] {
                       // The list is closed before the page changes; otherwise open_menu would
                       // stay set and the list would be open again on return.
                       close();
                       show(launcher::Page::Versions);
                   })));
}

// The chooser of the selected Varneth instance's version, with its list while open.
Element version_chooser(PlayPageReads const& reads, PlayPageLink const& link, instances::Instance const* entry) {
    // entry may be null. The chooser is then still drawn, labelled "No version", and a click still
    // reaches the menu state, but no list appears.
    auto const& palette = reads.shared().palette;
    auto edge = palette.border_ink();
    auto chooser = div().id("picker").flex_row().items_center().gap(14).h(56).pl(14).pr(12).border(1)
                       .border_color(edge.rgba()).bg(palette.control_fill().rgba()).cursor_pointer().tab_index(0)
                       .child(div().flex_col().gap(2)
                                  .child(widgets::type_text("night-caption").font_weight(ui::FontWeight::Semibold)
                                             .text_color(palette.ink_muted().rgba()).child(ui::text(header_text("Version"))))
                                  .child(widgets::type_text("night-ui").text_color(palette.ink().rgba())
                                             .child(ui::text(entry ? home::version_choice_label(*entry) : header_text("No version")).id("label"))))
                       .child(blocks::icon("chevron-down", 20, palette.ink_muted().rgba()))
                       .on_click(glass_home::press_click(link.home.window, [](home::PlayPress& press, ui::ClickEvent const& click) {
                           // The press that closed the open list from outside, here, must not open it again.
                           std::optional<ui::Point> pointer;
                           // A click made from the keyboard has no press position, so pointer
                           // stays empty and can't be matched against the press that dismissed the
                           // list.
                           if (!click.from_keyboard) pointer = click.down.position;
                           home::press_menu_button(press.nav, home::k_version_menu, pointer);
                       }));
    // A faint border that grows three times as strong under the pointer.
    chooser = glass_ui::focus_ring(widgets::hover_border_tripled(std::move(chooser), edge.rgb, edge.alpha), palette);
    // The wrapper is the positioned parent of the list. Without it, the offsets below would be
    // measured from some other ancestor.
    auto wrapper = div().relative().child(std::move(chooser));
    // The open menu alone isn't enough: version_list dereferences entry, and a Java instance gets
    // no list. The offset of 62 is the chooser's height of 56 plus a gap of 6.
    if (reads.home.nav.open_menu == home::k_version_menu && entry && !entry->java) {
        wrapper = std::move(wrapper).child(ui::overlay(version_list(reads.shared(), link, *entry)).absolute().top(62).left(0));
    }
    return wrapper;
}

// Children are added in the order they appear on screen, and the row wraps when the window is too
// narrow for them. Play and "Mods" are always present; the others depend on state.
Element normal_header(PlayPageReads const& reads, PlayPageLink const& link, bool ready, bool java) {
    auto const& shared = reads.shared();
    auto const& palette = shared.palette;
    auto const& home_window = link.home.window;
    // Without a chosen instance the main one is looked up. The result is null when the id isn't
    // found, and otherwise points into shared.instances, so handlers copy the fields they need
    // instead of keeping the pointer.
    auto const* entry =
        home::find_instance_entry(shared.instances, shared.settings.instance.value_or(std::string(instances::k_main_id)));
    auto row = div().flex_row().flex_wrap().items_center().gap(10).child(play_button(reads.home.play, home_window, ready));
    if (reads.home.play.playing.control()) {
        // The instance's own command before the game: stopping it means no game starts.
        row = std::move(row).child(small_button("pre-launch-cancel", "Cancel", palette)
                                       .on_click(glass_home::press_click(home_window, [](home::PlayPress& press) {
                                           home::on_play_cancel(press, false);
                                       })));
    }
    if (!java) row = std::move(row).child(version_chooser(reads, link, entry));
    row = std::move(row).child(small_button("home-mods", "Mods", palette)
                                   .on_click(ask_click([show = link.window.show_page] { show(launcher::Page::Mods); })));
    // The folder button needs the instance's home path, so the row ends at "Mods" when there is no
    // instance.
    if (!entry) return row;
    return std::move(row).child(small_button("home-folder", "Folder", palette)
                                    .on_click([home = entry->home](ui::ClickEvent const&) {
                                        // A folder that doesn't exist yet is made so it can be shown.
                                        std::error_code ignored;
                                        // The error_code overload reports a filesystem failure
                                        // without throwing out of the click handler. A folder that
                                        // already exists is left as it is and isn't an error.
                                        std::filesystem::create_directories(home, ignored);
                                        glass_toast::show_opened_path(home);
                                    }));
}

}  // namespace

Element home_header(PlayPageReads const& reads, PlayPageLink const& link, bool ready, bool java) {
    if (reads.home.play.playing.preparing()) return getting_ready_header(reads.shared().palette, reads.first_run.preview.getting_ready);
    return normal_header(reads, link, ready, java);
}

}  // namespace varneth::blocks_play
