// The carry of one content-only mod's jar into a Varneth mod package under the mod's
// folder: `carry/` (the package, rebuilt each time), `outside/` (what the package
// can't take) and `carry-report.json`. The old report is removed first, so a carry
// that fails never leaves an earlier report beside a partial package.
// Thread rule: runs on the calling thread; two carries of one mod folder must not overlap.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "port_pack/carry/carry_report.hpp"
#include "port_pack/jar_records.hpp"
#include "port_pack/oracle/facts.hpp"

namespace varneth::port_pack::carry {

struct CarryInputs {
    // Whether content of a namespace will exist in the game (the game's, a carried mod's).
    std::function<bool(std::string_view)> namespace_known;
    // Whether a namespace belongs to another mod of the pack, or to more than one.
    std::function<bool(std::string_view)> pack_namespace;
    // The game's facts, read once for the whole port; none when the port has none.
    oracle::Facts const* facts = nullptr;
    // Whether a block id is one of the game's; every id when unset.
    std::function<bool(std::string_view)> is_game_block{};
    // Registry ("item", "worldgen/biome") -> tag name -> the common tag the pack's
    // loader defines; none outside a port.
    std::map<std::string, std::map<std::string, nlohmann::ordered_json>> const* convention_tags = nullptr;
};

// "mod id {id} is not [a-z0-9_-]{1,64}: rename it before carrying over" before anything
// is written; otherwise the first "{path}: {error}" of the stages ends the carry.
Result<CarryReport> carry_mod(std::filesystem::path const& jar, JarInfo const& info, std::filesystem::path const& mod_dir,
                              CarryInputs const& inputs);

// The driver's one line for a carried mod: "{key}: {copied} files, ... {outside} outside".
std::string carry_summary(std::string_view key, CarryReport const& report);

// The manifest's text: two comment lines, the id, name, version, api, side,
// capabilities and, when there are any, the namespaces.
std::string carried_manifest(std::string_view jar_name, JarInfo const& info, std::string_view package_id,
                             CarryReport const& report);

}  // namespace varneth::port_pack::carry
