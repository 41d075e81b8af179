// The pack port's downloads: HTTPS only, from the hosts the caller allows, with every
// redirect followed by hand and checked before it is requested, so that no redirect
// leads a download off the allowed hosts or onto plain HTTP. Agents (a proxy and a
// pool of open connections each) are kept in one process-wide cache keyed by profile
// and proxy, emptied when the port's proxy setting changes.
// Guarantees: a refused URL is refused before any request; a body reaches the caller
// only for a status below 300.
// Thread rule: any thread; the agent cache has its own lock, never held during a
// request.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::port_pack {

inline constexpr std::string_view k_port_user_agent = "varneth-labs/varneth varneth-port-pack/0.1 (docs/modpacks.md)";

// The proxy the pack port uses for a URL: none for loopback and NO_PROXY hosts, else
// the port's setting, else the environment's for the URL's scheme ("https" without one).
std::optional<std::string> port_proxy_for_url(std::string_view url);

// The "port-pack" agent of a URL for requests sent through the launcher's HTTP client:
// the proxy chosen for the URL in the client's form (none when the client can't take
// it) and the open connections, TLS sessions and name lookups (a libcurl share handle)
// that every request through the same proxy reuses. Empty connections when libcurl
// can't be loaded; the request then fails with that sentence.
struct PortAgent {
    std::optional<std::string> proxy;
    std::shared_ptr<void> connections;
};
PortAgent port_agent_for_url(std::string_view url);

// Drops every cached agent; the next request builds its agent anew.
void clear_agent_cache();

// The URL as the URL parser writes it when it is https, on an allowed host (compared
// with the host in lower case), without user, password or a port other than 443;
// "Refused download URL outside allowed HTTPS hosts" otherwise, or the parser's own
// description of a URL it can't parse.
Result<std::string> checked_download_url(std::string_view url, std::span<std::string const> allowed_hosts);

// Where a request's connections go, for tests only: entries "HOST:PORT:ADDRESS:PORT"
// of the HTTP client's connect-to table, so that "https://localhost/" reaches a
// loopback server on its own port. Never read from the environment.
struct AgentOptions {
    std::vector<std::string> connect_to;
};

enum class FetchEnd { Body, NotFound };

// Receives the body of the final response piece by piece; a failure ends the request
// and becomes the fetch's failure unchanged.
using BodySink = std::function<Result<void>(std::string_view piece)>;

// GET through the "port-pack-no-redirect" agent with the port's User-Agent, at most 5
// redirects ("Too many redirects", "Redirect without Location"), each target checked
// as `checked_download_url` does. A 404 is NotFound; another error status or a
// transport failure is "{url}: {reason}" with the URL last requested.
Result<FetchEnd> fetch_checked(std::string_view url, std::span<std::string const> allowed_hosts,
                              BodySink const& sink, AgentOptions const& options = {});

}  // namespace varneth::port_pack
