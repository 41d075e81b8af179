// The versions installed in the launcher's data folder: the folders under `versions`
// that hold a `.installed` marker, newest first. Each call reads the folder again;
// nothing is cached.
// Thread rule: any thread; a listing that runs while an install or a removal changes
// the folder sees whatever the folder holds at that moment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace varneth::versions {

// `launcher_home`/versions.
std::filesystem::path versions_dir();

// The installed names in `sort_version_tags` order. A missing folder is an empty
// list, unless the folder is a dangling link; any other failure is
// "{versions folder}: {system error}".
Result<std::vector<std::string>> try_installed_versions();

// `try_installed_versions` with any failure read as an empty list.
std::vector<std::string> installed_versions();

// `versions_dir`/<name>.
std::filesystem::path version_dir(std::string_view name);

// Whether <version>/.installed can be examined (any kind of entry counts).
bool has_installed_marker(std::string_view name);
// Whether <version>/.auto-installed exists.
bool has_auto_installed_marker(std::string_view name);

// The first name whose marker under `folder` is gone, with a fresh listing of that
// folder (empty when it can't be listed); nothing when every name has its marker.
std::optional<std::pair<std::string, std::vector<std::string>>> first_missing_marker(
    std::filesystem::path const& folder, std::span<std::string const> names);
// The installed list while `name` still has its marker, else nothing.
std::optional<std::vector<std::string>> installed_list_if_present(std::string_view name);

// Bytes under the version's folder, links not followed; unreadable entries add nothing.
std::uint64_t version_size(std::string_view name);

// The `base` of a native build ("native-..."), when its `native-mods.json` reads; nothing
// for any other name.
std::optional<std::string> native_base_of(std::string_view name);

// The version whose game files `name` plays: a native build's base, else the name.
std::string resolve_version_name(std::string_view name);

// A developer build, directly or as the base of a native or imported build.
bool is_developer_version(std::string_view name);

}  // namespace varneth::versions
