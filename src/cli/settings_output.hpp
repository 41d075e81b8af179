// What `varneth-launcher settings` prints: the effective settings as one ordered JSON
// object (an unset setting shows its default, a few members are worked out), and the
// text form of that object, one "key: value" line per member.
// Guarantees: the object always has the same seventeen members in the same order; a
// proxy never shows its user part (name and password are masked); a path that is not
// valid UTF-8 fails the listing instead of being changed.
// Thread rule: any thread; reads the launcher's data folder and the No AI switch.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "services/settings/settings.hpp"

namespace varneth::cli {

// The listing of `settings`, with `selected_version` the installed version that the
// selected instance plays (nothing when it has none). Fails only with "path contains
// invalid UTF-8 characters".
Result<nlohmann::ordered_json> settings_output(settings::Settings const& settings,
                                               std::optional<std::string> const& selected_version);

// One line per member, in order: the key, ": ", the value as compact JSON, "\n".
std::string settings_text(nlohmann::ordered_json const& listing);

}  // namespace varneth::cli
