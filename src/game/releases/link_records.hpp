// `Links`, the project's outside addresses that the launcher shows or builds on. The
// reader is strict: every required field present with its type, a known key given
// twice refused, nothing after the value; leniency lies with the callers.
// Thread rule: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::releases {

struct Links {
    std::string discord;
    std::string sponsor{};
    std::string website;
    std::string roadmap{};
    std::string docs{};
    std::string official_server{};
    std::vector<std::string> official_server_previous{};
    // Never read by `read_links`; `parse_min_launcher` gives it from the same text's
    // top-level "min_launcher" (`parse_links`).
    std::optional<std::string> min_launcher{};

    bool operator==(Links const&) const = default;
};

Result<Links> read_links(std::string_view text);

}  // namespace varneth::releases
