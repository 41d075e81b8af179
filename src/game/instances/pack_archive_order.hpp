// The order in which the entries of a Modrinth pack archive are copied into an
// instance, and where each lands. "overrides/" (every side) and "client-overrides/"
// (the game client only) both land in the instance's game folder; visiting every
// "client-overrides/" entry after all others, each group in archive order, makes the
// client's copy of a file the one that stays.
//
// An entry's place is its name less the prefix, checked as a relative path that
// stays inside the game folder before it is ever joined to it.
// Thread rule: pure functions over names the caller holds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/relative_path.hpp"

namespace varneth::instances {

// True when the name begins with the 17 bytes "client-overrides/", case included.
bool client_overrides_last(std::string_view name);

// Indices 0 to n-1, stably sorted so that "client-overrides/" entries come last.
// `names` are the entry names as text, in central-directory order.
std::vector<std::size_t> pack_entry_order(std::vector<std::string> const& names);

// The path inside the game folder that an entry is written to, or nothing when the
// entry is skipped: a name outside both folders (prefixes compared case included), a
// folder entry (empty rest or a rest ending in "/"), or a rest that is no safe
// relative path.
std::optional<base::RelativePath> pack_override_target(std::string_view name);

}  // namespace varneth::instances
