/*
 * Runs the carry step over a port's inventory: it picks the rows to carry, settles which mod may
 * speak for which extra namespace, then hands each picked row to the `carry` callback and counts
 * the successes. The rows are walked several times because the callback's tests need the
 * namespaces of the whole pack and the contested ones before the first mod is carried. An
 * unreadable inventory or facts file ends the step; trouble with a single mod is reported through
 * `progress` and the next one follows.
 */
#include "port_pack/pipeline/carry.hpp"

#include <fmt/core.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "base/files.hpp"
#include "port_pack/oracle/facts.hpp"
#include "port_pack/pipeline/carry_inputs.hpp"
#include "port_pack/pipeline/datapacks.hpp"

namespace varneth::port_pack::pipeline {

namespace {

namespace fs = std::filesystem;

// A new world's data pack is refused even when the list names it. An empty list means the rows
// classed "content"; otherwise the class is ignored and only the key counts.
bool chosen(Record const& row, std::span<std::string const> carry_list, std::string_view minecraft) {
    if (is_new_world_data_pack(row, minecraft)) return false;
    if (carry_list.empty()) return row.mod_class == "content";
    return std::ranges::find(carry_list, row.key) != carry_list.end();
}

}  // namespace

Result<std::uint64_t> carry_all_mods(fs::path const& port, std::span<std::string const> carry_list,
                                     Progress const& progress, CarryMod const& carry) {
    auto rows = TRY(load_inventory(port / "inventory.json"));
    // A facts file that is there but unreadable ends the step: carrying blocks without
    // the facts the user put there would quietly give other blocks.
    std::optional<oracle::Facts> facts;
    if (auto path = port / "oracle" / "facts.json"; base::is_regular_file_at(path)) {
        facts = TRY(oracle::load_oracle_facts(path));
        progress(fmt::format("oracle facts: {} blocks, {} items", facts->blocks.size(), facts->items.size()));
    }
    // FIXME: the game's own item tables and block list reach the carry once the port
    // is given the game's facts folder.
    auto convention_tags = read_loader_common_tags(port);
    auto minecraft = pack_game_version(port);
    // Keys and mod ids of every row go in, picked or not, so that no jar can claim a namespace
    // that belongs to another mod of the pack.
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
        // A jar that can't be read claims nothing here, but its row still reaches the carry loop
        // below.
        if (!claimed) continue;
        for (auto const& name : *claimed) claims[name].push_back(row.key);
    }
    std::set<std::string> contested;
    // The game's namespace and the mod ids of the mods this step carries.
    std::set<std::string> carried{"minecraft"};
    for (auto const& row : rows) {
        if (chosen(row, carry_list, minecraft) && row.jar && row.info) carried.insert(row.info->mod_id);
    }
    // Both tests capture the sets by reference, which is why `contested` may be filled after this
    // point, as long as that happens before the first `carry` call.
    CarryTests tests{
        .namespace_known = [&](std::string_view name) { return carried.contains(std::string(name)); },
        .pack_namespace = [&](std::string_view name) {
            return pack_namespaces.contains(std::string(name)) || contested.contains(std::string(name));
        }};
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
            // Missing jars are mentioned only when the user listed mods by name; with an empty
            // list they are passed over silently.
            if (!carry_list.empty()) progress(fmt::format("{}: no jar (put it in {}/jars/)", row.key, port.string()));
            continue;
        }
        // The key is joined to the mods folder as it stands, so it is checked before the path is
        // built.
        if (!is_plain_folder_name(row.key)) {
            progress(fmt::format("{}: {} is not a plain folder name", row.key, row.key));
            continue;
        }
        if (!carry) {
            progress(fmt::format("{}: carrying a mod over into a mod package isn't built yet", row.key));
            continue;
        }
        tests.convention_tags = &convention_tags;
        // Set anew for each row, so one mod's facts don't stay in place for the next; null when
        // the facts don't know its namespace.
        tests.facts = facts && oracle::facts_know_namespace(*facts, row.info->mod_id + ":") ? &*facts : nullptr;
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

}  // namespace varneth::port_pack::pipeline
