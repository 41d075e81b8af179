/*
 * Builds the viewer's overlay for one frame from the state, the picture and the actions it is
 * lent, and changes none of them. A header with the shot's date and the step buttons stands over
 * the picture's frame, and a footer holds the status line and the buttons. Clicks run the lent
 * callbacks and then ask the window to draw again, which brings the changed state back through
 * viewer(). The trash question replaces the usual buttons while `confirm_trash` is set.
 */
#include <ctime>
#include <string_view>

#include "services/i18n/i18n.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/home/screenshot_viewer/screenshot_viewer.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"
#include "ui/window.hpp"

namespace varneth::screenshot_viewer {

using ui::div;
using ui::Element;

namespace {

// A button whose click runs `act`; a disabled one is dimmed and takes no click.
Element action_button(char const* id, char const* label, widgets::ButtonKind kind, palette::Palette const& palette,
                      std::function<void()> const& act, bool enabled = true) {
    auto button = widgets::button(id, label, kind, palette);
    // A callback that was never set dims its button just as a disabled one does, so viewer() can
    // be given empty actions.
    if (!enabled || !act) return std::move(button).opacity(0.4f).cursor(ui::Cursor::Arrow);
    // The callback is copied into the handler, because the click comes after this function and its
    // reference are gone.
    return std::move(button).on_click([act](ui::ClickEvent const&, ui::EventContext& c) {
        act();
        // Asked for after the action, so the next frame shows what it changed.
        c.window().refresh();
    });
}

}  // namespace

std::string date_line(Screenshot const& shot) {
    // The game names a shot by the moment it was taken, "2024-05-01_12.34.56.png", with
    // "_2" and up after it for shots within the same second. That time stays true when
    // the file is copied or restored, which changes its own time.
    std::string_view name = shot.name;
    auto digits = [&](std::size_t from, std::size_t count) {
        // A name too short for the range fails here, before it is indexed.
        if (name.size() < from + count) return false;
        for (std::size_t i = from; i < from + count; ++i) {
            if (name[i] < '0' || name[i] > '9') return false;
        }
        return true;
    };
    // The size test stands before the single-character tests and keeps them inside the name.
    // "2024-05-01_12.34.56_3.png" passes since "_" follows the 19 characters, while
    // "2024-05-01_12.34.56x.png" fails on the "x". Only digits and separators are checked, not
    // whether the month or hour exists.
    bool named = digits(0, 4) && name.size() >= 19 && name[4] == '-' && digits(5, 2) && name[7] == '-' && digits(8, 2) &&
                 name[10] == '_' && digits(11, 2) && name[13] == '.' && digits(14, 2) && name[16] == '.' && digits(17, 2) &&
                 (name.size() == 19 || name[19] == '.' || name[19] == '_');
    if (named) {
        // The first 19 characters are kept and three separators replaced, so "2024-05-01_12.34.56"
        // becomes "2024-05-01 12:34:56" without passing through a time zone.
        std::string text(name.substr(0, 19));
        text[10] = ' ';
        text[13] = ':';
        text[16] = ':';
        return text;
    }
    auto seconds = std::chrono::system_clock::to_time_t(shot.modified);
    std::tm local{};
    // localtime_r writes into the caller's own struct, where localtime would use a shared one.
    localtime_r(&seconds, &local);
    // The formatted time takes 19 characters for a four-digit year, so 32 leaves room for it and
    // its terminator.
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::optional<Element> viewer(ScreenshotsState const& state, std::shared_ptr<ui::ImageData const> picture,
                              palette::Palette const& palette, ViewerActions const& actions, ui::WindowOps* ops) {
    // The list can be read again and come back shorter while the viewer is open, so the index is
    // checked on each frame.
    if (!state.index || *state.index >= state.screenshots.size()) return std::nullopt;
    auto const& shot = state.screenshots[*state.index];
    using widgets::ButtonKind;
    // The index counts from 0 and the player from 1: index 0 of three shots reads "1 of 3".
    auto position = i18n::tr_with("{name} · {index} of {count}", {{"name", shot.name},
                                                                   {"index", std::to_string(*state.index + 1)},
                                                                   {"count", std::to_string(state.screenshots.size())}});
    // The text column takes the free width and may shrink to nothing, so a long file name is cut
    // off instead of pushing the buttons out.
    auto header = div().flex_row().items_center().gap(12)
                      .child(div().flex_col().flex_1().min_w(0)
                                 .child(blocks::text(17, ui::FontWeight::Medium).id("screenshot-date").text_color(palette.ink().rgba())
                                            .child(ui::text(date_line(shot)).id("text")))
                                 .child(widgets::type_text("caption").id("screenshot-position").text_color(palette.ink_muted().rgba())
                                            .whitespace_nowrap().overflow_x_hidden().child(ui::text(position).id("text"))))
                      .child(action_button("screenshot-newer", "← Newer", ButtonKind::Ghost, palette, actions.newer, can_step_newer(state)))
                      .child(action_button("screenshot-older", "Older →", ButtonKind::Ghost, palette, actions.older, can_step_older(state)))
                      .child(action_button("screenshot-close", "Close", ButtonKind::Secondary, palette, actions.close));
    // The frame takes the height left between header and footer, and the zero minimum lets it
    // shrink in a low window.
    auto frame = div().id("screenshot-frame").relative().flex_1().min_h(0).border(2).border_color(palette.border.rgba())
                     .bg(palette.well.rgba());
    // The whole picture, centred, its shape kept: a frame of another shape shows the
    // well beside it.
    if (picture) {
        // Placed absolutely, the picture takes no part in the layout: its own size can't stretch
        // the frame.
        frame = std::move(frame).child(ui::img(std::move(picture)).id("screenshot-picture").absolute().top(0).left(0).size_full()
                                           .object_fit(ui::ObjectFit::Contain));
    }
    auto buttons = div().flex_row().items_center().gap(6);
    // Trashing takes two clicks: Delete only asks, through confirm(true), and the button that runs
    // `trash` exists just while the question is open.
    if (state.confirm_trash) {
        buttons = std::move(buttons)
                      .child(widgets::type_text("caption").text_color(palette.danger.rgba()).child(ui::text(std::string(i18n::tr("Move it to the trash?")))))
                      .child(action_button("screenshot-keep", "Keep", ButtonKind::Ghost, palette, [c = actions.confirm] { if (c) c(false); }))
                      .child(action_button("screenshot-trash", "Move to trash", ButtonKind::Secondary, palette, actions.trash));
    } else {
        // Left empty when no copy action is lent, which dims the button; a wrapper around an empty
        // function would look enabled.
        std::function<void()> copy;
        if (actions.copy) {
            copy = [c = actions.copy, ops] {
                ui::RecordingWindowOps fallback;
                c(ops ? *ops : fallback);
            };
        }
        buttons = std::move(buttons)
                      .child(action_button("screenshot-copy", "Copy", ButtonKind::Ghost, palette, copy))
                      .child(action_button("screenshot-open", "Open", ButtonKind::Ghost, palette, actions.open))
                      .child(action_button("screenshot-show", "Show in folder", ButtonKind::Ghost, palette, actions.show))
                      .child(action_button("screenshot-delete", "Delete", ButtonKind::Ghost, palette, [c = actions.confirm] { if (c) c(true); }));
    }
    auto footer = div().flex_row().items_center().justify_between().gap(12);
    if (state.status) {
        bool failed = state.status->kind == StatusLine::Kind::Error;
        auto status = div().flex_col().gap(2).min_w(0)
                          .child(widgets::type_text("caption").id("screenshot-status")
                                     .text_color(failed ? palette.danger.rgba() : palette.ink_muted().rgba())
                                     .child(ui::text(state.status->text).id("text")));
        if (!state.status->details.empty()) status = std::move(status).child(widgets::details_line(state.status->details, palette));
        footer = std::move(footer).child(std::move(status));
    } else {
        // An empty block holds the left place, because with a single child the row would put the
        // buttons on the left.
        footer = std::move(footer).child(div());
    }
    footer = std::move(footer).child(std::move(buttons));
    // Covers the whole parent and stops mouse presses from going on to what lies beneath it.
    return div().id("screenshot-viewer").absolute().top(0).left(0).size_full().flex_col().gap(14).py(24).px(32)
        .bg(palette.background.with_alpha(0.96f))
        .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
        .child(std::move(header))
        .child(std::move(frame))
        .child(std::move(footer));
}

}  // namespace varneth::screenshot_viewer
