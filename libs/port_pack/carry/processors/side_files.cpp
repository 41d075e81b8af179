/*
 * Walks a jar's entries once and sorts the JSON files under three known paths into a
 * ModStructureData: spawner mobs, processor lists and enabled vanilla replacements. The lists are
 * kept as parsed JSON, which collect_compat_mods later searches for mod ids, so it has to run
 * after the scan. Malformed content is skipped piece by piece instead of ending the scan.
 * Separately, it evaluates load conditions as a recursive true-or-false tree, with the caller's
 * predicate deciding which mods count as loaded.
 */
#include "port_pack/carry/processors/side_files.hpp"

#include <nlohmann/json.hpp>

#include "port_pack/archive_entries.hpp"

namespace varneth::port_pack::carry {

namespace {

constexpr std::uint64_t k_side_file_cap = 16ull << 20;
constexpr std::uint64_t k_side_files_budget = 1ull << 30;

std::vector<SpawnerMob> spawner_mobs(Json const& definition) {
    std::vector<SpawnerMob> mobs;
    auto list = definition.is_object() ? definition.find("mobs") : definition.end();
    if (list == definition.end() || !list->is_array()) {
        return mobs;
    }
    for (auto const& mob : *list) {
        if (!mob.is_object()) {
            continue;
        }
        auto name = mob.find("name");
        auto weight = mob.find("weight");
        // A mob needs a name and a non-zero numeric weight; one that fails is skipped without
        // losing the others.
        if (name == mob.end() || !name->is_string() || weight == mob.end() || !weight->is_number() ||
            weight->get<double>() == 0) {
            continue;
        }
        mobs.push_back({name->get<std::string>(), weight->get<double>()});
    }
    return mobs;
}

void add_replacements(ModStructureData& data, std::string const& name_space, Json const& presets_file) {
    auto presets = presets_file.is_object() ? presets_file.find("presets") : presets_file.end();
    if (presets == presets_file.end() || !presets->is_array()) {
        return;
    }
    for (auto const& preset : *presets) {
        // Only a literal true enables a preset. A missing key reads as null and the text "true" is
        // a string, so neither passes.
        if (!preset.is_object() || preset.value("default_enabled", Json()) != true) {
            continue;
        }
        auto replacements = preset.find("replacements");
        if (replacements == preset.end() || !replacements->is_array()) {
            continue;
        }
        for (auto const& replacement : *replacements) {
            if (replacement.is_object() && replacement.contains("vanilla_key") && replacement["vanilla_key"].is_string()) {
                data.vanilla_replacements.emplace(name_space, replacement["vanilla_key"].get<std::string>());
            }
        }
    }
}

}  // namespace

ModStructureData scan_structure_side_files(archives::ZipArchive const& archive) {
    ModStructureData data;
    // Declared outside the loop, so all the entries read from this jar share it.
    std::uint64_t budget = k_side_files_budget;
    for (std::size_t index = 0; index < archive.size(); ++index) {
        std::string_view name = archive.name(index);
        if (!name.starts_with("data/") || !name.ends_with(".json")) {
            continue;
        }
        // Cuts "data/" and ".json", five characters each. The two can't overlap, so a name that
        // passed the check has at least ten characters and the length can't wrap.
        // "data/mymod/rs_spawners/dungeon.json" becomes "mymod/rs_spawners/dungeon".
        auto inner = name.substr(5, name.size() - 5 - 5);
        auto slash = inner.find('/');
        if (slash == std::string_view::npos) {
            continue;
        }
        std::string name_space(inner.substr(0, slash));
        auto rest = inner.substr(slash + 1);
        // Twelve is the length of "rs_spawners/", the shortest of the paths looked for.
        if (rest.size() < 12) {
            continue;
        }
        // Has no initial value: each branch below either sets it or goes on to the next entry.
        enum class Kind { Spawner, ProcessorList, Presets } kind;
        std::string_view path;
        if (rest.starts_with("rs_spawners/")) {
            kind = Kind::Spawner;
            // Skips the twelve characters of the folder, so "rs_spawners/dungeon" leaves
            // "dungeon"; the 24 below do the same for "worldgen/processor_list/". Subfolders stay
            // part of the path.
            path = rest.substr(12);
        } else if (rest.size() >= 24 && rest.starts_with("worldgen/processor_list/")) {
            kind = Kind::ProcessorList;
            path = rest.substr(24);
        } else if (rest == "moogs_structures/replace_vanilla") {
            kind = Kind::Presets;
        } else {
            continue;
        }
        // Read only once the path has matched, so unrelated entries are never unpacked and don't
        // use up the budget.
        auto text = read_entry_text_capped(archive, index, k_side_file_cap, budget);
        if (!text) {
            continue;
        }
        // With exceptions turned off, a syntax error gives a discarded value, and the scan goes on
        // with the next entry.
        auto parsed = Json::parse(*text, nullptr, false);
        if (parsed.is_discarded()) {
            continue;
        }
        auto id = name_space + ":" + std::string(path);
        switch (kind) {
            // Plain assignment, so if an id turns up twice the later entry wins. A definition
            // without usable mobs still gets an entry, with an empty list.
            case Kind::Spawner: data.spawners[id] = spawner_mobs(parsed); break;
            case Kind::ProcessorList: data.mod_processor_lists[id] = std::move(parsed); break;
            case Kind::Presets: add_replacements(data, name_space, parsed); break;
        }
    }
    return data;
}

void find_modular_compat_ids(Json const& value, std::vector<std::string>& ids) {
    if (value.is_array()) {
        for (auto const& element : value) {
            find_modular_compat_ids(element, ids);
        }
        return;
    }
    if (!value.is_object()) {
        return;
    }
    // A missing or non-text type just compares unequal.
    if (value.value("processor_type", Json()) == "ctov:modular_compat") {
        if (auto modid = value.find("modid"); modid != value.end() && modid->is_string()) {
            ids.push_back(modid->get<std::string>());
        }
    }
    // Also runs for a processor that matched, since its own list may hold further ones. An id
    // found more than once is appended each time; the set in collect_compat_mods removes the
    // repeats.
    for (auto const& element : value) {
        find_modular_compat_ids(element, ids);
    }
}

void collect_compat_mods(ModStructureData& data, CarriedNamespace const& carried) {
    std::vector<std::string> ids;
    for (auto const& [id, list] : data.mod_processor_lists) {
        find_modular_compat_ids(list, ids);
    }
    for (auto& id : ids) {
        // The id is checked before it is moved into the set.
        if (carried(id)) {
            data.compat_mods.insert(std::move(id));
        }
    }
}

// Anything malformed or of an unknown type doesn't hold. The negation of such a condition
// therefore does: "neoforge:not" around an unknown type gives true.
bool condition_holds(Json const& condition, CarriedNamespace const& carried) {
    if (!condition.is_object()) {
        return false;
    }
    auto type = condition.find("type");
    if (type == condition.end() || !type->is_string()) {
        return false;
    }
    auto const& kind = type->get_ref<std::string const&>();
    auto values = condition.find("values");
    // A missing, empty or non-list "values" is treated alike: "and" then holds and "or" doesn't.
    bool has_values = values != condition.end() && values->is_array() && !values->empty();
    if (kind == "neoforge:and") {
        if (!has_values) {
            return true;
        }
        for (auto const& value : *values) {
            if (!condition_holds(value, carried)) {
                return false;
            }
        }
        return true;
    }
    if (kind == "neoforge:or") {
        if (!has_values) {
            return false;
        }
        for (auto const& value : *values) {
            if (condition_holds(value, carried)) {
                return true;
            }
        }
        return false;
    }
    if (kind == "neoforge:not") {
        auto inner = condition.find("value");
        // Without an inner condition there is nothing to negate, and the answer is true.
        return inner == condition.end() || !condition_holds(*inner, carried);
    }
    if (kind == "neoforge:true") {
        return true;
    }
    if (kind == "neoforge:mod_loaded") {
        auto modid = condition.find("modid");
        return modid != condition.end() && modid->is_string() && carried(modid->get_ref<std::string const&>());
    }
    // Reached by "neoforge:false" as well as by every type not handled above.
    return false;
}

bool conditions_hold(Json const& file, CarriedNamespace const& carried) {
    auto conditions = file.is_object() ? file.find("neoforge:conditions") : file.end();
    // A "neoforge:conditions" that is not a list counts as none, so the file holds.
    if (conditions == file.end() || !conditions->is_array()) {
        return true;
    }
    for (auto const& condition : *conditions) {
        if (!condition_holds(condition, carried)) {
            return false;
        }
    }
    return true;
}

}  // namespace varneth::port_pack::carry
