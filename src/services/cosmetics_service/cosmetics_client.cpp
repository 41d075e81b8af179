/*
 * Talks to the cosmetics service over HTTP and turns each outcome into a record or a
 * CosmeticsError. The JSON calls go through cosmetics_request, which checks the session, sends,
 * and sorts the failures; their answers then pass through fitted into a typed record. Item files
 * take a separate streaming path that stops at the size limit. On top of these, sign_in trades a
 * server id for a session, flush_pending empties the queue of changes, and sign_in_and_sync runs
 * both before fetching the player's record. The caller owns the session slot and the cache, and
 * both are updated in place.
 */
#include "services/cosmetics_service/cosmetics_client.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "base/env.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/http/json_request.hpp"
#include "services/http/proxy_choice.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::cosmetics_service {

namespace {

using Json = nlohmann::ordered_json;
using Kind = CosmeticsError::Kind;

// 1,048,576 bytes. A longer JSON answer is an error, while a longer item file is cut to this
// length.
constexpr std::size_t k_largest_body = 1u << 20;
constexpr std::chrono::seconds k_request_limit{15};
// Taken off the lifetime the service grants, so a session is renewed before the service itself
// ends it.
constexpr std::chrono::seconds k_session_margin{60};
constexpr std::string_view k_mojang_refused = "Mojang could not confirm your account. Sign in again and retry.";

// Returns the bare unexpected value, which converts to a CosmeticsResult of whichever type the
// caller returns. The text stays empty; failures that carry a sentence build their CosmeticsError
// directly.
tl::unexpected<CosmeticsError> error(Kind kind, std::uint16_t status = 0) {
    return tl::unexpected(CosmeticsError{kind, {}, status});
}

// Built per request because the proxy depends on the full URL.
http::Agent cosmetics_agent(std::string const& url) {
    http::Agent agent;
    agent.overall_timeout = k_request_limit;
    agent.user_agent = fmt::format("varneth-launcher/{}", VARNETH_VERSION);
    agent.proxy = http::http_proxy_for_url(url);
    return agent;
}

// The value a call reads into its record, or Unexpected 200 when it does not fit.
template <class T>
CosmeticsResult<T> fitted(Result<T> record) {
    if (!record) {
        return error(Kind::Unexpected, 200);
    }
    return std::move(*record);
}

// A value that is not valid UTF-8 counts as unset. Both callers then behave as without the
// variable: the built-in address is used and no refusal is reported.
std::optional<std::string> raw_api_variable() {
    auto raw = base::env_raw("VARNETH_COSMETICS_API");
    if (!raw || !base::is_valid_utf8(*raw)) {
        return std::nullopt;
    }
    return raw;
}

}  // namespace

std::string cosmetics_error_text(CosmeticsError const& failure) {
    switch (failure.kind) {
        case Kind::Unreachable:
            return std::string(i18n::tr("Could not reach Varneth's cosmetics service. Check your internet connection."));
        case Kind::SignInFailed:
            // Already a finished sentence: either the join's own error or the translated Mojang
            // text set in sign_in, so it is not translated again here.
            return failure.text;
        case Kind::SessionEnded:
            return std::string(i18n::tr("Your Wardrobe session ended. Open the Wardrobe again."));
        case Kind::ItemMissing:
            return std::string(i18n::tr("That item isn't in your Wardrobe."));
        case Kind::Unexpected:
            break;
    }
    return std::string(i18n::tr("Varneth's cosmetics service had a problem. Try again later."));
}

std::string cosmetics_base_url() {
    auto const& built_in = endpoints::endpoint(endpoints::Endpoint::CosmeticsApi);
    auto raw = raw_api_variable();
    if (!raw) {
        return built_in;
    }
    std::string_view text = *raw;
    while (text.ends_with('/')) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return {};
    }
    // The session token rides every request: never over plain http to another host.
    return endpoints::accepted_replacement(text).value_or(built_in);
}

// Trims and tests the variable just as cosmetics_base_url does, so the sentence appears exactly
// when that function falls back from a readable, non-empty value. Keep the two in step. The
// sentence names the address in use, not the refused one.
std::optional<std::string> cosmetics_api_refusal() {
    auto raw = raw_api_variable();
    std::string_view text = raw ? std::string_view(*raw) : std::string_view();
    while (text.ends_with('/')) {
        text.remove_suffix(1);
    }
    if (text.empty() || endpoints::accepted_replacement(text)) {
        return std::nullopt;
    }
    return fmt::format("VARNETH_COSMETICS_API must be an https address (or http on this computer); using {}.",
                       endpoints::endpoint(endpoints::Endpoint::CosmeticsApi));
}

std::string_view url_without_scheme(std::string_view url) {
    std::size_t at = url.find("://");
    return at == std::string_view::npos ? url : url.substr(at + 3);
}

// The comparison is strict, so a session is over at the very moment of its expiry. The steady
// clock keeps changes to the computer's date from stretching or ending a session.
bool session_still_valid(CosmeticsSession const& session) { return Clock::now() < session.expiry; }

bool session_valid_for(CosmeticsSession const& session, std::string_view uuid) {
    return session.uuid == uuid && session_still_valid(session);
}

// Returns the parsed answer without judging its shape; the callers do that. A null session sends
// no Authorization header, and a null body sends the request without JSON. Both pointers are used
// only during the call.
CosmeticsResult<Json> cosmetics_request(std::string const& base, std::string_view method, std::string_view path,
                                        CosmeticsSession const* session, Json const* body) {
    http::Request request;
    request.method = std::string(method);
    request.url = base + std::string(path);
    request.agent = cosmetics_agent(request.url);
    request.headers.push_back({"Accept", "application/json"});
    if (session != nullptr) {
        // Checked here so that calls made with a session share the rule. The caller gets the same
        // kind as for a 401 and can treat both alike.
        if (!session_still_valid(*session)) {
            return error(Kind::SessionEnded);
        }
        request.headers.push_back({"Authorization", "Bearer " + session->token});
    }
    http::Outcome outcome = body != nullptr ? http::send_json_request(request, *body) : http::send_request(request);
    if (std::holds_alternative<http::Failed>(outcome)) {
        return error(Kind::Unreachable);
    }
    if (auto const* answered = std::get_if<http::Answered>(&outcome)) {
        if (answered->response.body.size() > k_largest_body) {
            return error(Kind::Unexpected, 200);
        }
        auto value = base::parse_json(answered->response.body);
        if (!value) {
            return error(Kind::Unexpected, 200);
        }
        return std::move(*value);
    }
    // Failed and Answered have both returned above, so the outcome holds Refused here; std::get
    // would throw otherwise.
    auto const& refused = std::get<http::Refused>(outcome).response;
    std::string code;
    // The code stays empty when the body is not JSON, not an object, or has an error that is not
    // text. An HTML page with a 404 therefore ends as Unexpected 404, not as a missing item.
    if (auto value = base::parse_json(refused.body); value && value->is_object()) {
        if (auto found = value->find("error"); found != value->end() && found->is_string()) {
            code = found->get<std::string>();
        }
    }
    auto status = static_cast<std::uint16_t>(std::clamp<long>(refused.status, 0, 65535));
    // Tested before the codes, so a 401 ends the session whatever its body says, even
    // {"error":"item"}.
    if (status == 401) {
        return error(Kind::SessionEnded);
    }
    // Status and code must both match: a 400 with another code stays Unexpected with status 400.
    if ((status == 400 && code == "wrong_slot") || (status == 404 && code == "item")) {
        return error(Kind::ItemMissing);
    }
    return error(Kind::Unexpected, status);
}

CosmeticsResult<cosmetics::Catalogue> fetch_catalogue(std::string const& base) {
    auto value = TRY(cosmetics_request(base, "GET", "/v1/catalogue", nullptr, nullptr));
    return fitted(cosmetics::read_catalogue(value));
}

CosmeticsResult<cosmetics::Me> fetch_me(std::string const& base, CosmeticsSession const& session) {
    auto value = TRY(cosmetics_request(base, "GET", "/v1/me", &session, nullptr));
    return fitted(cosmetics::read_me(value));
}

CosmeticsResult<cosmetics::Me> set_visible(std::string const& base, CosmeticsSession const& session, bool visible) {
    Json body = Json::object();
    body["visible"] = visible;
    auto value = TRY(cosmetics_request(base, "PUT", "/v1/visible", &session, &body));
    return fitted(cosmetics::read_me(value));
}

CosmeticsResult<cosmetics::Me> set_equipped(std::string const& base, CosmeticsSession const& session, std::string const& slot,
                                            std::optional<std::string> const& item) {
    Json body = Json::object();
    body["slot"] = slot;
    // Taking an item off sends an explicit null, as in {"slot":"head","item":null}, instead of
    // leaving the key out.
    body["item"] = item ? Json(*item) : Json(nullptr);
    auto value = TRY(cosmetics_request(base, "PUT", "/v1/equipped", &session, &body));
    return fitted(cosmetics::read_me(value));
}

CosmeticsResult<std::string> fetch_item_file(std::string const& base, cosmetics::Entry const& entry) {
    http::Request request;
    request.url = fmt::format("{}/v1/items/{}?hash={}", base, entry.id, entry.hash);
    request.agent = cosmetics_agent(request.url);
    std::string bytes;
    http::BodyReceiver receiver{
        [](http::Response const&) { return true; },
        [&](std::string_view chunk) {
            // Appends no more than the room left, so the size cannot pass the limit and the
            // subtraction cannot wrap. Returning false ends the transfer once the limit is
            // reached; a 2 MiB file leaves exactly 1,048,576 bytes, and the cut is not reported to
            // the caller.
            bytes.append(chunk.substr(0, k_largest_body - bytes.size()));
            return bytes.size() < k_largest_body;
        },
    };
    http::Outcome outcome = http::send_request_streaming(request, receiver);
    if (std::holds_alternative<http::Failed>(outcome)) {
        return error(Kind::Unreachable);
    }
    if (auto const* refused = std::get_if<http::Refused>(&outcome)) {
        return error(Kind::Unexpected, static_cast<std::uint16_t>(std::clamp<long>(refused->response.status, 0, 65535)));
    }
    return bytes;
}

Result<Start> read_start(Json const& value) {
    auto reader = TRY(base::RecordReader::open(
        value, {"server_id"}, {.duplicates = base::DuplicateKeys::LastWins, .description = "struct Start"}));
    return Start{TRY(reader.required<std::string>("server_id"))};
}

Result<Finish> read_finish(Json const& value) {
    auto reader = TRY(base::RecordReader::open(
        value, {"session", "uuid", "name", "expires_in"},
        {.duplicates = base::DuplicateKeys::LastWins, .description = "struct Finish"}));
    // The members are read in the order the reply gives them, and only then is a missing
    // one named: a reply short of one field and wrong in another is refused for the wrong one.
    Finish finish;
    for (auto const& [key, member] : value.get_ref<Json::object_t const&>()) {
        // Unknown keys, and the earlier of a key given twice, are passed over.
        if (reader.raw(key) != &member) continue;
        if (key == "session") finish.session = TRY(reader.required<std::string>(key));
        if (key == "uuid") finish.uuid = TRY(reader.required<std::string>(key));
        if (key == "name") finish.name = TRY(reader.required<std::string>(key));
        if (key == "expires_in") finish.expires_in = TRY(reader.required<std::uint64_t>(key));
    }
    // Reached only when each field present had the right type. With several fields missing, the
    // first in this list is named: {"expires_in":60,"uuid":"u"} gives session, not name.
    for (std::string_view name : {"session", "uuid", "name", "expires_in"}) {
        if (!reader.raw(name)) return fail(reader.missing(name));
    }
    return finish;
}

// The order is fixed: start issues the server id, the join reports it to Mojang for the account's
// uuid, and finish repeats it with the player's name. A failure at any step returns at once, and
// no session is made.
CosmeticsResult<SharedSession> sign_in(std::string const& base, CosmeticsAccount const& account, JoinSession const& join) {
    Json empty = Json::object();
    auto started = TRY(cosmetics_request(base, "POST", "/v1/auth/start", nullptr, &empty));
    auto start = TRY(fitted(read_start(started)));
    if (auto joined = join(account.uuid, start.server_id); !joined) {
        return tl::unexpected(CosmeticsError{Kind::SignInFailed, joined.error()});
    }
    Json body = Json::object();
    body["server_id"] = start.server_id;
    body["name"] = account.name;
    auto finished = cosmetics_request(base, "POST", "/v1/auth/finish", nullptr, &body);
    if (!finished) {
        // No session was sent, so this kind can only mean a 401. It is renamed because passing it
        // on would tell the player that a Wardrobe session had ended when none had begun.
        if (finished.error().kind == Kind::SessionEnded) {
            return tl::unexpected(CosmeticsError{Kind::SignInFailed, std::string(i18n::tr(k_mojang_refused))});
        }
        return tl::unexpected(finished.error());
    }
    auto finish = TRY(fitted(read_finish(*finished)));
    auto now = Clock::now();
    // Capped at 100 years, 3,153,600,000 seconds, so that an enormous expires_in cannot overflow
    // when added to a clock that counts in nanoseconds.
    auto lifetime = std::chrono::seconds(std::min<std::uint64_t>(finish.expires_in, 100ull * 365 * 24 * 3600));
    // 3600 seconds granted give 3540 here. Anything under 60 expires at once, where the plain
    // subtraction would put the expiry in the past.
    auto expiry = lifetime < k_session_margin ? now : now + (lifetime - k_session_margin);
    return std::make_shared<CosmeticsSession const>(
        CosmeticsSession{std::move(finish.session), std::move(finish.uuid), std::move(finish.name), expiry});
}

CosmeticsResult<void> flush_pending(std::string const& base, CosmeticsSession const& session, cosmetics::WardrobeCache& cache) {
    while (!cache.pending.empty()) {
        // A reference into the queue, valid until the erase at the end of the round.
        cosmetics::PendingChange const& change = cache.pending.front();
        CosmeticsResult<cosmetics::Me> reply = std::visit(
            [&](auto const& c) -> CosmeticsResult<cosmetics::Me> {
                if constexpr (std::is_same_v<std::decay_t<decltype(c)>, cosmetics::Visible>) {
                    return set_visible(base, session, c.visible);
                } else {
                    return set_equipped(base, session, c.slot, c.item);
                }
            },
            change);
        if (!reply) {
            CosmeticsError const& failure = reply.error();
            // These failures say nothing against the change itself, so it stays queued for another
            // try. Others, such as ItemMissing or a 400, would block the changes behind it if it
            // stayed.
            bool stops = failure.kind == Kind::Unreachable || failure.kind == Kind::SessionEnded ||
                         (failure.kind == Kind::Unexpected && failure.status >= 500);
            if (stops) {
                return tl::unexpected(failure);
            }
        } else {
            cache.me = std::move(*reply);
        }
        // Reached after a success and after a dropped change alike. Erasing one at a time means a
        // later stop leaves just the unsent part in the queue.
        cache.pending.erase(cache.pending.begin());
    }
    return {};
}

CosmeticsResult<void> sign_in_and_sync(std::string const& base, CosmeticsAccount const& account, SharedSession& session,
                                       cosmetics::WardrobeCache& cache, JoinSession const& join) {
    // At most two rounds. The second runs only after a SessionEnded in the first and resumes with
    // the changes still queued, since accepted ones have already left.
    for (int attempt = 0;; ++attempt) {
        if (!session || !session_valid_for(*session, account.uuid)) {
            // A failed sign-in returns from the whole function without a retry and leaves the slot
            // as it was.
            session = TRY(sign_in(base, account, join));
        }
        // A lambda, so that TRY leaves just this block and the check below can see a SessionEnded
        // before it reaches the caller.
        auto synced = [&]() -> CosmeticsResult<void> {
            TRY(flush_pending(base, *session, cache));
            cosmetics::Me me = TRY(fetch_me(base, *session));
            for (auto const& change : cache.pending) {
                cosmetics::apply_pending_change(me, change);
            }
            // Replaced only after the fetch succeeds. If it fails, the cache keeps the record from
            // the last accepted change, or the older one.
            cache.me = std::move(me);
            return {};
        }();
        if (synced || synced.error().kind != Kind::SessionEnded || attempt > 0) {
            return synced;
        }
        // Emptying the slot forces a fresh sign-in next round, even when the expiry kept here
        // still lies ahead and only the service has ended the session.
        session.reset();
    }
}

}  // namespace varneth::cosmetics_service
