/*
 * Fetches a URL one request at a time, passing each address through `accepted_url` before a
 * request is built for it. In `fetch_checked` the body goes piece by piece to the caller's sink,
 * while a 3xx answer only replaces the current address and starts another turn of the loop.
 * `port_fetcher` binds the options to that function for callers that take a Fetch.
 */
#include "content/port/fetch/port_fetch.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <variant>

#include "base/text.hpp"
#include "services/http/http_agents.hpp"
#include "services/http/json_request.hpp"
#include "services/http/url_parts.hpp"

namespace varneth::port::fetch {

namespace {

// The first request plus five redirects; when the sixth answer is a redirect too, the loop ends in
// "Too many redirects".
constexpr int k_most_requests = 6;
constexpr std::string_view k_refused = "Refused download URL outside allowed HTTPS hosts";

// The URL's parts checked against the allowed hosts; the URL as the parser writes it.
Result<std::string> accepted_url(http::UrlParts const& parts, std::span<std::string const> allowed_hosts) {
    bool allowed = parts.scheme == "https" && parts.host && !parts.user && !parts.password &&
                   (!parts.port || parts.port == "443");
    if (allowed) {
        // Only the URL's host is lower-cased, so the entries of `allowed_hosts` must already be in
        // lower case to match. The whole host is compared: allowing "a.example" does not allow
        // "b.a.example".
        auto lower = base::ascii_lower(*parts.host);
        allowed = std::find(allowed_hosts.begin(), allowed_hosts.end(), lower) != allowed_hosts.end();
    }
    if (!allowed) {
        return fail(std::string(k_refused));
    }
    return parts.url;
}

// One GET of an accepted URL, redirects not followed: the agent of the URL's proxy,
// the port's User-Agent, 30 s to connect and no limit on a slow body, as a jar of
// hundreds of megabytes may need.
http::Request port_request(std::string const& url, AgentOptions const& options) {
    http::Request request;
    request.url = url;
    request.agent = *http::agent_for_url("port-pack-no-redirect", url);
    request.agent.user_agent = std::string(k_port_user_agent);
    request.agent.connect_timeout = std::chrono::seconds(30);
    request.agent.read_timeout.reset();
    // `fetch_checked` has to receive the 3xx answer itself to check its Location before going
    // there.
    request.agent.redirect_limit = 0;
    request.agent.redirect_schemes = http::RedirectSchemes::HttpsOnly;
    request.connect_to = options.connect_to;
    return request;
}

}  // namespace

Result<std::string> checked_download_url(std::string_view url, std::span<std::string const> allowed_hosts) {
    return accepted_url(TRY(http::parse_url(url)), allowed_hosts);
}

Result<downloads::FetchEnd> fetch_checked(std::string_view url, std::span<std::string const> allowed_hosts,
                                          downloads::BodySink const& sink, AgentOptions const& options) {
    auto current = TRY(checked_download_url(url, allowed_hosts));
    for (int request = 0; request < k_most_requests; ++request) {
        // Both variables start afresh for each request, and the callbacks below write to them by
        // reference. `on_chunk` relies on `on_head` having stored the status of this answer.
        long status = 0;
        std::optional<std::string> sink_failure;
        http::BodyReceiver receiver{
            .on_head =
                [&](http::Response const& head) {
                    status = head.status;
                    return true;
                },
            .on_chunk =
                [&](std::string_view chunk) {
                    if (status >= 300) {
                        return true;  // a redirect's body is dropped unread
                    }
                    // The callback can only answer whether to go on, so the sink's reason is kept
                    // aside for after the call.
                    if (auto taken = sink(chunk); !taken) {
                        sink_failure = taken.error();
                        return false;
                    }
                    return true;
                },
        };
        auto outcome = http::send_request_streaming(port_request(current, options), receiver);
        // Looked at before the outcome, so that a transfer stopped by the sink is reported with
        // the sink's own reason.
        if (sink_failure) {
            return fail(*sink_failure);
        }
        if (auto const* failed = std::get_if<http::Failed>(&outcome)) {
            return fail("{}: {}", current, failed->description);
        }
        if (auto const* refused = std::get_if<http::Refused>(&outcome)) {
            if (refused->response.status == 404) {
                return downloads::FetchEnd::NotFound;
            }
            return fail("{}: HTTP status {}", current, refused->response.status);
        }
        // `std::get` throws for any other alternative, so Failed and Refused have to be dealt with
        // above.
        auto const& response = std::get<http::Answered>(outcome).response;
        // The whole range counts as a redirect, so a 304 without a Location is a failure as well.
        if (response.status >= 300 && response.status <= 399) {
            auto location = response.header("Location");
            if (!location) {
                return fail("Redirect without Location");
            }
            current = TRY(accepted_url(TRY(http::parse_url(*location, current)), allowed_hosts));
            continue;
        }
        return downloads::FetchEnd::Body;
    }
    return fail("Too many redirects");
}

downloads::Fetch port_fetcher(AgentOptions options) {
    // The returned function holds its own options, so it can outlive the call that made it.
    return [options = std::move(options)](std::string_view url, std::span<std::string const> allowed_hosts,
                                          downloads::BodySink const& sink) {
        return fetch_checked(url, allowed_hosts, sink, options);
    };
}

}  // namespace varneth::port::fetch
