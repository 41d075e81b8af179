// The network panel: the address friends on this network type, Tailscale's state, and
// the "Invite a friend" panel that shares the server over Tailscale.
#include <nlohmann/json.hpp>

#include "servers/tailscale/acl_sharing.hpp"
#include "services/i18n/i18n.hpp"
#include "window/glass_toast/clipboard.hpp"
#include "window/glass_ui/glass_ui.hpp"
#include "window/launcher/text_fields.hpp"
#include "window/servers_view/server_panels.hpp"

namespace varneth::servers_view::detail {

using launcher::text_input;
using ui::div;
using ui::Element;
namespace sp = servers_page;

namespace {

// Shared by copy_button and the address icon in network_panel. Both test that the time since the
// copy is strictly less than this, so at exactly two seconds the mark is already gone.
constexpr auto k_copied_for = std::chrono::seconds(2);

// The one road to the clipboard for the page's copy buttons.
void copy_text(Launcher& l, std::string const& text) {
    // The ops pointer is dereferenced for the call, so it must be tested first; without it nothing
    // is put on the clipboard. No toast is asked for, because the buttons show the copy themselves
    // through their label or icon.
    if (l.context.ops) glass_toast::copy_to_clipboard(*l.context.ops, {text}, glass_toast::CopyToast::None);
}

// The copied state lives in servers.share and not in the button: one text and one time for all the
// buttons made here. They are matched by text, not by id, so copying a second text turns the first
// button back to "Copy" at once, and two buttons with the same text would both read "Copied".
Element copy_button(Launcher const& launcher, std::string const& id, std::string const& text) {
    auto const& share = launcher.servers.share;
    // With a copy made at 10.0 s, a drawing at 11.9 s says "Copied" and one at 12.0 s says "Copy".
    // The stored text has to match as well, or a copy of another text would mark this button.
    bool copied = share.copied_text == text && launcher.now() - share.copied_at < k_copied_for;
    // The text is captured by value, because the handler runs after this function has returned and
    // its reference parameter may be gone.
    return action_button(launcher, id, copied ? "Copied" : "Copy", widgets::ButtonKind::Secondary, true, [text](Launcher& l) {
        copy_text(l, text);
        l.servers.share.copied_text = text;
        l.servers.share.copied_at = l.now();
    });
}

// A caption in the palette's muted ink, used for the explanations in the Tailscale part so that
// they stay quieter than the addresses and states around them.
Element muted(Launcher const& launcher, std::string text) {
    return caption(launcher, std::move(text), launcher.palette.ink_muted().rgba());
}

// Takes the finished column and hands it back with the current notice as its last child, or
// unchanged when there is none. Both ways out of sharing_panel go through here, so a notice shows
// with or without a token. A kind that is neither None nor Error is drawn in soft ink.
Element status_line(Launcher const& launcher, Element container) {
    auto const& share = launcher.servers.share;
    if (share.notice_kind == sp::NoticeKind::None) return container;
    auto colour = share.notice_kind == sp::NoticeKind::Error ? launcher.palette.danger.rgba() : launcher.palette.ink_soft().rgba();
    return std::move(container).child(caption(launcher, share.notice, colour).id("ts-notice"));
}

// The date of a `created` text: its first ten bytes, none when they don't end a character.
std::string made_date(std::string const& created) {
    // This keeps the later cut at ten bytes in range. A shorter text gives an empty date, and the
    // row then reads just "Made ".
    if (created.size() < 10) return {};
    // A byte whose top two bits are 10 continues a UTF-8 character, so cutting before it would
    // leave half a character. For "abcdefghijk" byte 10 is 'k', 0x6B, and 0x6B & 0xC0 is 0x40, so
    // the result is "abcdefghij"; had it been 0xA9, the mask would give 0x80 and the result would
    // be empty. A text of exactly ten bytes has nothing after the cut to test.
    if (created.size() > 10 && (static_cast<unsigned char>(created[10]) & 0xC0) == 0x80) return {};
    return created.substr(0, 10);
}

// Draws one row per invite with a button that ends it. The caller leaves this out for an empty
// list, which would otherwise show as a bare border.
Element invite_rows(Launcher const& launcher, std::vector<sp::Invite> const& invites) {
    auto const& palette = launcher.palette;
    auto column = div().id("ts-invites").flex_col().border(1).border_color(glass_ui::ink(0.08f)).w_full();
    for (std::size_t i = 0; i < invites.size(); ++i) {
        auto const& invite = invites[i];
        // The first match wins: the login that accepted outranks the email the invite was sent to,
        // so an invite sent by email changes from "Sent to" to "Shared with" once a login is
        // known.
        std::string title = invite.accepted_by_login ? "Shared with " + *invite.accepted_by_login
                            : invite.email         ? "Sent to " + *invite.email + ", not accepted yet"
                                                   : "Link not used yet";
        std::string date = made_date(invite.created);
        // The position only makes the id distinct within the list. The handler holds a copy of the
        // whole invite, so it still withdraws the one that was drawn if the list has been replaced
        // by the time of the click.
        auto button = action_button(launcher, "ts-revoke-" + std::to_string(i), invite.accepted ? "Stop sharing" : "Withdraw",
                                    widgets::ButtonKind::Ghost, !launcher.servers.share.busy, [invite](Launcher& l) {
                                        sp::withdraw_invite(l.servers.share, invite, sp::tailscale_post(l.servers_post()));
                                    });
        column = std::move(column).child(widgets::setting_row(title, "Made " + date, std::move(button), palette));
    }
    return column;
}

// Precondition: share.acl is set, since it is dereferenced without a test; sharing_panel checks it
// before calling. It holds either an error text or the controls that were read, and what is
// offered then depends on how acl_sharing_state classes the document for this host and port.
Element access_controls(Launcher const& launcher, std::string const& host, std::uint16_t port) {
    auto const& share = launcher.servers.share;
    auto const& palette = launcher.palette;
    auto column = div().id("ts-access").flex_col().gap(8).mt(4).w_full();
    if (auto const* error = std::get_if<std::string>(&*share.acl)) {
        return std::move(column).child(muted(launcher, "Couldn't read your access controls: " + *error));
    }
    auto const& controls = std::get<sp::AccessControls>(*share.acl);
    // Controls without a document give an empty column: there is nothing to class and no edit to
    // offer.
    if (!controls.document) return column;
    auto const& document = *controls.document;
    auto ui_text = [&](std::string text) {
        return widgets::type_text("ui").text_color(palette.ink().rgba()).child(ui::text(std::move(text)));
    };
    // Default and Shared return from inside their case. Custom alone breaks out, to the snippet
    // below the switch, so a new state must return too or it will be shown as Custom.
    switch (tailscale::acl_sharing_state(document, host, port)) {
        case tailscale::AclState::Default: {
            column = std::move(column).child(ui_text(
                "Friends you share this computer with can reach all of it, not only Minecraft (Tailscale's default)."));
            // Limiting takes two presses. The first only sets confirm_limit, and the next drawing
            // then shows what will change, with a button to go on and one to cancel; no change is
            // sent before the second press.
            if (!share.confirm_limit) {
                return std::move(column).child(action_button(launcher, "ts-limit", "Limit them to Minecraft",
                                                             widgets::ButtonKind::Secondary, !share.busy,
                                                             [](Launcher& l) { l.servers.share.confirm_limit = true; }));
            }
            // The edited document is worked out while drawing, from the same read that was just
            // classed, and it is captured with that read's entity tag. The two must stay a pair,
            // as an entity tag stands for one version of a document.
            auto limited = tailscale::share_server_in_acl(document, host, port);
            auto tag = controls.entity_tag;
            return std::move(column)
                .child(muted(launcher, "This changes your tailnet's access controls: the rule that lets everyone reach "
                                       "everything becomes one for your own devices and members, and friends you share with "
                                       "reach only " + host + ":" + std::to_string(port) + "."))
                .child(div().flex_row().gap(8)
                           .child(action_button(launcher, "ts-limit-go", "Change the access controls",
                                                widgets::ButtonKind::Primary, limited.has_value(), [limited, tag](Launcher& l) {
                                                    // The handler dereferences limited, which is why the
                                                    // button's enabled flag is limited.has_value(). Keep
                                                    // the two together when changing either.
                                                    sp::change_access_controls(
                                                        l.servers.share, *limited, tag,
                                                        "Done: friends you share this computer with reach only the "
                                                        "Minecraft server.",
                                                        sp::tailscale_post(l.servers_post()));
                                                }))
                           .child(action_button(launcher, "ts-limit-cancel", "Cancel", widgets::ButtonKind::Ghost, true,
                                                [](Launcher& l) { l.servers.share.confirm_limit = false; })));
        }
        case tailscale::AclState::Shared: {
            // The way back follows the same pattern: the edit is made while drawing and travels
            // with its tag. When no edit comes out, the state line is still shown and only the
            // button is disabled.
            auto opened = tailscale::unshare_server_in_acl(document, host, port);
            auto tag = controls.entity_tag;
            return std::move(column).child(
                div().flex_row().items_center().gap(12)
                    .child(div().w(6).h(6).bg(palette.success.rgba()))
                    .child(ui_text("Friends you share with reach only the Minecraft server (port " + std::to_string(port) + ")."))
                    .child(action_button(launcher, "ts-unlimit", "Remove the limit", widgets::ButtonKind::Ghost,
                                         !share.busy && opened.has_value(), [opened, tag](Launcher& l) {
                                             sp::change_access_controls(l.servers.share, *opened, tag,
                                                                        "Tailscale's default access controls are back.",
                                                                        sp::tailscale_post(l.servers_post()));
                                         })));
        }
        case tailscale::AclState::Custom: break;
    }
    // Only the Custom state gets here. One string is both shown and copied, so what lands on the
    // clipboard is what the user has read.
    auto snippet = tailscale::acl_snippet(host, port);
    return std::move(column)
        .child(ui_text("Your access controls are your own, so Varneth leaves them alone. To keep shared friends to "
                       "Minecraft, add this rule in the admin console:"))
        .child(div().p(12).bg(glass_ui::ink(0.08f)).font_family("Geist Mono").text_size(12)
                   .text_color(palette.ink_soft().rgba()).child(ui::text(snippet)))
        .child(div().flex_row().gap(8)
                   .child(copy_button(launcher, "ts-snippet-copy", snippet))
                   .child(action_button(launcher, "ts-acls", "Open access controls", widgets::ButtonKind::Ghost, true,
                                        [](Launcher& l) { l.servers.work.open_link("https://login.tailscale.com/admin/acls/file"); })));
}

// Has two faces, chosen by the token's state: without a token, an explanation and the form for
// one; with it, invitations, existing shares and access controls. The host and port are only
// passed on to access_controls.
Element sharing_panel(Launcher& launcher, ui::Window& window, std::string const& host, std::uint16_t port) {
    auto const& share = launcher.servers.share;
    auto column = div().id("ts-sharing").flex_col().gap(10).w_full();
    // Any state other than Present ends in the early return below, so the parts that need the
    // token are not drawn.
    if (share.token_state != sp::TokenState::Present) {
        column = std::move(column).child(muted(
            launcher, tr("Share this computer with a friend: they get it in their own Tailscale, and nothing else of yours. "
                         "Do it in Tailscale's admin console (Machines, this computer, Share), or here with an access token "
                         "you make there.")));
        if (!share.token_form_open) {
            column = std::move(column).child(
                div().flex_row().gap(8)
                    .child(action_button(launcher, "ts-console", "Open the admin console", widgets::ButtonKind::Ghost, true,
                                         [](Launcher& l) { l.servers.work.open_link("https://login.tailscale.com/admin/machines"); }))
                    .child(action_button(launcher, "ts-token", "Use an access token…", widgets::ButtonKind::Ghost, true,
                                         [](Launcher& l) {
                                             l.servers.share.token_form_open = true;
                                             // Clears the old message, which status_line would
                                             // otherwise go on showing under the newly opened
                                             // form.
                                             l.servers.share.notice_kind = sp::NoticeKind::None;
                                         })));
        } else {
            // Save reads no text itself. It submits the field by its key, so the key must be the
            // same one given to text_input; the invitation field further down works the same way.
            column = std::move(column)
                         .child(div().flex_row().items_center().gap(8)
                                    .child(text_input(launcher, sp::k_token_field, std::string(sp::k_token_prefix) + "…", window, 300))
                                    .child(action_button(launcher, "ts-token-save", "Save", widgets::ButtonKind::Secondary, true,
                                                         [](Launcher& l) { launcher::submit_text_field(l, sp::k_token_field); }))
                                    .child(action_button(launcher, "ts-keys", "Make a token", widgets::ButtonKind::Ghost, true,
                                                         [](Launcher& l) {
                                                             l.servers.work.open_link("https://login.tailscale.com/admin/settings/keys");
                                                         })))
                         .child(muted(launcher, tr("Settings, Keys, Generate access token. It's kept in this computer's "
                                                   "keychain and only sent to Tailscale.")));
        }
        return status_line(launcher, std::move(column));
    }
    column = std::move(column)
                 .child(div().flex_row().items_center().gap(8)
                            .child(text_input(launcher, sp::k_invite_field, "Their email (optional)", window, 260))
                            .child(action_button(launcher, "ts-invite", "Make an invitation", widgets::ButtonKind::Secondary,
                                                 !share.busy,
                                                 [](Launcher& l) { launcher::submit_text_field(l, sp::k_invite_field); })))
                 .child(muted(launcher, tr("One invitation per friend. With an email Tailscale sends it; without, send them "
                                           "the link. They accept it in their own Tailscale account.")));
    if (share.fresh_invite) {
        column = std::move(column).child(div().flex_row().items_center().gap(10)
                                             .child(caption(launcher, share.fresh_invite->invite_link, launcher.palette.ink().rgba())
                                                        .font_family("Geist Mono"))
                                             .child(copy_button(launcher, "ts-fresh-copy", share.fresh_invite->invite_link)));
    }
    // Three cases: unset draws nothing, a text is shown as an error, and a list becomes rows if it
    // has any. The error is tested first because std::get for the list would throw while the
    // variant holds the text.
    if (share.shares) {
        if (auto const* error = std::get_if<std::string>(&*share.shares)) {
            column = std::move(column).child(caption(launcher, *error, launcher.palette.danger.rgba()));
        } else if (auto const& invites = std::get<std::vector<sp::Invite>>(*share.shares); !invites.empty()) {
            column = std::move(column).child(invite_rows(launcher, invites));
        }
    }
    // This test is what access_controls relies on when it dereferences share.acl.
    if (share.acl) column = std::move(column).child(access_controls(launcher, host, port));
    column = std::move(column).child(action_button(launcher, "ts-forget", "Forget the access token", widgets::ButtonKind::Ghost,
                                                   true, [](Launcher& l) { sp::forget_token(l.servers.share); }));
    return status_line(launcher, std::move(column));
}

// Goes through the possible Tailscale states one at a time, each returning its own short text,
// until only a running Tailscale is left; only that one has an address to share and a sharing
// panel.
Element tailscale_block(Launcher& launcher, ui::Window& window, std::uint16_t port) {
    auto const& share = launcher.servers.share;
    auto column = div().id("tailscale").flex_col().gap(8).w_full();
    // An unset status means that no answer has come yet, which is different from NotInstalled
    // below.
    if (!share.status) return std::move(column).child(muted(launcher, tr("Looking for Tailscale…")));
    if (std::holds_alternative<tailscale::NotInstalled>(*share.status)) {
        return std::move(column).child(muted(launcher, tr("Friends elsewhere can join through Tailscale, a private network "
                                                          "of your own. It isn't installed on this computer.")));
    }
    if (auto const* problem = std::get_if<tailscale::Problem>(&*share.status)) {
        return std::move(column).child(muted(launcher, problem->message)).child(muted(launcher, tailscale::tailscale_hint()));
    }
    if (std::holds_alternative<tailscale::NeedsLogin>(*share.status)) {
        return std::move(column).child(muted(launcher, tailscale::tailscale_hint()));
    }
    // std::get throws when the variant holds something else, so every other alternative has to be
    // returned above this line. A new alternative needs its own branch there.
    auto const& running = std::get<tailscale::Running>(*share.status);
    // The address for friends already joins host and port, while the sharing panel gets the IPv4
    // address and the port apart, because the access rule is built from the two.
    auto address = sp::share_address(running, port);
    return std::move(column)
        .child(div().flex_row().items_center().gap(8)
                   .child(widgets::type_text("ui").font_family("Geist Mono").text_color(launcher.palette.ink().rgba())
                              .child(ui::text(address)))
                   .child(copy_button(launcher, "ts-address-copy", address)))
        .child(glass_ui::section_label(tr("Invite a friend")))
        .child(sharing_panel(launcher, window, sp::tailscale_ipv4(running), port))
        .child(muted(launcher, tr("Varneth never turns on Funnel: the server isn't put on the public internet, only shared "
                                  "with the people you invite.")));
}

}  // namespace

// Used by both looks of the Servers page. The address for the local network comes first and
// doesn't depend on Tailscale; the Tailscale block under it gets the port of the same server.
Element network_panel(Launcher& launcher, ui::Window& window) {
    auto& page = launcher.servers;
    auto const& palette = launcher.palette;
    auto address = sp::lan_share_address(page, launcher.now());
    // Kept apart from the share state used by copy_button, so copying here doesn't reset a
    // "Copied" label in the Tailscale block. The time is unset until the first copy, hence the
    // test before it is read.
    bool copied = page.lan_copied_at && launcher.now() - *page.lan_copied_at < k_copied_for;
    std::string icon = copied ? "tick-02" : "copy-01";
    // The icon's id is its file name, so the tick and the copy icon count as two elements. The
    // handler copies the address that was drawn, even if a later drawing would show another.
    auto copy = div().id("address-copy").flex_row().items_center().justify_center().w(32).h(32).cursor_pointer()
                    .child(ui::icon("icons/glass/" + icon + ".svg").id(icon).size(16).text_color(palette.ink_soft().rgba()))
                    .on_click(on_launcher(launcher, [address](Launcher& l) {
                        copy_text(l, address);
                        l.servers.lan_copied_at = l.now();
                    }));
    // The tick turns back into the copy icon after its two seconds.
    if (copied) window.refresh();
    return div().id("server-network").flex_col().gap(10).w_full()
        .child(glass_ui::section_label(tr("Friends on this network")))
        .child(div().flex_row().items_center().gap(8)
                   .child(widgets::type_text("ui").font_family("Geist Mono").text_color(palette.ink().rgba())
                              .child(ui::text(address)))
                   .child(std::move(copy)))
        .child(glass_ui::section_label(tr("Friends elsewhere")))
        .child(tailscale_block(launcher, window, sp::server_port(page)));
}

}  // namespace varneth::servers_view::detail
