// Proxy choice pieces shared by every HTTP client of the launcher: reading a URL's
// scheme and host without a full parser, the loopback and NO_PROXY exclusions, the
// conventional proxy environment variables, the check of a proxy address and the
// masking that every message showing a proxy goes through.
// Guarantees: nothing here fails but the check of a proxy address, whose refusal is a
// reason for a caller's sentence; a proxy text is never shown unmasked, so a user name
// and password in it never reach a message or a log.
// Thread rule: any thread. The one-time warning has its own process-wide flag; the
// environment must not change concurrently.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::http {

// The text before the first "://", or nothing.
std::optional<std::string> url_scheme(std::string_view url);

// The host of a URL: after "://" (or the whole text), cut before "/", "?" or "#",
// without user information and without a ":port" suffix. Brackets of an IPv6 address
// stay.
std::string host_of_url(std::string_view url);

// True when requests to the URL must not use a proxy: loopback hosts, and the hosts
// that `NO_PROXY` (when set, even empty) else `no_proxy` excludes.
bool no_proxy_matches(std::string_view url);

// The proxy the environment names for a URL scheme, trimmed: for "http" (any case)
// HTTP_PROXY, http_proxy, ALL_PROXY, all_proxy; for other schemes HTTPS_PROXY,
// https_proxy, ALL_PROXY, all_proxy. The first that is set, UTF-8 and not blank.
std::optional<std::string> proxy_env_value(std::string_view scheme);

// The address the HTTP client is given for a proxy text, or the parser's reason for
// refusing it ("unknown proxy scheme HTTPS"). Accepted: an optional scheme "http",
// "socks", "socks4", "socks4a" or "socks5" (lower case) with "://", an optional
// "user:password@", a host and an optional port; trailing "/" are ignored. A port
// that is no number is the scheme's default port (80, or 1080 for SOCKS), written
// into the address; "socks" is SOCKS5 and written "socks5://".
Result<std::string> check_proxy_address(std::string_view text);

// The HTTP client's proxy value for a proxy text, or nothing when it cannot be used.
// "socks5h://" is read as "socks5://". The first refusal in the process prints one
// line to standard error, with the text masked.
std::optional<std::string> configure_proxy(std::string_view text);

// The text with everything up to its last "@" after the scheme replaced by "***@".
std::string redact_proxy(std::string_view text);

}  // namespace varneth::http
