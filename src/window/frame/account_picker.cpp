/*
 * Builds the account control: a button showing the chosen account, the menu hanging from it, and
 * in the glass look a sign-in button while no account is chosen. The menu is drawn while
 * `nav.open_menu` holds its key, so the handlers change that state through the handle and refresh
 * the window, and the next build follows it. A press outside the menu closes it and leaves its
 * position in `nav.menu_dismiss`; a click on the button then compares its own press with that note
 * before it toggles anything.
 */
#include <bit>

#include "services/account/accounts.hpp"
#include "services/i18n/i18n.hpp"
#include "window/shell/shell.hpp"
#include "window/blocks/blocks.hpp"
#include "window/frame/chrome_text.hpp"
#include "window/frame/frame.hpp"
#include "window/scenery/art/art.hpp"
#include "window/glass_ui/glass_ui.hpp"
#include "window/widgets/widgets.hpp"
#include "window/launcher/accounts.hpp"
#include "window/settings_page/sign_in/sign_in.hpp"
#include "window/scenery/glass/glass.hpp"

namespace varneth::frame {

using detail::tr;

using ui::div;
using ui::Element;

namespace {

// Serves both as the value of `nav.open_menu` while this menu is open and as the menu element's
// id. `nav.menu_dismiss` carries it too, so the note of another menu is not taken for this one's.
constexpr std::string_view k_account_menu = "account-menu";

// The account's tile: the player's face once its head is known, else the "user"
// placeholder at 0.6 of the tile, on the head tile's background.
Element head_tile(Launcher const& launcher, std::optional<account::records::Account> const& account, float size, float radius) {
    auto const& palette = launcher.shared.palette;
    auto tile = div().flex().items_center().justify_center().flex_grow_0().flex_shrink_0().w(size).h(size).rounded(radius)
                    .overflow_hidden().bg(palette.glass ? glass_ui::ink(0.07f) : palette.control_fill().rgba());
    if (auto face = account_face(launcher.caches.profile_heads, account ? std::optional(account->uuid) : std::nullopt, size, launcher.shared.window_scale)) {
        return std::move(tile).child(ui::img(std::move(face)).id("account-face").w(size).h(size));
    }
    auto colour = palette.glass ? glass_ui::ink(0.55f) : palette.ink_muted().rgba();
    // The blocks look's button without an account holds the icon at its own 16 px.
    float icon = !account && !palette.glass ? 16 : size * 0.6f;
    // A 30 px menu tile gets an 18 px icon; the blocks button's 28 px tile without an account gets
    // 16 px instead of 16.8.
    return std::move(tile).child(ui::icon("icons/user.svg").id("account-placeholder").w(icon).h(icon).text_color(colour));
}

// A press outside the open menu closes it and is remembered, so the account button
// under that press does not open the menu again.
void dismiss_account_menu(Launcher& launcher, ui::Point position) {
    // With this menu already closed, or another one open, nothing may be noted: a stray note could
    // make `toggle_account_menu` ignore a later press at the same point.
    if (launcher.nav.open_menu != k_account_menu) return;
    launcher.nav.open_menu.reset();
    launcher.nav.menu_dismiss = std::pair(std::string(k_account_menu), position);
}

// Builds the open menu: one row for each loaded account, in the list's order, then "Manage
// accounts". The handlers run after this function has returned, so they hold copies of the handle
// and of the uuid, not references to locals.
Element account_menu(Launcher const& launcher, Handle const& handle) {
    auto const& palette = launcher.shared.palette;
    auto selected = account::find_account(launcher.shared.accounts);
    auto menu = (palette.glass ? scenery::glass::panel(16) : div().bg(palette.panel_fill().rgba()).border(2)
                                                                  .border_color(palette.edge().rgba()))
                    .id(std::string(k_account_menu)).focus_trap().w(palette.glass ? 250 : 280).p(6).flex_col()
                    .on_mouse_down_out([handle](ui::MouseDownEvent const& e, ui::EventContext& c) {
                        best_effort(handle.update([&](Launcher& l) { dismiss_account_menu(l, e.position); }));
                        c.window().refresh();
                    })
                    // Keys inside an overlay stay there: Escape closes the menu here.
                    .on_key_down([handle](ui::KeyDownEvent const& key, ui::EventContext& c) {
                        // Other keys return before `stop_propagation`, so this handler does not
                        // consume them.
                        if (key.key != "escape") return;
                        best_effort(handle.update([](Launcher& l) { l.nav.open_menu.reset(); }));
                        // Without this the same Escape would travel on to the handlers further
                        // out, which could act on it a second time.
                        c.stop_propagation();
                        c.window().refresh();
                    });
    // Shared by the last row of both looks. The menu's key is cleared along with the move to the
    // accounts section, or the menu would still count as open over it.
    auto manage = [handle](ui::ClickEvent const&, ui::EventContext& c) {
        best_effort(handle.update([](Launcher& l) {
            l.nav.open_menu.reset();
            launcher::open_settings_at(l, launcher::k_accounts_section);
        }));
        c.window().refresh();
    };
    // Numbers the row ids and, after the loop, tells whether there was any account at all.
    std::size_t n = 0;
    for (auto const& entry : launcher.shared.accounts.accounts) {
        // Compared by uuid, not by name; with no selected account no row is marked.
        bool chosen = selected && selected->uuid == entry.uuid;
        // The id is only a position ("account-pick-0" for the first row), while the click carries
        // its own copy of the uuid: `toggle_account_menu` replaces the account list, so an index
        // or a reference into it could go stale.
        auto row = div().id("account-pick-" + std::to_string(n++)).flex_row().items_center().cursor_pointer().tab_index(0)
                       .px(10)
                       .on_click([handle, uuid = entry.uuid](ui::ClickEvent const&, ui::EventContext& c) {
                           best_effort(handle.update([&](Launcher& l) {
                               l.nav.open_menu.reset();
                               launcher::select_account(l, uuid);
                           }));
                           c.window().refresh();
                       });
        if (palette.glass) {
            // `min_w(0)` lets the text column shrink below the width of its text. Without it a
            // long name would push the tick out of the row instead of being truncated.
            row = std::move(row).gap(12).h(48).rounded(10).hover([](ui::Style& s) { s.background = glass_ui::ink(0.07f); })
                      .child(head_tile(launcher, entry, 30, 8))
                      .child(div().flex_col().flex_1().min_w(0)
                                 .child(glass_ui::text(entry.name, 14, ui::FontWeight::Medium, 1).truncate())
                                 .child(glass_ui::text(tr("Microsoft"), 12, ui::FontWeight::Normal, 0.5f)));
            if (chosen) {
                row = std::move(row).child(ui::icon("icons/glass/tick-02.svg").w(16).h(16)
                                               .text_color(ui::Rgba::hex(palette.accent_set.accent, 1)));
            }
            row = glass_ui::focus_ring(std::move(row), palette);
        } else {
            // The blocks look marks the chosen account with a small square of its
            // selection colour at the row's end.
            auto hover = palette.hover_fill().rgba();
            // `hover` is captured by value because the style callback can run after this loop
            // pass, when the local colour no longer exists.
            row = std::move(row).justify_between().gap(8).h(46).hover([hover](ui::Style& s) { s.background = hover; })
                      .child(head_tile(launcher, entry, 24, 0))
                      .child(div().flex_col().flex_1().min_w(0)
                                 .child(widgets::type_text("label").text_color(palette.ink().rgba()).truncate()
                                            .child(ui::text(entry.name)))
                                 .child(widgets::type_text("caption").text_color(palette.ink_muted().rgba()).truncate()
                                            .child(ui::text(tr("Microsoft")))));
            // Kept from shrinking, so a long name gives way and the square stays 6 px wide.
            if (chosen) row = std::move(row).child(div().id("account-chosen").flex_shrink_0().w(6).h(6).bg(palette.primary_fill().rgba()));
        }
        menu = std::move(menu).child(std::move(row));
    }
    if (!palette.glass) {
        auto title = palette.ink().rgba();
        // The rule parts the accounts from "Manage accounts"; with no account it
        // would part nothing from it.
        if (n > 0) menu = std::move(menu).child(div().h(1).my(6).flex_shrink_0().bg(palette.edge().rgba()));
        return std::move(menu)
            .child(div().id("account-manage").flex_row().items_center().h(32).px(10).cursor_pointer().tab_index(0).text_size(13)
                       .text_color(palette.ink_muted().rgba()).hover([title](ui::Style& s) { s.text.color = title; })
                       .child(ui::text(tr("Manage accounts")))
                       .on_click(manage));
    }
    // The glass look sets this row apart with a 4 px gap in place of the rule, and keeps the id it
    // has in the blocks look.
    return std::move(menu).child(
        div().mt(4).child(glass_ui::menu_item("account-manage", "user", tr("Manage accounts"), false, palette).on_click(manage)));
}

}  // namespace

// Opens or closes the menu; `pointer` is where the mouse went down, empty for a keyboard click.
// Example: the menu is open and the button is pressed at (900, 20). `dismiss_account_menu` closes
// the menu and notes that point, then the click arrives with the same point and returns, so the
// menu stays closed. Without the note the click would find no open menu and open it again.
void toggle_account_menu(Launcher& launcher, std::optional<ui::Point> pointer) {
    // Taken out before any check, so a note counts for one call at most and a later press at the
    // same point opens the menu as usual.
    auto dismissed = std::exchange(launcher.nav.menu_dismiss, std::nullopt);
    // The points must be exactly equal, which holds when both come from the same mouse press.
    // Without a pointer the note is dropped and the toggle goes on.
    if (dismissed && dismissed->first == k_account_menu && pointer && *pointer == dismissed->second) return;
    // Still open here means that no outside press closed it first.
    if (launcher.nav.open_menu == k_account_menu) {
        launcher.nav.open_menu.reset();
        return;
    }
    launcher.nav.open_menu = std::string(k_account_menu);
    // Loaded again at each opening; the menu's rows and the button's chosen account are both read
    // from this list when the window is next built.
    launcher.shared.accounts = account::load_accounts();
    // Comes after the load, so that the refresh can see the new list. Where the context starts no
    // workers, the tiles make do with the heads already cached.
    if (launcher.context.start_workers) launcher.refresh_profile_heads();
}

// In the glass look the parts follow the window's width: the name shows from 1000 px and the kind
// line from 1180 px, while below 1000 px the name moves into a tooltip. At 1100 px, for example,
// the name stands alone and is cut at 100 px.
Element account_picker(Launcher const& launcher, Handle const& handle) {
    auto const& palette = launcher.shared.palette;
    float width = launcher.shared.viewport_width;
    auto selected = account::find_account(launcher.shared.accounts);
    bool open = launcher.nav.open_menu == k_account_menu;
    auto button = (palette.glass ? div().id("account").flex_row().items_center().gap(10).cursor_pointer().tab_index(0)
                                 : shell::chip("account", palette))
                      .on_click([handle](ui::ClickEvent const& e, ui::EventContext& c) {
                          // The position of the press is passed on, not that of the release: it is
                          // what `dismiss_account_menu` noted, so the two match even if the mouse
                          // moved before the button came up.
                          std::optional<ui::Point> at;
                          if (!e.from_keyboard) at = e.down.position;
                          best_effort(handle.update([&](Launcher& l) { toggle_account_menu(l, at); }));
                          c.window().refresh();
                      });
    std::string name = selected ? selected->name : std::string();
    // A copy that can't sign in offers no sign-in: the chip says so, Accounts says why.
    std::string kind = tr(selected ? "Microsoft account" : launcher::can_sign_in() ? "Sign in with Microsoft" : "No Microsoft sign-in");
    if (palette.glass) {
        button = std::move(button).h(44).pl(8).pr(12).rounded(12).bg(glass_ui::ink(open ? 0.12f : 0.06f))
                     .child(head_tile(launcher, selected, 26, 7));
        // An open button gets no hover fill, since 0.09 would replace its 0.12 and make it fainter
        // under the pointer.
        if (!open) button = std::move(button).hover([](ui::Style& s) { s.background = glass_ui::ink(0.09f); });
        // With no account neither branch applies: the glass button is then just the placeholder
        // and the arrow, and the words are left to the sign-in button.
        if (selected && width >= 1000) {
            auto column = div().id("account-text").flex_col().min_w(0).max_w(width < 1180 ? 100 : 150)
                              .child(glass_ui::text(name, 14, ui::FontWeight::Semibold, 1).line_height(ui::line_px(17)).truncate());
            if (width >= 1180) {
                column = std::move(column).child(glass_ui::text(kind, 12, ui::FontWeight::Normal, 0.55f).line_height(ui::line_px(15)));
            }
            button = std::move(button).child(std::move(column));
        } else if (selected) {
            button = std::move(button).tooltip(glass_ui::Tip{name});
        }
        auto arrow = ui::icon("icons/glass/arrow-down-01.svg").id("account-arrow").w(16).h(16).ml(4).text_color(glass_ui::ink(0.5f));
        if (open) arrow = std::move(arrow).rotate_180();
        button = glass_ui::focus_ring(std::move(button).child(std::move(arrow)), palette);
    } else {
        // Room for the kind line of the longer languages ("Se connecter avec Microsoft")
        // beside the head: 200 px would cut them where the English fits.
        button = std::move(button).max_w(240)
                     .child(div().relative().child(head_tile(launcher, selected, 28, 0)));
        // The text takes its own width first, then less under the button's 240 px: from
        // no width at all it would show the grey plate alone. With no account there is no
        // name: the kind line stands alone, centred beside the head, rather than under an
        // empty name row on the chip's bottom edge.
        auto text = div().id("account-text").relative().flex_col().justify_center().grow().shrink().min_w(0).overflow_hidden();
        if (!name.empty()) {
            text = std::move(text).child(div().text_size(14).font_weight(ui::FontWeight::Semibold).line_height(ui::line_px(16))
                                             .text_color(palette.ink().rgba()).truncate().child(ui::text(name)));
        }
        button = std::move(button).child(std::move(text).child(div().text_size(12).line_height(ui::line_px(17))
                                                                   .text_color(palette.ink_muted().rgba()).truncate()
                                                                   .child(ui::text(kind))));
    }
    // Relative, so that the menu's absolute offsets are measured from this section.
    auto section = div().relative().flex_row().flex_grow_0().flex_shrink_0().items_center().gap(8).child(std::move(button));
    // Drawn above the page, hanging from the section's right edge.
    if (open) {
        // In the glass look 52 px puts the menu 8 px below the 44 px button.
        section = std::move(section).child(ui::overlay(account_menu(launcher, handle)).absolute().top(palette.glass ? 52 : 46)
                                               .right(0).anchor(ui::Corner::TopRight).priority(1));
    }
    // The blocks look gets no second button: its chip already carries the sign-in words, and a
    // click on it opens the menu.
    if (palette.glass && !selected && launcher::can_sign_in()) {
        auto sign_in = div().id("topbar-sign-in").flex_row().items_center().gap(10).h(44).px(width < 1000 ? 14 : 16).rounded(12)
                           .bg(glass_ui::ink(0.08f)).hover([](ui::Style& s) { s.background = glass_ui::ink(0.14f); })
                           .cursor_pointer().tab_index(0)
                           .child(settings_page::sign_in::microsoft_logo(16))
                           .on_click([handle](ui::ClickEvent const&, ui::EventContext& c) {
                               // Settings lists the account once it is signed in; the sign-in
                               // panel shows over it meanwhile.
                               best_effort(handle.update([](Launcher& l) {
                                   l.switch_page(launcher::SettingsPage);
                                   launcher::request_sign_in(l);
                               }));
                               c.window().refresh();
                           });
        // Below 1000 px the logo stands alone and the words become its tooltip: 14 px of padding
        // on each side of the 16 px logo makes 44 px, as wide as the button is high.
        sign_in = width < 1000 ? std::move(sign_in).tooltip(glass_ui::Tip{tr("Sign in with Microsoft")})
                               : std::move(sign_in).child(glass_ui::text(tr("Sign in with Microsoft"), 14, ui::FontWeight::Medium, 1));
        sign_in = glass_ui::focus_ring(std::move(sign_in), palette);
        section = std::move(section).child(std::move(sign_in));
    }
    return section;
}

}  // namespace varneth::frame
