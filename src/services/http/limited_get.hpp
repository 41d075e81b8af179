// A small GET whose answer is held in memory: at most 10 seconds for the whole exchange
// and the first 1 MiB of the body, through the proxy chosen for the address. For
// pictures and profile records, where a larger answer is not what was asked for.
// Thread rule: any thread; blocks for the request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varneth::http {

inline constexpr std::size_t k_limited_get_bytes = 1 << 20;

// The body (at most its first 1 MiB), or nothing when the request or the read failed.
// `failed` is set before the request and cleared when a body arrived.
std::optional<std::string> get_bytes_limited(bool& failed, std::string const& url);

}  // namespace varneth::http
