#include "content/port/pipeline/carry.hpp"

#include <fmt/core.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "port_pack/oracle/facts.hpp"
#include "content/port/pipeline/carry_inputs.hpp"
#include "content/port/pipeline/datapacks.hpp"

namespace varneth::port::pipeline {

namespace {

namespace fs = std::filesystem;
using port_pack::Record;
using port_pack::load_inventory;
using port_pack::pack_game_version;
using downloads::Progress;

bool chosen(Record const& row, std::span<std::string const> carry_list, std::string_view minecraft) {
    if (is_new_world_data_pack(row, minecraft)) return false;
    if (carry_list.empty()) return row.mod_class == "content";
    return std::ranges::find(carry_list, row.key) != carry_list.end();
}

// One JSON object of the game's facts folder, "{path}: {error}" when it can't be read.
Result<nlohmann::ordered_json> read_game_object(fs::path const& path) {
    auto text = TRY(base::read_whole_file(path));
    auto parsed = base::parse_json(text, {.duplicate_keys = base::DuplicateKeys::LastWins});
    if (!parsed) return fail("{}: {}", path.string(), parsed.error());
    return std::move(*parsed);
}

// The game's item tables: `items.json`, item id to its components.
Result<std::map<std::string, nlohmann::ordered_json>> read_game_items(fs::path const& folder) {
    auto path = folder / "items.json";
    auto value = TRY(read_game_object(path));
    if (!value.is_object()) {
        return fail("{}: invalid type: {}, expected a map", path.string(), base::kind_of(value));
    }
    std::map<std::string, nlohmann::ordered_json> items;
    for (auto& [id, entry] : value.items()) items[id] = std::move(entry);
    return items;
}

// The game's blocks: the keys of `defaults` in `facts.json`.
Result<std::set<std::string>> read_game_blocks(fs::path const& folder) {
    auto value = TRY(read_game_object(folder / "facts.json"));
    auto defaults = value.is_object() ? value.find("defaults") : value.end();
    if (defaults == value.end() || !defaults->is_object()) return fail("facts.json: no defaults");
    std::set<std::string> blocks;
    for (auto const& [id, ignored] : defaults->items()) blocks.insert(id);
    return blocks;
}

}  // namespace

Result<std::uint64_t> carry_all_mods(fs::path const& port, std::optional<fs::path> const& game_facts,
                                     std::span<std::string const> carry_list, Progress const& progress,
                                     CarryMod const& carry) {
    auto rows = TRY(load_inventory(port / "inventory.json"));
    // A facts file that is there but unreadable ends the step: carrying blocks without
    // the facts the user put there would quietly give other blocks.
    std::optional<port_pack::oracle::Facts> facts;
    // Any entry of that name counts as there (a link followed): a folder in its place
    // fails the step as an unreadable file would, instead of carrying without facts.
    std::error_code absent;
    if (auto path = port / "oracle" / "facts.json"; fs::exists(path, absent)) {
        facts = TRY(port_pack::oracle::read_facts(path));
        if (game_facts) {
            auto items = read_game_items(*game_facts);
            if (items) {
                facts->game_items = std::move(*items);
            } else {
                progress(fmt::format("items patched without the game's tables: {}", items.error()));
            }
        }
        progress(fmt::format("oracle facts: {} blocks, {} items", facts->blocks.size(), facts->items.size()));
    }
    // Without the game's block list every template is taken as the game's.
    std::optional<std::set<std::string>> game_blocks;
    if (game_facts) {
        auto blocks = read_game_blocks(*game_facts);
        if (blocks) {
            game_blocks = std::move(*blocks);
        } else {
            progress(fmt::format("templates not limited to the game's blocks: {}", blocks.error()));
        }
    }
    auto convention_tags = read_loader_common_tags(port);
    auto minecraft = pack_game_version(port);
    std::set<std::string> pack_namespaces;
    for (auto const& row : rows) {
        pack_namespaces.insert(row.key);
        if (row.info) pack_namespaces.insert(row.info->mod_id);
    }
    std::map<std::string, std::vector<std::string>> claims;
    for (auto const& row : rows) {
        if (!chosen(row, carry_list, minecraft) || !row.jar || !row.info) continue;
        auto claimed = jar_namespaces(*row.jar, row.info->mod_id,
                                      [&](std::string_view name) { return pack_namespaces.contains(std::string(name)); });
        if (!claimed) continue;
        for (auto const& name : *claimed) claims[name].push_back(row.key);
    }
    std::set<std::string> contested;
    // The game's namespace and the mod ids of the mods this step carries, or that an
    // earlier run carried (their package is still in the port), so that a mod carried
    // alone later may still refer to them.
    std::set<std::string> carried{"minecraft"};
    for (auto const& row : rows) {
        if (!row.jar || !row.info) continue;
        std::error_code error;
        bool carried_before =
            is_plain_folder_name(row.key) && fs::is_directory(port / "mods" / row.key / "carry", error);
        if (chosen(row, carry_list, minecraft) || carried_before) carried.insert(row.info->mod_id);
    }
    CarryTests tests{
        .namespace_known = [&](std::string_view name) { return carried.contains(std::string(name)); },
        .pack_namespace = [&](std::string_view name) {
            return pack_namespaces.contains(std::string(name)) || contested.contains(std::string(name));
        }};
    if (game_blocks) {
        tests.is_game_block = [&](std::string_view block) { return game_blocks->contains(std::string(block)); };
    }
    for (auto const& [name, keys] : claims) {
        if (keys.size() > 1) {
            contested.insert(name);
            progress(fmt::format("namespace {} is claimed by {}: left to none of them", name, fmt::join(keys, ", ")));
        }
    }
    std::uint64_t count = 0;
    for (auto const& row : rows) {
        if (!chosen(row, carry_list, minecraft)) continue;
        if (!row.jar || !row.info) {
            if (!carry_list.empty()) progress(fmt::format("{}: no jar (put it in {}/jars/)", row.key, port.string()));
            continue;
        }
        // The key names the mod's folder under `mods/`: one that could lead out of it is refused, not carried.
        if (!is_plain_folder_name(row.key)) {
            progress(fmt::format("{}: {} is not a plain folder name", row.key, row.key));
            continue;
        }
        if (!carry) {
            progress(fmt::format("{}: carrying a mod over into a mod package isn't built yet", row.key));
            continue;
        }
        tests.convention_tags = &convention_tags;
        tests.facts = facts && port_pack::oracle::any_id_with_prefix(*facts, row.info->mod_id + ":") ? &*facts : nullptr;
        auto summary = carry(row, port / "mods" / row.key, tests);
        if (!summary) {
            progress(fmt::format("{}: {}", row.key, summary.error()));
            continue;
        }
        ++count;
        progress(*summary);
    }
    progress(fmt::format("{} mods carried over into {}", count, (port / "mods").string()));
    return count;
}

}  // namespace varneth::port::pipeline
