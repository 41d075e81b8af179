// How the port's steps get the bytes of a download without opening a connection
// themselves: the caller hands them a Fetch, and the launcher's is the pack port's
// fetcher over its HTTP client (content/port/fetch), which refuses any address off the
// allowed HTTPS hosts before requesting it and checks every redirect the same way.
// Thread rule: a Fetch is called on the step's own thread and blocks it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::port::downloads {

enum class FetchEnd { Body, NotFound };

// Receives the body of the final response piece by piece; a failure ends the request
// and becomes the fetch's failure unchanged.
using BodySink = std::function<Result<void>(std::string_view piece)>;

// A GET of `url` on one of the allowed hosts (lower case, without scheme or port): the
// body of an answer below 300 goes to the sink; a 404 is NotFound; a refused address,
// another error status or a transport failure is the fetch's failure.
using Fetch = std::function<Result<FetchEnd>(std::string_view url, std::span<std::string const> allowed_hosts,
                                             BodySink const& sink)>;

}  // namespace varneth::port::downloads
