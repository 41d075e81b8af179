// A URL as the HTTP client's own URL parser reads it, for callers that must judge an
// address (its scheme, host, port and user part) exactly as the client will request it.
// Guarantees: a URL the parser refuses is a failure with the parser's description.
// Thread rule: any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::http {

struct UrlParts {
    // The whole URL as the parser writes it.
    std::string url;
    std::optional<std::string> scheme;
    std::optional<std::string> host;
    // Only a port the URL names.
    std::optional<std::string> port;
    std::optional<std::string> user;
    std::optional<std::string> password;
};

// `url` read on its own, or, given a `base`, resolved against it as a redirect's
// Location is. Fails with "Network access needs {library}: {reason}" when libcurl
// can't be loaded.
Result<UrlParts> parse_url(std::string_view url, std::optional<std::string_view> base = std::nullopt);

}  // namespace varneth::http
