// A carried mod's world-generation files brought to 26.3's layout one by one, with the
// facts of the whole jar some of them need: the carvers only the mod's Java makes,
// how often each structure piece may come, and which structure sets its tags name.
// Thread rule: an open archive and one carry's counters belong to one thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archives/zip_archive.hpp"
#include "port_pack/carry/carried_files.hpp"
#include "port_pack/carry/carry_report.hpp"

namespace varneth::port_pack::carry {

// The run's tallies of the worldgen rewrite, `worldgen_types` of the report.
using CarryCounters = WorldgenTypes;
using CustomCarvers = std::map<std::string, std::string>;
using PieceSpawnCounts = std::map<std::string, Json>;
using StructureSetTags = std::map<std::string, std::vector<std::string>>;

// An inline carver's type when it is not one of the game's own.
std::optional<std::string> custom_carver_type(Json const& carver);
// "ns:path" of data/ns/worldgen/{configured_carver,carver}/path.json.
std::optional<std::string> carver_id_from_path(std::string_view name);
// Carver id -> type as written, for the carvers of types only the mod's Java has.
CustomCarvers collect_custom_carvers(archives::ZipArchive const& archive);
// A repurposed_structures or moogs_structures piece count as a piece limit.
std::optional<Json> convert_piece_spawn_count(Json const& entry);
// Structure id -> its piece limits.
PieceSpawnCounts collect_piece_spawn_counts(archives::ZipArchive const& archive);
// Structure-set tag id -> the ids it lists, strings and objects' `id` alike, since an
// `{"id": ...}` entry is the game's own way to list a set (also named
// `read_structure_set_tags`).
StructureSetTags collect_structure_set_tags(archives::ZipArchive const& archive);

// Java-form block states {"Name","Properties"} as {"id","properties"}.
bool rename_block_state_keys(Json& value);
// The mod's own carvers taken out of a biome's `carvers`.
bool drop_custom_carvers(Json& biome, CustomCarvers const& carvers);
// A piece-limited structure's `pieces` from the jar's piece counts.
bool fill_piece_limits(std::string const& structure_id, Json& structure, PieceSpawnCounts const& counts);

// One worldgen file of `kind` (the folder under worldgen/) upgraded in place, its
// tallies added to `counters`; true when it changed (also named
// `upgrade_worldgen_file`).
bool carry_worldgen_file(std::string_view kind, Json& file, CarryCounters& counters, StructureSetTags const& tags);

}  // namespace varneth::port_pack::carry
