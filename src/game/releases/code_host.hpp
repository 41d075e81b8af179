// The launcher's client of the code host on which Varneth is published: one GET per
// call on the calling thread, with the launcher's user agent, the proxy chosen for the
// URL, the API token for API addresses only, a short retry on lost connections and
// server errors, and one record per kind of failure, worded by `code_host_failure_text`.
// Release lists that must survive rate limits go through the cached fetch of
// `github_mods` instead.
//
// Guarantees: the token (`VARNETH_GITHUB_TOKEN`, read afresh at every request) goes
// only to addresses under the API base, never to the web or raw-file addresses; the
// HTTP client drops it when a redirect leaves the API's host. It never appears in a
// failure text. At most three attempts per request; nothing is retried after a body
// started to arrive.
// Thread rule: any thread; every call blocks its caller for the whole request,
// retry waits included. No state is kept between calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "services/http/json_request.hpp"

namespace varneth::releases {

// Varneth's own repository on the code host, owner "/" name.
inline constexpr std::string_view k_product_repository = "varneth-labs/varneth";

// The wait between attempts. Tests pass one that records the waits instead of sleeping.
using RetryWait = std::function<void(std::chrono::seconds)>;

// The code host's addresses (scheme and host, no trailing "/") and how to wait.
struct CodeHost {
    std::string api;
    std::string web;
    std::string raw;
    RetryWait wait;
    // Where redirects may lead; the loader installers, which fetch code, take https only.
    http::RedirectSchemes redirect_schemes = http::RedirectSchemes::HttpAndHttps;

    // The addresses of the endpoint table, real sleeping between attempts.
    static CodeHost standard();

    // web/{repository}/releases/download/{tag}/{asset} of the product repository,
    // tag and asset percent-encoded byte by byte (letters, digits and "+-.@_" stay).
    std::string release_download_url(std::string_view tag, std::string_view asset) const;
    // api/repos/{product repository}/{rest}, e.g. rest "releases?per_page=100".
    std::string product_api_url(std::string_view rest) const;
    // True for URLs under the API base followed by "/": the only ones the token goes to.
    bool is_api_url(std::string_view url) const;
};

// The product repository's issues page on the code host, where failures are reported.
std::string issues_page_url();

// The text as one path component of a code-host address: every byte but letters,
// digits and "+-.@_" percent-encoded, so a tag or asset name cannot change the path or
// add a query.
std::string percent_encode_asset(std::string_view text);

// "varneth-launcher/{version}".
std::string code_host_user_agent();

// The agent of one code-host request: 15 s to connect, 60 s per read, no overall
// deadline, the proxy chosen for the URL.
http::Agent github_agent(std::string_view url);

// The agent of the cached fetch: the same with 60 s for the whole exchange.
http::Agent http_client_for(std::string_view url);

// The variable that holds the code host's API token: a secret of the launcher, which
// start-up withholds from every child but the launcher itself.
inline constexpr char k_token_variable[] = "VARNETH_GITHUB_TOKEN";

// The token when `VARNETH_GITHUB_TOKEN` is set, valid UTF-8 and not empty.
std::optional<std::string> github_token();

// A failed answer that is the code host's rate limit: 429; or 403 with
// `x-ratelimit-remaining` exactly "0" or with any `retry-after` header.
bool is_rate_limited(long status, http::Response const& response);

// What went wrong asking one address of the code host (or its mirror): the facts, not a
// sentence, so that the window words them in its reader's language when it draws them
// and the command line prints the same words in English (`code_host_failure_text`).
struct HostFailure {
    enum class Kind : std::uint8_t {
        // No answer came; `detail` is the transport's own description.
        NoConnection,
        // The request couldn't be sent at all; `detail` says why.
        NotAsked,
        // No answer within `seconds`.
        NoAnswerInTime,
        // A redirect the agent refused; `detail` is the transport's sentence.
        RefusedRedirect,
        // The body broke off after it had begun; `detail` is the transport's description.
        Interrupted,
        // `url` answered `status`.
        Status,
        // The API's rate limit, with or without the user's token.
        RateLimited,
        // The rate limit the cached fetch and the mirror meet: per network.
        NetworkRateLimited,
        // The rate limit of the lookups made without the user's token.
        AnonymousRateLimited,
        // "Not modified" for an address of which no copy is kept.
        NotModifiedWithoutCopy,
        // The answer was no JSON; `detail` is the reader's account of it.
        Unreadable,
    };
    Kind kind = Kind::NoConnection;
    std::string url{};
    long status = 0;
    long long seconds = 0;
    std::string detail{};

    bool operator==(HostFailure const&) const = default;
};

// A failed fetch: what the code host did, and what Varneth's mirror of it did when it
// was asked after the code host and failed too.
struct CodeHostFailure {
    HostFailure host;
    std::optional<HostFailure> mirror;

    bool operator==(CodeHostFailure const&) const = default;
};

// The failure as a sentence in the active language (English on the command line):
// "No connection: {why}", "{url} answered {status}", "GitHub's rate limit was reached.
// Try again in a few minutes.", ...; with the mirror's failure, "{failure}, and Varneth's
// mirror of GitHub couldn't help either ({mirror}). Try again in a few minutes.".
std::string code_host_failure_text(CodeHostFailure const& failure);
std::string code_host_failure_text(HostFailure const& failure);

// True when nothing answered at all: no connection, no answer in time, not asked.
bool is_offline(HostFailure const& failure);

struct GithubFound {
    // The final answer below 400; its body is empty when the body was streamed.
    http::Response response;
};
struct GithubNotFound {};
struct GithubFailed {
    HostFailure failure;
};
using GithubOutcome = std::variant<GithubFound, GithubNotFound, GithubFailed>;

// One GET with the retries: a lost connection or a status of 500 or more is sent again
// after 2 s, then after 5 s. Failures: no connection, the rate limit (API addresses
// only), another status.
GithubOutcome github_get(CodeHost const& host, std::string_view url);

// `github_get` with the body of the final answer streamed into the receiver, for the
// archive downloads. A 404 is "{url} answered 404"; a body that breaks off is
// "Download interrupted: {why}". A transfer the receiver stopped returns the head; the
// receiver knows why it stopped. When `failed` is given, a failure also leaves its
// facts there, so that a caller tells an offline computer or a 404 apart in any
// language of the sentence.
Result<http::Response> release_by_url(CodeHost const& host, std::string_view url, http::BodyReceiver const& receiver,
                                      std::optional<HostFailure>* failed = nullptr);

// The whole body, however long; a 404 is "{url} answered 404".
Result<std::string> github_fetch(CodeHost const& host, std::string_view url);

// At most the first 1 MiB of the body (the rest is not read); nothing for a 404.
Result<std::optional<std::string>> github_fetch_optional(CodeHost const& host, std::string_view url);

// The launcher tags of a tag-reference answer, in order: the names after "refs/tags/"
// that begin "launcher@" or "launcher-v" and a digit. Other entries are skipped.
std::vector<std::string> launcher_tags_of_refs(nlohmann::ordered_json const& refs);

}  // namespace varneth::releases
