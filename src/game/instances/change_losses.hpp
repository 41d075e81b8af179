// What an instance's folder holds that a new game choice can't keep: mods made for
// the loader it leaves, mods made for the Minecraft version it leaves, worlds saved by
// that version. The editor shows them before Save switches the game; nothing here
// changes the folder.
// Thread rule: any thread (reads the folder).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/instances/instance.hpp"

namespace varneth::instances {

struct ChangeWarning {
    enum class Kind : std::uint8_t { LoaderMods, VersionMods, WorldsUpgrade };
    Kind kind = Kind::LoaderMods;
    // The display name of the loader the mods were made for (`LoaderMods`).
    std::string loader;
    // The game versions left and chosen (`VersionMods`, `WorldsUpgrade`).
    std::string from;
    std::string to;
    bool operator==(ChangeWarning const&) const = default;
};

// "Fabric", "Quilt", "Forge", "NeoForge".
std::string_view loader_display_name(LoaderKind kind);

// In that order: mods of the old loader when the loader kind changes or goes, mods of
// the old version when the version changes and a loader stays, worlds under `saves`
// when the version changes. `choice` none: the instance leaves Minecraft: Java Edition.
// Empty for an instance that isn't one, or when nothing changes.
std::vector<ChangeWarning> instance_change_losses(Instance const& instance, std::optional<JavaGame> const& choice);

// One sentence per warning, in the same order.
std::vector<std::string> change_warning_texts(std::vector<ChangeWarning> warnings);

}  // namespace varneth::instances
