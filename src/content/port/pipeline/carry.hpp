// The carry step's driver: the content-only mods of a port chosen for the carry, the
// extra namespaces each one's jar claims (a namespace more than one mod claims is left
// to none of them), then each mod carried into `mods/{key}/` in inventory order, every
// decision reported as a line.
// Thread rule: runs on the calling thread; `progress` is called on it, in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "content/port/downloads/jar_fetch.hpp"
#include "port_pack/jar_records.hpp"
#include "port_pack/oracle/facts.hpp"

namespace varneth::port::pipeline {

// What the driver knows of the namespaces around one mod's carry.
struct CarryTests {
    // Content of the namespace will exist in the game: the game's, or a carried mod's.
    std::function<bool(std::string_view)> namespace_known;
    // The namespace is another mod's of the pack, or claimed by more than one jar.
    std::function<bool(std::string_view)> pack_namespace;
    // The port's game facts, when they know the mod's namespace.
    port_pack::oracle::Facts const* facts = nullptr;
    // The common tags of the pack's loader jars, by registry and name.
    std::map<std::string, std::map<std::string, nlohmann::ordered_json>> const* convention_tags = nullptr;
    // A block id is one of the game's own; unset while the game's blocks are unknown.
    std::function<bool(std::string_view)> is_game_block{};
};

// Carries one mod into its folder and gives the line that sums it up.
using CarryMod = std::function<Result<std::string>(port_pack::Record const& row, std::filesystem::path const& folder,
                                                   CarryTests const& tests)>;

// The count of mods carried; fails only when `inventory.json` can't be read. An empty
// `carry_list` chooses every content mod; a mod that fails is reported and the next
// one is carried. Without a `carry`, each chosen mod is reported as waiting for it.
// `game_facts`, the game's own facts folder, gives the port's facts the game's item
// tables (`items.json`) and limits block templates to the game's blocks (the keys of
// `defaults` in `facts.json`); a file there that can't be read is reported and left out.
Result<std::uint64_t> carry_all_mods(std::filesystem::path const& port,
                                     std::optional<std::filesystem::path> const& game_facts,
                                     std::span<std::string const> carry_list, downloads::Progress const& progress,
                                     CarryMod const& carry);

}  // namespace varneth::port::pipeline
