// The network panel: the address friends on this network type, how friends elsewhere
// get in (Tailscale in each of its states, or a forwarded port), who is online, and the
// "Invite a friend" section that shares the server over Tailscale.
#include <nlohmann/json.hpp>

#include <algorithm>

#include "servers/tailscale/acl_sharing.hpp"
#include "servers/tailscale/tailscale_status.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "services/i18n/i18n.hpp"
#include "window/chrome/glass_toast/clipboard.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/widgets/entry_rows.hpp"
#include "window/servers/servers_view/server_panels.hpp"
#include "window/kit/widgets/notices.hpp"

namespace varneth::servers_view::detail {

using ui::div;
using ui::Element;
namespace sp = servers_page;

namespace {

// ---- The sharing section's buttons ----

void open_token_entry(sp::ServersPage& servers, ServersLinks const&) {
    // Opening the form makes `sharing_panel` replace its two buttons with the token field on the
    // next draw. The old message is cleared along with it, so an error from an earlier action
    // doesn't stand under a form nobody has submitted yet.
    servers.share.token_form_open = true;
    servers.share.message.kind = sp::MessageKind::None;
}

// The rewritten document goes with the entity tag it was read with, so a change made
// elsewhere meanwhile is refused rather than overwritten.
void limit_to_minecraft(sp::ServersPage& servers, ServersLinks const& l, nlohmann::ordered_json const& document, std::optional<std::string> const& tag) {
    // The document arrives already rewritten: `access_controls` computed it while drawing and the
    // click handler carried it here with its tag. Nothing is recomputed at click time, so the two
    // must come from the same read for the tag to guard the right text.
    sp::change_access_controls(servers.share, document, tag,
                               tr("Done: friends you share this computer with reach only the Minecraft server."),
                               sp::tailscale_post(l.post));
}

// The way back from `limit_to_minecraft`. It takes the document that `unshare_server_in_acl`
// produced while the panel was drawn, and sends it through the same call with the tag of that
// read, so it is refused in the same way when the document has changed meanwhile.
void remove_limit(sp::ServersPage& servers, ServersLinks const& l, nlohmann::ordered_json const& document, std::optional<std::string> const& tag) {
    sp::change_access_controls(servers.share, document, tag, tr("Tailscale's default access controls are back."),
                               sp::tailscale_post(l.post));
}

// A page of Tailscale's admin console, in the browser.
Click open_admin_page(ServersView const& view, char const* url) {
    // The closure keeps only the pointer, not a copy of the text, so `url` must outlive the drawn
    // button. The callers pass string literals, which do; a pointer into a temporary string would
    // dangle by the time of the click.
    return edit(view, [url](sp::ServersPage& servers, ServersLinks const&) { servers.work.open_link(url); });
}

// Shared by `copy_button` and `copied_lately`, so the blocks labels and the glass ticks last
// equally long.
constexpr auto k_copied_for = std::chrono::seconds(2);

// The one road to the clipboard for the page's copy buttons.
void copy_text(ServersLinks const& l, std::string const& text) {
    // No toast is asked for because the button that was pressed shows the result itself, as a
    // "Copied" label or a tick. Without `ops` the clipboard step is skipped.
    if (l.context.ops) glass_toast::copy_to_clipboard(*l.context.ops, {text}, glass_toast::CopyToast::None);
}

// Declared early because `copy_button` needs it for its click action, while the definition stands
// with the other click actions further down.
void copy_tailscale_text(sp::ServersPage& servers, ServersLinks const& l, std::string const& text);

// A copy button for the texts of the Tailscale section. The page remembers a single copied text
// and time, and the button recognises itself by comparing its own text with that one. Copying the
// access rule and then the invitation link therefore turns the rule's button back to "Copy" at
// once, even within the two seconds.
Element copy_button(ServersView const& view, std::string const& id, std::string const& text) {
    auto const& share = view.page.share;
    // Both halves are needed: the text picks the button, the time ends the label. A copy made at
    // 10.0 s reads "Copied" at 11.9 s and "Copy" again at 12.0 s, since the comparison is strict.
    // Time passing doesn't cause a draw, so the network functions request a refresh while a copy
    // is recent.
    bool copied = share.copied_text == text && view.links.context.now() - share.copied_at < k_copied_for;
    return action_button(view, id, copied ? "Copied" : "Copy", widgets::ButtonKind::Secondary, true,
                         edit(view, [text](sp::ServersPage& servers, ServersLinks const& l) { copy_tailscale_text(servers, l, text); }));
}

Element muted(ServersView const& view, std::string text) {
    return caption(view, std::move(text), view.shared.palette.ink_muted().rgba());
}

// Adds the outcome of the last sharing action at the foot of `container`, or hands the container
// back untouched when there is no message. In the glass look the message belongs to the internet
// card while Tailscale is stopped or signed out, and to the invite section while it runs, so call
// this in just one of them for a given state or the "ts-notice" id would appear twice.
Element status_line(ServersView const& view, Element container) {
    auto const& share = view.page.share;
    if (share.message.kind == sp::MessageKind::None) return container;
    // Only an error gets the danger colour; the other kinds that reach this point share the soft
    // ink.
    auto colour = share.message.kind == sp::MessageKind::Error ? view.shared.palette.danger.rgba() : view.shared.palette.ink_soft().rgba();
    container = std::move(container).child(caption(view, share.message.text, colour).id("ts-notice"));
    if (share.message.details.empty()) return container;
    return std::move(container).child(widgets::details_line(share.message.details, view.shared.palette));
}

// The date of a `created` text: its first ten bytes, none when they don't end a character.
std::string made_date(std::string const& created) {
    // A shorter text can't hold a full date, so the result is empty and the row reads "Made" with
    // nothing after it. The check also keeps the index and the `substr` below within the text.
    if (created.size() < 10) return {};
    // In UTF-8 a byte of the form 10xxxxxx continues a character, so a cut before it would split
    // that character. For "2024-05-01T12:00" the byte at index 10 is "T" (0x54), and 0x54 & 0xC0
    // is 0x40, so the cut is allowed and gives "2024-05-01". A text of exactly ten bytes has no
    // such byte and is taken whole.
    if (created.size() > 10 && (static_cast<unsigned char>(created[10]) & 0xC0) == 0x80) return {};
    return created.substr(0, 10);
}

// One row per invitation, in the order of the list. The row ids come from the position, so they
// shift when an earlier invitation goes away; the click action therefore doesn't rely on the
// position.
Element invite_rows(ServersView const& view, std::vector<sp::Invite> const& invites) {
    auto const& palette = view.shared.palette;
    auto column = div().id("ts-invites").flex_col().border(1).border_color(glass_ui::ink(0.08f)).w_full();
    for (std::size_t i = 0; i < invites.size(); ++i) {
        auto const& invite = invites[i];
        // The most telling fact wins: the login that accepted, then the address it was sent to,
        // and only with neither of them the plain link text. An invitation sent by email and later
        // accepted by a known login thus reads "Shared with", not "Sent to".
        std::string title = invite.accepted_by_login
                                ? i18n::tr_with("Shared with {login}", {{"login", *invite.accepted_by_login}})
                            : invite.email ? i18n::tr_with("Sent to {email}, not accepted yet", {{"email", *invite.email}})
                                           : tr("Link not used yet");
        std::string date = made_date(invite.created);
        // The closure holds its own copy of the invitation. If the list is reloaded between the
        // draw and the click, the one that was shown is withdrawn, not whichever has moved into
        // row `i`. The button is off while another sharing request is under way.
        auto button = action_button(view, "ts-revoke-" + std::to_string(i), invite.accepted ? "Stop sharing" : "Withdraw",
                                    widgets::ButtonKind::Ghost, !view.page.share.busy, edit(view, [invite](sp::ServersPage& servers, ServersLinks const& l) {
                                        sp::withdraw_invite(servers.share, invite, sp::tailscale_post(l.post));
                                    }));
        auto made = i18n::tr_with("Made {date}", {{"date", date}});
        column = std::move(column).child(widgets::entry_row(std::move(title), std::move(made), std::move(button), palette));
    }
    return column;
}

// Draws what shared friends can reach, from the access controls last read. `share.acl` must hold a
// value, as it is dereferenced without a check; `sharing_panel` tests it before calling. Inside is
// either the text of a failed read or a document with its entity tag, and the document's state
// then decides between an offer to limit, an offer to remove the limit, and a rule to add by hand.
Element access_controls(ServersView const& view, std::string const& host, std::uint16_t port) {
    auto const& share = view.page.share;
    auto const& palette = view.shared.palette;
    auto column = div().id("ts-access").flex_col().gap(8).mt(4).w_full();
    if (auto const* error = std::get_if<std::string>(&*share.acl)) {
        // A refusal that has its own wording replaces both the general sentence and the raw text.
        // Any other error keeps its raw text on a details line, so the cause isn't lost.
        if (auto worded = sp::worded_refusal(*error)) return std::move(column).child(muted(view, std::move(*worded)));
        return std::move(column)
            .child(muted(view, tr("Couldn't read your access controls.")))
            .child(widgets::details_line(*error, view.shared.palette));
    }
    // The error text was ruled out above, so the other alternative is taken directly. The read may
    // still have brought no document; then the empty column is returned, since there is no state
    // to judge.
    auto const& controls = std::get<sp::AclDocument>(*share.acl);
    if (!controls.document) return column;
    auto const& document = *controls.document;
    auto ui_text = [&](std::string text) {
        return widgets::type_text("ui").text_color(palette.ink().rgba()).child(ui::text(std::move(text)));
    };
    // `Open` and `Limited` return from inside their cases; only `Custom` breaks out to the rule
    // shown after the switch. A new case that forgets to return would end up there too and tell
    // the user that Varneth leaves the controls alone.
    switch (tailscale::acl_sharing_state(document, host, port)) {
        case tailscale::AclState::Open: {
            column = std::move(column).child(ui_text(
                tr("Friends you share this computer with can reach all of it, not only Minecraft (Tailscale's default).")));
            // Limiting takes two clicks. The first only sets `confirm_limit`, and the next draw
            // then explains the change and offers to make it or cancel; nothing is sent before the
            // second click.
            if (!share.confirm_limit) {
                return std::move(column).child(action_button(view, "ts-limit", "Limit them to Minecraft",
                                                             widgets::ButtonKind::Secondary, !share.busy,
                                                             edit(view, [](sp::ServersPage& servers, ServersLinks const&) { servers.share.confirm_limit = true; })));
            }
            // The rewritten document is worked out on each draw of the confirmation and may be
            // missing. The handler below dereferences it without a check, so the button's enabled
            // flag has to keep following `has_value()`.
            auto limited = tailscale::share_server_in_acl(document, host, port);
            // Copied so that the closure owns the tag together with the rewritten document. If the
            // access controls are read again before the click, the pair still belongs together,
            // and a newer tag can't be sent with older text.
            auto tag = controls.entity_tag;
            return std::move(column)
                .child(muted(view, i18n::tr_with("This changes your tailnet's access controls: the rule that lets "
                                                     "everyone reach everything becomes one for your own devices and "
                                                     "members, and friends you share with reach only {address}.",
                                                     {{"address", host + ":" + std::to_string(port)}})))
                .child(div().flex_row().gap(8)
                           .child(action_button(view, "ts-limit-go", "Change the access controls",
                                                widgets::ButtonKind::Primary, limited.has_value(), edit(view, [limited, tag](sp::ServersPage& servers, ServersLinks const& l) { limit_to_minecraft(servers, l, *limited, tag); })))
                           .child(action_button(view, "ts-limit-cancel", "Cancel", widgets::ButtonKind::Ghost, true,
                                                edit(view, [](sp::ServersPage& servers, ServersLinks const&) { servers.share.confirm_limit = false; }))));
        }
        // Removing the limit has no confirmation step: one click sends the document prepared here.
        // The button needs both an idle section and a document, because the handler dereferences
        // `opened`.
        case tailscale::AclState::Limited: {
            auto opened = tailscale::unshare_server_in_acl(document, host, port);
            auto tag = controls.entity_tag;
            return std::move(column).child(
                div().flex_row().items_center().gap(12)
                    .child(div().w(6).h(6).bg(palette.success.rgba()))
                    .child(ui_text(i18n::tr_with("Friends you share with reach only the Minecraft server (port {port}).",
                                                 {{"port", std::to_string(port)}})))
                    .child(action_button(view, "ts-unlimit", "Remove the limit", widgets::ButtonKind::Ghost,
                                         !share.busy && opened.has_value(), edit(view, [opened, tag](sp::ServersPage& servers, ServersLinks const& l) { remove_limit(servers, l, *opened, tag); }))));
        }
        // The user wrote these rules, so no rewritten document is computed and no button here
        // sends one. What follows only shows, copies and links.
        case tailscale::AclState::Custom: break;
    }
    // The same string is drawn and handed to the copy button, so what is pasted is what was shown.
    // It contains the current address and port; if either changes, the text no longer equals the
    // copied one and the button reads "Copy" again.
    auto snippet = tailscale::acl_snippet(host, port);
    return std::move(column)
        .child(ui_text(tr("Your access controls are your own, so Varneth leaves them alone. To keep shared friends to "
                          "Minecraft, add this rule in the admin console:")))
        .child(div().p(12).bg(glass_ui::ink(0.08f)).font_family("Geist Mono").text_size(12)
                   .text_color(palette.ink_soft().rgba()).child(ui::text(snippet)))
        .child(div().flex_row().gap(8)
                   .child(copy_button(view, "ts-snippet-copy", snippet))
                   .child(action_button(view, "ts-acls", "Open access controls", widgets::ButtonKind::Ghost, true,
                                        open_admin_page(view, "https://login.tailscale.com/admin/acls/file"))));
}

// The body of the invite section in both looks. It has two forms: without a token it explains how
// to share and how to enter one, and with a token it offers invitations, the list of them and the
// access controls. `host` and `port` are used only by the access controls. The status message is
// left to the caller, which has more to place between this panel and the message.
Element sharing_panel(ServersView const& view, ui::Window& window, std::string const& host, std::uint16_t port) {
    auto const& share = view.page.share;
    auto column = div().id("ts-sharing").flex_col().gap(10).w_full();
    // Any state but `Present` lands here, so the user is asked for a token in each of them.
    if (share.token_state != sp::TokenState::Present) {
        column = std::move(column).child(muted(
            view, tr("Share this computer with a friend: they get it in their own Tailscale, and nothing else of yours. "
                         "Do it in Tailscale's admin console (Machines, this computer, Share), or here with an access token "
                         "you make there.")));
        // The first form offers the admin console or a token of one's own; `open_token_entry`
        // switches to the second, which has the field.
        if (!share.token_form_open) {
            column = std::move(column).child(
                div().flex_row().gap(8)
                    .child(action_button(view, "ts-console", "Open the admin console", widgets::ButtonKind::Ghost, true,
                                         open_admin_page(view, "https://login.tailscale.com/admin/machines")))
                    .child(action_button(view, "ts-token", "Use an access token…", widgets::ButtonKind::Ghost, true,
                                         edit(view, open_token_entry))));
        } else {
            // "Save" carries no text in its closure. It submits the field by its name through a
            // copy of the window link, so the text is the one in the field at the time of the
            // click, not at the time of the draw.
            column = std::move(column)
                         .child(div().flex_row().items_center().gap(8)
                                    .child(launcher::text_input(view.fields, view.shared.palette, view.links.context, line_edit::Field::TailscaleToken, std::string(sp::k_token_prefix) + "…", window, 300))
                                    .child(action_button(view, "ts-token-save", "Save", widgets::ButtonKind::Secondary, true,
                                                         [window = view.links.window] { window.submit_field(line_edit::Field::TailscaleToken); }))
                                    .child(action_button(view, "ts-keys", "Make a token", widgets::ButtonKind::Ghost, true,
                                                         open_admin_page(view, "https://login.tailscale.com/admin/settings/keys"))))
                         .child(muted(view, tr("Settings, Keys, Generate access token. It's kept in this computer's "
                                                   "keychain and only sent to Tailscale.")));
        }
        // Leaving here keeps the invitations, the access controls and the "Forget" button out of
        // sight without a token, even if `share` still holds results from before.
        return column;
    }
    // The email field and the button form one submission, and an empty field is a valid one: it
    // asks for a link to pass on by hand. Submitting goes by field name, as for the token, and is
    // off while a request is under way.
    column = std::move(column)
                 .child(div().flex_row().items_center().gap(8)
                            .child(launcher::text_input(view.fields, view.shared.palette, view.links.context, line_edit::Field::InviteEmail, "Their email (optional)", window, 260))
                            .child(action_button(view, "ts-invite", "Make an invitation", widgets::ButtonKind::Secondary,
                                                 !share.busy,
                                                 [window = view.links.window] { window.submit_field(line_edit::Field::InviteEmail); })))
                 .child(muted(view, tr("One invitation per friend. With an email Tailscale sends it; without, send them "
                                           "the link. They accept it in their own Tailscale account.")));
    // The link of the invitation just made, kept on one line and given its own copy button,
    // because without an email the user has to deliver it.
    if (share.fresh_invite) {
        column = std::move(column).child(div().flex_row().items_center().gap(10)
                                             .child(caption(view, share.fresh_invite->invite_link, view.shared.palette.ink().rgba())
                                                        .font_family("Geist Mono").whitespace_nowrap())
                                             .child(copy_button(view, "ts-fresh-copy", share.fresh_invite->invite_link)));
    }
    // Three outcomes: no value yet draws nothing, an error text draws the refusal or the raw
    // details, and a list draws its rows. An empty list draws nothing either, which avoids a
    // bordered box with no rows.
    if (share.shares) {
        if (auto const* error = std::get_if<std::string>(&*share.shares)) {
            if (auto worded = sp::worded_refusal(*error)) {
                column = std::move(column).child(caption(view, std::move(*worded), view.shared.palette.danger.rgba()));
            } else {
                column = std::move(column)
                             .child(caption(view, tr("Couldn't read the invitations."), view.shared.palette.danger.rgba()))
                             .child(widgets::details_line(*error, view.shared.palette));
            }
        } else if (auto const& invites = std::get<std::vector<sp::Invite>>(*share.shares); !invites.empty()) {
            column = std::move(column).child(invite_rows(view, invites));
        }
    }
    // `access_controls` dereferences `share.acl` unchecked, so this test must stay in front of the
    // call.
    if (share.acl) column = std::move(column).child(access_controls(view, host, port));
    // Stays enabled during a request, unlike the invitation button, so the token can be dropped at
    // any time.
    column = std::move(column).child(action_button(view, "ts-forget", "Forget the access token", widgets::ButtonKind::Ghost,
                                                   true, edit(view, [](sp::ServersPage& servers, ServersLinks const&) { sp::forget_tailscale_token(servers.share); })));
    // The status line is the section's, under its note (`server_network_section`).
    return column;
}

constexpr char const* k_tailscale_download = "https://tailscale.com/download/linux";

// Tells only whether the time is recent; no time at all counts as not copied. For the Tailscale
// texts the caller must compare the text as well, because they share one time.
bool copied_lately(ServersView const& view, std::optional<std::chrono::steady_clock::time_point> at) {
    return at && view.links.context.now() - *at < k_copied_for;
}

// ---- The click actions both looks share ----

void copy_lan_address(sp::ServersPage& servers, ServersLinks const& l, std::string const& address) {
    // The network address has a time of its own on the page instead of using the pair in `share`.
    // Copying it therefore leaves a running tick on a Tailscale text alone, and both can show at
    // once.
    copy_text(l, address);
    servers.lan_copied_at = l.context.now();
}

// The text and the time are written together, because the buttons test both. A new text with an
// old time would show no confirmation, and a new time with the old text would confirm the wrong
// button.
void copy_tailscale_text(sp::ServersPage& servers, ServersLinks const& l, std::string const& text) {
    copy_text(l, text);
    servers.share.copied_text = text;
    servers.share.copied_at = l.context.now();
}

// Behind "Check again" in both looks. It passes the same clock the copy times use and doesn't wait
// for an answer here: the panels draw whatever `share.status` holds.
void recheck_tailscale(sp::ServersPage& servers, ServersLinks const& l) {
    sp::check_tailscale(servers.share, l.context.now(), sp::tailscale_post(l.post));
}

// The command Tailscale needs on Linux, shown as it is typed.
void show_tailscale_hint(sp::ServersPage& servers, ServersLinks const&) {
    // The hint travels as an error message so that `status_line` draws it in the danger colour.
    // That needs a caller that draws the status line in this state, which is why the not-running
    // and signed-out branches wrap their column in it.
    servers.share.message = {sp::MessageKind::Error, tailscale::tailscale_hint()};
    // The user is about to change Tailscale's state outside the program, so the record of the last
    // check is dropped instead of being relied on.
    servers.share.last_check.reset();
}

// `link` is the one known when the button was drawn. With it the browser opens and any message
// stays as it is; without it the command is shown instead, so the click has a visible effect
// either way.
void sign_in_tailscale(sp::ServersPage& servers, ServersLinks const& l, std::optional<std::string> const& link) {
    if (link) {
        servers.work.open_link(*link);
        servers.share.last_check.reset();
        return;
    }
    show_tailscale_hint(servers, l);
}

void open_tailscale_download(sp::ServersPage& servers, ServersLinks const&) { servers.work.open_link(k_tailscale_download); }

// What a not-running state says: the program's own words (blocks look only).
std::string not_running_detail(tailscale::TailscaleStatus const& status) {
    // An empty result covers both another state and a problem without words; `blocks_tailscale`
    // skips the details line for either.
    auto const* problem = std::get_if<tailscale::Problem>(&status);
    return problem ? problem->message : std::string();
}

// Empty in two cases: the state isn't `NeedsLogin`, or Tailscale gave no address to sign in at.
// `sign_in_tailscale` answers an empty link with the command hint.
std::optional<std::string> sign_in_link(tailscale::TailscaleStatus const& status) {
    auto const* login = std::get_if<tailscale::NeedsLogin>(&status);
    return login ? login->url : std::nullopt;
}

// ---- The glass card ----

Element tailscale_action_row(Element action, Element second) {
    return div().flex_row().gap(8).mt(10).child(std::move(action)).child(std::move(second));
}

// A text with its copy icon, the icon button under `id` and the text under `id` plus "-text", so
// "ts-copy" gives "ts-copy-text". The caller decides `copied`, since the network address and the
// Tailscale address remember it differently. The zero minimum width lets a long address shrink and
// be cut off instead of pushing the button out of the row.
Element glass_copy_row(ServersView const& view, std::string const& id, std::string const& text, float size, bool copied,
                       Click action) {
    std::string icon = copied ? "tick-02" : "copy-01";
    return div().flex_row().items_center().justify_between().gap(12).mt(4).w_full()
        .child(glass_ui::text(size, ui::FontWeight::Medium, 1).min_w(0).truncate().child(ui::text(text).id(id + "-text")))
        .child(glass_ui::icon_button(id, icon, false, view.shared.palette, 36, 17, 10).on_click(clicked(std::move(action))));
}

// The states are tested from least to most ready: no status yet, not installed, not running, not
// signed in, running. Each test returns, so a later line may count on the earlier states being
// ruled out.
Element glass_over_the_internet(ServersView const& view, std::uint16_t port) {
    auto const& share = view.page.share;
    auto column = div().id("ts-state").flex_col().w_full().child(glass_ui::section_label(tr("Over the internet")));
    auto hint = [](std::string text) { return glass_ui::hint(std::move(text)).mt(4); };
    // Built once and moved into whichever branch needs it. That works because at most one branch
    // runs; while the status is unknown or Tailscale runs, it goes unused.
    auto check = action_button(view, "ts-check", "Check again", widgets::ButtonKind::Ghost, true, edit(view, recheck_tailscale));
    if (!share.status) return std::move(column).child(hint(tr("Looking for Tailscale…")));
    auto const& status = *share.status;
    if (std::holds_alternative<tailscale::NotInstalled>(status)) {
        return std::move(column)
            .child(hint(i18n::tr_with("Install Tailscale: friends anywhere join without opening your router (free, only the "
                                      "people you invite). Or forward TCP port {port} to this computer.",
                                      {{"port", std::to_string(port)}})))
            .child(tailscale_action_row(action_button(view, "ts-install", "Install Tailscale", widgets::ButtonKind::Secondary,
                                                      true, edit(view, open_tailscale_download)),
                                        std::move(check)));
    }
    // Until Tailscale runs the invite section stays away, so what "Open Tailscale" has to
    // say is said here.
    if (std::holds_alternative<tailscale::Problem>(status)) {
        return status_line(
            view,
            std::move(column)
                .child(hint(tr("Tailscale is installed but not running. Open it and switch it on.")))
                .child(tailscale_action_row(action_button(view, "ts-open", "Open Tailscale",
                                                          widgets::ButtonKind::Secondary, true, edit(view, show_tailscale_hint)),
                                            std::move(check))));
    }
    if (std::holds_alternative<tailscale::NeedsLogin>(status)) {
        auto link = sign_in_link(status);
        return status_line(
            view,
            std::move(column)
                .child(hint(tr("Tailscale is installed. Sign in with your own account in Tailscale (Varneth never sees it), "
                               "then come back here.")))
                .child(tailscale_action_row(action_button(view, "ts-login", "Sign in to Tailscale",
                                                          widgets::ButtonKind::Secondary, true,
                                                          edit(view, [link](sp::ServersPage& servers, ServersLinks const& l) { sign_in_tailscale(servers, l, link); })),
                                            std::move(check))));
    }
    // Only `Running` is left here. `std::get` throws on any other alternative, so a state added to
    // `TailscaleStatus` needs its own branch above this line.
    auto address = sp::share_address(std::get<tailscale::Running>(status), port);
    // The time alone isn't enough: copying an invitation link sets the same `copied_at`, and
    // without the text comparison the address would show a tick too.
    bool copied = share.copied_text == address && copied_lately(view, share.copied_at);
    return std::move(column)
        .child(glass_copy_row(view, "ts-copy", address, 15, copied, edit(view, [address](sp::ServersPage& servers, ServersLinks const& l) { copy_tailscale_text(servers, l, address); })))
        .child(hint(tr("Through Tailscale. Only the friends you invite can reach it.")));
}

// Operators by name as ops.json lists them: ASCII letters in either case match.
bool listed_operator(std::vector<std::string> const& operators, std::string const& name) {
    // The sizes are compared first because `std::equal` with three iterators reads as many
    // characters from `name` as `op` has. Only "A" to "Z" are moved by 32, so "A" (65) becomes "a"
    // (97) and "ALEX" matches "alex". Other bytes must be identical, and the locale plays no part.
    return std::any_of(operators.begin(), operators.end(), [&](std::string const& op) {
        return op.size() == name.size() && std::equal(op.begin(), op.end(), name.begin(), [](char a, char b) {
                   auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
                   return lower(a) == lower(b);
               });
    });
}

// One row per player in the order the status gives them, with the role looked up by name in the
// page's list of operators. The ids use the position because it is unique within a draw even if
// two names were equal.
Element glass_online_now(ServersView const& view, hosting::ServerStatus const& status) {
    auto const& operators = view.page.online_operators;
    auto rows = div().flex_col().gap(10).mt(12).w_full();
    std::size_t index = 0;
    for (auto const& player : status.players) {
        bool op = listed_operator(operators, player.name);
        rows = std::move(rows).child(
            div().id(ui::ElementId("ts-online", index)).flex_row().items_center().gap(12).w_full()
                .child(player_face(view, ui::ElementId("ts-online-face", index), player.uuid, 28))
                .child(glass_ui::text(player.name, 14, ui::FontWeight::Normal, 1).flex_1().min_w(0).truncate())
                .child(glass_ui::text(13, ui::FontWeight::Normal, 0.5f).child(ui::text(op ? tr("Operator") : tr("Friend")).id("role"))));
        // Counted up only after the row is built, since the row and its face share the same
        // number.
        ++index;
    }
    return div().id("ts-online-now").flex_col().w_full().child(glass_ui::section_label(tr("Online now"))).child(std::move(rows));
}

// ---- The blocks column ----

Element blocks_tailscale(ServersView const& view, ui::Window& window, std::uint16_t port) {
    // The same sequence of states as `glass_over_the_internet`, but in one panel that also holds
    // the invite part, so the status line goes at the foot of this panel in every state that can
    // have a message.
    auto const& share = view.page.share;
    auto const& palette = view.shared.palette;
    auto ui_text = [&](std::string text) {
        return widgets::type_text("ui").text_color(palette.ink().rgba()).child(ui::text(std::move(text)));
    };
    auto column = blocks::panel(palette).id("tailscale").flex_col().gap(12).p(20).w_full()
                      .child(widgets::label(tr("Friends over the internet · Tailscale")));
    // As in the glass card, built once and moved into the one branch that shows it.
    auto check = action_button(view, "ts-check", "Check again", widgets::ButtonKind::Ghost, true, edit(view, recheck_tailscale));
    auto row = [](Element action, Element second) { return div().flex_row().gap(8).child(std::move(action)).child(std::move(second)); };
    if (!share.status) return std::move(column).child(muted(view, tr("Looking for Tailscale…")));
    auto const& status = *share.status;
    if (std::holds_alternative<tailscale::NotInstalled>(status)) {
        return std::move(column)
            .child(ui_text(tr("Tailscale lets friends anywhere join without opening your router to the internet. It's free: "
                              "install it, sign in, then invite them here.")))
            .child(row(action_button(view, "ts-install", "Install Tailscale", widgets::ButtonKind::Secondary, true,
                                     edit(view, open_tailscale_download)),
                       std::move(check)));
    }
    if (std::holds_alternative<tailscale::Problem>(status)) {
        column = std::move(column).child(ui_text(tr("Tailscale is installed but not running. Open it and switch it on.")));
        // Tailscale's own words are added under the general sentence only when there are some, so
        // no empty details line is drawn.
        if (auto detail = not_running_detail(status); !detail.empty()) {
            column = std::move(column).child(widgets::details_line(std::move(detail), view.shared.palette));
        }
        column = std::move(column).child(
            row(action_button(view, "ts-open", "Open Tailscale", widgets::ButtonKind::Secondary, true, edit(view, show_tailscale_hint)),
                std::move(check)));
        return status_line(view, std::move(column));
    }
    if (std::holds_alternative<tailscale::NeedsLogin>(status)) {
        auto link = sign_in_link(status);
        column = std::move(column)
                     .child(ui_text(tr("Tailscale is installed. Sign in with your own account in Tailscale (Varneth never sees "
                                       "it), then come back here.")))
                     .child(muted(view, i18n::tr_with("On Linux, run `{cmd}` in a terminal and open the link it prints.",
                                                          {{"cmd", "sudo tailscale up --operator=$USER"}})))
                     .child(row(action_button(view, "ts-login", "Sign in to Tailscale", widgets::ButtonKind::Secondary, true,
                                              edit(view, [link](sp::ServersPage& servers, ServersLinks const& l) { sign_in_tailscale(servers, l, link); })),
                                std::move(check)));
        return status_line(view, std::move(column));
    }
    // Safe only after the branches above; another alternative would make `std::get` throw.
    auto const& running = std::get<tailscale::Running>(status);
    auto address = sp::share_address(running, port);
    auto ipv4 = sp::tailscale_ipv4(running);
    std::string where = tr("Friends type it in Multiplayer, Add Server, once this computer is shared with them and Tailscale "
                           "runs on theirs.");
    // The numeric address is offered as a second way only when MagicDNS is on and there is an IPv4
    // address. Without the second test the sentence could read "Or ." or, on another port, "Or
    // :25570.".
    if (running.magic_dns && !ipv4.empty()) {
        where = i18n::tr_with("Or {address}. Friends type it in Multiplayer, Add Server, once this computer is shared with "
                              "them and Tailscale runs on theirs.",
                              {{"address", port == 25565 ? ipv4 : ipv4 + ":" + std::to_string(port)}});
    }
    // The sharing panel gets the bare IPv4 address and the port separately, not the joined text
    // shown above it, because the access rule is built from the two parts.
    column = std::move(column)
                 .child(div().flex_col().gap(6).w_full()
                            .child(div().flex_row().items_center().gap(12)
                                       .child(widgets::type_text("title").font_family("Geist Mono").text_color(palette.ink().rgba())
                                                  .child(ui::text(address)))
                                       .child(copy_button(view, "ts-copy", address)))
                            .child(muted(view, std::move(where))))
                 .child(div().flex_col().gap(10).pt(12).border_t(1).border_color(palette.edge().rgba()).w_full()
                            .child(ui_text(tr("Invite a friend")))
                            .child(sharing_panel(view, window, ipv4, port)))
                 .child(muted(view, tr("Varneth never turns on Funnel: the server isn't put on the public internet, only "
                                           "shared with the people you invite.")));
    // Wrapped last, so the message stands below the sharing panel and its closing note.
    // `sharing_panel` adds none itself, which keeps it from appearing twice.
    return status_line(view, std::move(column));
}

}  // namespace

// The glass card: the address for this network, the way in from elsewhere, and who is online. The
// invite section isn't part of it; `glass_invite_section` draws that separately. Copy ticks run
// out by time, so this function also keeps the window drawing while one is showing.
Element server_network_glass(ServersView const& view, hosting::ServerStatus const& status, ui::Window& window) {
    auto const& page = view.page;
    auto port = sp::server_port(page);
    auto address = sp::lan_share_address(page);
    // Concerns the network address only. The Tailscale row works out its own tick, but its time is
    // included in the refresh test below, as nothing else here would bring the draw that removes
    // it.
    bool copied = copied_lately(view, page.lan_copied_at);
    // The tick turns back into the copy icon after its two seconds.
    if (copied || copied_lately(view, page.share.copied_at)) window.refresh();
    auto card = div().id("server-network").flex_col().gap(24).w_full()
                    .child(div().flex_col().w_full()
                               .child(glass_ui::section_label(tr("On this network")))
                               .child(glass_copy_row(view, "address-copy", address, 22, copied,
                                                     edit(view, [address](sp::ServersPage& servers, ServersLinks const& l) { copy_lan_address(servers, l, address); })))
                               .child(glass_ui::hint(tr("Friends on the same Wi-Fi: Multiplayer, Add server, paste.")).mt(4)))
                    .child(glass_over_the_internet(view, port));
    // A stopped server shows no players even if the status still lists some, and an empty list
    // leaves out the heading as well.
    if (status.phase != "stopped" && !status.players.empty()) card = std::move(card).child(glass_online_now(view, status));
    return card;
}

// The glass counterpart of the "Invite a friend" part in `blocks_tailscale`, with the same
// `sharing_panel` inside and the same inputs.
Element glass_invite_section(ServersView const& view, ui::Window& window) {
    auto const& share = view.page.share;
    // Only while Tailscale runs: the panel needs this computer's Tailscale address.
    auto const* running = sp::running_status(share);
    // An empty element stands in for the section, so the caller can place the result without
    // testing for it.
    if (!running) return div();
    auto column = div().id("ts-invite-section").flex_col().gap(10).w_full()
                      .child(glass_ui::section_label(tr("Invite a friend")))
                      .child(sharing_panel(view, window, sp::tailscale_ipv4(*running),
                                                       sp::server_port(view.page)))
                      .child(glass_ui::hint(tr("Varneth never turns on Funnel: the server isn't put on the public internet, only "
                                               "shared with the people you invite.")));
    // While Tailscale runs, `glass_over_the_internet` draws no status line, so the results of
    // inviting, limiting and forgetting appear here and only here.
    return status_line(view, std::move(column));
}

// The blocks column from top to bottom: the network address, the players online, the Tailscale
// panel and the server console. Unlike the glass look, inviting is part of the Tailscale panel, so
// one call draws the whole network side of the page.
Element server_network_blocks(ServersView const& view, hosting::ServerStatus const& status, ui::Window& window) {
    auto const& page = view.page;
    auto const& palette = view.shared.palette;
    auto port = sp::server_port(page);
    auto address = sp::lan_share_address(page);
    bool copied = copied_lately(view, page.lan_copied_at);
    // "Copied" depends on the time of the draw. While either copy is under two seconds old each
    // draw asks for another, so one is sure to follow after the limit and restore the label; after
    // that the requests stop.
    if (copied || copied_lately(view, page.share.copied_at)) window.refresh();
    auto address_panel =
        blocks::panel(palette).id("server-network").flex_col().gap(10).p(20).w_full()
            .child(widgets::label(tr("Address on this network")))
            .child(div().flex_row().items_center().gap(12)
                       .child(widgets::type_text("title").font_family("Geist Mono").text_color(palette.ink().rgba())
                                  .child(ui::text(address)))
                       .child(action_button(view, "address-copy", copied ? "Copied" : "Copy", widgets::ButtonKind::Secondary,
                                            true, edit(view, [address](sp::ServersPage& servers, ServersLinks const& l) { copy_lan_address(servers, l, address); }))))
            .child(muted(view, tr("Friends on the same Wi-Fi: Multiplayer, Add Server, then paste this address.")))
            .child(muted(view, i18n::tr_with("Friends elsewhere can't reach it as it is: use Tailscale (free, nothing to "
                                                 "change on your router, only people you invite), or forward TCP port {port} "
                                                 "on your router to this computer.",
                                                 {{"port", std::to_string(port)}})));
    auto column = div().flex_col().gap(20).w_full().child(std::move(address_panel));
    // With nobody online the heading is left out too, and the Tailscale panel follows directly on
    // the address.
    if (!status.players.empty()) {
        auto players = div().flex_row().flex_wrap().gap(16);
        std::size_t index = 0;
        for (auto const& player : status.players) {
            players = std::move(players).child(
                div().id(ui::ElementId("online-now", index)).flex_row().items_center().gap(8)
                    .child(player_face(view, ui::ElementId("online-now-face", index), player.uuid, 20))
                    .child(widgets::type_text("ui").text_color(palette.ink().rgba()).child(ui::text(player.name))));
            ++index;
        }
        column = std::move(column).child(div().flex_col().gap(10).child(widgets::label(tr("Online now"))).child(std::move(players)));
    }
    // The port handed on is the one read at the top, so the forwarding advice and the Tailscale
    // address in this draw name the same port.
    return std::move(column)
        .child(blocks_tailscale(view, window, port))
        .child(server_console_blocks(view, status, window));
}

}  // namespace varneth::servers_view::detail
