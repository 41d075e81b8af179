// The pack port's downloads on the launcher's HTTP client: HTTPS only, from the hosts
// the caller allows, with every redirect followed by hand and checked before it is
// requested, so that no redirect leads a download off the allowed hosts or onto plain
// HTTP. Requests go through the launcher's cached "port-pack-no-redirect" agent of
// their proxy (the launcher's proxy rule, as for every other download), so they share
// its open connections.
// Guarantees: a refused URL is refused before any request; a body reaches the caller
// only for a status below 300.
// Thread rule: any thread; blocks it for the whole exchange.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "content/port/downloads/fetch.hpp"

namespace varneth::port::fetch {

inline constexpr std::string_view k_port_user_agent = "varneth-labs/varneth varneth-port-pack/0.1 (docs/modpacks.md)";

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

// GET with the port's User-Agent, at most 5 redirects ("Too many redirects", "Redirect
// without Location"), each target checked as `checked_download_url` does. A 404 is
// NotFound; another error status or a transport failure is "{url}: {reason}" with the
// URL last requested; a sink's failure is the fetch's, unchanged.
Result<downloads::FetchEnd> fetch_checked(std::string_view url, std::span<std::string const> allowed_hosts,
                                          downloads::BodySink const& sink, AgentOptions const& options = {});

// `fetch_checked` with these options, as the Fetch the port's steps are handed.
downloads::Fetch port_fetcher(AgentOptions options = {});

}  // namespace varneth::port::fetch
