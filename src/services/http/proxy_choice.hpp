// Which proxy, if any, a request to a URL goes through: loopback hosts and the NO_PROXY
// exclusions never use one; otherwise the user's proxy setting, else the proxy
// variables of the environment. The setting is cached for the process, filled at
// start-up and replaced whenever the setting changes.
// Guarantees: nothing here fails; an unusable proxy means a direct connection,
// announced once on standard error with its user part masked. A typed setting is
// checked by `settings::check_proxy_setting`.
// Thread rule: any thread; the cache has its own process-wide lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varneth::http {

// The trimmed proxy setting, or nothing. The first call of a process whose start-up did
// not hand over the setting reads the settings file once.
std::optional<std::string> configured_proxy();

// Replaces the cached setting (trimmed; blank is none).
void set_configured_proxy(std::optional<std::string> const& setting);

// The proxy for a URL in the HTTP client's proxy form, or nothing for a direct
// connection.
std::optional<std::string> http_proxy_for_url(std::string_view url);

}  // namespace varneth::http
