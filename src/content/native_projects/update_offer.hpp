// Whether an instance's native mods could move onto a newer Varneth version: the
// instance's turned-on native mods are planned against that version, as a build would
// plan them, and the answer says how many fit, what happens to the others and which
// of the instance's worlds use a mod the move would switch off. Nothing is compiled
// or changed; the window asks it off the UI thread and offers the move.
// Thread rule: any thread but the UI's; it may fetch the version's mod tools and waits
// for the planning's lock.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "content/native_projects/planning.hpp"
#include "content/native_sdk/sdk_cache.hpp"
#include "game/worlds/worlds.hpp"

namespace varneth::native_projects {

struct UpdateOffer {
    // The newer version the native build could move to.
    std::string version;
    // "Move to {build}? …", then one line for each mod that doesn't fit.
    std::string summary;
    // The worlds that use a mod the move switches off.
    std::vector<std::string> worlds;
    bool operator==(UpdateOffer const&) const = default;
};

// The offer a plan against `version` gives; `label` names that version for the player.
// A mod the plan refuses or leaves waiting for a choice is one the move switches off.
UpdateOffer update_offer_from_plan(std::string const& version, std::string const& label, NativeBuildPlan const& plan,
                                   std::span<worlds::World const> worlds);

// The instance's turned-on native mods gathered and planned against `version` under
// the planning's lock. Refused with NotTrusted before any file is touched while native
// mods aren't allowed; mod tools that can't be had and a planning that can't check the
// mods are failures, so no offer is made on a guess.
tl::expected<UpdateOffer, NativeError> plan_update_offer(std::filesystem::path const& instance,
                                                          std::string const& version,
                                                          std::optional<native_sdk::SdkPlace> const& place = std::nullopt);

}  // namespace varneth::native_projects
