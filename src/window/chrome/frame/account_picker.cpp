#include <bit>

#include "services/account/accounts.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/shell/shell.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/chrome/frame/chrome_text.hpp"
#include "window/chrome/frame/frame.hpp"
#include "window/scenery/art/art.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/widgets/choice_menu.hpp"
#include "window/kit/widgets/widgets.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/settings_page/sign_in/sign_in.hpp"

namespace varneth::frame {

using detail::tr;

using ui::div;
using ui::Element;

namespace {

constexpr std::string_view k_account_menu = "account-menu";

// The account's tile: the player's face once its head is known, else the "user"
// placeholder at `icon` px (0.6 of the tile when none is given), on the head tile's
// background.
Element head_tile(shared_state::Shared const& shared, launcher::ViewCaches const& caches,
                  std::optional<account::records::Account> const& account, float size, float radius,
                  std::optional<float> icon = std::nullopt) {
    auto const& palette = shared.palette;
    auto tile = div().flex().items_center().justify_center().flex_grow_0().flex_shrink_0().w(size).h(size).rounded(radius)
                    .overflow_hidden().bg(palette.tag_fill.rgba());
    if (auto face = account_face(caches.profile_heads, account ? std::optional(account->uuid) : std::nullopt, size, shared.window_scale)) {
        return std::move(tile).child(ui::img(std::move(face)).id("account-face").w(size).h(size));
    }
    auto colour = palette.ink_muted().rgba();
    float shown = icon.value_or(size * 0.6f);
    return std::move(tile).child(ui::icon("icons/user.svg").id("account-placeholder").w(shown).h(shown).text_color(colour));
}

// A press outside the open menu closes it and is remembered, so the account button
// under that press does not open the menu again.
void dismiss_account_menu(launcher::Navigation& nav, ui::Point position) {
    if (nav.open_menu != k_account_menu) return;
    nav.open_menu.reset();
    nav.menu_dismiss = std::pair(std::string(k_account_menu), position);
}

Element account_menu(ChromeReads const& reads, ChromeLink const& link) {
    auto const& shared = reads.shared();
    auto const& caches = reads.view.caches;
    auto const& palette = shared.palette;
    auto selected = account::find_account(shared.accounts);
    auto menu = widgets::popup_panel(palette)
                    .id(std::string(k_account_menu)).focus_trap().w(palette.metrics().account_menu_width).p(6).flex_col()
                    .on_mouse_down_out([navigate = link.window.navigate](ui::MouseDownEvent const& e, ui::EventContext& c) {
                        navigate([&](launcher::Navigation& nav) { dismiss_account_menu(nav, e.position); });
                        c.window().refresh();
                    })
                    // Keys inside an overlay stay there: Escape closes the menu here.
                    .on_key_down([navigate = link.window.navigate](ui::KeyDownEvent const& key, ui::EventContext& c) {
                        if (key.key != "escape") return;
                        navigate([](launcher::Navigation& nav) { nav.open_menu.reset(); });
                        c.stop_propagation();
                        c.window().refresh();
                    });
    auto manage = [manage_accounts = link.window.manage_accounts](ui::ClickEvent const&, ui::EventContext& c) {
        manage_accounts();
        c.window().refresh();
    };
    std::size_t n = 0;
    for (auto const& entry : shared.accounts.accounts) {
        bool chosen = selected && selected->uuid == entry.uuid;
        auto const& metrics = palette.metrics();
        auto row = widgets::menu_entry("account-pick-" + std::to_string(n++),
                                       head_tile(shared, caches, entry, metrics.menu_face_size, metrics.menu_face_radius), entry.name,
                                       tr("Microsoft"), chosen, palette)
                       .on_click([pick = link.window.select_account, uuid = entry.uuid](ui::ClickEvent const&, ui::EventContext& c) {
                           pick(uuid);
                           c.window().refresh();
                       });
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
    return std::move(menu).child(
        div().mt(4).child(glass_ui::menu_item("account-manage", "user", tr("Manage accounts"), false, palette).on_click(manage)));
}

}  // namespace

bool toggle_account_menu(launcher::Navigation& nav, std::optional<ui::Point> pointer) {
    auto dismissed = std::exchange(nav.menu_dismiss, std::nullopt);
    if (dismissed && dismissed->first == k_account_menu && pointer && *pointer == dismissed->second) return false;
    if (nav.open_menu == k_account_menu) {
        nav.open_menu.reset();
        return false;
    }
    nav.open_menu = std::string(k_account_menu);
    return true;
}

Element account_picker(ChromeReads const& reads, ChromeLink const& link) {
    auto const& shared = reads.shared();
    auto const& caches = reads.view.caches;
    auto const& palette = shared.palette;
    float width = shared.viewport_width;
    auto selected = account::find_account(shared.accounts);
    bool open = reads.nav.open_menu == k_account_menu;
    auto button = (palette.glass ? div().id("account").flex_row().items_center().gap(10).cursor_pointer().tab_index(0)
                                 : shell::chip("account", palette))
                      .on_click([toggle = link.window.toggle_account_menu](ui::ClickEvent const& e, ui::EventContext& c) {
                          std::optional<ui::Point> at;
                          if (!e.from_keyboard) at = e.down.position;
                          toggle(at);
                          c.window().refresh();
                      });
    std::string name = selected ? selected->name : std::string();
    // A copy that can't sign in offers no sign-in: the chip says so, Accounts says why.
    std::string kind = tr(selected ? "Microsoft account" : launcher::can_sign_in() ? "Sign in with Microsoft" : "No Microsoft sign-in");
    auto const& metrics = palette.metrics();
    // Without an account the head holds the look's own icon size.
    auto placeholder = selected ? std::nullopt : std::optional<float>(metrics.account_signed_out_icon);
    auto head = head_tile(shared, caches, selected, metrics.account_head_size, metrics.account_head_radius, placeholder);
    if (palette.glass) {
        button = std::move(button).h(44).pl(8).pr(12).rounded(12).bg(glass_ui::ink(open ? 0.12f : 0.06f))
                     .child(std::move(head));
        if (!open) button = std::move(button).hover([](ui::Style& s) { s.background = glass_ui::ink(0.09f); });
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
                     .child(div().relative().child(std::move(head)));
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
    auto section = div().relative().flex_row().flex_grow_0().flex_shrink_0().items_center().gap(8).child(std::move(button));
    // Drawn above the page, hanging from the section's right edge.
    if (open) {
        section = std::move(section).child(ui::overlay(account_menu(reads, link)).absolute().top(palette.metrics().account_menu_top)
                                               .right(0).anchor(ui::Corner::TopRight).priority(1));
    }
    if (palette.glass && !selected && launcher::can_sign_in()) {
        auto sign_in = div().id("topbar-sign-in").flex_row().items_center().gap(10).h(44).px(width < 1000 ? 14 : 16).rounded(12)
                           .bg(glass_ui::ink(0.08f)).hover([](ui::Style& s) { s.background = glass_ui::ink(0.14f); })
                           .cursor_pointer().tab_index(0)
                           .child(settings_page::sign_in::microsoft_logo(16))
                           .on_click([sign_in = link.window.sign_in](ui::ClickEvent const&, ui::EventContext& c) {
                               sign_in();
                               c.window().refresh();
                           });
        sign_in = width < 1000 ? std::move(sign_in).tooltip(glass_ui::Tip{tr("Sign in with Microsoft")})
                               : std::move(sign_in).child(glass_ui::text(tr("Sign in with Microsoft"), 14, ui::FontWeight::Medium, 1));
        sign_in = glass_ui::focus_ring(std::move(sign_in), palette);
        section = std::move(section).child(std::move(sign_in));
    }
    return section;
}

}  // namespace varneth::frame
