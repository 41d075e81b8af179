// Removing an installed version's folder through the data folder's directory handle.
// Every step below the handle refuses to follow links, so a link planted inside a
// version folder (or a folder swapped for a link while the removal runs) is deleted as
// a link and never leads the removal out of the versions folder.
//
// Guarantees: a removal first deletes the version's `.installed` marker, so a removal
// that fails half-way leaves a folder that no listing counts as installed (the next
// install of the tag replaces it whole). A version that a native build among the
// installed versions uses as its base is refused before anything is touched.
// Thread rule: any thread; the `RunRoot` has one owner thread.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "mod_package/run_root.hpp"

namespace varneth::backend::versions {

// Removes `version_folder`, which must be <root>/versions/<name>, through the handle.
// Refuses with "This version supplies resources to native build {build}. Remove that
// build first." when an installed name beginning "native-" records `name` as its
// base in its `native-mods.json`. A failure part-way is "Could not remove {path}:
// {error}"; an entry that is already gone is not a failure.
Result<void> remove_installed_version_tree(mod_package::RunRoot const& root, std::filesystem::path const& version_folder,
                                           std::span<std::string const> installed, std::string_view name);

// The first installed native build whose recorded base is `name`, or nothing.
std::optional<std::string> native_build_using(std::filesystem::path const& versions_folder,
                                              std::span<std::string const> installed, std::string_view name);

}  // namespace varneth::backend::versions
