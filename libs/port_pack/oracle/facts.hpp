// The oracle of a port: what `oracle/facts.json` tells of the blocks and items the
// pack's game registers (modded ones included), its block and item tags and its
// recipe ids, and the small queries the carry shares on it. The port only reads the
// file, never writes it.
//
// Every record may also be written as an array of its fields in field order. Unknown
// keys are skipped; a repeated key of a record is refused; in a map of entries the
// later of two equal keys wins. Nesting deeper than 127 levels is refused. Failures
// end in " at line L column C" where the reader can tell.
// Thread rule: pure functions; a read Facts is shared read-only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "port_pack/json_tree/json_tree.hpp"

namespace varneth::port_pack::oracle {

using json_tree::Json;

struct SetType {
    std::string name;
    bool can_open_by_hand = false;
};

// A value that many block states hold alike: a game's states repeat a few sounds and
// shapes thousands of times, so a read keeps one copy of each and the states share
// it. It reads as the JSON it holds; null when made empty.
class SharedJson {
public:
    SharedJson();
    explicit SharedJson(std::shared_ptr<Json const> value) : m_value(std::move(value)) {}

    Json const& operator*() const { return *m_value; }
    Json const* operator->() const { return m_value.get(); }
    operator Json const&() const { return *m_value; }

private:
    std::shared_ptr<Json const> m_value;
};

struct State {
    float hardness = 0;
    std::uint8_t emission = 0;
    bool requires_tool = false;
    std::uint8_t map_color_id = 0;
    SharedJson sound;
    SharedJson outline;
    SharedJson collision;
    std::optional<bool> can_occlude;
    // Way of breaking -> item id -> count.
    std::map<std::string, std::map<std::string, std::uint32_t>> drops;
};

struct Block {
    // Its own class first, then its superclasses.
    std::vector<std::string> class_chain;
    std::map<std::string, std::vector<std::string>> properties;
    std::string default_state;
    std::string item;
    float explosion_resistance = 0;
    float friction = 0;
    float speed_factor = 0;
    float jump_factor = 0;
    std::optional<SetType> block_set_type;
    std::optional<std::string> wood_type;
    std::map<std::string, State> states;
};

struct ArmorLayer {
    std::string texture;
    std::string texture_legs;
    bool dyeable = false;
};

struct Armor {
    std::string slot;
    std::string material;
    std::optional<std::string> equip_sound;
    std::vector<ArmorLayer> layers;
};

struct Item {
    std::string class_name;
    std::uint8_t max_stack_size = 0;
    std::string rarity;
    std::optional<std::string> block;
    std::optional<Json> food;
    // Component id -> value, in the file's order.
    Json components = Json::object();
    std::optional<Json> attribute_modifiers;
    std::optional<std::uint32_t> enchantment_value;
    std::optional<std::vector<std::string>> repair_items;
    std::optional<Armor> armor;
};

struct Tags {
    std::map<std::string, std::vector<std::string>> item;
    std::map<std::string, std::vector<std::string>> block;
};

struct Facts {
    Tags tags;
    std::map<std::string, Block> blocks;
    std::map<std::string, Item> items;
    std::set<std::string> recipes;
    // The game's own item table (item id -> its components), filled by the carry from
    // the game's data; reading leaves it empty.
    std::map<std::string, Json> game_items;
};

// One whole document. "missing field `blocks`", "duplicate field `x`", "trailing
// characters", "recursion limit exceeded", "invalid length 3, expected struct Block
// with 11 elements", type errors naming the record ("expected struct Item").
Result<Facts> parse_facts(std::string_view text);

// The port's `oracle/facts.json`, read whole: "{path}: {error}".
Result<Facts> read_facts(std::filesystem::path const& path);

// Whether some block id, then some item id, begins with `prefix`.
bool any_id_with_prefix(Facts const& facts, std::string_view prefix);

// Whether the id's namespace (before its first ':') is "minecraft" or exactly
// `namespace_name`; an id without ':' is neither.
bool is_vanilla_or_own_id(std::string_view namespace_name, std::string_view id);
// A tag's members that are the game's or `namespace_name`'s ids; nothing for an
// unknown tag. `kind` "block" picks the block tags, anything else the item tags.
std::optional<std::vector<std::string>> tag_members(Facts const& facts, std::string_view kind, std::string_view tag,
                                                    std::string_view namespace_name);

// The first class of the game's own ("net.minecraft."), or "".
std::string first_vanilla_class(std::span<std::string const> classes);

// The pairs of a state key sorted: "waterlogged=false,facing=north" gives
// "facing=north,waterlogged=false".
std::string normalise_state_key(std::string_view key);

// The (name, value) pairs of a state key, up to the first part without '='.
// A block state key's "name=value" pairs in the key's order.
std::vector<std::pair<std::string, std::string>> state_key_pairs(std::string_view key);
std::set<std::pair<std::string, std::string>> state_key_properties(std::string_view key);

}  // namespace varneth::port_pack::oracle
