// Folders built whole before they take their names. A copy goes under a hidden staging
// name beside its final one, ".varneth-staging.{pid}.{final name}", and is renamed into
// place once complete, so a kill part-way leaves nothing under a name that a list
// takes; whoever next looks in that folder removes what a gone process left staged.
// Thread rule: any thread; no shared state.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace varneth::base {

// The staging name of this process for a folder that will be called `final_name`.
std::string staging_name(std::string_view final_name);

// Whether an entry's name is a staging name (of any process).
bool is_staging_name(std::string_view name);

// Removes the staged folders in `parent` whose process is gone, never following a
// link. Best effort: what can't be removed stays, to be tried again next time.
void remove_stale_staging(std::filesystem::path const& parent);

}  // namespace varneth::base
