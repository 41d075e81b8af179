/*
 * Sends GET requests to the code host and sorts each result into found, not found or a failure
 * record. The fetch functions share get_with_retries, which adds the token for API addresses and
 * waits between attempts; they differ in where the body goes and how a 404 is treated. Failures
 * travel as HostFailure facts and become sentences in code_host_failure_text. The other functions
 * build addresses, set up agents and pick launcher tags out of a reference listing.
 */
#include "game/releases/code_host.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "services/http/proxy_choice.hpp"
#include "base/env.hpp"
#include "base/text.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::releases {

namespace {

using namespace std::chrono_literals;
using Kind = HostFailure::Kind;

constexpr std::size_t k_optional_body_cap = 1'048'576;

// How one request ended, with the body's break-off told apart from no answer at all.
struct Ended {
    GithubOutcome outcome;
    // Set when the body broke off after it had begun: the transport's description.
    std::optional<std::string> interrupted;
};

bool keep_percent_literal(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.' || c == '@' || c == '_';
}

// With a receiver the body is streamed to it; with nullptr it stays in the response. A 5xx status
// and a connection lost before any head are tried again, while a refused redirect and other
// statuses are final at once.
Ended get_with_retries(CodeHost const& host, std::string_view url, http::BodyReceiver const* receiver) {
    http::Request request;
    request.url = std::string(url);
    request.agent = github_agent(url);
    request.agent.redirect_schemes = host.redirect_schemes;
    bool api = host.is_api_url(url);
    if (api) {
        // Read once before the loop, so the attempts of one request carry the same token. It goes
        // into a header and not into the URL, which failure records repeat.
        if (auto token = github_token()) {
            request.headers.push_back({"Authorization", "Bearer " + *token});
        }
    }
    constexpr std::chrono::seconds k_waits[] = {2s, 5s};
    // No end condition is needed: attempts 0 and 1 wait 2 s and 5 s, and at attempt 2 the test
    // attempt + 1 < 3 is false, so every path returns. The same test keeps the index inside
    // k_waits, so the two must change together.
    for (std::size_t attempt = 0;; ++attempt) {
        bool head_seen = false;
        http::Outcome outcome;
        if (receiver) {
            http::BodyReceiver counted;
            counted.on_head = [&](http::Response const& head) {
                head_seen = true;
                return !receiver->on_head || receiver->on_head(head);
            };
            counted.on_chunk = receiver->on_chunk;
            outcome = http::send_request_streaming(request, counted);
        } else {
            outcome = http::send_request(request);
        }

        if (auto* failed = std::get_if<http::Failed>(&outcome)) {
            std::string why = failed->description;
            // The receiver may already hold part of the body, and another attempt would hand it
            // the beginning twice. This check must stay ahead of the retry below.
            if (head_seen) {
                return Ended{GithubFailed{{.kind = Kind::Interrupted, .url = request.url, .detail = why}}, why};
            }
            if (failed->refused_redirect) {
                return Ended{GithubFailed{{.kind = Kind::RefusedRedirect, .url = request.url, .detail = failed->message()}},
                             std::nullopt};
            }
            if (attempt + 1 < 3) {
                host.wait(k_waits[attempt]);
                continue;
            }
            return Ended{GithubFailed{{.kind = Kind::NoConnection, .url = request.url, .detail = why}}, std::nullopt};
        }
        if (auto* answered = std::get_if<http::Answered>(&outcome)) {
            return Ended{GithubFound{std::move(answered->response)}, std::nullopt};
        }
        auto& refused = std::get<http::Refused>(outcome).response;
        // A third 5xx in a row falls through to the Status failure at the bottom, with no wait
        // after it.
        if (refused.status >= 500 && attempt + 1 < 3) {
            host.wait(k_waits[attempt]);
            continue;
        }
        if (refused.status == 404) {
            return Ended{GithubNotFound{}, std::nullopt};
        }
        // api was decided from the address first asked, so a 429 from a web address ends as a
        // plain status.
        if (api && is_rate_limited(refused.status, refused)) {
            return Ended{GithubFailed{{.kind = Kind::RateLimited, .url = request.url, .status = refused.status}}, std::nullopt};
        }
        return Ended{GithubFailed{{.kind = Kind::Status, .url = request.url, .status = refused.status}}, std::nullopt};
    }
}

// The failure as its own sentence, or, for the mirror asked after the code host, as the
// clause the code host's sentence closes with.
enum class Said { Alone, AsMirror };

// Words a record by its kind. said matters for NetworkRateLimited alone, whose mirror wording has
// to fit inside the brackets of a longer sentence. The switch has no default, so a compiler that
// checks enum switches can point out a kind added without a wording.
std::string host_failure_text(HostFailure const& failure, Said said) {
    using i18n::tr;
    using i18n::tr_with;
    switch (failure.kind) {
        case Kind::NoConnection:
            return tr_with("No connection: {why}", {{"why", failure.detail}});
        case Kind::NotAsked:
            return tr_with("No connection: {url} couldn't be asked ({why})", {{"url", failure.url}, {"why", failure.detail}});
        case Kind::NoAnswerInTime:
            return tr_with("No connection: {url} didn't answer within {seconds} s",
                           {{"url", failure.url}, {"seconds", std::to_string(failure.seconds)}});
        case Kind::Interrupted:
            return tr_with("Download interrupted: {why}", {{"why", failure.detail}});
        case Kind::Status:
            return tr_with("{url} answered {status}", {{"url", failure.url}, {"status", std::to_string(failure.status)}});
        case Kind::RateLimited:
            return std::string(tr("GitHub's rate limit was reached. Try again in a few minutes."));
        case Kind::NetworkRateLimited:
            return std::string(said == Said::AsMirror ? tr("too many requests from this network")
                                                      : tr("GitHub's rate limit was reached for your network"));
        case Kind::AnonymousRateLimited:
            return std::string(tr("GitHub's rate limit for anonymous requests was reached. Try again in a few minutes."));
        case Kind::NotModifiedWithoutCopy:
            return std::string(tr("GitHub answered 304 without a saved copy"));
        case Kind::RefusedRedirect:
        case Kind::Unreadable:
            break;
    }
    // The transport's and the JSON reader's own accounts, which name what they refused.
    return failure.detail;
}

}  // namespace

std::string code_host_failure_text(HostFailure const& failure) {
    return host_failure_text(failure, Said::Alone);
}

std::string code_host_failure_text(CodeHostFailure const& failure) {
    std::string host = host_failure_text(failure.host, Said::Alone);
    if (!failure.mirror) {
        return host;
    }
    return i18n::tr_with("{failure}, and Varneth's mirror of GitHub couldn't help either ({mirror}). Try again in a few minutes.",
                         {{"failure", host}, {"mirror", host_failure_text(*failure.mirror, Said::AsMirror)}});
}

bool is_offline(HostFailure const& failure) {
    return failure.kind == Kind::NoConnection || failure.kind == Kind::NoAnswerInTime || failure.kind == Kind::NotAsked;
}

// Works on bytes, not characters: "é" in UTF-8 becomes "%C3%A9" and "/" becomes "%2F". The loop
// variable is unsigned so that bytes above 0x7F format as two hex digits, not as a negative
// number.
std::string percent_encode_asset(std::string_view text) {
    std::string encoded;
    for (unsigned char c : text) {
        if (keep_percent_literal(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += fmt::format("%{:02X}", c);
        }
    }
    return encoded;
}

std::string issues_page_url() {
    return fmt::format("{}/{}/issues", endpoints::endpoint(endpoints::Endpoint::GithubWeb), k_product_repository);
}

CodeHost CodeHost::standard() {
    using endpoints::Endpoint;
    return CodeHost{endpoints::endpoint(Endpoint::GithubApi), endpoints::endpoint(Endpoint::GithubWeb),
                    endpoints::endpoint(Endpoint::GithubRaw),
                    [](std::chrono::seconds wait) { std::this_thread::sleep_for(wait); }};
}

// The repository goes in unencoded because its "/" separates two path parts; tag and asset are one
// part each.
std::string CodeHost::release_download_url(std::string_view tag, std::string_view asset) const {
    return fmt::format("{}/{}/releases/download/{}/{}", web, k_product_repository, percent_encode_asset(tag),
                       percent_encode_asset(asset));
}

// rest is inserted as it stands, so that a query keeps its "?" and "="; a caller has to encode any
// free text in it first.
std::string CodeHost::product_api_url(std::string_view rest) const {
    return fmt::format("{}/repos/{}/{}", api, k_product_repository, rest);
}

// The character after the base decides: a longer host name that merely begins like the API's has
// "." or a letter there and is turned down. The size test comes before the index, so the bare base
// isn't read past its end.
bool CodeHost::is_api_url(std::string_view url) const {
    return !api.empty() && url.size() > api.size() && url.starts_with(api) && url[api.size()] == '/';
}

std::string code_host_user_agent() {
    return fmt::format("varneth-launcher/{}", VARNETH_VERSION);
}

http::Agent github_agent(std::string_view url) {
    http::Agent agent;
    agent.connect_timeout = 15s;
    agent.read_timeout = 60s;
    // A large download may take longer than any fixed limit; one that stalls still ends through
    // the 60 s read limit.
    agent.overall_timeout = std::nullopt;
    agent.proxy = http::http_proxy_for_url(url);
    agent.redirect_limit = 5;
    agent.user_agent = code_host_user_agent();
    return agent;
}

http::Agent http_client_for(std::string_view url) {
    http::Agent agent = github_agent(url);
    agent.overall_timeout = 60s;
    return agent;
}

std::optional<std::string> github_token() {
    auto token = base::env_value(k_token_variable);
    if (!token || !base::is_valid_utf8(*token)) {
        return std::nullopt;
    }
    return token;
}

bool is_rate_limited(long status, http::Response const& response) {
    if (status == 429) {
        return true;
    }
    // A 403 can also be an ordinary refusal, so one of two headers must back it up. A missing
    // x-ratelimit-remaining compares unequal to "0".
    if (status == 403) {
        return response.header("x-ratelimit-remaining") == "0" || response.header("retry-after").has_value();
    }
    return false;
}

GithubOutcome github_get(CodeHost const& host, std::string_view url) {
    return get_with_retries(host, url, nullptr).outcome;
}

Result<http::Response> release_by_url(CodeHost const& host, std::string_view url,
                                      http::BodyReceiver const& receiver, std::optional<HostFailure>* failed) {
    Ended ended = get_with_retries(host, url, &receiver);
    if (auto* found = std::get_if<GithubFound>(&ended.outcome); found && !ended.interrupted) {
        return std::move(found->response);
    }
    // Interrupted is looked at first. A 404 arrives without a record, so its URL and status are
    // filled in here, and what then remains can only be GithubFailed.
    HostFailure failure;
    if (ended.interrupted) {
        failure = HostFailure{.kind = Kind::Interrupted, .url = std::string(url), .detail = *ended.interrupted};
    } else if (std::holds_alternative<GithubNotFound>(ended.outcome)) {
        failure = HostFailure{.kind = Kind::Status, .url = std::string(url), .status = 404};
    } else {
        failure = std::get<GithubFailed>(ended.outcome).failure;
    }
    // Written on failure alone: after a success, *failed still holds what the caller put there.
    if (failed != nullptr) {
        *failed = failure;
    }
    return fail(code_host_failure_text(failure));
}

Result<std::string> github_fetch(CodeHost const& host, std::string_view url) {
    // A streamed response carries no body, so the chunks are gathered here; body outlives the
    // receiver's use because the request blocks until it ends.
    std::string body;
    http::BodyReceiver receiver;
    receiver.on_chunk = [&](std::string_view chunk) {
        body.append(chunk);
        return true;
    };
    Ended ended = get_with_retries(host, url, &receiver);
    if (ended.interrupted) {
        return fail(*ended.interrupted);
    }
    if (std::holds_alternative<GithubFound>(ended.outcome)) {
        return body;
    }
    if (std::holds_alternative<GithubNotFound>(ended.outcome)) {
        return fail(code_host_failure_text(HostFailure{.kind = Kind::Status, .url = std::string(url), .status = 404}));
    }
    return fail(code_host_failure_text(std::get<GithubFailed>(ended.outcome).failure));
}

Result<std::optional<std::string>> github_fetch_optional(CodeHost const& host, std::string_view url) {
    std::string body;
    http::BodyReceiver receiver;
    receiver.on_chunk = [&](std::string_view chunk) {
        // The body never grows past the cap, so this subtraction can't wrap. With 1,048,000 bytes
        // held and a chunk of 16,384, room is 576: that many are added, and the false returned
        // below ends the transfer.
        std::size_t room = k_optional_body_cap - body.size();
        body.append(chunk.substr(0, room));
        // Stop reading once the cap is reached: the rest of a longer body stays unread.
        return body.size() < k_optional_body_cap;
    };
    Ended ended = get_with_retries(host, url, &receiver);
    if (ended.interrupted) {
        return fail(code_host_failure_text(
            HostFailure{.kind = Kind::Interrupted, .url = std::string(url), .detail = *ended.interrupted}));
    }
    if (std::holds_alternative<GithubFound>(ended.outcome)) {
        return std::optional<std::string>(std::move(body));
    }
    // A missing file is an expected answer here: the result succeeds and holds an empty optional,
    // where github_fetch would fail.
    if (std::holds_alternative<GithubNotFound>(ended.outcome)) {
        return std::optional<std::string>();
    }
    return fail(code_host_failure_text(std::get<GithubFailed>(ended.outcome).failure));
}

std::vector<std::string> launcher_tags_of_refs(nlohmann::ordered_json const& refs) {
    std::vector<std::string> tags;
    if (!refs.is_array()) {
        return tags;
    }
    constexpr std::string_view k_prefix = "refs/tags/";
    for (auto const& entry : refs) {
        if (!entry.is_object() || !entry.contains("ref") || !entry["ref"].is_string()) {
            continue;
        }
        auto const& ref = entry["ref"].get_ref<std::string const&>();
        if (ref.size() <= k_prefix.size() || !ref.starts_with(k_prefix)) {
            continue;
        }
        std::string_view rest = std::string_view(ref).substr(k_prefix.size());
        std::string_view version;
        if (rest.starts_with("launcher@")) {
            version = rest.substr(9);
        } else if (rest.starts_with("launcher-v")) {
            version = rest.substr(10);
        } else {
            continue;
        }
        if (!version.empty() && version.front() >= '0' && version.front() <= '9') {
            tags.emplace_back(rest);
        }
    }
    return tags;
}

}  // namespace varneth::releases
