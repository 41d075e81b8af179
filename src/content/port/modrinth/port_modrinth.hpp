// The pack port's Modrinth client: which Modrinth version each pack file is (by its
// SHA-1) and the projects of those versions, stored whole in the port's Modrinth cache
// so that no later step or run asks again; and the exact files of jars by SHA-512.
// Requests carry the port's User-Agent and the proxy the port chooses for the URL.
// Thread rule: blocks the calling thread for every request; never call it from the
// window's own thread.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "content/port/downloads/modrinth_cache.hpp"

namespace varneth::port::modrinth {

// Adds to the cache the versions of the SHA-1s it lacks (500 a request), then the
// projects of every cached version it lacks (100 a request, in id order). On failure
// what earlier requests stored stays, and the text is "{url}: {error}".
Result<void> update_modrinth_cache(downloads::Cache& cache, std::span<std::string const> sha1s);

// The download address of the exact file of each SHA-512 Modrinth knows, in one
// request; "Modrinth version files: {error}" when the answer has another shape.
Result<std::map<std::string, std::string>> version_file_urls(std::span<std::string const> sha512s);

// The POST of a compact JSON body, its answer parsed: "{url}: {error}" on failure.
Result<nlohmann::ordered_json> post_json(std::string const& url, nlohmann::ordered_json const& body);

// Each byte but ASCII letters, digits and "-._~" as "%XX" (upper-case hexadecimal).
std::string percent_encode_unreserved(std::string_view text);

}  // namespace varneth::port::modrinth
