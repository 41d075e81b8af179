// Which installed Varneth version an instance plays: the launch of a Varneth instance,
// the command line and the MCP server all ask this one question before anything
// starts, so a version that is gone is refused the same way everywhere.
// Thread rule: any thread; reads the versions folder and the settings without locks.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "game/instances/instance.hpp"

namespace varneth::instances {

// The installed name the instance would start: none for a Minecraft: Java Edition
// instance, its own version only when that one is installed (never another in its
// place), else the default of its channel among `installed` and the settings' choice.
std::optional<std::string> instance_version_tag(instances::Instance const& instance,
                                                std::span<std::string const> installed,
                                                std::optional<std::string_view> selected);

// The instance's own version when it is installed, else the default version of its
// channel among the installed ones and the settings' choice. Refusals: a Minecraft:
// Java Edition instance ("{name} plays Minecraft {minecraft} (Java Edition), not
// Varneth: ..."), a recorded version that is not installed, and no version at all.
Result<std::string> installed_version_for_instance(instances::Instance const& instance);
// The same with a version the user named for this run: it must be installed ("{version}
// is not installed."), and the instance's own choice is not asked; a Minecraft: Java
// Edition instance is refused as above whatever was named.
Result<std::string> installed_version_for_instance(instances::Instance const& instance,
                                                   std::optional<std::string_view> version);

}  // namespace varneth::instances
