// The `instance others` and `instance copy-from` subcommands: the instances other
// launchers keep on this computer, listed without changing anything there, and one of
// them copied into a new Minecraft: Java Edition instance of this launcher. The other
// launcher's copy is only read: links in it are left out of the new copy.
// Thread rule: the main thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "cli/output.hpp"
#include "game/instances/instance.hpp"
#include "game/instances/other_launchers.hpp"

namespace varneth::cli {

// With a folder: the instances found in it, or "{} isn't a folder." (the folder as
// typed). Without: those of every known launcher's folder, or "No home folder.".
Result<std::vector<instances::OtherInstance>> collect_other_instances(
    std::optional<std::filesystem::path> const& folder);

// What `others` prints when nothing was found: the folder named, or every place looked
// in and the `--folder` hint.
std::string others_empty_message(std::optional<std::filesystem::path> const& folder);

// The loader to set on a copy: the other instance's loader when its name is fabric,
// quilt, forge or neoforge in any letter case, with its version as recorded.
std::optional<instances::Loader> other_loader_choice(instances::OtherInstance const& other);

// Makes a new Java instance called `name` from another launcher's instance: the
// Minecraft version it records (else `minecraft`) resolved against Mojang's list, a copy
// of its game folder without links (each named on standard error) and its loader when
// it is one of the four kinds. Failures: "{launcher} doesn't say which Minecraft version
// {name} plays here: name it with --minecraft.", Mojang's list's, "Could not copy {}:
// {}" (no instance is left), the taken-name sentence.
Result<instances::Instance> copy_other_instance(instances::OtherInstance const& other, std::string_view name,
                                                std::optional<std::string_view> minecraft);


}  // namespace varneth::cli
