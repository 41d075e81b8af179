// The side files of structure mods that the processors of a carried mod refer to by
// id (repurposed-structures spawner definitions, the mod's own processor lists, the
// moogs presets of vanilla structures it replaces), read from the jar in one pass
// under a 16 MiB entry limit and a 1 GiB jar budget; and the NeoForge load conditions
// that decide whether a conditional file comes over.
// Thread rule: an open archive belongs to one thread at a time; the rest is pure.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archives/zip_archive.hpp"
#include "port_pack/carry/carried_files.hpp"

namespace varneth::port_pack::carry {

// Whether content of a namespace (here a mod id) will exist in the game.
using CarriedNamespace = std::function<bool(std::string_view)>;

struct SpawnerMob {
    std::string name;
    double weight = 0;
    bool operator==(SpawnerMob const&) const = default;
};

struct ModStructureData {
    std::map<std::string, std::vector<SpawnerMob>> spawners;
    std::set<std::pair<std::string, std::string>> vanilla_replacements;
    std::map<std::string, Json> mod_processor_lists;
    std::set<std::string> compat_mods;
};

// Never fails: entries that can't be read, are too large or don't parse are passed over.
ModStructureData scan_structure_side_files(archives::ZipArchive const& archive);

// Adds the carried mods named by the `ctov:modular_compat` processors of the lists.
void collect_compat_mods(ModStructureData& data, CarriedNamespace const& carried);

// Appends the `modid` of every `ctov:modular_compat` processor anywhere in the value.
void find_modular_compat_ids(Json const& value, std::vector<std::string>& ids);

// Whether every one of the file's `neoforge:conditions` holds; none, or none listed, holds.
// Also known as `neoforge_condition_holds` for a single condition.
bool conditions_hold(Json const& file, CarriedNamespace const& carried);
bool condition_holds(Json const& condition, CarriedNamespace const& carried);

}  // namespace varneth::port_pack::carry
