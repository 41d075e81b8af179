// The `instance import` subcommand: a file taken as dropping it on the window takes it,
// routed by what it is. The file is classified and the instance it goes into found
// before anything is written; a data pack is refused without a change, since it
// belongs in a world.
// Thread rule: the main thread.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/command.hpp"
#include "cli/output.hpp"
#include "content/mod_browser/installs/installs.hpp"
#include "game/instances/instance.hpp"

namespace varneth::cli {

RunResult run_import(Command const& command, bool json);

// What a Modrinth pack needs of the instance that plays it: the Minecraft version, and
// the mod loader with its exact version when it names one.
struct MrpackRequirements {
    std::string minecraft;
    // The loader's lower-case name ("fabric", "quilt", "forge", "neoforge") and version.
    std::optional<std::pair<std::string, std::string>> loader;
};

// The index's `dependencies`: "minecraft" is required; a pack naming two loaders is
// refused, since an instance plays one.
Result<MrpackRequirements> mrpack_requirements(nlohmann::ordered_json const& index);

// The instance a Java pack made, and a note for each entry left out.
struct JavaPackImport {
    instances::Instance instance;
    std::vector<std::string> notes;
};

// A `.mrpack` made into a new Minecraft: Java Edition instance: its Minecraft version
// (looked up in Mojang's list before anything is made), its loader, its listed files
// (each checked against its digest) and overrides. It takes the pack's name, or the
// first free "{name} (2)", "{name} (3)" ... when an instance (a port too) has it, or
// `name` when given, refused when an instance has that one. The
// instance is filled whole before it is listed, so a failure or a kill leaves no
// half-made instance and nothing goes to the Trash.
Result<JavaPackImport> import_mrpack_command(std::filesystem::path const& path,
                                             mod_browser::installs::Progress const& progress,
                                             std::optional<std::string> const& name = std::nullopt);

}  // namespace varneth::cli
