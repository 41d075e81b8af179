/*
 * Chooses the first-run overlay for the current state and builds two of them, the welcome card and
 * the data-collection question. Building reads a const view of the window's state. Clicks change
 * nothing here directly: they go out through the callbacks of `WelcomeWindow`, through the
 * settings page's link, or through the handles of the privacy section. The next frame is then
 * built from whatever state those left. Both overlays stop mouse presses at their root, so the
 * page below gets none while one is up.
 */
#include "window/chrome/welcome/welcome.hpp"

#include <cmath>

#include "window/kit/blocks/blocks.hpp"
#include "window/root/launcher/status_panels.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/home/home/home.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/scrollbar/scrollbar.hpp"
#include "window/settings_page/frame/settings_page.hpp"
#include "window/settings_page/privacy/privacy.hpp"
#include "window/settings_page/sign_in/sign_in.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::welcome {

using glass_ui::ink;
using ui::div;
using ui::Element;
using ui::FontWeight;
using widgets::ButtonKind;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// A click that asks the window for `act`.
auto asks(std::function<void()> act) {
    // The generic parameter lets one wrapper serve handlers of whatever event type. `act` is moved
    // into the closure, so the handler doesn't depend on the `WelcomeWindow` it came from. An
    // empty `act` would throw std::bad_function_call on the click, so the callbacks used here must
    // be filled in.
    return [act = std::move(act)](auto const&) { act(); };
}

// The rows are the settings page's own, fed from the same `looks` state and the same link, so a
// look picked on the card goes the way it would go in Settings.
Element look_section(WelcomeReads const& reads, settings_page::FrameLink const& link, ui::Window& window) {
    // The label stands on its rows' text edge: their 14 px of padding inside a 1 px border.
    return div().flex_col().gap(10).py(12).child(widgets::label(tr("Look")).id("welcome-look-label").ml(15))
        .child(settings_page::welcome_look_rows(reads.shared, reads.page.looks, link, window));
}

// `ping_details_open` alone decides both the link's words and whether the detail block is built.
// The click only asks the window to flip that flag; the row changes when it is next built. The
// switch itself uses the link's `flip_ping`, as the one in the consent prompt does.
Element ping_row(WelcomeReads const& reads, settings_page::FrameLink const& link, WelcomeWindow const& window) {
    bool open = reads.first_run.ping_details_open;
    auto description = ui::text(tr("While you play, the game tells Varneth you're playing, so the launcher can show how many "
                                   "people play right now. It's anonymous, it's on now, and you can turn it off here or in "
                                   "Settings."));
    // The link as wide as its words, under the description and after the switch.
    auto sent = div().flex_col().gap(6)
                    .child(div().id("welcome-ping-detail").self_start().cursor_pointer().text_color(reads.shared.palette.accent_ink().rgba())
                               .child(ui::text(tr(open ? "Hide what's sent" : "What's sent?")).id("label"))
                               .on_click(asks(window.toggle_ping_details)));
    if (open) {
        sent = std::move(sent).child(div().id("welcome-ping-details").child(ui::text(tr(settings_page::privacy::k_ping_detail))));
    }
    // A glass row in either look, as the look rows above it.
    auto& rows_flag = glass_ui::look().settings_rows;
    // `rows_flag` is a reference into the look the whole window shares, not a copy. It is raised
    // only while the row below is built, and the earlier value is kept to be put back.
    bool earlier = std::exchange(rows_flag, true);
    auto row = widgets::setting_row(tr("Count me in as \"playing now\""), std::move(description),
                                    launcher::ping_switch(reads.shared, "welcome-ping", link.windows.flip_ping), reads.shared.palette,
                                    std::move(sent))
                   .id("welcome-ping-row");
    // Must come after the row is built and before the function returns. Without it, setting rows
    // built later would take the glass form even in a look that doesn't use it.
    rows_flag = earlier;
    return row;
}

// The consent prompt's rows: the four report kinds, then the ping, each with its
// "What's sent?" detail; a report switch changes the prompt's working choices only.
// A row: the title and its description (12 px) beside the switch, a line under it.
Element consent_prompt_rows(WelcomeReads const& reads, settings_page::FrameLink const& link, WelcomeWindow const& window) {
    auto const& palette = reads.shared.palette;
    // The colours are taken once here and the lambda below captures them by reference. That holds
    // because the lambda is called only inside this function; it must not be stored in a handler.
    auto line_colour = palette.border_ink().rgba();
    auto title_colour = palette.ink().rgba();
    auto description_colour = palette.ink_muted().rgba();
    // The "What's sent?" link on a line of its own under the description, after the
    // switch, so Tab reaches the switch first, as a reader does.
    auto prompt_row = [&](std::string_view title, settings_page::privacy::CollectionDescription described, Element control) {
        // The last child is as wide as the whole row, so flex_wrap puts it on a second line. The
        // row's gap of 16 px would part the two lines too far; the top margin of -14 leaves 16 -
        // 14 = 2 px, the same gap as between title and description.
        return div().flex_row().flex_wrap().items_start().gap(16).py(10).border_b(1).border_color(line_colour)
            .child(div().flex_col().flex_1().min_w(0).gap(2)
                       .child(widgets::type_text("ui").text_color(title_colour).child(ui::text(tr(title))))
                       .child(div().text_size(12).text_color(description_colour).child(std::move(described.text))))
            .child(std::move(control))
            .child(div().w_full().flex_shrink_0().mt(-14).text_size(12).text_color(description_colour).child(std::move(described.sent)));
    };
    auto rows = div().flex_col();
    for (auto const& kind : settings_page::privacy::report_kinds()) {
        // Drops the first five characters of the kind's id and puts "ask-" in front, so an id of
        // the form data-x gives ask-x. The prefix isn't checked, and an id shorter than five
        // characters would make substr throw, so a new report kind needs an id that starts with
        // "data-".
        std::string id = "ask-" + std::string(kind.id).substr(std::string_view("data-").size());
        // `flag` is a pointer to one bool member of the choices. The same pointer reads the value
        // for drawing and travels with the click to `flip_report`, so the switch changes the kind
        // it was drawn for. Both `flag` and `shown` are copied into the handler, as the loop's
        // variables are gone by then.
        auto flag = kind.flag;
        bool shown = reads.first_run.data_collection.working.*flag;
        rows = std::move(rows).child(prompt_row(
            kind.title,
            settings_page::privacy::collection_description(reads.page.privacy, palette, link.state, link.context, kind.title,
                                                           tr(kind.description), settings_page::privacy::report_detail(kind)),
            widgets::toggle(id, shown, palette).on_click([flip = window.flip_report, flag, shown](auto const&) { flip(flag, shown); })));
    }
    using settings_page::privacy::k_ping_key;
    // The ping comes last and takes another path than the reports: its switch calls the link's
    // `flip_ping` rather than `flip_report`, so it isn't one of the working choices that "Save
    // choices" answers with. `k_ping_key` serves both as the title and as the key of its
    // description.
    return std::move(rows).child(prompt_row(
        k_ping_key,
        settings_page::privacy::collection_description(reads.page.privacy, palette, link.state, link.context, k_ping_key,
                                                       tr(settings_page::privacy::k_ping_description),
                                                       tr(settings_page::privacy::k_ping_detail)),
        launcher::ping_switch(reads.shared, "ask-ping", link.windows.flip_ping)));
}

}  // namespace

// The order of the tests is the order of the overlays. An unanswered consent comes before sign-in,
// and within it `welcomed` tells the card from the question. Once consent is answered the card is
// not shown again, even if `welcomed` is still false.
FirstRun first_run(shared_state::Shared const& shared, launcher::FirstRunState const& state) {
    if (state.reveal != launcher::Reveal::Done) return FirstRun::None;
    if (!state.data_collection.consent.is_answered()) {
        return shared.settings.welcomed ? FirstRun::Question : FirstRun::Welcome;
    }
    // The developer's offline game plays without an account, so nothing asks for one
    // unless the player did.
    if (!state.preview.sign_in && !state.sign_in_gate_open && !shared.signed_in && home::resolve_play_target(shared)) {
        // Reached only when four things hold together: no sign-in preview, the gate not opened,
        // nobody signed in, and a play target that resolves. If one fails, `panel_shown` decides
        // below.
        return FirstRun::None;
    }
    return settings_page::sign_in::panel_shown(shared, state) ? FirstRun::SignIn : FirstRun::None;
}

void toggle_ping_details(launcher::FirstRunState& first_run) { first_run.ping_details_open = !first_run.ping_details_open; }

std::string install_line(double progress) {
    // Clamped first, then rounded to the nearest whole percent: 0.456 gives 46, 1.3 gives 100 and
    // -0.2 gives 0. Rounding means 0.997 already reads 100% although the install hasn't ended.
    auto percent = static_cast<long>(std::round(std::clamp(progress, 0.0, 1.0) * 100));
    return i18n::tr_with("Installing Varneth\u2026 {percent}%", {{"percent", std::to_string(percent)}});
}

// The layers are stacked in the order they are added: the blurred backdrop, the tint, then the
// card. Inside the card the header, ping and footer keep their own height and only the body gives
// way when the window is low.
Element welcome_overlay(WelcomeReads const& reads, settings_page::FrameLink const& link, WelcomeWindow const& window,
                        ui::Window& ui_window) {
    auto const& palette = reads.shared.palette;
    bool light = glass_ui::look().look_light;
    auto scrim = glass_ui::scrim_colour();
    // The 24 px of padding keep the card off the window's edges. In a 600 by 400 window the card
    // gets 552 by 352; in a large one it stops at its 820 by 700 limit and is centred.
    auto root = div().id("welcome").absolute().top(0).left(0).size_full().flex_row().items_center().justify_center().p(24);
    // An unset performance setting counts as off, so the backdrop is drawn by default. With it on,
    // only the tint below separates the card from the page.
    if (!reads.shared.settings.performance.value_or(false)) {
        root = std::move(root).child(div().absolute().top(0).left(0).size_full().opacity(0.62f).child(scenery::glass::backdrop_layer(0)));
    }
    // Takes the scrim's colour but its own alpha, weaker in a light look (0.2) than in a dark one
    // (0.4).
    root = std::move(root).child(div().absolute().top(0).left(0).size_full().bg(ui::Rgba{scrim.r, scrim.g, scrim.b, light ? 0.2f : 0.4f}));
    auto header = div().flex_col().flex_grow_0().flex_shrink_0().gap(6).pt(26).px(28).pb(14)
                      .child(div().font_family("Bricolage Grotesque Display").text_size(28).font_weight(FontWeight::Semibold)
                                 .line_height(ui::line_px(34)).text_color(ink(1)).child(ui::text(tr("Make Varneth yours"))))
                      .child(glass_ui::text(tr("Pick a look to start with. The \"I'm playing\" ping is already on; you can turn "
                                               "it off below. You can change all of this later in Settings."),
                                            14, FontWeight::Normal, 0.7f));
    // min_h(0) lets the body become smaller than its rows, so they scroll instead of pushing the
    // ping and the footer out of the card. The 36 px strip at the bottom fades from clear to the
    // scrim's colour over the last visible rows; it is pointer_transparent so that those rows can
    // still be clicked.
    auto body = div().relative().flex_col().flex_1().min_h(0)
                    .child(scrollbar::scrollbar(div().id("welcome-body").flex_col().size_full().min_h(0).px(16).overflow_y_scroll()
                                                    .child(look_section(reads, link, ui_window)),
                                                reads.first_run.welcome_scroll, reads.shared.palette))
                    .child(div().absolute().left(0).right(0).bottom(0).h(36).pointer_transparent().bg(ui::LinearGradient{
                        180, {ui::ColorStop{ui::Rgba{scrim.r, scrim.g, scrim.b, 0}, 0},
                              ui::ColorStop{ui::Rgba{scrim.r, scrim.g, scrim.b, light ? 0.2f : 0.5f}, 1}}}));
    // The height limit matters when "What's sent?" is open: the longer text can take at most 280
    // px in total from the look list above.
    auto ping = div().flex_col().flex_grow_0().flex_shrink_0().max_h(280).overflow_hidden().py(8).px(16).border_t(1)
                    .border_color(ink(0.1f)).child(ping_row(reads, link, window));
    // Collects the footer's left column. The install line, when there is one, goes in first and so
    // stands above the remark on fewer effects that the footer adds. min_w(0) lets the column
    // narrow before the two buttons do.
    auto notes = div().flex_col().flex_1().min_w(0).justify_center().gap(2);
    // A version that installs meanwhile says how far it is, as the Home page would.
    if (reads.operations.running()) {
        notes = std::move(notes).child(
            glass_ui::text(install_line(reads.operations.progress()), 13, FontWeight::Normal, 0.7f).id("welcome-install"));
    }
    auto footer =
        div().flex_row().flex_grow_0().flex_shrink_0().justify_end().items_center().gap(12).py(18).px(28).border_t(1)
            .border_color(ink(0.1f))
            .child(std::move(notes).child(
                glass_ui::text(tr("Fewer effects turns off glow, gradients and shine."), 12, FontWeight::Normal, 0.7f)))
            .child(widgets::button("welcome-calm", "Fewer effects", ButtonKind::Secondary, palette)
                       .tooltip([](ui::Window&) {
                           return glass_ui::dialog_panel(8).p(8).child(
                               glass_ui::text(tr("Turns off glow, gradients and shine"), 12, FontWeight::Normal, 1));
                       })
                       .on_click(asks(window.fewer_effects)))
            .child(widgets::button("welcome-done", "Continue", ButtonKind::Primary, palette)
                       .on_click(asks(window.continue_welcome)));
    // Square in the blocks look, which a theme picked on the card (Nord) can bring.
    auto card = glass_ui::dialog_panel(palette.metrics().dialog_radius).id("welcome-card").flex_col().w_full().h_full().max_w(820).max_h(700)
                    .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
                    .child(std::move(header)).child(std::move(body)).child(std::move(ping)).child(std::move(footer));
    // The card is added last so that it lies over the backdrop and the tint. The root needs its
    // own handler besides the card's, for presses on the margin around the card.
    return std::move(root).child(std::move(card))
        .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); });
}

// Shows the question as a scrolling body over a fixed row of buttons. Both the report switches and
// an error from saving come from `data_collection`, so the prompt stays as the user left it if the
// answer couldn't be stored.
Element consent_overlay(WelcomeReads const& reads, settings_page::FrameLink const& link, WelcomeWindow const& window) {
    auto const& palette = reads.shared.palette;
    // One colour used twice: opaque for the panel and at 0.92 for the area around it, so a trace
    // of the page shows through.
    auto base = palette.surface;
    auto rows = consent_prompt_rows(reads, link, window);
    auto const& privacy = reads.page.privacy;
    // Whether a preview is held is also what tells the link's words apart, so the text can't
    // disagree with the state that `toggle_preview` changes.
    bool preview = privacy.telemetry_preview.has_value();
    // min_h(0) together with the vertical scroll lets the text give way in a low window, where the
    // preview can make it much longer than the panel.
    auto body = div().id("ask-body").flex_col().min_h(0).gap(12).pt(28).px(28).pb(20).overflow_y_scroll()
                    .child(widgets::label(tr("Data collection")).text_color(palette.ink_muted().rgba()))
                    .child(widgets::type_text("heading").text_color(palette.ink().rgba())
                               .child(ui::text(tr("Help make Varneth faster and steadier?"))))
                    .child(widgets::type_text("ui").text_color(palette.ink_muted().rgba()).child(ui::text(i18n::tr_with(
                        "Varneth can send a few things to its developers. {opening} Settings can change any of it at any time.",
                        {{"opening", i18n::tr("These reports are off until you turn them on. The \"I'm playing\" ping is on "
                                              "until you turn it off.")}}))))
                    .child(std::move(rows))
                    .child(widgets::type_text("caption").text_color(palette.ink_muted().rgba()).child(ui::text(
                        tr(settings_page::privacy::k_never_sent))))
                    .child(div().id("ask-view").text_size(14).text_color(palette.accent_ink().rgba()).cursor_pointer()
                               .on_click([handles = settings_page::privacy::PrivacyHandles{link.state, link.context, reads.page_requests}](
                                             ui::ClickEvent const&) {
                                   settings_page::privacy::toggle_preview(handles);
                               })
                               .child(ui::text(tr(preview ? "Hide what would be sent" : "View what would be sent"))));
    // Exactly what would leave: the outbox's waiting reports, or one example of each kind.
    if (auto shown = settings_page::privacy::collection_details(privacy, palette)) body = std::move(body).child(std::move(*shown).id("ask-preview"));
    // Added after the preview, which makes it the last thing in the scrolling body, directly above
    // the buttons that caused it.
    if (reads.first_run.data_collection.error) {
        body = std::move(body).child(widgets::type_text("ui").text_color(palette.danger.rgba()).child(ui::text(*reads.first_run.data_collection.error)));
    }
    // Kept outside the scrolling body and not allowed to shrink, so both answers stay in reach
    // however long the text gets.
    auto buttons = div().flex_row().flex_grow_0().flex_shrink_0().justify_end().gap(12).px(28).pb(28)
                       .child(widgets::button("ask-none", "Turn everything off", ButtonKind::Secondary, palette)
                                  .on_click(asks(window.turn_everything_off)))
                       .child(widgets::button("ask-save", "Save choices", ButtonKind::Primary, palette)
                                  .on_click(asks(window.save_choices)));
    // max_h of 100 percent is measured inside the overlay's 24 px of vertical padding, so the
    // panel ends before the window does and the body takes up the scrolling.
    auto panel = blocks::panel(palette).flex_col().w_full().max_w(680).max_h(ui::pct(100)).bg(base.rgba()).border(1)
                     .border_color(palette.border_ink().rgba())
                     // The blocks panel's border is 2 px wide: the scroll bar runs inside it, not on it.
                     .child(scrollbar::scrollbar(std::move(body), reads.first_run.data_collection.ask_scroll, palette)
                                .mt(palette.metrics().scroll_inset).mr(palette.metrics().scroll_inset))
                     .child(std::move(buttons));
    return div().id("consent").absolute().top(0).left(0).size_full().flex_col().items_center().py(24).px(32)
        .bg(base.with_alpha(0.92f))
        .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
        .child(std::move(panel));
}

}  // namespace varneth::welcome
