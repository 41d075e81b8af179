// What the game's facts say a carried item becomes: the game's item it starts from,
// the plain properties and the component patch that set it apart, with notes on what
// the package can't say; and the equipment asset its armour draws, made from the
// armour textures of the old layout.
// Thread rule: pure functions over read-only facts.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "port_pack/oracle/facts.hpp"

namespace varneth::port_pack::oracle {

struct TextureCopy {
    // In the mod's jar (and so in the carried package).
    std::string source;
    // In the package.
    std::string target;
};

struct EquipmentAsset {
    Json asset;
    std::vector<TextureCopy> copies;
};

// The asset of an armour material whose layers follow the old texture layout; none
// when one layer doesn't (also named `equipment_for`).
std::optional<EquipmentAsset> equipment_asset(Armor const& armor);
// The material is the mod's own and its textures make an asset.
bool has_own_equipment_textures(Armor const& armor, std::span<std::string const> namespaces);
// The material draws an asset: its own, or one an item of the game names.
bool has_equipment_asset(Facts const& facts, Armor const& armor, std::span<std::string const> namespaces);

struct CarriedItem {
    Json item = Json::object();
    std::vector<std::string> notes;
};

// The item file of a mod's item; "not in the oracle" when the facts don't have it
// (also named `item_file`).
Result<CarriedItem> carry_item(Facts const& facts, std::string const& item_id, std::span<std::string const> namespaces);

}  // namespace varneth::port_pack::oracle
