// The build of an instance's native mods: its turned-on packages planned against the
// game build they are for, compiled with the pinned rustc on the prebuilt game,
// installed as a version named after the build id, recorded in its native-mods.json
// and selected for the instance. The same mods on the same game give the same id, so a
// second build finds the first installed and compiles nothing.
// Guarantees: the instance's own folders are only read; a new build appears under its
// name only whole, and an older folder of that name stays until the new one replaces
// it and is put back when the move fails.
// Thread rule: the caller's thread, which holds the native build lock for the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "content/native_mods/build_progress.hpp"
#include "content/native_mods/left_out.hpp"
#include "game/instances/instance.hpp"

namespace varneth::native_projects {

// The mixins-tool revision the launcher names when no mod names another.
inline constexpr std::string_view k_builtin_mixins_revision = "e59da9094f0c2fdda6c627fe9eff22dec6a906f0";

struct NativeBuildOutcome {
    std::string build_id;
    std::vector<native_mods::LeftOut> left_out;
    std::uint64_t seconds = 0;
    // False when the same build was installed already.
    bool built = false;
    // Set when the instance was switched to this version while the build ran: the build
    // stays installed but is not selected over the player's newer choice.
    std::optional<std::string> switched_to;
};

// The mixins-tool revision of the mods' `mixins` values (the built-in one when no mod
// names one); "{value} is not a varneth-mixins commit (40 hex digits)." for a value
// that is no full commit id.
Result<std::string> mixins_tool_revision(std::vector<std::string> const& values);

// Builds the instance's turned-on native mods on `base_version` (an installed release,
// Nightly or developer build) and selects the build for the instance.
Result<NativeBuildOutcome> build_instance_native_mods(std::string const& base_version,
                                                      instances::Instance const& instance,
                                                      native_mods::NativeBuildProgressSink const& progress);

}  // namespace varneth::native_projects
