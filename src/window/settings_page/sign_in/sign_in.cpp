/*
 * Draws the Microsoft sign-in panel in two looks and carries out what its buttons do.
 * `microsoft_sign_in_panel` has `panel_content` turn the sign-in job's state into one of four
 * kinds of content (nothing, a status, a message, a code) and passes it to the glass or the blocks
 * drawing. Both drawings make the same choices and use the same element ids, so a change to one
 * usually belongs in the other. Whether the panel is up at all is a separate question, answered by
 * `panel_shown`; the drawing does not ask it. The panel keeps no state of its own: clicks go to
 * the window's callbacks, the clipboard or the browser.
 */
#include "window/settings_page/sign_in/sign_in.hpp"

#include "services/desktop/opener.hpp"
#include "services/desktop/private_browser.hpp"
#include "services/i18n/i18n.hpp"
#include "services/microsoft/sign_in.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/chrome/glass_toast/clipboard.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/shell/shell.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::settings_page::sign_in {

using glass_ui::ink;
using ui::div;
using ui::Element;
using ui::FontWeight;
using widgets::ButtonKind;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }


// One logo square: its top left corner in a grid of 21 by 21 units, and its colour. Each square is
// 9 units wide, so 1 + 9 + 1 + 9 + 1 fills the 21 with an even margin and gap.
struct Square {
    float left, top;
    std::uint32_t rgb;
};
constexpr Square k_logo[] = {{1, 1, 0xF25022}, {11, 1, 0x7FBA00}, {1, 11, 0x00A4EF}, {11, 11, 0xFFB900}};

// Every mouse event over the gate stops there: nothing under the panel can be clicked.
Element gate(Element layer) {
    // Pins the layer over its whole parent and centres the card the caller adds afterwards. The
    // wheel is stopped as well as the press, so a page under the panel does not scroll.
    return std::move(layer).id("owner-gate").absolute().top(0).left(0).size_full().flex_col().items_center().justify_center()
        .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
        .on_scroll_wheel([](ui::ScrollWheelEvent const&, ui::EventContext& c) { c.stop_propagation(); });
}

// Only the words are shortened here; the buttons keep working with the full link.
std::string open_and_enter(std::string const& link) {
    return i18n::tr_with("Open {link} in your browser and enter this code:", {{"link", link_display_text(link)}});
}

// The pieces both looks place: the main action of the footer and the buttons under
// the code, with their click actions.
struct Actions {
    // The handlers below copy what they need out of these two fields and never capture `this`: a
    // click comes after the drawing has returned, when this object is gone.
    launcher::PageContext context;
    SignInWindow window;

    auto sign_in() const {
        return [sign_in = window.sign_in](ui::ClickEvent const&) { sign_in(); };
    }
    auto not_now() const {
        return [not_now = window.not_now](ui::ClickEvent const&) { not_now(); };
    }
    auto copy(std::string text) const {
        // The init-capture makes a copy of the member; a plain `[context]` cannot name a member,
        // and `[=]` would hold on to `this` instead.
        return [context = context, text](ui::ClickEvent const&) { copy_text_action(context, text); };
    }
    auto other(std::string link) const {
        return [switch_account = window.switch_account, link](ui::ClickEvent const&) { switch_account(link); };
    }
    // This and `open_private` are static because opening a link needs neither the page context nor
    // the window.
    static auto open_link_listener(std::string link) {
        return [link](ui::ClickEvent const&) { open_link(link); };
    }
    static auto open_private(std::string link) {
        return [link](ui::ClickEvent const&) { open_link_private_action(link); };
    }
};

bool private_browser_found() { return desktop::private_window_browser().has_value(); }

// The blocks look's boxes under the explanation: square, edged, 10 px below the line above.
Element panel_well(palette::Palette const& palette) {
    return div().mt(10).p(18).bg(palette.well.rgba()).border(1).border_color(palette.border.rgba());
}

// A line of the blocks panel in the "night-ui" face, translated.
Element panel_text(std::string_view text, ui::Rgba colour) {
    return shell::text(widgets::type_token("night-ui"), colour).child(ui::text(tr(text)));
}

// Builds the card from top to bottom: headings, the box for the content, the footer and, with a
// code, the waiting line. `content::Nothing` matches no branch and so adds no box.
Element blocks_panel(shared_state::Shared const& shared, PanelContent const& content, bool has_client_id, Actions const& actions) {
    auto const& palette = shared.palette;
    // Takes its text as it will be shown, unlike `panel_text`, which translates: codes, links and
    // error details must come through unchanged. The id goes on the text element itself, not on
    // the styled wrapper.
    auto night = [&](std::string_view token, std::string text, ui::Rgba colour, char const* id = nullptr) {
        auto line = ui::text(std::move(text));
        if (id) line = std::move(line).id(id);
        return shell::text(widgets::type_token(token), colour).child(std::move(line));
    };
    auto card = blocks::plate(palette.surface.with_alpha(250.0f / 255), palette.border.rgba(), 2, 0).id("owner-card")
                    .relative().flex_col().gap(8).w(560).max_w(ui::pct(100)).p(32)
                    .child(night("night-caption", tr("Microsoft account"), palette.ink_muted().rgba()).font_weight(FontWeight::Semibold))
                    .child(night("night-title", tr("Sign in to play"), palette.ink().rgba()).mb(4))
                    .child(panel_text("No Minecraft install needed: Varneth downloads it from Mojang for your account.",
                                      palette.ink_soft().rgba()));
    // Stays empty while a status shows, so the footer then offers "Not now" alone.
    std::optional<Element> main_action;
    if (auto* status = std::get_if<content::Status>(&content)) {
        // A status carries an English key and is translated here, while a message arrives from
        // `panel_content` already translated and is drawn as it is.
        card = std::move(card).child(panel_well(palette).child(night("night-ui", tr(status->text), palette.ink().rgba(), "owner-status")));
    } else if (auto* message = std::get_if<content::Message>(&content)) {
        auto box = panel_well(palette).flex_col().gap(6).child(night("night-ui", message->text, palette.danger.rgba(), "owner-message"));
        // Without this check empty details would still add a child, and with it the box's 6 px
        // gap.
        if (!message->details.empty()) {
            box = std::move(box).child(night("night-caption", message->details, palette.ink_muted().rgba(), "owner-details"));
        }
        card = std::move(card).child(std::move(box));
    } else if (auto* code = std::get_if<content::Code>(&content)) {
        // Asked once per drawing, so the hint and the second button below always agree: with a
        // private browser there is a button to open it, without one there is the hint and a button
        // that copies the link.
        bool found = private_browser_found();
        auto well = panel_well(palette).flex_row().items_center().justify_between().gap(16)
                        .child(div().flex_col().gap(4).min_w(0)
                                   .child(night("night-caption", open_and_enter(code->link), palette.ink_soft().rgba()))
                                   .child(div().font_family("Geist Mono").text_size(30).line_height(ui::line_px(38))
                                              .font_weight(FontWeight::Bold).text_color(palette.ink().rgba()).child(ui::text(code->code).id("owner-code"))))
                        .child(widgets::button("owner-copy", "Copy code", ButtonKind::Secondary, palette).on_click(actions.copy(code->code)));
        auto under = div().flex_col().gap(4).mt(8).items_start();
        if (!found) {
            under = std::move(under).child(night("night-caption", tr("Open this link in a private window to pick another account."),
                                                 palette.ink_muted().rgba()));
        }
        auto second = found ? widgets::button("owner-private", "Open in private window", ButtonKind::Ghost, palette)
                                  .on_click(Actions::open_private(code->link))
                            : widgets::button("owner-copy-link", "Copy link", ButtonKind::Ghost, palette).on_click(actions.copy(code->link));
        under = std::move(under).child(div().flex_row().flex_wrap().gap(8).child(std::move(second))
                                           .child(widgets::button("owner-other", "Use a different Microsoft account", ButtonKind::Ghost, palette)
                                                      .on_click(actions.other(code->link))));
        card = std::move(card).child(std::move(well)).child(std::move(under));
        main_action = widgets::button("owner-open", "Open link", ButtonKind::Primary, palette).on_click(Actions::open_link_listener(code->link));
    }
    // A sign-in can be started when nothing is going on, or again after a failure. The message
    // shown for a missing client id must not offer it, hence the check. `content::Nothing` needs
    // none, because `panel_content` returns that message before it ever gets to the job's state.
    bool offers_sign_in = std::holds_alternative<content::Nothing>(content) ||
                          (std::holds_alternative<content::Message>(content) && has_client_id);
    // Never replaces the "Open link" action: that one is set only for a code, and a code is
    // neither of the two kinds tested above.
    if (offers_sign_in) main_action = microsoft_sign_in_button("owner-sign-in", palette).on_click(actions.sign_in());
    auto footer = div().flex_row().items_center().gap(10).mt(14);
    if (main_action) footer = std::move(footer).child(std::move(*main_action));
    footer = std::move(footer).child(widgets::button("owner-later", "Not now", ButtonKind::Ghost, palette).on_click(actions.not_now()));
    card = std::move(card).child(std::move(footer));
    // Placed after the footer, so it is the card's last line. It shows only with a code, when the
    // next step happens in the browser and not in this window.
    if (std::holds_alternative<content::Code>(content)) {
        card = std::move(card).child(night("night-caption", tr("Waiting for Microsoft\u2026 the window goes on by itself."),
                                           palette.ink_muted().rgba()));
    }
    // 204 of 255 is an alpha of 0.8: the page still shows faintly through the layer around the
    // card.
    return gate(div().py(24).px(32).bg(palette.surface.with_alpha(204.0f / 255))).child(std::move(card));
}

}  // namespace

// The glass look of the same panel. It takes the content ready-made, so nothing here reads the
// sign-in job, and it differs from `blocks_panel` in styling and in the backdrop behind the card.
Element microsoft_sign_in_panel_glass(shared_state::Shared const& shared, PanelContent const& content, bool has_client_id,
                                      launcher::PageContext const& context, SignInWindow const& window) {
    Actions actions{context, window};
    auto const& palette = shared.palette;
    auto card = glass_ui::dialog_panel(28).id("owner-card").relative().flex_col().w(560).max_w(ui::pct(100)).p(32)
                    .child(glass_ui::text(tr("Microsoft account"), 13, FontWeight::Medium, 0.55f))
                    .child(div().mt(8).font_family("Bricolage Grotesque Display").text_size(28).line_height(ui::line_px(35))
                               .font_weight(FontWeight::Semibold).text_color(ink(1)).child(ui::text(tr("Sign in to play"))))
                    .child(div().flex_col().gap(8).mt(12).child(glass_ui::text(
                        tr("No Minecraft install needed: Varneth downloads it from Mojang for your account."), 14, FontWeight::Normal, 0.7f)));
    // A function rather than one element, because the element is moved into the card; each branch
    // needs a fresh one.
    auto well = [] { return div().mt(20).p(20).rounded(16).bg(ink(0.045f)); };
    std::optional<Element> main_action;
    if (auto* status = std::get_if<content::Status>(&content)) {
        // This form of `glass_ui::text` takes only the style and gets the text as a child, so that
        // the text element can carry its own id.
        card = std::move(card).child(well().child(glass_ui::text(14, FontWeight::Normal, 0.7f).child(ui::text(tr(status->text)).id("owner-status"))));
    } else if (auto* message = std::get_if<content::Message>(&content)) {
        // One red for both palettes: the well is the same faint ink on either.
        auto box = well().flex_col().gap(6).child(
            div().text_size(14).text_color(ui::Rgba::hex(0xFF8A8A, 1)).child(ui::text(message->text).id("owner-message")));
        if (!message->details.empty()) {
            box = std::move(box).child(glass_ui::text(12, FontWeight::Normal, 0.55f).child(ui::text(message->details).id("owner-details")));
        }
        card = std::move(card).child(std::move(box));
    } else if (auto* code = std::get_if<content::Code>(&content)) {
        // Decides both the hint and the second button, as in the blocks look.
        bool found = private_browser_found();
        card = std::move(card).child(
            well().flex_row().items_center().justify_between().gap(16)
                .child(div().flex_col().gap(4).min_w(0)
                           .child(glass_ui::text(open_and_enter(code->link), 13, FontWeight::Normal, 0.6f))
                           .child(div().font_family("Geist Mono").text_size(30).line_height(ui::line_px(38))
                                      .font_weight(FontWeight::Bold).text_color(ink(1)).child(ui::text(code->code).id("owner-code"))))
                .child(glass_ui::soft_button("owner-copy", std::nullopt, tr("Copy code"), 36, palette).on_click(actions.copy(code->code))));
        auto under = div().flex_col().gap(4).mt(8).items_start();
        if (!found) {
            under = std::move(under).child(
                glass_ui::text(tr("Open this link in a private window to pick another account."), 13, FontWeight::Normal, 0.55f));
        }
        auto second = found ? glass_ui::soft_button("owner-private", std::nullopt, tr("Open in private window"), 32, palette)
                                  .on_click(Actions::open_private(code->link))
                            : glass_ui::soft_button("owner-copy-link", std::nullopt, tr("Copy link"), 32, palette)
                                  .on_click(actions.copy(code->link));
        // The row takes the full width and wraps, so long translations move the second button to a
        // new line instead of pushing it out of the card.
        under = std::move(under).child(
            div().w_full().flex_row().flex_wrap().gap(8).child(std::move(second))
                .child(glass_ui::soft_button("owner-other", std::nullopt, tr("Use a different Microsoft account"), 32, palette)
                           .on_click(actions.other(code->link))));
        card = std::move(card).child(std::move(under));
        main_action = glass_ui::button("owner-open", tr("Open link"), glass_ui::ButtonKind::Primary, palette).h(44).px(24)
                          .on_click(Actions::open_link_listener(code->link));
    }
    // The same rule as in `blocks_panel`; the two must stay in step, or the looks would offer
    // sign-in in different states.
    bool offers_sign_in = std::holds_alternative<content::Nothing>(content) ||
                          (std::holds_alternative<content::Message>(content) && has_client_id);
    if (offers_sign_in) main_action = glass_sign_in_button("owner-sign-in", 44).px(20).on_click(actions.sign_in());
    auto footer = div().flex_row().items_center().gap(8).mt(24);
    if (main_action) footer = std::move(footer).child(std::move(*main_action));
    footer = std::move(footer).child(glass_ui::button("owner-later", tr("Not now"), glass_ui::ButtonKind::Ghost, palette).h(44).px(20)
                                         .on_click(actions.not_now()));
    card = std::move(card).child(std::move(footer));
    if (std::holds_alternative<content::Code>(content)) {
        card = std::move(card).child(div().mt(12).child(
            glass_ui::text(tr("Waiting for Microsoft\u2026 the window goes on by itself."), 13, FontWeight::Normal, 0.55f)));
    }
    auto layer = gate(div().p(24));
    // An unset performance setting counts as off, so the backdrop is drawn by default. In
    // performance mode only the backdrop is left out; the scrim below still sets the card off from
    // the page.
    if (!shared.settings.performance.value_or(false)) {
        layer = std::move(layer).child(div().absolute().top(0).left(0).size_full().child(scenery::glass::backdrop_layer(0)));
    }
    // The order of the children matters: the scrim covers the backdrop, and the card comes last so
    // that it lies on top of both.
    return std::move(layer).child(div().absolute().top(0).left(0).size_full().bg(glass_ui::scrim_colour())).child(std::move(card));
}

// Picks what the panel says, in a fixed order of precedence. A preview wins over everything and
// shows a sample code even in a copy that cannot sign in; next comes the missing client id, since
// no job state could lead anywhere without one; only then does the job's state count.
PanelContent panel_content(account_jobs::SignInState const& sign_in, bool preview, bool has_client_id) {
    if (preview) return content::Code{k_device_login_page, k_sample_code};
    if (!has_client_id) return content::Message{tr(launcher::k_no_sign_in), tr(launcher::k_no_sign_in_details)};
    // The return type is spelled out because the branches build different content types, which
    // could not be deduced as one. A state not named in a branch ends in the last `else` and shows
    // as `content::Nothing`, that is, as the sign-in button; a newly added state would land there
    // without a compile error.
    return std::visit(
        [](auto const& state) -> PanelContent {
            using State = std::decay_t<decltype(state)>;
            namespace s = launcher::sign_in_state;
            if constexpr (std::is_same_v<State, s::Asking>) {
                // Status texts stay English keys here, as in the `Step` branch, and are translated
                // when drawn; translating here too would look up the translation as if it were a
                // key.
                return content::Status{i18n::tr_key("Asking Microsoft\u2026")};
            } else if constexpr (std::is_same_v<State, s::Code>) {
                return content::Code{state.link, state.code};
            } else if constexpr (std::is_same_v<State, s::Step>) {
                return content::Status{std::string(launcher::sign_in_step_text(state.step))};
            } else if constexpr (std::is_same_v<State, s::Failed>) {
                // Only the message is a translation key; the details are passed on word for word.
                return content::Message{tr(state.message), state.details};
            } else {
                return content::Nothing{};
            }
        },
        sign_in);
}

// The checks run from strongest to weakest. A preview shows the panel even to a signed-in user,
// being signed in closes it even while the gate is open, and an open gate shows it even after the
// notice was put off. An open gate does not ask for a client id either: `panel_content` then
// explains why sign-in is not available.
bool panel_shown(shared_state::Shared const& shared, launcher::FirstRunState const& first_run) {
    if (first_run.preview.sign_in) return true;
    if (shared.signed_in) return false;
    // A sign-in asked for (Play, a renewal) shows the panel; the first-run prompt
    // stays away once put off with "Not now", on later starts too.
    if (first_run.sign_in_gate_open) return true;
    // A copy without a client id has no sign-in to offer; a window that started signed in raises no start-up prompt.
    return !first_run.start_gate_done && !shared.settings.owner_notice_seen && launcher::can_sign_in();
}

std::string link_display_text(std::string_view link) {
    while (link.starts_with("https://")) link.remove_prefix(8);
    while (link.starts_with("http://")) link.remove_prefix(7);
    if (link.starts_with("www.")) link.remove_prefix(4);
    return std::string(link);
}

Element microsoft_logo(float size) {
    // Scales the 21-unit grid to the wanted size. At 21 each unit is one pixel; at 18 the factor
    // is about 0.857, so a square is about 7.7 px wide and the second column starts at about 9.4
    // px.
    float scale = size / 21;
    // Neither grows nor shrinks, so a tight row cannot squeeze the logo out of shape.
    auto box = div().relative().flex_grow_0().flex_shrink_0().w(size).h(size);
    for (auto const& square : k_logo) {
        box = std::move(box).child(div().absolute().left(square.left * scale).top(square.top * scale).w(9 * scale).h(9 * scale)
                                       .bg(ui::Rgba::hex(square.rgb, 1)));
    }
    return box;
}

// Returns the button without a click action; the caller adds its own. The colours are fixed for
// dark and light instead of coming from the palette's accents, and only the white version gets a
// border, which keeps its edge visible on a light page.
Element microsoft_sign_in_button(std::string const& id, palette::Palette const& palette) {
    auto button = div().id(id).flex_row().flex_grow_0().flex_shrink_0().items_center().gap(12).h(41).px(12).cursor_pointer().tab_index(0)
                      .bg(ui::Rgba::hex(palette.dark ? 0x2F2F2F : 0xFFFFFF, 1));
    if (!palette.dark) button = std::move(button).border(1).border_color(ui::Rgba::hex(0x8C8C8C, 1));
    return std::move(button).child(microsoft_logo(21))
        .child(div().text_size(15).font_weight(FontWeight::Semibold).text_color(ui::Rgba::hex(palette.dark ? 0xFFFFFF : 0x5E5E5E, 1))
                   .child(ui::text(tr("Sign in with Microsoft"))));
}

// White in both the light and the dark look, which is why its text colour is fixed too: the look's
// own ink could be light and vanish on it. The caller adds the side padding and the click action.
Element glass_sign_in_button(std::string const& id, float height) {
    auto button = div().id(id).flex_row().items_center().justify_center().gap(10).h(height).rounded(12).cursor_pointer().tab_index(0)
                      .bg(ui::Rgba::hex(0xFFFFFF, 1));
    if (glass_ui::look().look_light) button = std::move(button).border(1).border_color(ink(0.15f));
    return std::move(button).child(microsoft_logo(18))
        .child(div().font_family("Geist").text_size(15).font_weight(FontWeight::Semibold).text_color(ui::Rgba::hex(0x100A1F, 1))
                   .child(ui::text(tr("Sign in with Microsoft"))));
}

Element microsoft_sign_in_panel(shared_state::Shared const& shared, launcher::FirstRunState const& first_run,
                                account_jobs::AccountJobs const& work, launcher::PageContext const& context,
                                SignInWindow const& window) {
    // A preview counts as having a client id, so the panel looks the same in a copy that has none.
    bool preview = first_run.preview.sign_in;
    bool has_client_id = preview || launcher::can_sign_in();
    auto content = panel_content(work.sign_in(), preview, has_client_id);
    // The look is read on every drawing, so a change of look takes effect the next time the panel
    // is drawn, with the sign-in's progress untouched.
    if (glass_ui::look().look_glass) return microsoft_sign_in_panel_glass(shared, content, has_client_id, context, window);
    return blocks_panel(shared, content, has_client_id, Actions{context, window});
}

void copy_text_action(launcher::PageContext const& context, std::string const& text) {
    // Without `ops` in the context the click does nothing.
    if (context.ops) glass_toast::copy_to_clipboard(*context.ops, {text});
}

void open_link(std::string const& link) {
    // A browser that does not open leaves the window as it is.
    best_effort(desktop::open_link(link));
}

// The button for this is drawn only when a private browser was found, but that was at drawing
// time; the browser may be gone or fail to start by the time of the click, so the result is
// checked again.
void open_link_private_action(std::string const& link) {
    // No private window to be had: the ordinary browser still opens the link.
    if (!desktop::open_private_link(link)) open_link(link);
}

// Opens the sign-out page first and the sign-in link second; in the other order the browser would
// still be signed in and could go on with the old account.
void switch_microsoft_account(ui::TaskQueue* tasks, std::string const& link) {
    open_link(k_sign_out_page);
    // The browser signs out first; the device-login page then asks for an account.
    if (tasks) {
        // The second page follows 2.5 seconds after the first, without blocking the window. The
        // link is captured as a copy because the task runs after this call has returned, when the
        // caller's string may be gone.
        tasks->post_after(std::chrono::milliseconds(2500), [link] { open_link(link); });
    } else {
        // With no task queue there is nothing to wait on, so both pages open at once, still in the
        // same order.
        open_link(link);
    }
}

}  // namespace varneth::settings_page::sign_in
