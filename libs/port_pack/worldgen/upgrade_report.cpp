/*
 * Counts upgrade notes by their text, splits pack paths and rewrites small JSON fragments. Nothing
 * is kept between calls: the tallies live in the caller's report, and each rewrite works on the
 * value it is given or on a copy. Members are taken out of an object before it is rebuilt, because
 * the new value is made from the old one's parts. Parsing a path is the one step that can come
 * back empty.
 */
#include "port_pack/worldgen/upgrade_report.hpp"

#include <fmt/core.h>

#include "base/json_record.hpp"

namespace varneth::port_pack::worldgen {

using json_tree::member;
using json_tree::swap_remove;

namespace {

// The map's transparent comparator lets find take the view directly, so a string is allocated only
// when a key is first seen.
void count(std::map<std::string, std::uint64_t, std::less<>>& tally, std::string_view key) {
    auto found = tally.find(key);
    if (found == tally.end()) {
        tally.emplace(std::string(key), 1);
    } else {
        ++found->second;
    }
}

// Any key besides these two means some other object that happens to have a "Name"; rewriting it
// would lose that key.
bool is_block_state(Json const& value) {
    auto const* name = member(value, "Name");
    if (!name || !name->is_string()) return false;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key() != "Name" && it.key() != "Properties") return false;
    }
    return true;
}

}  // namespace

void note_caveat(UpgradeReport& report, std::string_view message) { count(report.caveats, message); }

void note_kept_type(UpgradeReport& report, std::string_view key) { count(report.kept_types, key); }

std::optional<PackPath> parse_pack_path(std::string_view path) {
    // The 10 is "data/" and ".json" at five characters each; a shorter path would make the
    // subtraction below wrap.
    if (path.size() < 10 || !path.starts_with("data/") || !path.ends_with(".json")) return std::nullopt;
    auto middle = path.substr(5, path.size() - 10);
    auto slash = middle.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    PackPath parsed;
    parsed.namespace_name = std::string(middle.substr(0, slash));
    auto rest = middle.substr(slash + 1);
    std::string_view prefix;
    // "worldgen/" counts as part of the kind only right after the namespace:
    // "worldgen/biome/cave/deep" gives kind "worldgen/biome" and path "cave/deep", while
    // "tags/worldgen/biome/x" has kind "tags".
    if (rest.starts_with("worldgen/")) {
        prefix = "worldgen/";
        rest.remove_prefix(prefix.size());
    }
    auto end = rest.find('/');
    if (end == std::string_view::npos) return std::nullopt;
    parsed.kind = std::string(prefix) + std::string(rest.substr(0, end));
    parsed.path = std::string(rest.substr(end + 1));
    return parsed;
}

void upgrade_block_states(Json& value) {
    if (value.is_array()) {
        for (auto& element : value) upgrade_block_states(element);
        return;
    }
    if (!value.is_object() || value.empty()) return;
    if (!is_block_state(value)) {
        for (auto& field : value) upgrade_block_states(field);
        return;
    }
    // Both members must be moved out first, since assigning to `value` destroys the object that
    // holds them.
    auto name = *swap_remove(value, "Name");
    auto properties = swap_remove(value, "Properties");
    // Missing, empty or ill-typed properties carry nothing, so the state shrinks to its id.
    if (!properties || !properties->is_object() || properties->empty()) {
        value = std::move(name);
        return;
    }
    value = Json::object();
    value["id"] = std::move(name);
    value["properties"] = std::move(*properties);
}

Json upgrade_spawner_entry(Json const& entry) {
    Json copy = entry;
    if (!copy.is_object()) return copy;
    // Both are removed before either is looked at, which is how a lone count disappears.
    auto min_count = swap_remove(copy, "minCount");
    auto max_count = swap_remove(copy, "maxCount");
    if (min_count && max_count) {
        if (json_tree::same_json(*min_count, *max_count)) {
            copy["count"] = std::move(*min_count);
        } else {
            Json range = Json::object();
            range["type"] = "minecraft:uniform";
            range["min_inclusive"] = std::move(*min_count);
            range["max_inclusive"] = std::move(*max_count);
            copy["count"] = std::move(range);
        }
    }
    return copy;
}

Json hex_colour(Json const& value) {
    auto number = json_tree::as_i64(value);
    if (!number) return value;
    // The unsigned cast gives negative numbers their two's complement bits, so -1 becomes
    // "#ffffff"; 16777216 is 2^24 and becomes "#000000".
    auto bits = static_cast<std::uint64_t>(*number) & 0xFFFFFFu;
    return fmt::format("#{:06x}", bits);
}

bool contains_type(Json const& value, std::string_view name) {
    if (value.is_object()) {
        // An object of another type does not end the search; its fields are still visited.
        if (auto type = json_tree::plain_type(value); type && *type == name) return true;
        for (auto const& field : value) {
            if (contains_type(field, name)) return true;
        }
        return false;
    }
    if (value.is_array()) {
        for (auto const& element : value) {
            if (contains_type(element, name)) return true;
        }
    }
    return false;
}

std::string qualify_id(std::string_view id) {
    if (id.find(':') != std::string_view::npos) return std::string(id);
    return "minecraft:" + std::string(id);
}

// Later colons stay in the path: "a:b:c" gives "a" and "b:c".
std::pair<std::string, std::string> split_id(std::string_view id) {
    auto colon = id.find(':');
    if (colon == std::string_view::npos) return {"minecraft", std::string(id)};
    return {std::string(id.substr(0, colon)), std::string(id.substr(colon + 1))};
}

std::string to_pretty_json(Json const& value) {
    auto text = base::to_pretty_json(value);
    text += '\n';
    // The text grew by doubling; an upgraded pack holds thousands of them at once.
    text.shrink_to_fit();
    return text;
}

}  // namespace varneth::port_pack::worldgen
