// The jobs preparation hands its lists to on the worker pool: copying groups of jar
// entries, extracting the game's structure files, comparing the world-generation
// resources of the two jars, and checking staged libraries against their digests. A
// job reads its shared inputs, writes nothing but its own target and behaves the same
// on a pool thread as on the calling thread.
// Thread rule: any thread; jobs of one list run at once on several threads.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "prepare/jar.hpp"
#include "prepare/libraries.hpp"
#include "prepare/pyjson.hpp"
#include "prepare/server_bundle.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

struct WorldgenKind {
    std::string_view key;
    std::string_view folder;
};

// The world generator's resource kinds: its bundle file "{key}.json" and the kind's
// folder below data/minecraft.
inline constexpr std::array<WorldgenKind, 19> k_worldgen_kinds = {{
    {"noises", "worldgen/noise"},
    {"densities", "worldgen/density_function"},
    {"rules", "worldgen/material_rule"},
    {"conditions", "worldgen/material_condition"},
    {"settings", "worldgen/noise_settings"},
    {"carvers", "worldgen/carver"},
    {"biomes", "worldgen/biome"},
    {"world_presets", "worldgen/world_preset"},
    {"features", "worldgen/feature"},
    {"placed_features", "worldgen/placed_feature"},
    {"state_providers", "worldgen/block_state_provider"},
    {"biome_tags", "tags/worldgen/biome"},
    {"feature_tags", "tags/worldgen/feature"},
    {"block_tags", "tags/block"},
    {"fluid_tags", "tags/fluid"},
    {"processor_lists", "worldgen/processor_list"},
    {"template_pools", "worldgen/template_pool"},
    {"structures", "worldgen/structure"},
    {"structure_sets", "worldgen/structure_set"},
}};

inline constexpr std::string_view k_structure_prefix = "data/minecraft/structure/";

// (entry name, destination) pairs copied in order; the first failure ends the group.
using EntryGroup = std::vector<std::pair<std::string, fs::path>>;
Result<bool> copy_entry_group(Jar const& client_jar, EntryGroup const& group);

// The server jar's structure `entry` to bundle/structure/minecraft/{name}, written
// only when its bytes changed; "Invalid structure path".
Result<bool> extract_structure(Jar const& server_jar, fs::path const& bundle, std::string const& entry);

// The kind's resources, which must be the same in both jars, written to
// bundle/{key}.json as one line; "Reference worldgen resources disagree: {folder}".
Result<bool> compare_worldgen_kind(Jar const& server_jar, Jar const& client_jar, fs::path const& bundle,
                                   WorldgenKind const& kind);

// The staged server library local/libraries/server/{path} with its listed SHA-256;
// "Dependency checksum changed: {path}".
Result<fs::path> check_server_library(fs::path const& local, BundleEntry const& entry);

// The staged client library local/libraries/client/{path} with its SHA-1; nothing for
// an absent netty native transport. "Unsafe client library path", "Client dependency
// checksum changed: {path}".
Result<std::optional<fs::path>> check_client_library(fs::path const& local, LibraryRef const& library);

// A block state of "facts.json" as the array of its second and third elements; "A
// block state in facts.json is short".
Result<pyjson::Value> block_state_pair(pyjson::Value const& state);

}  // namespace varneth::prepare
