// Turning a content file of an instance (a mod, a pack) on or off: a file that is off
// carries the suffix ".disabled", so the game does not load it.
// Thread rule: any thread; the caller keeps others off the folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varneth::instances {

// Renames `folder`/`name`.disabled to `folder`/`name` (on) or the other way round
// (off). None when done; else "{path it tried to move}: {system error}". A name that
// is not one plain entry of the folder is refused with the same form.
std::optional<std::string> set_file_enabled(std::filesystem::path const& folder, std::string_view name, bool enabled);

}  // namespace varneth::instances
