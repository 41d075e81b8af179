// The addresses of every outside service the launcher talks to whose address is ours to
// choose, in one table. Each may be replaced, for tests and mirrors, by the variable
// VARNETH_ENDPOINT_<NAME>; the variables are read once, on first use. A replacement must
// be an https address, or an http address of a loopback host; any other is refused
// with one line on standard error and the built-in address stays.
// Addresses have no trailing "/".
// Thread rule: any thread; the table is built once under a once-flag.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varneth::endpoints {

enum class Endpoint {
    // Mojang's version metadata host (version files by digest).
    MojangMetadata,
    // Mojang's resource host (asset objects).
    MojangResources,
};

// The address in force for the endpoint.
std::string const& endpoint(Endpoint which);

// The NAME of VARNETH_ENDPOINT_<NAME> for the endpoint, e.g. "MOJANG_METADATA".
std::string_view endpoint_name(Endpoint which);

// The address a replacement text gives: the text without trailing "/" when it is an
// https address or an http address of a loopback host; nothing otherwise.
std::optional<std::string> accepted_replacement(std::string_view text);

}  // namespace varneth::endpoints
