/*
 * Reads a URL through libcurl's URL API and copies its pieces out as strings. parse_url loads the
 * library before the first curl call, then sets the optional base and the URL on one handle, and
 * part_of fetches each piece from it.
 */
#include "services/http/url_parts.hpp"

#include <curl/curl.h>

#include <memory>

#include "base/curl_library.hpp"

namespace varneth::http {

namespace {

std::optional<std::string> part_of(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    // A piece the URL does not have also ends here, as nullopt.
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::string out(text);
    curl_free(text);
    return out;
}

}  // namespace

Result<UrlParts> parse_url(std::string_view url, std::optional<std::string_view> base) {
    TRY(base::load_curl_library());
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (base) {
        if (auto code = curl_url_set(handle.get(), CURLUPART_URL, std::string(*base).c_str(), 0); code != CURLUE_OK) {
            return fail(curl_url_strerror(code));
        }
    }
    // On a handle that already holds the base, a relative URL is resolved against it: base path
    // /x/y and z give /x/z.
    if (auto code = curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0); code != CURLUE_OK) {
        return fail(curl_url_strerror(code));
    }
    UrlParts parts;
    parts.url = part_of(handle.get(), CURLUPART_URL).value_or("");
    parts.scheme = part_of(handle.get(), CURLUPART_SCHEME);
    parts.host = part_of(handle.get(), CURLUPART_HOST);
    // Flags of 0 add no default port for the scheme.
    parts.port = part_of(handle.get(), CURLUPART_PORT);
    parts.user = part_of(handle.get(), CURLUPART_USER);
    parts.password = part_of(handle.get(), CURLUPART_PASSWORD);
    return parts;
}

}  // namespace varneth::http
