#include "port_pack/worldgen/data_pack_upgrade.hpp"

#include <optional>

#include "base/json_record.hpp"
#include "port_pack/worldgen/density.hpp"
#include "port_pack/worldgen/features.hpp"
#include "port_pack/worldgen/registries.hpp"
#include "port_pack/worldgen/settings.hpp"

namespace varneth::port_pack::worldgen {

using json_tree::member;
using json_tree::swap_remove;

namespace {

std::optional<Json> read_json(std::string const& bytes) {
    auto parsed = base::parse_json(bytes, {.duplicate_keys = base::DuplicateKeys::LastWins});
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

Json upgrade_dimension_type(Json const& value) {
    Json out = value;
    auto* attributes = member(out, "attributes");
    auto* bed_rule = attributes ? member(*attributes, "minecraft:gameplay/bed_rule") : nullptr;
    if (bed_rule && bed_rule->is_object()) {
        if (auto explodes = swap_remove(*bed_rule, "explodes")) (*bed_rule)["destroy_on_use"] = std::move(*explodes);
    }
    return out;
}

Json upgrade_structure(Json const& value) {
    Json out = value;
    upgrade_block_states(out);
    if (auto* overrides = member(out, "spawn_overrides"); overrides && overrides->is_object()) {
        for (auto& entry : *overrides) {
            auto* spawns = member(entry, "spawns");
            if (!spawns || !spawns->is_array()) continue;
            for (auto& spawn : *spawns) spawn = upgrade_spawner_entry(spawn);
        }
    }
    return out;
}

// The step of one file's kind; nothing for kinds that have none.
std::optional<Json> upgrade_file(DensityContext& context, PackPath const& parsed, Json const& value,
                                 UpgradeReport& report) {
    auto const& kind = parsed.kind;
    auto id = parsed.namespace_name + ":" + parsed.path;
    if (kind == "dimension") return upgrade_dimension(context, value, report);
    if (kind == "dimension_type") return upgrade_dimension_type(value);
    if (kind == "worldgen/biome") return upgrade_biome(value, report);
    if (kind == "worldgen/configured_carver") return upgrade_carver(value, report);
    if (kind == "worldgen/configured_feature") return upgrade_configured_feature(value, report);
    if (kind == "worldgen/density_function") return upgrade_named_density_function(context, id, value, report);
    if (kind == "worldgen/noise") return upgrade_noise(value, report);
    if (kind == "worldgen/noise_settings") return upgrade_noise_settings(context, id, value, report);
    if (kind == "worldgen/placed_feature") return upgrade_placed_feature(value, report);
    if (kind == "worldgen/structure") return upgrade_structure(value);
    if (kind == "worldgen/processor_list" || kind == "worldgen/template_pool") {
        Json out = value;
        upgrade_block_states(out);
        return out;
    }
    if (kind == "worldgen/world_preset") return upgrade_world_preset(context, value, report);
    return std::nullopt;
}

std::string output_path(std::string const& path, PackPath const& parsed) {
    auto renamed = [&](std::string_view folder) {
        return "data/" + parsed.namespace_name + "/worldgen/" + std::string(folder) + "/" + parsed.path + ".json";
    };
    if (parsed.kind == "worldgen/configured_carver") return renamed("carver");
    if (parsed.kind == "worldgen/configured_feature") return renamed("feature");
    return path;
}

// Each tree is let go once written.
void write_out(std::map<std::string, std::string>& files, std::map<std::string, Json>& made,
               std::string_view folder) {
    for (auto& [id, value] : made) {
        auto [namespace_name, path] = split_id(id);
        files["data/" + namespace_name + "/worldgen/" + std::string(folder) + "/" + path + ".json"] =
            to_pretty_json(value);
        value = Json();
    }
}

void stamp_pack_mcmeta(std::map<std::string, std::string>& files) {
    auto found = files.find("pack.mcmeta");
    if (found == files.end()) return;
    auto root = read_json(found->second);
    if (!root) return;
    if (auto* pack = member(*root, "pack"); pack && pack->is_object()) {
        swap_remove(*pack, "supported_formats");
        (*pack)["pack_format"] = k_upgraded_pack_format;
        (*pack)["min_format"] = k_upgraded_pack_format;
        (*pack)["max_format"] = k_upgraded_pack_format;
        if (auto* description = member(*pack, "description"); description && description->is_string()) {
            *description = description->get<std::string>() + " (upgraded to 26.3)";
        }
    }
    found->second = to_pretty_json(*root);
}

}  // namespace

UpgradedPack upgrade_to_26_3(std::map<std::string, std::string> const& files) {
    UpgradedPack upgraded;
    // Only the files the scan reads are parsed up front; every other one is parsed at
    // its turn and let go once written, so the pack's trees are never all held at
    // once. A file that does not parse is copied as it is.
    auto is_json = [](std::string const& path) {
        return path.size() >= 5 && path.ends_with(".json") && path.starts_with("data/");
    };
    auto scanned_kind = [](std::optional<PackPath> const& parsed) {
        return parsed && (parsed->kind == "worldgen/density_function" || parsed->kind == "worldgen/noise_settings" ||
                          parsed->kind == "worldgen/biome");
    };
    std::map<std::string, Json> json_files;
    for (auto const& [path, bytes] : files) {
        std::optional<Json> value;
        if (is_json(path)) {
            if (!scanned_kind(parse_pack_path(path))) continue;
            value = read_json(bytes);
        }
        if (value) {
            json_files.emplace(path, std::move(*value));
        } else {
            upgraded.files.emplace(path, bytes);
        }
    }
    auto context = scan_worldgen(json_files);
    // Each file is written as soon as its step is done and its tree let go, except the
    // density functions, which the context points into until the pack is done. A path
    // met again (a renamed folder, an extracted function) takes the later bytes. A
    // file that does not parse at its turn is copied only where no earlier file
    // wrote: `configured_feature/x.json` renamed to `feature/x.json` still wins over
    // a broken `feature/x.json`, as when every file was parsed first.
    for (auto const& [path, bytes] : files) {
        if (!is_json(path)) continue;
        auto parsed = parse_pack_path(path);
        Json parsed_here;
        Json* value = nullptr;
        if (scanned_kind(parsed)) {
            auto found = json_files.find(path);
            if (found == json_files.end()) continue;
            value = &found->second;
        } else {
            auto read = read_json(bytes);
            if (!read) {
                upgraded.files.emplace(path, bytes);
                continue;
            }
            parsed_here = std::move(*read);
            value = &parsed_here;
        }
        if (!parsed) {
            upgraded.files[path] = to_pretty_json(*value);
        } else {
            auto result = upgrade_file(context, *parsed, *value, upgraded.report);
            upgraded.files[output_path(path, *parsed)] = to_pretty_json(result ? *result : *value);
            if (parsed->kind == "worldgen/density_function") continue;
        }
        *value = Json();
    }
    // The density functions are done with: nothing below reads the pack's trees.
    context.pack_functions.clear();
    json_files.clear();
    write_out(upgraded.files, context.extracted_functions, "density_function");
    write_out(upgraded.files, context.material_rules, "material_rule");
    stamp_pack_mcmeta(upgraded.files);
    return upgraded;
}

std::vector<std::string> upgrade_notes(UpgradeReport const& report) {
    std::vector<std::string> notes;
    for (auto const& [text, count] : report.caveats) notes.push_back(text);
    for (auto const& [text, count] : report.kept_types) notes.push_back(text);
    return notes;
}

}  // namespace varneth::port_pack::worldgen
