// Removing an installed version's folder as a guarded removal: the data folder's
// publication lock and the folder's run record are held exclusively, so a folder a
// running game holds is refused with a sentence and left untouched. Every step below
// the handle refuses to follow links: a version folder that is a link is refused, a link
// inside one is deleted as a link and never leads the removal out of the versions folder.
//
// Guarantees: a removal first deletes the version's `.installed` marker and renames the
// folder to a hidden trash name before deleting it, so a removal that fails half-way
// leaves no folder that a listing counts as installed. A version that a native build
// among the installed versions uses as its base is refused before anything is touched.
// Thread rule: any thread; the `RunRoot` has one owner thread.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "mod_package/holder/run_root.hpp"

namespace varneth::versions {

// Removes `version_folder`, which must be <root>/versions/<name>, through the handle.
// Refuses with "This version supplies resources to native build {build}. Remove that
// build first." when an installed name beginning "native-" records `name` as its
// base in its `native-mods.json`, with "{name} is in use by a running game. Quit it
// first." while another process holds the folder's record, and with the storage
// verdict's text when the folder lies outside the launcher's data folder or holds a
// build tool's lock file. A version whose program registers no run leases may go: the
// caller checks that no game runs from it. A failure part-way is
// "Could not remove {path}: {error}"; an entry that is already gone is not a failure.
Result<void> remove_installed_version_tree(mod_package::holder::RunRoot const& root, std::filesystem::path const& version_folder,
                                           std::span<std::string const> installed, std::string_view name);

// The first installed native build whose recorded base is `name`, or nothing.
std::optional<std::string> native_build_using(std::filesystem::path const& versions_folder,
                                              std::span<std::string const> installed, std::string_view name);

}  // namespace varneth::versions
