/*
 * Drives sharing over Tailscale: it checks whether this computer is connected, keeps an access
 * token, lists, makes and withdraws invitations, and changes the access controls. Requests run on
 * detached workers that hold copies of what they need and hand results to `post` as a
 * TailscaleMessage; `apply` then folds each message into ShareState. The workers don't touch
 * ShareState and nothing here locks it, so these functions and `apply` belong on one thread.
 * `checking` keeps status checks from overlapping, and `busy` does the same for invitations and
 * access control changes. The lists are fetched once there is both a running status and a token.
 */
#include "window/servers/servers_page/sharing.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "servers/tailscale/tailscale_api.hpp"
#include "servers/tailscale/tailscale_tasks.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::servers_page {

namespace {

using namespace tailscale_message;

// A worker that can't start leaves its refusal in the panel's line.
template <class F>
bool spawn_sharing_worker(ShareState& share, F&& body) {
    try {
        // Nothing joins the thread, so a body must own what it uses: it may still be running after
        // the caller has returned. A false result means the body will not run and no message will
        // come from it, so callers must undo any flag they set for it.
        std::thread(std::forward<F>(body)).detach();
        return true;
    } catch (std::system_error const& error) {
        share.message = {MessageKind::Error, std::string(i18n::tr("Couldn't start a worker.")), error.what()};
        return false;
    }
}

void set_message(ShareState& share, MessageKind kind, std::string text, std::string details = {}) {
    share.message = {kind, std::move(text), std::move(details)};
}

// A failure of a request to Tailscale: `sentence` with Tailscale's words under it, or
// the refusal's own sentence where it says what to do.
void set_failure(ShareState& share, std::string sentence, std::string error) {
    // A worded refusal replaces both the sentence and the details; otherwise the raw error goes on
    // the details line.
    if (auto worded = worded_refusal(error)) {
        set_message(share, MessageKind::Error, std::move(*worded));
    } else {
        set_message(share, MessageKind::Error, std::move(sentence), std::move(error));
    }
}

// The invitation's id as the API's path takes it: Tailscale's ids are letters, digits,
// "-" and "_"; anything else never goes into a request path.
std::optional<std::string> invite_id(Invite const& invite) {
    // With exceptions off, text that isn't JSON gives a discarded value, which is neither null nor
    // a string. Its raw text then goes through the character check below like a number's would.
    auto parsed = nlohmann::json::parse(invite.identifier_json, nullptr, false);
    // An invitation listed without an id can't be named back.
    if (parsed.is_null()) return std::nullopt;
    // A JSON string loses its quotes, and a number keeps its digits exactly as they were written:
    // "ab-7" in quotes becomes ab-7, and 12345 stays 12345. An id such as a/b is refused, since
    // the slash would change the request path.
    std::string id = parsed.is_string() ? parsed.get<std::string>() : invite.identifier_json;
    bool plain = !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (!plain) return std::nullopt;
    return id;
}

// NotLoaded and None both count as having no token.
bool has_token(ShareState const& share) { return share.token_state == TokenState::Present; }

}  // namespace

// Matches the whole error text against two known constants. Any other error gives nullopt, which
// tells the caller to show its own sentence with the error under it.
std::optional<std::string> worded_refusal(std::string const& error) {
    if (error == tailscale::k_token_not_accepted) {
        return std::string(i18n::tr("Tailscale didn't accept the access token: it may have expired. Make a new one and paste it again."));
    }
    if (error == tailscale::k_changed_meanwhile) {
        return std::string(i18n::tr("The access controls changed meanwhile: look again before changing them."));
    }
    return std::nullopt;
}

// Null when no status has arrived yet or the last one isn't Running. The pointer leads into
// `share.status`, so it must not be followed once that is replaced.
tailscale::Running const* running_status(ShareState const& share) {
    return share.status ? std::get_if<tailscale::Running>(&*share.status) : nullptr;
}

// Takes the first address without a colon, since IPv6 addresses contain one. The result is empty
// when there is no such address.
std::string tailscale_ipv4(tailscale::Running const& running) {
    for (auto const& address : running.ips) {
        if (address.find(':') == std::string::npos) return address;
    }
    return {};
}

std::string share_address(tailscale::Running const& running, std::uint16_t port) {
    std::string host = running.magic_dns && !running.dns_name.empty() ? running.dns_name : tailscale_ipv4(running);
    // 25565 is the port Minecraft assumes when none is given, so it is left out. For a host named
    // box, port 25565 gives box and port 25570 gives box:25570.
    if (port == 25565) return host;
    return host + ":" + std::to_string(port);
}

// Due at once if no check was ever started, then again 10 seconds after the last start, but not
// while one is still running.
bool check_due(ShareState const& share, std::chrono::steady_clock::time_point now) {
    if (share.checking) return false;
    return !share.last_check || now - *share.last_check >= std::chrono::seconds(10);
}

void check_tailscale(ShareState& share, std::chrono::steady_clock::time_point now, TailscalePost const& post) {
    // Both are set before the worker starts, so that `check_due` holds off further checks. The
    // Status message clears `checking` in `apply`.
    share.checking = true;
    share.last_check = now;
    // The stored token is asked for only until its first answer; after that, checks fetch just the
    // status.
    bool want_token = share.token_state == TokenState::NotLoaded;
    if (!spawn_sharing_worker(share, [want_token, post] {
            tailscale::run_tailscale_check(
                want_token, tailscale::CheckReport{
                                .status = [&post](tailscale::TailscaleStatus status) { post(Status{std::move(status)}); },
                                .token = [&post](std::optional<std::string> token) { post(Token{std::move(token)}); },
                            });
        })) {
        // No Status message will come to clear the flag. `last_check` stays set, so the next try
        // waits its 10 seconds.
        share.checking = false;
    }
}

// Does nothing without both a token and a running status, so callers can call it whenever either
// may have changed. It leaves `busy` alone, as it only reads.
void refresh_shares(ShareState& share, std::chrono::steady_clock::time_point now, TailscalePost const& post) {
    auto const* running = running_status(share);
    if (!has_token(share) || !running) return;
    share.last_refresh = now;
    // The device id is copied because `running` points into ShareState, which may change while the
    // worker runs.
    spawn_sharing_worker(share, [token = share.token, device = running->id, post] {
        tailscale::refresh_sharing(
            token, device,
            tailscale::SharingReport{
                .invites =
                    [&post](Result<std::vector<Invite>> invites) {
                        if (invites) {
                            post(Shares{std::move(*invites)});
                        } else {
                            // An error travels in the same message as a list would, so it takes
                            // the place of the earlier list.
                            post(Shares{invites.error()});
                        }
                    },
                .acl =
                    [&post](Result<tailscale::ApiAnswer> answer) {
                        if (!answer) {
                            post(AccessControls{answer.error()});
                            return;
                        }
                        // The entity tag stays with the document it came with, as
                        // `change_access_controls` takes the two together.
                        post(AccessControls{AclDocument{std::move(answer->value),
                                                std::move(answer->entity_tag)}});
                    },
            });
    });
}

void save_token(ShareState& share, line_edit::TextFields& fields, std::chrono::steady_clock::time_point now,
                TailscalePost const& post) {
    std::string token(base::trim_white_space(fields.text(line_edit::Field::TailscaleToken)));
    if (token.size() < k_token_prefix.size() || !token.starts_with(k_token_prefix)) {
        set_message(share, MessageKind::Error,
                   i18n::tr_with("Paste the access token Tailscale showed you (it begins with {prefix}).",
                                 {{"prefix", std::string(k_token_prefix)}}));
        return;
    }
    // From here the token counts as accepted, so the field is emptied and the form closed even if
    // storing it fails below.
    fields.by_id(line_edit::Field::TailscaleToken).set_text("");
    share.token_form_open = false;
    // There are three outcomes: an error, false when there is no keychain, and true when the token
    // was stored. The token is used for this session in all three.
    auto kept = tailscale::save_api_token(token);
    if (!kept) {
        set_message(share, MessageKind::Error, std::string(i18n::tr("Couldn't keep the access token.")), kept.error());
    } else if (!*kept) {
        set_message(share, MessageKind::Info, std::string(i18n::tr("No keychain here: the token is kept until the launcher closes.")));
    } else {
        set_message(share, MessageKind::None, {});
    }
    share.token = std::move(token);
    share.token_state = TokenState::Present;
    refresh_shares(share, now, post);
}

void forget_tailscale_token(ShareState& share) {
    best_effort(tailscale::forget_api_token());
    share.token.clear();
    // None rather than NotLoaded, so that later checks don't ask for a stored token again.
    share.token_state = TokenState::None;
    share.shares.reset();
    share.acl.reset();
    share.fresh_invite.reset();
    set_message(share, MessageKind::Info,
               std::string(i18n::tr("The access token is forgotten. Delete it in Tailscale's admin console too (Settings, "
                                    "Keys) if you won't use it again.")));
}

void invite_friend(ShareState& share, line_edit::TextFields& fields, TailscalePost const& post) {
    auto const* running = running_status(share);
    if (share.busy || !has_token(share) || !running) return;
    std::string email(base::trim_white_space(fields.text(line_edit::Field::InviteEmail)));
    // An empty field is allowed and makes an invitation that isn't sent to an address. Anything
    // else needs at least an @.
    if (!email.empty() && email.find('@') == std::string::npos) {
        set_message(share, MessageKind::Error, std::string(i18n::tr("That isn't an email address.")));
        return;
    }
    // Set before the worker starts and cleared by the Invited message in `apply`, or below if the
    // worker can't start.
    share.busy = true;
    share.fresh_invite.reset();
    std::optional<std::string> sent;
    if (!email.empty()) sent = email;
    bool started = spawn_sharing_worker(share, [token = share.token, device = running->id, sent, post] {
        auto made = tailscale::invite_friend(token, device, sent);
        if (made) {
            post(Invited{std::move(*made)});
        } else {
            post(Invited{made.error()});
        }
    });
    if (!started) share.busy = false;
}

void withdraw_invite(ShareState& share, Invite const& invite, TailscalePost const& post) {
    share.fresh_invite.reset();
    if (share.busy || !has_token(share)) return;
    auto id = invite_id(invite);
    if (!id) {
        set_message(share, MessageKind::Error, std::string(i18n::tr("Tailscale gave this invitation an id Varneth can't send back.")));
        return;
    }
    share.busy = true;
    set_message(share, MessageKind::None, {});
    bool started = spawn_sharing_worker(share, [token = share.token, id = *id, post] {
        // TRY returns early from the function around it, so the steps sit in a lambda of their
        // own. A failure in either one ends up in `deleted`, and a Done message is posted in both
        // cases, which is what clears `busy`.
        auto deleted = [&]() -> Result<void> {
            auto api = TRY(tailscale::tailscale_api(token));
            return tailscale::delete_invite(api, id);
        }();
        if (deleted) {
            post(Done{false, std::string(i18n::tr("Withdrawn: that friend can't reach this computer any more."))});
        } else {
            // Tailscale's own words stay whole on the details line, under a sentence in the player's language.
            post(Done{true, std::string(i18n::tr("Couldn't withdraw the invitation.")), deleted.error()});
        }
    });
    if (!started) share.busy = false;
}

// `document` and `entity_tag` are copied into the worker, so the caller's may change or go away
// afterwards. The text shown on success is the one `apply_acl` returns.
void change_access_controls(ShareState& share, nlohmann::ordered_json const& document,
                            std::optional<std::string> const& entity_tag, std::string success, TailscalePost const& post) {
    // The confirmation closes even when the change below isn't started.
    share.confirm_limit = false;
    if (share.busy || !has_token(share)) return;
    share.busy = true;
    set_message(share, MessageKind::None, {});
    bool started = spawn_sharing_worker(share, [token = share.token, document, entity_tag, success, post] {
        auto applied = [&]() -> Result<std::string> {
            auto api = TRY(tailscale::tailscale_api(token));
            return tailscale::apply_acl(api, document, entity_tag, success);
        }();
        if (applied) {
            post(Done{false, *applied});
        } else {
            post(Done{true, std::string(i18n::tr("Couldn't change your access controls.")), applied.error()});
        }
    });
    if (!started) share.busy = false;
}

void apply(ShareState& share, line_edit::TextFields& fields, TailscaleMessage message,
           std::chrono::steady_clock::time_point now, TailscalePost const& post) {
    std::visit(
        [&](auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, Status>) {
                share.checking = false;
                auto const* before = running_status(share);
                // The id is copied because the assignment to `share.status` destroys what `before`
                // points to. After that, `before` is only tested for null.
                std::optional<std::string> before_id;
                if (before) before_id = before->id;
                share.status = std::move(kind.status);
                auto const* running = running_status(share);
                if (!running) return;
                bool recent = share.last_refresh && now - *share.last_refresh < std::chrono::seconds(30);
                // Refreshes when Tailscale has just come up, when the device id changed, or when
                // the last refresh is at least 30 seconds old and no change is under way. After a
                // refresh at second 0, statuses at 10 and 20 are skipped and one at 30 refreshes.
                if (!before || before_id != running->id || (!recent && !share.busy)) refresh_shares(share, now, post);
            } else if constexpr (std::is_same_v<Kind, Token>) {
                // A token that was pasted or forgotten while the check ran wins over the stored
                // one arriving late.
                if (share.token_state != TokenState::NotLoaded) return;
                share.token_state = kind.token ? TokenState::Present : TokenState::None;
                share.token = kind.token.value_or("");
                // Status and token can arrive in either order. The first finds the other missing
                // and `refresh_shares` returns; the second starts the refresh.
                refresh_shares(share, now, post);
            } else if constexpr (std::is_same_v<Kind, Shares>) {
                share.shares = std::move(kind.shares);
            } else if constexpr (std::is_same_v<Kind, AccessControls>) {
                share.acl = std::move(kind.acl);
            } else if constexpr (std::is_same_v<Kind, Done>) {
                share.busy = false;
                if (kind.failed) {
                    set_failure(share, std::move(kind.text), std::move(kind.details));
                } else {
                    set_message(share, MessageKind::Info, std::move(kind.text));
                }
                // Runs after a failure too, so that a refusal because the access controls changed
                // meanwhile is followed by fetching the current ones.
                refresh_shares(share, now, post);
            } else if constexpr (std::is_same_v<Kind, Invited>) {
                share.busy = false;
                if (auto* failed = std::get_if<std::string>(&kind.invite)) {
                    set_failure(share, std::string(i18n::tr("Couldn't make the invitation.")), std::move(*failed));
                    // The email field keeps its text, so the player can try again without retyping
                    // it.
                    return;
                }
                set_message(share, MessageKind::None, {});
                share.fresh_invite = std::get<Invite>(std::move(kind.invite));
                fields.by_id(line_edit::Field::InviteEmail).set_text("");
                refresh_shares(share, now, post);
            }
        },
        message);
}

}  // namespace varneth::servers_page
