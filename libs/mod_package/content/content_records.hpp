// The records of a content-only mod's JSON content files (blocks, vanilla block shapes,
// items, fluids, creative tabs, mob effects, menus) and their strict readers.
//
// Every reader takes the whole text of one file. Keys are compared exactly; an unknown,
// repeated or missing required key refuses the file; `null` stands for an absent
// optional field; an enumeration word is a string or a one-key object whose value is
// `null`; and a record may also be written as an array of its values in field order.
// A refusal is one line ending in " at line L column C"; the loader puts the file's
// path in front. The readers check shapes and types only: the value rules are the
// content checks' (content_checks.hpp).
// Thread rule: pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace varneth::mod_package::content {

// ---- Shared parts of the records ----

// x1, y1, z1, x2, y2, z2: the lower corner, then the upper one.
using ShapeBox = std::array<double, 6>;
using Shape = std::vector<ShapeBox>;

struct StateProperty {
    enum class Kind { Boolean, Enum };
    Kind kind = Kind::Boolean;
    // The values of an Enum property, in their order; empty for a Boolean one.
    std::vector<std::string> values;
};

// A value for each state of a block: the state properties that choose it (`property`
// when not empty, else `properties`), a value per key of value names joined by commas,
// and a value for the states not listed.
template <class T>
struct StateValues {
    std::string property;
    std::vector<std::string> properties;
    std::map<std::string, T> values;
    std::optional<T> default_value;
};

struct Clip {
    ShapeBox clip{};
};

// One box, or shapes per state.
using ContextShape = std::variant<Clip, StateValues<Shape>>;

struct RandomTickStates {
    std::string property;
    std::vector<std::string> values;
};

// On or off in every state, or only in some values of one state property.
using RandomTicks = std::variant<bool, RandomTickStates>;

enum class ShapeContext { Item, Player, Living, Other };
enum class RenderShape { Model, EntityblockAnimated, Invisible };
enum class PushReaction { PushPull, Push, Popped, Immoveable, IgnoreEntity };
enum class Rarity { Common, Uncommon, Rare, Epic };
enum class MobEffectCategory { Beneficial, Harmful, Neutral };
enum class ArmPose {
    Empty, Item, Block, BowAndArrow, CrossbowHold, CrossbowCharge, ThrowTrident, TootHorn, Spyglass, Spear, Brush
};

// ---- Blocks ----

struct BlockProperties {
    std::optional<float> hardness;
    std::optional<float> explosion_resistance;
    std::optional<std::uint8_t> light;
    std::optional<bool> dynamic_light;
    std::optional<bool> requires_tool;
    std::optional<float> friction;
    std::optional<std::uint8_t> map_color;
    std::optional<std::string> sounds;
    std::optional<RandomTicks> random_ticks;
    std::optional<RenderShape> render_shape;
    std::optional<PushReaction> push_reaction;
    std::optional<bool> occludes;
    std::optional<bool> destroy_overlay;
};

struct BlockFile {
    std::string template_id;
    BlockProperties properties;
    std::optional<StateValues<Shape>> shapes;
    std::optional<StateValues<Shape>> collision_shapes;
    std::map<ShapeContext, StateValues<Shape>> outline_context_shapes;
    std::map<ShapeContext, StateValues<Shape>> collision_context_shapes;
    std::optional<StateValues<Shape>> interaction_shapes;
    std::optional<StateValues<std::uint8_t>> state_light;
    std::map<std::string, StateProperty> state_properties;
    std::map<std::string, std::string> default_state;
    std::optional<std::string> connects_to;
    std::optional<float> thickness;
    std::optional<std::string> wood_type;
    std::optional<std::string> wall_block;
    std::optional<std::string> attachment_direction;
    std::optional<std::string> sign_text_color;
    std::optional<bool> sign_text_glow;
    std::optional<std::string> base_block;
    bool item = true;
    std::optional<std::string> open_sound;
    std::optional<std::string> close_sound;
    std::optional<std::string> block_item;
    std::optional<std::string> pick_item;
    // Kept exactly as read.
    std::map<std::string, nlohmann::ordered_json> components;
};

struct VanillaBlockShapes {
    std::vector<std::string> blocks;
    std::map<ShapeContext, ContextShape> outline_context_shapes;
    std::map<ShapeContext, ContextShape> collision_context_shapes;
};

// ---- Items ----

struct ItemFile {
    std::string template_id;
    std::optional<std::uint8_t> max_stack_size;
    std::optional<Rarity> rarity;
    std::map<std::string, nlohmann::ordered_json> components;
    std::optional<std::string> crafting_remainder;
    std::optional<std::string> block;
    std::optional<ArmPose> arm_pose;
};

// ---- Fluids, creative tabs, mob effects, menus ----

struct WorldFluid {
    std::int32_t tick_delay = 5;
    std::int32_t drop_off = 1;
    std::int32_t slope_find_distance = 4;
    bool source_conversion = false;
    bool bucket = true;
};

struct FluidFile {
    std::optional<std::string> sprite;
    std::optional<std::uint32_t> tint;
    std::optional<WorldFluid> world;
};

struct CreativeTabFile {
    std::string title;
    std::string icon;
    std::vector<std::string> items;
};

struct MobEffect {
    MobEffectCategory category = MobEffectCategory::Neutral;
    std::uint32_t color = 0;
    std::optional<std::int32_t> sort_order;
};

struct MenuCrafting {
    std::uint16_t grid = 0;
    std::uint16_t size = 3;
    std::uint16_t result = 0;
};

struct MenuLinks {
    std::uint16_t from = 0;
    std::uint16_t count = 0;
};

struct MenuType {
    std::uint16_t slots = 0;
    std::uint16_t data_slots = 0;
    std::vector<std::uint16_t> results;
    std::optional<MenuCrafting> crafting;
    std::optional<MenuLinks> links;
};

// ---- Readers ----

Result<BlockFile> parse_block_file(std::string_view text);
Result<VanillaBlockShapes> parse_vanilla_block_shapes(std::string_view text);
Result<ItemFile> parse_item_file(std::string_view text);
Result<FluidFile> parse_fluid_file(std::string_view text);
Result<CreativeTabFile> parse_creative_tab_file(std::string_view text);
Result<MobEffect> parse_mob_effect(std::string_view text);
Result<MenuType> parse_menu_type(std::string_view text);

// A rarity from a value already in memory (a block's component): a word, or a one-entry
// object of the word and `null`; else "invalid type: ..., expected string or map".
Result<Rarity> rarity_from_value(nlohmann::ordered_json const& value);

}  // namespace varneth::mod_package::content
