#include "port_pack/worldgen/data_pack_upgrade.hpp"

#include <optional>
#include <set>

#include "base/json_record.hpp"
#include "port_pack/worldgen/density.hpp"
#include "port_pack/worldgen/features.hpp"
#include "port_pack/worldgen/registries.hpp"
#include "port_pack/worldgen/settings.hpp"

namespace varneth::port_pack::worldgen {

using json_tree::member;
using json_tree::swap_remove;

namespace {

// A key given twice keeps its last value, as the game's own reader takes it.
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

// pack.mcmeta with the upgraded format, or its bytes as they are when they don't read.
std::string stamped_pack_mcmeta(std::string const& bytes) {
    auto root = read_json(bytes);
    if (!root) return bytes;
    if (auto* pack = member(*root, "pack"); pack && pack->is_object()) {
        swap_remove(*pack, "supported_formats");
        (*pack)["pack_format"] = k_upgraded_pack_format;
        (*pack)["min_format"] = k_upgraded_pack_format;
        (*pack)["max_format"] = k_upgraded_pack_format;
        if (auto* description = member(*pack, "description"); description && description->is_string()) {
            *description = description->get<std::string>() + " (upgraded to 26.3)";
        }
    }
    return to_pretty_json(*root);
}

// Hands the files on as they are made. A JSON file that does not read is copied as it
// is only where no made file takes its path, whether made before or after it: so
// `configured_feature/x.json` renamed to `feature/x.json` wins over a broken
// `feature/x.json`. Such copies wait for the end; everything else is handed on at once.
class Output {
public:
    Output(std::map<std::string, std::string> const& files, UpgradedFileSink const& sink)
        : m_files(files), m_sink(sink) {}

    // A file that no made file can take the place of (it is no data JSON file).
    void as_is(std::string const& path, std::string bytes) { m_sink(path, std::move(bytes)); }

    // The pack's files have their turns in path order; this one's is now.
    void turn(std::string const& path) { m_turn = &path; }

    void made(std::string const& path, std::string bytes) {
        // A copy waiting for this path loses. A pack file whose turn is still to come
        // must know it was taken; one whose turn has passed either read (its made file
        // is the later bytes) or waits as a copy.
        if (m_copies.erase(path) == 0 && turn_to_come(path)) m_taken.insert(path);
        m_sink(path, std::move(bytes));
    }

    // Whether `path` is a pack file whose turn is still to come.
    bool turn_to_come(std::string const& path) const { return m_turn && path > *m_turn && m_files.contains(path); }

    void copy_unless_made(std::string const& path, std::string const& bytes) {
        if (!m_taken.contains(path)) m_copies.emplace(path, &bytes);
    }

    // Every turn is done: what is made now can only replace copies.
    void turns_done() {
        m_turn = nullptr;
        m_taken.clear();
    }

    void finish() {
        for (auto const& [path, bytes] : m_copies) m_sink(path, *bytes);
        m_copies.clear();
    }

private:
    std::map<std::string, std::string> const& m_files;
    UpgradedFileSink const& m_sink;
    std::string const* m_turn = nullptr;
    std::map<std::string, std::string const*> m_copies;
    std::set<std::string> m_taken;
};

// The functions and material rules taken out of noise settings, handed on as soon as
// they are made and their trees let go. They win over a pack file of the same path,
// as if written after the whole pack: one at the path of a pack file whose turn is
// still to come waits for the end.
class MadeFiles {
public:
    explicit MadeFiles(Output& output) : m_output(output) {}

    void hand_on(std::map<std::string, Json>& made, std::string_view folder) {
        for (auto& [id, value] : made) {
            auto [namespace_name, path] = split_id(id);
            auto file = "data/" + namespace_name + "/worldgen/" + std::string(folder) + "/" + path + ".json";
            if (m_output.turn_to_come(file)) {
                m_waiting[file] = to_pretty_json(value);
            } else {
                m_waiting.erase(file);
                m_output.made(file, to_pretty_json(value));
            }
        }
        made.clear();
    }

    void finish() {
        for (auto& [file, text] : m_waiting) m_output.made(file, std::move(text));
        m_waiting.clear();
    }

private:
    Output& m_output;
    std::map<std::string, std::string> m_waiting;
};

}  // namespace

UpgradeReport upgrade_data_pack(std::map<std::string, std::string> const& files, UpgradedFileSink const& sink) {
    UpgradeReport report;
    Output output(files, sink);
    auto is_json = [](std::string const& path) {
        return path.size() >= 5 && path.ends_with(".json") && path.starts_with("data/");
    };
    auto scanned_kind = [](std::optional<PackPath> const& parsed) {
        return parsed && (parsed->kind == "worldgen/density_function" || parsed->kind == "worldgen/noise_settings" ||
                          parsed->kind == "worldgen/biome");
    };
    // The scan sees only the files it reads: the density functions, held for the whole
    // pack since the context points into them; the noise settings, let go once the scan
    // is done and read again at their turn; and the biomes, of which it needs the path
    // alone. So the pack's trees are never all held at once.
    std::map<std::string, Json> scanned;
    std::set<std::string> unread;
    for (auto const& [path, bytes] : files) {
        if (!is_json(path)) {
            output.as_is(path, path == "pack.mcmeta" ? stamped_pack_mcmeta(bytes) : bytes);
            continue;
        }
        auto parsed = parse_pack_path(path);
        if (!scanned_kind(parsed)) continue;
        auto value = read_json(bytes);
        if (!value) {
            unread.insert(path);
            output.copy_unless_made(path, bytes);
        } else {
            scanned.emplace(path, parsed->kind == "worldgen/biome" ? Json() : std::move(*value));
        }
    }
    DensityContext context = scan_worldgen(scanned);
    for (auto& [path, value] : scanned) {
        if (parse_pack_path(path)->kind == "worldgen/noise_settings") value = Json();
    }
    // Each file is handed on as soon as its step is done and its tree let go. A path
    // met again (a renamed folder, an extracted function) takes the later bytes.
    MadeFiles made(output);
    for (auto const& [path, bytes] : files) {
        if (!is_json(path)) continue;
        output.turn(path);
        auto parsed = parse_pack_path(path);
        Json parsed_here;
        Json const* value = nullptr;
        if (parsed && parsed->kind == "worldgen/density_function") {
            auto found = scanned.find(path);
            if (found == scanned.end()) continue;
            value = &found->second;
        } else {
            if (scanned_kind(parsed) && unread.contains(path)) continue;
            auto read = read_json(bytes);
            if (!read) {
                output.copy_unless_made(path, bytes);
                continue;
            }
            parsed_here = std::move(*read);
            value = &parsed_here;
        }
        if (!parsed) {
            output.made(path, to_pretty_json(*value));
            continue;
        }
        auto result = upgrade_file(context, *parsed, *value, report);
        output.made(output_path(path, *parsed), to_pretty_json(result ? *result : *value));
        made.hand_on(context.extracted_functions, "density_function");
        made.hand_on(context.material_rules, "material_rule");
    }
    output.turns_done();
    // The density functions are done with: nothing below reads the pack's trees.
    context.pack_functions.clear();
    scanned.clear();
    made.finish();
    output.finish();
    return report;
}

std::vector<std::string> upgrade_notes(UpgradeReport const& report) {
    std::vector<std::string> notes;
    for (auto const& [text, count] : report.caveats) notes.push_back(text);
    for (auto const& [text, count] : report.kept_types) notes.push_back(text);
    return notes;
}

}  // namespace varneth::port_pack::worldgen
