/*
 * Gathers facts from the entries of a mod's archive and rewrites single worldgen files with them,
 * in place. The collectors scan entry names first and read only the matching ones, giving maps of
 * custom carvers, piece spawn counts and structure set tags. Those maps are then handed to the
 * per-file functions, whose boolean result says whether the JSON changed. Piece limits can be
 * filled in only after a structure has been rewritten, since they go into the
 * `varneth:piece_limited` object which that step creates.
 */
#include "port_pack/carry/worldgen_files.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "port_pack/archive_entries.hpp"
#include "port_pack/carry/block_models.hpp"
#include "port_pack/carry/structures.hpp"
#include "port_pack/json_tree/json_tree.hpp"
#include "port_pack/worldgen/features.hpp"
#include "port_pack/worldgen/registries.hpp"

namespace varneth::port_pack::carry {

namespace {

// Each scan copies this into a budget of its own, so a large scan leaves the next one its full 1
// GiB.
constexpr std::uint64_t k_scan_budget = 1ull << 30;
constexpr std::uint64_t k_carver_cap = 64ull << 20;
constexpr std::uint64_t k_small_file_cap = 16ull << 20;

constexpr std::array<std::string_view, 3> k_vanilla_carver_types{"cave", "canyon", "nether_cave"};

bool is_game_carver_type(std::string_view type) {
    return std::ranges::find(k_vanilla_carver_types, without_minecraft(type)) != k_vanilla_carver_types.end();
}

// Ids in biomes may leave out the namespace, but the collected carvers are keyed with it, so "x"
// has to become "minecraft:x" before a lookup.
std::string full_id(std::string const& id) {
    return id.find(':') == std::string::npos ? "minecraft:" + id : id;
}

// "ns" and "path" of data/ns/{folder}/path.json, the folder tried in the order given.
std::optional<std::pair<std::string, std::string>> data_file_in(std::string_view name,
                                                                std::initializer_list<std::string_view> folders,
                                                                std::string_view* found_folder = nullptr) {
    if (!name.starts_with("data/") || !name.ends_with(".json")) return std::nullopt;
    auto rest = name.substr(5);
    auto slash = rest.find('/');
    // A slash at 0 means an empty namespace, as in "data//x.json".
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    auto name_space = rest.substr(0, slash);
    auto after = rest.substr(slash + 1);
    for (auto folder : folders) {
        // The size test comes first: it guarantees that the character after the folder exists and
        // that the length below, less 6 for the slash and ".json", can't wrap under zero. The
        // slash test keeps "worldgen/carver" from matching a longer folder name. For example,
        // "data/m/worldgen/carver/a/b.json" gives "m" and "a/b".
        if (after.size() > folder.size() + 5 && after.starts_with(folder) && after[folder.size()] == '/') {
            if (found_folder) *found_folder = folder;
            auto path = after.substr(folder.size() + 1, after.size() - folder.size() - 6);
            return std::pair{std::string(name_space), std::string(path)};
        }
    }
    return std::nullopt;
}

// `Visit` supplies `wants`, asked by name alone before anything is read, and `take`, which gets
// the text of entries that could be read.
template <typename Visit>
void each_entry(archives::ZipArchive const& archive, std::uint64_t cap, Visit const& visit) {
    std::uint64_t budget = k_scan_budget;
    for (std::size_t index = 0; index < archive.size(); ++index) {
        auto const& name = archive.name(index);
        if (!visit.wants(name)) continue;
        // An entry too large, damaged or not text is no fact of the jar: skipped.
        auto bytes = read_entry_text_capped(archive, index, cap, budget);
        if (bytes) visit.take(name, *bytes);
    }
}

}  // namespace

// Nothing is returned for the game's own types and also for a missing or non-string type, so
// callers treat a malformed carver as one to keep.
std::optional<std::string> custom_carver_type(Json const& carver) {
    auto const* type = json_tree::member(carver, "type");
    if (!type || !type->is_string() || is_game_carver_type(type->get_ref<std::string const&>())) return std::nullopt;
    return type->get<std::string>();
}

std::optional<std::string> carver_id_from_path(std::string_view name) {
    auto found = data_file_in(name, {"worldgen/configured_carver", "worldgen/carver"});
    if (!found) return std::nullopt;
    return found->first + ":" + found->second;
}

CustomCarvers collect_custom_carvers(archives::ZipArchive const& archive) {
    CustomCarvers carvers;
    std::uint64_t budget = k_scan_budget;
    for (std::size_t index = 0; index < archive.size(); ++index) {
        auto id = carver_id_from_path(archive.name(index));
        if (!id) continue;
        auto bytes = read_entry_capped(archive, index, k_carver_cap, budget);
        auto value = bytes ? parse_json_lenient(*bytes) : std::nullopt;
        if (!value) continue;
        // Both carver folders lead to the same id; if two custom files share it, the later entry
        // in the archive wins.
        if (auto type = custom_carver_type(*value)) carvers[*id] = std::move(*type);
    }
    return carvers;
}

// An entry without a string name is useless and gives nothing. Bounds that aren't numbers are left
// out one by one, so {"nbt_piece_name":"m:a","never_spawn_more_than_this_many":2} becomes
// {"name":"m:a","max":2}.
std::optional<Json> convert_piece_spawn_count(Json const& entry) {
    auto const* name = json_tree::member(entry, "nbt_piece_name");
    if (!name || !name->is_string()) return std::nullopt;
    Json limit = Json::object({{"name", *name}});
    for (auto [from, to] : {std::pair{"always_spawn_this_many", "required"}, std::pair{"never_spawn_more_than_this_many", "max"},
                            std::pair{"minimum_distance_from_center_piece", "min_depth"}}) {
        if (auto const* value = json_tree::member(entry, from); value && value->is_number()) limit[to] = *value;
    }
    return limit;
}

PieceSpawnCounts collect_piece_spawn_counts(archives::ZipArchive const& archive) {
    struct Visit {
        PieceSpawnCounts& counts;
        bool wants(std::string const& name) const {
            return data_file_in(name, {"rs_pieces_spawn_counts", "msl_pieces_spawn_counts"}).has_value();
        }
        void take(std::string const& name, std::string const& bytes) const {
            std::string_view folder;
            // Dereferenced without a check because `wants` has already matched this name; both
            // folder lists must stay the same.
            auto [name_space, path] = *data_file_in(name, {"rs_pieces_spawn_counts", "msl_pieces_spawn_counts"}, &folder);
            auto value = parse_json_strict(bytes);
            if (!value) return;
            std::string key = name_space + ":" + path;
            // Files in this folder name their structure inside, and are skipped if they don't; in
            // the other folder the file's own path is the structure id.
            if (folder == "rs_pieces_spawn_counts") {
                auto const* target = json_tree::member(*value, "target_structure");
                if (!target || !target->is_string()) return;
                key = target->get<std::string>();
            }
            // Stays an empty array when the file has no usable pieces, and is still stored; a
            // later file for the same key replaces the list instead of adding to it.
            Json limits = Json::array();
            if (auto const* pieces = json_tree::member(*value, "pieces_spawn_counts"); pieces && pieces->is_array()) {
                for (auto const& piece : *pieces) {
                    if (auto limit = convert_piece_spawn_count(piece)) limits.push_back(std::move(*limit));
                }
            }
            counts[key] = std::move(limits);
        }
    };
    PieceSpawnCounts counts;
    each_entry(archive, k_small_file_cap, Visit{counts});
    return counts;
}

StructureSetTags collect_structure_set_tags(archives::ZipArchive const& archive) {
    static constexpr std::string_view k_folder = "/tags/worldgen/structure_set/";
    struct Visit {
        StructureSetTags& tags;
        static std::optional<std::string> tag_id(std::string_view name) {
            if (!name.starts_with("data/")) return std::nullopt;
            auto at = name.find(k_folder, 5);
            // The search starts right after "data/", so a hit at 5 means the namespace is empty.
            if (at == std::string_view::npos || at == 5) return std::nullopt;
            auto rest = name.substr(at + k_folder.size());
            if (rest.size() < 5 || !rest.ends_with(".json")) return std::nullopt;
            return std::string(name.substr(5, at - 5)) + ":" + std::string(rest.substr(0, rest.size() - 5));
        }
        bool wants(std::string const& name) const { return tag_id(name).has_value(); }
        void take(std::string const& name, std::string const& bytes) const {
            // Leading byte order marks are cut from a view, leaving the entry's bytes alone,
            // because the strict parse comes next.
            std::string_view text = bytes;
            while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
            auto value = parse_json_strict(text);
            if (!value) return;
            auto const* values = json_tree::member(*value, "values");
            // A tag without `values` is stored as empty, which keeps it known, unlike a tag that
            // was never found.
            tags[*tag_id(name)] = values ? tag_value_ids(*values) : std::vector<std::string>{};
        }
    };
    StructureSetTags tags;
    each_entry(archive, k_small_file_cap, Visit{tags});
    return tags;
}

bool rename_block_state_keys(Json& value) {
    if (value.is_object()) {
        auto const* name = json_tree::member(value, "Name");
        // An object with further keys isn't taken for a block state, even if it has a `Name`; its
        // members are searched instead. {"Name":"m:a","Properties":{"axis":"y"}} becomes
        // {"id":"m:a","properties":{"axis":"y"}}.
        bool only_state_keys = std::ranges::all_of(value.items(), [](auto const& item) {
            return item.key() == "Name" || item.key() == "Properties";
        });
        if (name && name->is_string() && only_state_keys) {
            // Built as a separate object, since `name` points into `value` and would dangle if
            // that were overwritten first.
            Json state = Json::object({{"id", *name}});
            if (auto const* properties = json_tree::member(value, "Properties")) state["properties"] = *properties;
            value = std::move(state);
            return true;
        }
        bool changed = false;
        // The recursive call stands left of the `||`; the other way round, the first change would
        // stop the remaining members from being visited.
        for (auto& item : value.items()) changed = rename_block_state_keys(item.value()) || changed;
        return changed;
    }
    if (value.is_array()) {
        bool changed = false;
        for (auto& item : value) changed = rename_block_state_keys(item) || changed;
        return changed;
    }
    return false;
}

bool drop_custom_carvers(Json& biome, CustomCarvers const& carvers) {
    auto* list = json_tree::member(biome, "carvers");
    if (!list) return false;
    if (list->is_array()) {
        Json kept = Json::array();
        for (auto const& carver : *list) {
            // Inline carvers are judged by their type, referenced ones by whether the scan found
            // their id to be custom.
            bool own = carver.is_object() ? custom_carver_type(carver).has_value()
                                          : carver.is_string() && carvers.contains(full_id(carver.get<std::string>()));
            if (!own) kept.push_back(carver);
        }
        // Elements are only left out, never edited, so comparing sizes is enough.
        bool changed = kept.size() != list->size();
        *list = std::move(kept);
        return changed;
    }
    bool own = list->is_object() ? custom_carver_type(*list).has_value()
                                 : list->is_string() && carvers.contains(full_id(list->get<std::string>()));
    // A lone custom carver leaves an empty list, so the biome keeps its `carvers` key.
    if (own) *list = Json::array();
    return own;
}

bool fill_piece_limits(std::string const& structure_id, Json& structure, PieceSpawnCounts const& counts) {
    auto found = counts.find(structure_id);
    auto* limited = json_tree::member(structure, "varneth:piece_limited");
    // Without the limits object there is nowhere to put the pieces, so the structure is left as it
    // is, even when counts exist for it.
    if (found == counts.end() || !limited || !limited->is_object()) return false;
    (*limited)["pieces"] = found->second;
    return true;
}

bool carry_worldgen_file(std::string_view kind, Json& file, CarryCounters& counters, StructureSetTags const& tags) {
    bool changed = false;
    if (rename_block_state_keys(file)) {
        // Counts files, not the single states renamed in them.
        counters.block_states += 1;
        changed = true;
    }
    worldgen::UpgradeReport report;
    std::optional<Json> upgraded;
    bool has_config = json_tree::member(file, "config") != nullptr;
    if (kind == "biome") {
        auto const* carvers = json_tree::member(file, "carvers");
        // Only a biome with top-level `spawners` or with carvers held in an object is upgraded; a
        // carver list or a single id doesn't trigger it.
        if (json_tree::member(file, "spawners") || (carvers && carvers->is_object())) upgraded = worldgen::upgrade_biome(file, report);
    } else if (kind == "placed_feature") {
        upgraded = worldgen::upgrade_placed_feature(file, report);
    } else if (kind == "configured_carver" && has_config) {
        upgraded = worldgen::upgrade_carver(file, report);
    } else if (kind == "configured_feature" && has_config) {
        upgraded = worldgen::upgrade_configured_feature(file, report);
    }
    if (upgraded) {
        for (auto const& [type, count] : report.kept_types) counters.unsupported[type] += count;
        for (auto const& [caveat, count] : report.caveats) counters.rules_lost[caveat] += count;
        // Must compare before the move below empties `upgraded`; an upgrade that returns equal
        // JSON doesn't count as a change.
        changed = !json_tree::same_json(*upgraded, file) || changed;
        file = std::move(*upgraded);
    }
    // As in the return below, the call comes before `|| changed`, so it runs even when an earlier
    // step has already changed the file.
    changed = rename_chain_ids(file) || changed;
    // The processor lists of pools are carried once, by the carry's own walk over
    // processor lists, not again here.
    return upgrade_structure_file(kind, file, counters, tags) || changed;
}

}  // namespace varneth::port_pack::carry
