// What names a native build and what it rests on: its id, "native-{7 of the commit}-
// {12 hex}", from a fingerprint of everything that goes into it (the mixins pin, Rust,
// the commit, a developer base, the side and every input file of every mod), so the
// same build made twice is the same version; the commit a version was built from; and
// the sentences that name mods made for other game builds.
// Thread rule: any thread; reads the mods' files and the version folders.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "content/native_mods/build_record.hpp"
#include "content/native_sdk/sdk_cache.hpp"

namespace varneth::native_projects {

// A mod of a build as its fingerprint reads it.
struct BuildMod {
    std::string id;
    std::filesystem::path folder;
};

// The id of the build. `runtime_key` is ":{developer base}" for a build on a local
// developer build, nothing otherwise.
Result<std::string> native_build_id(std::string_view commit, std::string_view mixins_pin,
                                    std::optional<std::string> const& runtime_key, bool server,
                                    std::span<BuildMod const> mods);

// The game commit of a version: a developer build's recorded revision, else the
// release's SDK index (`place`, or the standard place).
Result<std::string> version_build_commit(std::string_view version,
                                         std::optional<native_sdk::SdkPlace> const& place = std::nullopt);

// "native-…" (the prefix alone counts) and "imported-…".
bool is_native_build_id(std::string_view version);
bool is_imported_build_id(std::string_view version);

// The build's record, nothing for any other version or a record that can't be read.
std::optional<native_mods::NativeBuildRecord> native_build_record_of(std::string_view version);

// The Rust target a native build on `base` compiles for: none, since native builds
// compile for this computer. The build's record names it and its id's runtime key
// follows from it.
Result<std::optional<std::string>> native_build_target(std::string_view base);

// The runtime a cross-compiled build carries: "windows-x64-gnu-runtime-v1" for
// "x86_64-pc-windows-gnu", any other target as it is, no target as none.
std::optional<std::string> windows_runtime_name(std::optional<std::string> const& target);

// "{runtime}:{base}", the runtime empty without a target: a developer base's own
// runtime goes into its build, so the build id must tell the bases apart.
std::string runtime_key(std::optional<std::string> const& target, std::string_view base);

// The commit a build plans for: the developer SDK's own when one is given, else the
// version's.
Result<std::string> plan_build_commit(std::string_view version, std::optional<std::string> const& developer_commit);

// A native build's base when the list's first release or Nightly is newer than it.
std::optional<std::string> newer_base_for_native_build(std::string_view build, std::span<std::string const> names);

// A mod and the commit its package was made for.
struct MadeFor {
    std::string id;
    std::string commit;
};

// "{id} → {7 of its commit}, …; the build uses {7 of the build's}", or nothing when
// every mod was made for the build's commit.
std::optional<std::string> other_commit_mods_text(std::span<MadeFor const> mods, std::string_view commit);
// "Made for other Varneth versions: {list}; rebuild against this game."
std::string made_for_other_versions_text(std::string_view list);

}  // namespace varneth::native_projects
