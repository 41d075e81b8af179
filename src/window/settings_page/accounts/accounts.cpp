/*
 * Builds the account controls of the settings page for both looks from the kept accounts, the
 * checks and jobs running on them, and the state of the current sign-in. One function turns the
 * sign-in state into a title, a status and optional buttons, another makes a row for each account,
 * and the blocks and glass builders arrange those same parts in their own way. Nothing here
 * changes an account: a click calls a callback of the window or a sign-in action, and the new
 * state shows when the elements are next built. Click handlers hold copies of what they need,
 * since they run after these functions have returned. The state shared beyond the arguments is the
 * row stacking flag, which the glass card sets around its list.
 */
#include "window/settings_page/accounts/accounts.hpp"

#include "services/account/accounts.hpp"
#include "services/account/operations.hpp"
#include "services/desktop/private_browser.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/settings_page/sign_in/sign_in.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::settings_page::accounts {

using glass_ui::ink;
using ui::div;
using ui::Element;
using ui::FontWeight;
using widgets::ButtonKind;
namespace state = launcher::sign_in_state;

namespace {

// Gives an owned string, so the result can be moved into an element or kept in a section.
std::string tr_text(std::string_view text) { return std::string(i18n::tr(text)); }

// The id goes on the inner text element, not on the wrapper that carries the colour; a null id
// leaves the text without one.
Element line(std::string text, ui::Rgba colour, char const* id = nullptr) {
    auto words = ui::text(std::move(text));
    if (id) words = std::move(words).id(id);
    return widgets::type_text("ui").text_color(colour).child(std::move(words));
}

// The status line's kind of a check.
widgets::SignInResult sign_in_result(launcher::AccountCheckKind kind) {
    using Kind = launcher::AccountCheckKind;
    // There is no default case, so a compiler can warn when a new kind is added. CouldNotCheck
    // leaves the switch and shares the final return with a value that matches no case.
    switch (kind) {
        case Kind::Ready: return widgets::SignInResult::Ready;
        case Kind::NeedsRefresh: return widgets::SignInResult::NeedsRefresh;
        case Kind::SignInAgain: return widgets::SignInResult::SignInAgain;
        case Kind::CouldNotCheck: break;
    }
    return widgets::SignInResult::CouldNotCheck;
}

// A control that cannot act: dimmed and without its click.
// A greyed button of a busy account: nothing to press, nor to reach by Tab.
Element dimmed(Element element) { return std::move(element).opacity(0.4f).cursor(ui::Cursor::Arrow).no_tab_stop(); }

// A click that asks the window.
template <class F>
auto asks(F f) {
    // The callable is moved into the handler, so passing a member of the window stores a copy of
    // it and no reference to the window. It is called without arguments; whatever it needs, such
    // as a uuid or a link, must already be captured.
    return [f = std::move(f)](ui::ClickEvent const&) { f(); };
}

}  // namespace

// Shared by both looks. The status can hold several lines, built from top to bottom: the account
// being signed in again, the sign-in's state, then the keychain notice. The buttons stay empty
// when this copy can't sign in, so callers must test them before use.
SignInSection sign_in_section(shared_state::Shared const& shared, account_jobs::AccountJobs const& work,
                              launcher::PageContext const& context, AccountsWindow const& window) {
    auto const& palette = shared.palette;
    // Tests false unless a particular account is being signed in again. It then changes the title,
    // adds a line to the status and decides which account the sign-in button asks for.
    auto const& again_account = work.signing_in_again();
    bool has_accounts = !shared.accounts.accounts.empty();
    // An account being signed in again wins over the other titles. With two accounts kept and none
    // being signed in again, the title is "Another account"; with none kept it is "Microsoft
    // account".
    SignInSection section{
        again_account ? i18n::tr_with("Sign in again as {name}", {{"name", again_account->name}})
                                 : tr_text(has_accounts ? "Another account" : "Microsoft account"),
        div(), std::nullopt};
    bool client_id = launcher::can_sign_in();
    auto status = div().flex_col().gap(4);
    if (again_account) {
        status = std::move(status).child(line(i18n::tr_with("Use the Microsoft account for {name}.", {{"name", again_account->name}}),
                                              palette.ink_soft().rgba()));
    }
    // The sign-in holds one state at a time, so one branch at most adds its lines. The test for a
    // copy that can't sign in comes first and hides whatever state is held.
    auto const& sign_in = work.sign_in();
    if (!client_id) {
        // The player's sentence first; the variable that would mend it only under it.
        status = std::move(status)
                     .child(line(tr_text(launcher::k_no_sign_in), palette.ink_soft().rgba(), "sign-in-status"))
                     .child(widgets::type_text("caption").text_color(palette.ink_muted().rgba())
                                .child(ui::text(tr_text(launcher::k_no_sign_in_details)).id("sign-in-details")));
    } else if (std::holds_alternative<state::Idle>(sign_in)) {
        // With no account kept, the idle state adds no line here.
        if (has_accounts) status = std::move(status).child(line(tr_text("Add another account."), palette.ink_soft().rgba(), "sign-in-status"));
    } else if (std::holds_alternative<state::Asking>(sign_in)) {
        status = std::move(status).child(line(tr_text("Asking Microsoft\u2026"), palette.ink_soft().rgba(), "sign-in-status"));
    } else if (auto* code = std::get_if<state::Code>(&sign_in)) {
        auto block = div().flex_col().gap(6)
                         .child(line(i18n::tr_with("Open {link} in your browser and enter this code:", {{"link", code->link}}),
                                     palette.ink_soft().rgba()))
                         .child(widgets::type_text("heading").font_family("Geist Mono").text_color(palette.ink().rgba())
                                    .child(ui::text(code->code).id("sign-in-code")));
        // This hint goes with the "Copy link" button chosen below by the same test. Where a
        // private window can be opened from here, a button does that and the hint is left out.
        if (!desktop::private_window_browser()) {
            block = std::move(block).child(line(tr_text("Open this link in a private window to pick another account."), palette.ink_muted().rgba()));
        }
        // The link is copied into the click because the code belongs to the sign-in's state, which
        // may have moved on by the time the button is pressed.
        block = std::move(block).child(div().flex_row().child(
            widgets::button("sign-in-other", "Use a different Microsoft account", ButtonKind::Ghost, palette)
                .on_click(asks([switch_account = window.switch_account, link = code->link] { switch_account(link); }))));
        status = std::move(status).child(std::move(block));
    } else if (auto* step = std::get_if<state::Step>(&sign_in)) {
        status = std::move(status).child(line(tr_text(launcher::sign_in_step_text(step->step)), palette.ink_soft().rgba(), "sign-in-status"));
    } else if (auto* failed = std::get_if<state::Failed>(&sign_in)) {
        // The message is translated and drawn in the danger colour; the details line follows only
        // when there is something in it.
        status = std::move(status).child(line(tr_text(failed->message), palette.danger.rgba(), "sign-in-status"));
        if (!failed->details.empty()) status = std::move(status).child(widgets::details_line(failed->details, palette));
    } else if (auto* done = std::get_if<state::SignedIn>(&sign_in)) {
        status = std::move(status).child(line(i18n::tr_with("Signed in as {name}.", {{"name", done->name}}), palette.ink_soft().rgba(), "sign-in-status"));
    }
    // Added below the sign-in's own lines whatever its state, but only while accounts are kept.
    // The notice is shown as it stands, without a translation here.
    if (work.keychain_notice() && has_accounts) status = std::move(status).child(line(*work.keychain_notice(), palette.ink_soft().rgba()));
    section.status = std::move(status);
    // Leaving here keeps the buttons empty, not an empty row, which is how callers know there is
    // nothing to draw.
    if (!client_id) return section;

    // The helper refers to local values and is used only inside this function; the handler it
    // makes has its own copy of the callback. Each caller gives its own id, so the Cancel buttons
    // of the different states can be told apart.
    auto cancel = [&](char const* id) {
        return widgets::button(id, "Cancel", ButtonKind::Ghost, palette)
            .on_click(asks(window.cancel_sign_in));
    };
    auto buttons = div().flex_row().flex_wrap().gap(4);
    // The code state is tested before the general running test, so its copy and open buttons
    // appear whatever that test answers for it.
    if (auto* code = std::get_if<state::Code>(&sign_in)) {
        // The inner handler copies the page context and the text, although the helper itself holds
        // the context by reference; the click must not depend on this call's arguments.
        auto copy = [&context](std::string text) { return asks([context, text] { sign_in::copy_text_action(context, text); }); };
        buttons = std::move(buttons).child(widgets::button("sign-in-copy", "Copy code", ButtonKind::Secondary, palette).on_click(copy(code->code)));
        if (desktop::private_window_browser()) {
            buttons = std::move(buttons).child(widgets::button("sign-in-private", "Open in private window", ButtonKind::Secondary, palette)
                                                   .on_click([link = code->link](ui::ClickEvent const&) { sign_in::open_link_private_action(link); }));
        } else {
            buttons = std::move(buttons).child(widgets::button("sign-in-copy-link", "Copy link", ButtonKind::Secondary, palette).on_click(copy(code->link)));
        }
        buttons = std::move(buttons)
                      .child(widgets::button("sign-in-open", "Open link", ButtonKind::Secondary, palette)
                                 .on_click([link = code->link](ui::ClickEvent const&) { sign_in::open_link(link); }))
                      .child(cancel("sign-in-cancel"));
    } else if (account_jobs::sign_in_running(work.sign_in())) {
        // While a sign-in works without a code to show, cancelling is the one thing offered.
        buttons = std::move(buttons).child(cancel("sign-in-cancel-working"));
    } else if (!again_account) {
        // An empty account means a sign-in that isn't tied to one already kept. This branch also
        // serves after a failure or a finished sign-in, so the player can start again.
        buttons = std::move(buttons).child(sign_in::microsoft_sign_in_button("sign-in", palette).on_click(asks([sign_in = window.sign_in] {
            sign_in(std::nullopt);
        })));
    } else {
        // The whole account is copied into the click, so the request still names it if the state
        // changes first. The id "sign-in" is the same as in the branch above; the two are never
        // built together.
        auto again = [sign_in = window.sign_in, account = *again_account] { sign_in(account); };
        buttons = std::move(buttons).child(widgets::button("sign-in", "Sign in again", ButtonKind::Secondary, palette).on_click(asks(again)))
                      .child(cancel("sign-in-cancel-target"));
    }
    section.buttons = std::move(buttons);
    return section;
}

// Rows follow the order of the kept accounts. Button ids use the position in that list, such as
// "select-0", while the row's id uses the account's uuid and so stays the same when the order
// changes.
Element account_list(shared_state::Shared const& shared, account_jobs::AccountJobs const& work, launcher::HeadCache const& heads,
                     AccountsWindow const& window) {
    auto const& palette = shared.palette;
    auto list = div().id("account-list").flex_col().gap(4);
    auto const& accounts = shared.accounts.accounts;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        auto const& entry = accounts[i];
        auto index = std::to_string(i);
        bool selected = shared.accounts.selected == entry.uuid;
        bool again = work.signing_in_again(entry.uuid);
        // A running sign-in makes a row busy only when it is for that account. Adding another
        // account leaves the rows usable, and a sign-in again that has stopped, for example after
        // a failure, no longer counts as busy.
        bool busy = work.job_running(entry.uuid) || (again && account_jobs::sign_in_running(work.sign_in()));
        // The sign-in's own step comes first and the account's job is asked only when that gives
        // nothing. In the idle, failed and signed-in states the value stays empty and the job's
        // step, if there is one, is used.
        std::optional<std::string> progress;
        if (again) {
            auto const& sign_in = work.sign_in();
            if (std::holds_alternative<state::Asking>(sign_in)) progress = i18n::tr_key("Asking Microsoft\u2026");
            if (std::holds_alternative<state::Code>(sign_in)) progress = i18n::tr_key("Waiting for browser sign-in\u2026");
            if (auto* step = std::get_if<state::Step>(&sign_in)) progress = launcher::sign_in_step_text(step->step);
        }
        if (!progress) {
            if (auto step = work.progress(entry.uuid)) progress = launcher::sign_in_step_text(*step);
        }
        // Null until the account has a check. A result of SignInAgain changes both the caption of
        // the refresh button and the flag its click passes on.
        auto const* check = work.check(entry.uuid);
        bool needs_sign_in = check && check->kind == launcher::AccountCheckKind::SignInAgain;

        // A minimum width of zero lets this column shrink below the width of its text, so long
        // lines don't push the buttons out of the row.
        auto details = div().flex_col().gap(2).min_w(0)
                           .child(line(tr_text(selected ? "Microsoft account \u00B7 plays" : "Microsoft account"), palette.ink_muted().rgba(), "kind"));
        // The status line: the running job's step, else the last check, else that none was made.
        std::optional<widgets::SignInResult> result;
        if (check) result = sign_in_result(check->kind);
        // The view points into the progress string, which lives until the end of this pass of the
        // loop.
        details = std::move(details).child(widgets::sign_in_status_line(progress ? std::optional<std::string_view>(*progress) : std::nullopt, result, palette).id("status"));
        // The check's message is added only when it says more than the label of its kind, which
        // would repeat the status line. While the row is busy it is held back, as it belongs to
        // the earlier check.
        if (!busy && check && check->message != launcher::account_check_label(check->kind)) {
            details = std::move(details).child(line(tr_text(check->message), palette.ink_muted().rgba(), "message"));
        }
        auto uuid = entry.uuid;
        // The selected account offers offline play and the others offer to be selected. This
        // button keeps its click while the row is busy; only the other two are dimmed.
        auto first = selected ? widgets::button("offline-" + index, "Play offline", ButtonKind::Ghost, palette)
                                    .on_click(asks(window.play_offline))
                              : widgets::button("select-" + index, "Play as", ButtonKind::Secondary, palette)
                                    .on_click(asks([select = window.select, uuid] { select(uuid); }));
        // Busy wins over the need to sign in: an account with a SignInAgain result whose job is
        // running reads "Checking…", and "Sign in again" comes back if the result is still the
        // same afterwards.
        auto refresh = widgets::button("refresh-" + index, busy ? "Checking\u2026" : needs_sign_in ? "Sign in again" : "Refresh",
                                       ButtonKind::Ghost, palette);
        auto sign_out = widgets::button("sign-out-" + index, "Sign out", ButtonKind::Ghost, palette);
        // Dimming changes the look, the cursor and the Tab order but removes no handler. The
        // buttons can't act because their clicks are attached in the other branch alone.
        if (busy) {
            refresh = dimmed(std::move(refresh));
            sign_out = dimmed(std::move(sign_out));
        } else {
            // The flag is the value at the time of drawing, so the click does what the caption
            // said. The captured name is the window's callback, not the button being built.
            refresh = std::move(refresh).on_click(asks([refresh = window.refresh, uuid, needs_sign_in] { refresh(uuid, needs_sign_in); }));
            sign_out = std::move(sign_out).on_click(asks([sign_out = window.sign_out, uuid] { sign_out(uuid); }));
        }
        auto buttons = div().flex_row().flex_wrap().gap(4).child(std::move(first)).child(std::move(refresh)).child(std::move(sign_out));
        // The account's face once its head is known, its initial until then.
        auto head = div().id("head").w(32).h(32).flex_shrink_0().flex().items_center().justify_center().rounded(6).overflow_hidden()
                        .bg(palette.well.rgba());
        // The face is asked for at the drawn size together with the window's scale. The empty
        // result leads to the initial, in a box of the same size, so the row doesn't move when the
        // face arrives.
        if (auto face = launcher::account_face(heads, entry.uuid, 32, shared.window_scale)) {
            head = std::move(head).child(ui::img(std::move(face)).w(32).h(32));
        } else {
            head = std::move(head).child(
                widgets::type_text("ui").text_color(palette.ink().rgba()).child(ui::text(blocks::tile_letter(entry.name))));
        }
        // The layout of the row also depends on the stacking flag in force while this runs, which
        // is why the glass card sets the flag before it asks for the list.
        auto row = widgets::choice_list(std::move(head), entry.name, std::move(details), std::move(buttons), palette)
                       .id("account-" + account::compact_uuid(entry.uuid));
        list = std::move(list).child(std::move(row));
    }
    return list;
}

// The section is built once and its status and buttons are moved out of it, so neither may be read
// from it again; the title is copied.
Element blocks_account_rows(shared_state::Shared const& shared, account_jobs::AccountJobs const& work,
                            launcher::HeadCache const& heads, launcher::PageContext const& context, AccountsWindow const& window) {
    auto section = sign_in_section(shared, work, context, window);
    auto const& palette = shared.palette;
    auto body = div().flex_col().gap(8).child(std::move(section.status));
    if (section.buttons) body = std::move(body).child(std::move(*section.buttons));
    // One more settings row under the accounts: the sign-in's title, its status and buttons.
    auto row = widgets::setting_row(ui::text(section.title).id("sign-in-title"), std::move(body), std::nullopt, palette).id("sign-in-row");
    return div().flex_col().gap(8).child(account_list(shared, work, heads, window)).child(std::move(row));
}

// Puts a large card of the selected account next to the account card. With no selected account
// found, the account card alone is the whole section.
Element glass_accounts_section(shared_state::Shared const& shared, account_jobs::AccountJobs const& work,
                               launcher::HeadCache const& heads, launcher::PageContext const& context, AccountsWindow const& window) {
    auto selected = account::find_account(shared.accounts);
    if (!selected) return glass_account_card(shared, work, heads, context, window);
    auto tile = div().w(56).h(56).flex_shrink_0().rounded(14).overflow_hidden().bg(ink(0.08f)).flex().items_center()
                    .justify_center();
    // Asked for at 56 rather than the 32 of the list, with the same fall back to the initial.
    if (auto face = launcher::account_face(heads, selected->uuid, 56, shared.window_scale)) {
        tile = std::move(tile).child(ui::img(std::move(face)).w(56).h(56));
    } else {
        tile = std::move(tile).child(glass_ui::text(blocks::tile_letter(selected->name), 24, FontWeight::Semibold, 1));
    }
    auto card = div().id("selected-account").flex_row().items_center().gap(16).p(20).rounded(16).bg(ink(0.045f))
        .border(1).border_color(ink(0.1f))
        .child(std::move(tile))
        .child(div().flex_col().gap(10).flex_1().min_w(0)
                   .child(div().font_family("Bricolage Grotesque Display").text_size(22).line_height(ui::line_px(28))
                              .font_weight(FontWeight::Semibold).text_color(ink(1)).truncate()
                              .child(ui::text(selected->name).id("selected-account-name")))
                   .child(div().flex_row().items_center().gap(8)
                              .child(glass_ui::status_dot(glass_ui::StatusKind::Success, 0))
                              .child(glass_ui::text(14, FontWeight::Normal, 0.65f).line_height(ui::line_px(21))
                                         .child(ui::text(tr_text("Microsoft account \u00B7 online servers too"))
                                                    .id("selected-account-kind")))));
    auto panel = glass_account_card(shared, work, heads, context, window);
    // At a viewport width of 1280 the cards stand side by side, the panel fixed at 360 and the
    // selected account taking the rest, no less than 280. At 1279 they are stacked, the selected
    // account on top.
    if (shared.viewport_width >= 1280) {
        return div().id("accounts-section").flex_row().gap(8)
            .child(std::move(card).flex_1().min_w(280))
            .child(std::move(panel).w(360).flex_shrink_0().flex_grow_0());
    }
    return div().id("accounts-section").flex_col().gap(16).child(std::move(card)).child(std::move(panel));
}

// Also used alone when no account is selected, so it must work with an empty list: the rows are
// then left out and the headline may change.
Element glass_account_card(shared_state::Shared const& shared, account_jobs::AccountJobs const& work,
                           launcher::HeadCache const& heads, launcher::PageContext const& context, AccountsWindow const& window) {
    bool has_accounts = !shared.accounts.accounts.empty();
    bool client_id = launcher::can_sign_in();
    // The section's title stands unless there are no accounts, none is being signed in again and
    // this copy can sign in. With no accounts and no way to sign in, the headline is therefore
    // "Microsoft account".
    auto section = sign_in_section(shared, work, context, window);
    // A copy that can't sign in offers no online play in its headline.
    auto title = !has_accounts && !work.signing_in_again() && client_id ? tr_text("Play online with your Microsoft account")
                                                                         : section.title;
    auto card = div().id("account-card").flex_col().rounded(16).bg(ink(0.045f)).border(1).border_color(ink(0.1f)).p(24);
    if (has_accounts) {
        // The card is narrow: each row's buttons go on a line of their own.
        auto& stacked = widgets::stacked_rows_flag();
        // The flag is reached by reference and outlives this call, so it is set only around the
        // building of the list. Left on, it would stack rows built later elsewhere.
        bool earlier = std::exchange(stacked, true);
        auto list = account_list(shared, work, heads, window);
        // Puts back the earlier value, not false, so a caller that had already asked for stacked
        // rows keeps them.
        stacked = earlier;
        // The negative margins take back 16 of the card's padding of 24, so the rows start 8 from
        // its top and sides.
        card = std::move(card).child(div().mt(-16).mx(-16).mb(16).child(std::move(list)));
    }
    card = std::move(card)
               .child(sign_in::microsoft_logo(36))
               .child(div().mt(20).font_family("Bricolage Grotesque Display").text_size(22).line_height(ui::line_px(27.5f))
                          .font_weight(FontWeight::Semibold).text_color(ink(1)).child(ui::text(title).id("sign-in-title")))
               .child(div().mt(8).text_size(14).line_height(ui::line_px(21.7f)).text_color(ink(0.65f)).child(std::move(section.status)));
    // The large button replaces the section's buttons when a fresh sign-in can start, and asks for
    // the same thing as the small one. Once a sign-in runs or an account is being signed in again,
    // the section's buttons are used, since they include Cancel.
    if (client_id && !account_jobs::sign_in_running(work.sign_in()) && !work.signing_in_again()) {
        card = std::move(card).child(sign_in::glass_sign_in_button("glass-sign-in", 48).mt(24).w_full().on_click(
            asks([sign_in = window.sign_in] { sign_in(std::nullopt); })));
    } else if (section.buttons) {
        card = std::move(card).child(div().mt(20).child(std::move(*section.buttons)));
    }
    // The note about the browser page is drawn only where a sign-in can be started.
    if (client_id) {
        card = std::move(card).child(div().mt(12).text_size(12).line_height(ui::line_px(18)).text_color(ink(0.45f)).child(
            ui::text(tr_text("Microsoft's own page opens in your browser. Varneth never sees your password."))));
    }
    return card;
}

}  // namespace varneth::settings_page::accounts
