// Filling the gaps of a prepared version in place: the asset groups (built-in packs,
// title panorama, Unifont glyphs, languages, sounds) that its prepared client folder
// lacks are copied from the first Minecraft folder on this computer that has them, and
// the prepared-data bundle is rebuilt in the background when it is missing.
// Guarantees: nothing here returns an error; problems are one line on standard error.
// A version folder is completed at most once per process run.
// Thread rule: any thread; completions of all versions are serialised by one mutex.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varneth::versions {

struct ResourceGroup {
    std::string_view label;
    std::string_view key;
};

// The groups the client folder lacks, in the order packs, panorama, fonts, languages,
// sounds; none when the folder holds no "varneth-resources.json".
std::vector<ResourceGroup> missing_client_groups(std::filesystem::path const& client_folder);

struct GroupCopied {};
struct GroupNotInFolder {};
using GroupCopy = std::variant<GroupCopied, GroupNotInFolder, std::string>;

// Copies one group from `source` (a Minecraft folder) into the version's client folder;
// "not in this folder" when the version's game or its asset index is not there.
GroupCopy copy_resource_group(std::filesystem::path const& version_folder, std::filesystem::path const& source,
                              std::string_view key);

// The Minecraft folders the groups are taken from, in order: the setting, the player's
// Minecraft folder, the data folder's "linked-minecraft" and "minecraft", then the
// other launchers' game folders when HOME is set; only existing folders, each once.
std::vector<std::filesystem::path> group_source_folders(std::optional<std::filesystem::path> const& setting,
                                                        std::filesystem::path const& data_folder);

// Completes the missing groups of version `name` from `sources`; "{name}: {label} not
// added: {why}" on standard error for a group no folder gave.
void complete_version_groups(std::filesystem::path const& versions_folder, std::string_view name,
                             std::vector<std::filesystem::path> const& sources);

// `complete_version_groups` with the launcher's versions folder and source folders.
void prepare_version_data(std::string_view name, std::optional<std::filesystem::path> const& minecraft_setting);

// Writes "varneth-data.bin" in a ready client folder that lacks it; "{folder}: not
// written: {error}" on standard error when that fails.
void bundle_upkeep(std::filesystem::path const& client_folder);
// `bundle_upkeep` on a detached thread, which nobody waits for: the bundle is only a
// faster way to read data that is already prepared.
void write_missing_bundle(std::filesystem::path const& client_folder, std::string_view name);

}  // namespace varneth::versions
