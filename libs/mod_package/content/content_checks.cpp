/*
 * Checks the content declarations of a mod, blocks, items and vanilla block shapes, after they
 * have been read into structs. Each check returns nothing when its rules hold, or the message for
 * the first fault it meets, so the order of the tests decides what the user is told.
 * check_block_file and check_item_file look at one declaration by itself and are built from the
 * smaller checks. check_wall_blocks compares blocks with each other and needs the whole list.
 * Nothing is changed or kept between calls.
 */
#include "mod_package/content/content_checks.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <utility>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "mod_package/manifest/entry_name.hpp"

namespace varneth::mod_package::content {

namespace {

using Json = nlohmann::ordered_json;

bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool is_namespace_char(char c) { return is_lower_or_digit(c) || c == '_' || c == '-' || c == '.'; }

// The slash is what sets a path apart from a namespace: "a:b/c" is an id, "a/b:c" is not.
bool is_path_char(char c) { return is_namespace_char(c) || c == '/'; }

// True for empty text, so callers that need at least one character must test for that themselves.
bool all_of(std::string_view text, bool (*test)(char)) { return std::all_of(text.begin(), text.end(), test); }

// The text split at its first ':' into namespace and path; nothing without a ':'.
std::optional<std::pair<std::string_view, std::string_view>> split_namespaced(std::string_view text) {
    // Only the first colon splits. "a:b:c" gives "a" and "b:c", and the second part then fails
    // is_path_char because of its colon.
    auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{text.substr(0, colon), text.substr(colon + 1)};
}

// Empty parts are kept, so the count is one more than the number of commas: "a,,b" gives three
// parts and "" gives one empty part. The views point into the caller's text and must not outlive
// it.
std::vector<std::string_view> split_commas(std::string_view key) {
    std::vector<std::string_view> parts;
    while (true) {
        auto comma = key.find(',');
        // Without a comma, `comma` is npos and substr takes all that is left, which is the last
        // part.
        parts.push_back(key.substr(0, comma));
        if (comma == std::string_view::npos) {
            return parts;
        }
        key.remove_prefix(comma + 1);
    }
}

// The names that choose a per-state value, or nothing when they break the rules: both
// forms given, a name not lower case, a name twice, values without names, or neither
// values nor a default.
template <class T>
std::optional<std::vector<std::string>> state_names(StateValues<T> const& values) {
    if (!values.property.empty() && !values.properties.empty()) {
        return std::nullopt;
    }
    // The single `property` form becomes a list of one name, so the rest of the code handles one
    // form only.
    std::vector<std::string> names =
        values.property.empty() ? values.properties : std::vector<std::string>{values.property};
    std::set<std::string> seen;
    for (auto const& name : names) {
        if (!is_lower_case_name(name) || !seen.insert(name).second) {
            return std::nullopt;
        }
    }
    // Without names there is nothing for a key to choose by, so only a default can stand. Names
    // with a default and no values are accepted.
    if ((names.empty() && !values.values.empty()) || (values.values.empty() && !values.default_value)) {
        return std::nullopt;
    }
    return names;
}

// The first key of `values` that is not one lower-case value per name.
template <class T>
std::optional<std::string> bad_state_key(StateValues<T> const& values, std::size_t names) {
    // `names` is the size of the list state_names returned, so call that first. With two names
    // "true,false" fits, while "true" has too few parts and "true, false" fails on its space. When
    // there are no names, state_names has already made sure there are no values to loop over.
    for (auto const& [key, _] : values.values) {
        auto parts = split_commas(key);
        if (parts.size() != names || !std::all_of(parts.begin(), parts.end(), is_lower_case_name)) {
            return key;
        }
    }
    return std::nullopt;
}

// Numbers 0 to 2 are the low bounds and 3 to 5 the matching high bounds. Equal bounds pass, so a
// box may be flat. The finite test is needed as well, since a box from 0 to infinity is in order.
bool is_sound_box(ShapeBox const& box) {
    return std::all_of(box.begin(), box.end(), [](double value) { return std::isfinite(value); }) &&
           box[0] <= box[3] && box[1] <= box[4] && box[2] <= box[5];
}

// No boxes at all is a valid shape; 16 pass and 17 do not.
bool is_sound_shape(Shape const& shape) {
    return shape.size() <= 16 && std::all_of(shape.begin(), shape.end(), is_sound_box);
}

bool is_block_tag(std::string_view text) {
    auto parts = split_namespaced(text);
    if (!parts) {
        return false;
    }
    auto [ns, path] = *parts;
    return !ns.empty() && !path.empty() && all_of(ns, is_path_char) && all_of(path, is_path_char);
}

bool is_dye_colour(std::string_view text) {
    constexpr std::string_view s_colours[] = {"white", "orange", "magenta", "light_blue", "yellow", "lime",
                                              "pink",  "gray",   "light_gray", "cyan",   "purple", "blue",
                                              "brown", "green",  "red",     "black"};
    return std::find(std::begin(s_colours), std::end(s_colours), text) != std::end(s_colours);
}

// Digits only, no sign, fraction or exponent, as the component was written.
bool is_plain_integer(Json const& value, std::uint64_t low, std::uint64_t high) {
    // The parser stores a whole number without a minus sign as unsigned, so this is the usual
    // branch. 1.0 and 1e1 are stored as floating point and fall through to false.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        return number >= low && number <= high;
    }
    if (value.is_number_integer()) {
        auto number = value.get<std::int64_t>();
        // The sign is tested before the casts, because -1 cast to unsigned would become a huge
        // number.
        return number >= 0 && static_cast<std::uint64_t>(number) >= low && static_cast<std::uint64_t>(number) <= high;
    }
    return false;
}

// The names come first because the keys are measured against how many there are. The levels are
// looked at only once the keys are known to fit.
std::optional<std::string> check_state_light(StateValues<std::uint8_t> const& light) {
    auto names = state_names(light);
    if (!names) {
        return "state_light needs distinct properties and values, or a default";
    }
    if (auto key = bad_state_key(light, names->size())) {
        return fmt::format("invalid state_light key {}: one value per property", base::quoted_text(*key));
    }
    // A missing default cannot be too bright. Level 15 passes and 16 fails, for the default and
    // for the listed values alike.
    bool too_bright = light.default_value && *light.default_value > 15;
    for (auto const& [_, level] : light.values) {
        too_bright = too_bright || level > 15;
    }
    if (too_bright) {
        return "state_light values are integers 0 to 15";
    }
    return std::nullopt;
}

// Covers the properties a block declares, then its default state, then random ticks, which may
// refer to one of those properties and so are checked after them.
std::optional<std::string> check_state_properties(BlockFile const& block) {
    for (auto const& [name, property] : block.state_properties) {
        if (!is_lower_case_name(name)) {
            return fmt::format("state property {} is lower case letters, digits and underscores",
                               base::quoted_text(name));
        }
        // Boolean properties have the fixed values false and true, so no list is asked for.
        if (property.kind == StateProperty::Kind::Boolean) {
            continue;
        }
        if (property.values.empty()) {
            return fmt::format("state property {} needs a value", base::quoted_text(name));
        }
        for (std::size_t index = 0; index < property.values.size(); ++index) {
            auto const& value = property.values[index];
            if (!is_lower_case_name(value)) {
                return fmt::format("state property {}: value {} is lower case letters, digits and underscores",
                                   base::quoted_text(name), base::quoted_text(value));
            }
            // Searches only the values before this one. The search returns its own end when there
            // is no earlier match. For a, b, a it stops at index 2, having found the first "a".
            if (std::find(property.values.begin(), property.values.begin() + index, value) !=
                property.values.begin() + index) {
                return fmt::format("state property {}: value {} repeats", base::quoted_text(name),
                                   base::quoted_text(value));
            }
        }
    }
    for (auto const& [key, _] : block.default_state) {
        if (!is_lower_case_name(key)) {
            return fmt::format("default_state key {} is lower case letters, digits and underscores",
                               base::quoted_text(key));
        }
    }
    if (block.properties.random_ticks) {
        // Only the form that lists states refers to a property; any other form needs no check
        // here.
        if (auto const* states = std::get_if<RandomTickStates>(&*block.properties.random_ticks)) {
            auto property = block.state_properties.find(states->property);
            // An empty list must be refused here, because the loop below would find nothing wrong
            // with it. The lookup also has to succeed before `property` is dereferenced.
            bool sound = property != block.state_properties.end() && !states->values.empty();
            if (sound) {
                // state_value_names makes a boolean property work like the others: its ticking
                // states may be "false" or "true".
                auto names = state_value_names(property->second);
                for (auto const& value : states->values) {
                    sound = sound && std::find(names.begin(), names.end(), value) != names.end();
                }
            }
            if (!sound) {
                return fmt::format(
                    "random_ticks needs values of the block's own state property {} (state_properties)",
                    base::quoted_text(states->property));
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> check_block_numbers(BlockProperties const& properties) {
    // Runs before the range checks, since infinity would pass tests such as "0 or more". Each
    // pointer leads to an optional, so the first star reaches the optional and the second its
    // number.
    for (auto const* number : {&properties.hardness, &properties.explosion_resistance, &properties.friction}) {
        if (*number && !std::isfinite(**number)) {
            return "hardness, explosion_resistance and friction are numbers";
        }
    }
    // -1 is the one negative value let through; -0.5 is refused.
    if (properties.hardness && !(*properties.hardness >= 0 || *properties.hardness == -1)) {
        return "hardness is 0 or more, or -1 (unbreakable)";
    }
    if (properties.explosion_resistance && !(*properties.explosion_resistance >= 0)) {
        return "explosion_resistance is 0 or more";
    }
    // Both ends are allowed, so 0 and 2 pass.
    if (properties.friction && !(*properties.friction >= 0 && *properties.friction <= 2)) {
        return "friction is 0 to 2";
    }
    if (properties.light && *properties.light > 15) {
        return "light is 0 to 15";
    }
    if (properties.map_color && *properties.map_color > 61) {
        return "map_color is a MapColor id, 0 to 61";
    }
    if (properties.sounds && !is_vanilla_id(*properties.sounds)) {
        return "sounds names a vanilla block (minecraft:...)";
    }
    return std::nullopt;
}

// True for hanging signs as well, since "_hanging_sign" also ends in "_sign". Code that treats the
// two apart must ask is_hanging_sign_template too.
bool is_sign_template(std::string_view template_id) { return template_id.ends_with("_sign"); }

bool is_hanging_sign_template(std::string_view template_id) { return template_id.ends_with("_hanging_sign"); }

std::optional<std::string> check_sign_fields(BlockFile const& block) {
    bool sign = is_sign_template(block.template_id);
    // A block that is not a sign may carry none of the sign fields, so each one present is named
    // in its own message.
    if (!sign) {
        if (block.wood_type) {
            return "wood_type needs a vanilla sign template";
        }
        if (block.sign_text_color) {
            return "sign_text_color needs a vanilla sign template";
        }
        if (block.sign_text_glow) {
            return "sign_text_glow needs a vanilla sign template";
        }
    }
    if (block.wood_type) {
        std::string_view wood = *block.wood_type;
        auto colon = wood.find(':');
        // A bare name belongs to minecraft: "oak" is checked as minecraft:oak, and "mymod:maple"
        // keeps its own namespace.
        std::string ns = colon == std::string_view::npos ? "minecraft" : std::string(wood.substr(0, colon));
        std::string path(colon == std::string_view::npos ? wood : wood.substr(colon + 1));
        // The name must be a valid id and also fit in an asset path, here assets/mymod/maple. A
        // result from check_asset_path counts as a refusal.
        if (!is_namespaced_id(ns + ":" + path) || manifest::check_asset_path("assets/" + ns + "/" + path)) {
            return "wood_type is a name, or namespace:path, in lower case";
        }
    }
    if (block.sign_text_color && !is_dye_colour(*block.sign_text_color)) {
        return "sign_text_color is a DyeColor name, such as white or light_blue";
    }
    return std::nullopt;
}

// Looks only at the block that declares wall_block; what the named block must be like is left to
// check_wall_blocks. Without wall_block, the one possible fault is an attachment_direction that
// has nothing to apply to.
std::optional<std::string> check_wall_fields(BlockFile const& block) {
    constexpr std::string_view s_direction = "attachment_direction needs wall_block and must be \"down\" or \"up\"";
    if (!block.wall_block) {
        if (block.attachment_direction) {
            return std::string(s_direction);
        }
        return std::nullopt;
    }
    bool sign = is_sign_template(block.template_id);
    bool hanging = is_hanging_sign_template(block.template_id);
    // Catches both wall forms, such as minecraft:oak_wall_sign and
    // minecraft:oak_wall_hanging_sign.
    if (sign && block.template_id.find("_wall_") != std::string::npos) {
        return "wall_block needs a standing or ceiling sign, not a wall sign";
    }
    if (!block.item) {
        return "wall_block is where the item places the block, and item is false";
    }
    if (!is_namespaced_id(*block.wall_block)) {
        return "wall_block is a block id, namespace:path";
    }
    if (block.attachment_direction) {
        auto const& direction = *block.attachment_direction;
        if (direction != "up" && direction != "down") {
            return std::string(s_direction);
        }
        // A standing sign can only go with "down" and a hanging sign only with "up". Blocks that
        // are not signs may use either, and leaving the direction out always passes.
        if ((direction == "up" && sign && !hanging) || (direction == "down" && hanging)) {
            return "attachment_direction must match the sign template";
        }
    }
    return std::nullopt;
}

std::optional<std::string> check_shapes_of(BlockFile const& block) {
    // Gathers every shape table the block has, so that one loop can check them all. The pointers
    // lead into `block`, which outlives the list.
    std::vector<StateValues<Shape> const*> all;
    for (auto const* shapes : {&block.shapes, &block.collision_shapes}) {
        if (*shapes) {
            all.push_back(&**shapes);
        }
    }
    for (auto const* map : {&block.outline_context_shapes, &block.collision_context_shapes}) {
        for (auto const& [_, shapes] : *map) {
            all.push_back(&shapes);
        }
    }
    if (block.interaction_shapes) {
        all.push_back(&*block.interaction_shapes);
    }
    for (auto const* shapes : all) {
        if (auto message = check_shape_values(*shapes)) {
            return message;
        }
    }
    return std::nullopt;
}

}  // namespace

// The size test refuses the bare prefix "minecraft:", which would otherwise pass because all_of
// accepts empty text. This checks the spelling only, not whether such a block or item exists.
bool is_vanilla_id(std::string_view text) {
    constexpr std::string_view s_prefix = "minecraft:";
    return text.starts_with(s_prefix) && text.size() > s_prefix.size() &&
           all_of(text.substr(s_prefix.size()), is_path_char);
}

bool is_namespaced_id(std::string_view text) {
    auto parts = split_namespaced(text);
    if (!parts) {
        return false;
    }
    auto [ns, path] = *parts;
    return !ns.empty() && !path.empty() && all_of(ns, is_namespace_char) && all_of(path, is_path_char);
}

// Narrower than the parts of an id: no '-', '.' or '/'. Commas are out too, which lets state keys
// join several values with commas and be split again without doubt.
bool is_lower_case_name(std::string_view text) {
    return !text.empty() && all_of(text, [](char c) { return is_lower_or_digit(c) || c == '_'; });
}

// The stored `values` of a boolean property are ignored in favour of the fixed pair.
std::vector<std::string> state_value_names(StateProperty const& property) {
    if (property.kind == StateProperty::Kind::Boolean) {
        return {"false", "true"};
    }
    return property.values;
}

// Used for the shapes of a mod's own blocks and for those given to vanilla blocks, so its messages
// name neither. As with light, the names are settled before the keys, and the keys before the
// boxes.
std::optional<std::string> check_shape_values(StateValues<Shape> const& values) {
    auto names = state_names(values);
    if (!names) {
        return "shapes needs distinct properties and values, or a default";
    }
    if (auto key = bad_state_key(values, names->size())) {
        return fmt::format("invalid shapes key {}: one value per property", base::quoted_text(*key));
    }
    // A missing default is fine here, because state_names has already refused a table with neither
    // values nor a default.
    bool sound = !values.default_value || is_sound_shape(*values.default_value);
    for (auto const& [_, shape] : values.values) {
        sound = sound && is_sound_shape(shape);
    }
    if (!sound) {
        return "shape needs at most 16 finite boxes with ordered bounds";
    }
    return std::nullopt;
}

std::optional<std::string> check_vanilla_block_shapes(VanillaBlockShapes const& shapes) {
    if (shapes.blocks.empty()) {
        return "vanilla block shapes name no blocks";
    }
    for (std::size_t index = 0; index < shapes.blocks.size(); ++index) {
        auto const& block = shapes.blocks[index];
        if (!is_vanilla_id(block)) {
            return fmt::format("{} is not a minecraft: block id", base::quoted_text(block));
        }
        if (std::find(shapes.blocks.begin(), shapes.blocks.begin() + index, block) != shapes.blocks.begin() + index) {
            // Printed without quoting, unlike the message above, because the name has passed
            // is_vanilla_id by now.
            return fmt::format("{} is named twice", block);
        }
    }
    // One of the two maps is enough, but an entry that changes neither outline nor collision is
    // refused.
    if (shapes.outline_context_shapes.empty() && shapes.collision_context_shapes.empty()) {
        return "vanilla block shapes declare no outline or collision";
    }
    for (auto const* map : {&shapes.outline_context_shapes, &shapes.collision_context_shapes}) {
        for (auto const& [_, shape] : *map) {
            // A context holds either one clip box or a full table of shapes. The clip is a single
            // box, so it gets the box test directly and has no names or keys to check.
            if (auto const* clip = std::get_if<Clip>(&shape)) {
                if (!is_sound_box(clip->clip)) {
                    return "clip needs a finite box with ordered bounds";
                }
            } else if (auto message = check_shape_values(std::get<StateValues<Shape>>(shape))) {
                return message;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> check_components(std::map<std::string, Json> const& components,
                                            std::vector<std::string_view> const& reserved) {
    for (auto const& [key, value] : components) {
        bool removal = key.starts_with('!');
        // A leading '!' marks a removal and is not part of the id, so "!minecraft:lore" is checked
        // as minecraft:lore.
        std::string_view rest = std::string_view(key).substr(removal ? 1 : 0);
        if (!is_namespaced_id(rest)) {
            return fmt::format("component {} must be namespaced and valid", base::quoted_text(key));
        }
        for (auto name : reserved) {
            // Reserved names are given without a namespace, and 10 is the length of "minecraft:".
            // With "rarity" reserved, both minecraft:rarity and !minecraft:rarity are refused,
            // while mymod:rarity is allowed.
            if (rest.starts_with("minecraft:") && rest.substr(10) == name) {
                return fmt::format("component {}: set {} instead", base::quoted_text(key), name);
            }
        }
        // The object test matters because empty() is also true for null and for an empty array,
        // and only {} is accepted.
        if (removal && !(value.is_object() && value.empty())) {
            return fmt::format("component {}: a removal's value is {{}}", base::quoted_text(key));
        }
    }
    return std::nullopt;
}

// Runs the checks for one block from its template through shapes, states and numbers to its item
// and sign fields, stopping at the first fault. The identifier is not used. Rules that need a
// second block are in check_wall_blocks.
std::optional<std::string> check_block_file(std::string_view, BlockFile const& block) {
    if (!is_vanilla_id(block.template_id)) {
        return fmt::format("template {} is not a vanilla block (minecraft:...)", base::quoted_text(block.template_id));
    }
    if (auto message = check_shapes_of(block)) {
        return message;
    }
    if (block.state_light) {
        if (auto message = check_state_light(*block.state_light)) {
            return message;
        }
    }
    if (auto message = check_state_properties(block)) {
        return message;
    }
    if (auto message = check_block_numbers(block.properties)) {
        return message;
    }
    // Comes before the components are examined, so a block without an item is told that and not
    // about some single component.
    if (!block.item && !block.components.empty()) {
        return "item is false, so the block has no item to take components";
    }
    // Nothing is reserved for blocks: the stack size and rarity of a block's item are set as
    // components, and their values are checked just below.
    if (auto message = check_components(block.components, {})) {
        return message;
    }
    // Looks up the exact key, so a removal written "!minecraft:max_stack_size" is not found and
    // needs no number.
    if (auto stack = block.components.find("minecraft:max_stack_size");
        stack != block.components.end() && !is_plain_integer(stack->second, 1, 99)) {
        return "component \"minecraft:max_stack_size\" is an integer 1 to 99";
    }
    if (auto rarity = block.components.find("minecraft:rarity");
        rarity != block.components.end() && !rarity_from_value(rarity->second)) {
        return "component \"minecraft:rarity\" is common, uncommon, rare or epic";
    }
    if (block.connects_to) {
        if (block.template_id != "minecraft:chorus_plant") {
            return "connects_to needs template minecraft:chorus_plant (a PipeBlock)";
        }
        if (!is_block_tag(*block.connects_to)) {
            return "connects_to is a block tag, #namespace:path";
        }
        // thickness only has meaning together with connects_to, which is why it is checked inside
        // this branch and refused in the other. 2 and 14 both pass.
        if (block.thickness) {
            if (!(*block.thickness >= 2 && *block.thickness <= 14)) {
                return "thickness is 2 to 14 pixels";
            }
            if (block.shapes) {
                return "thickness sets the shapes, so a block has one or the other";
            }
        }
    } else if (block.thickness) {
        return "thickness is a connecting block's (connects_to)";
    }
    if (block.base_block) {
        if (block.template_id != "minecraft:farmland") {
            return "base_block needs template minecraft:farmland";
        }
        if (!is_namespaced_id(*block.base_block)) {
            return "base_block is a block id, namespace:path";
        }
    }
    if (auto message = check_sign_fields(block)) {
        return message;
    }
    for (auto const& [key, sound] : {std::pair{"open_sound", &block.open_sound}, {"close_sound", &block.close_sound}}) {
        if (!*sound) {
            continue;
        }
        // Either sound can be given without the other, but each needs a template such as
        // minecraft:oak_fence_gate.
        if (!block.template_id.ends_with("_fence_gate")) {
            return fmt::format("{} needs a fence gate template (minecraft:*_fence_gate), not {}", key,
                               block.template_id);
        }
        if (!is_namespaced_id(**sound)) {
            return fmt::format("{} {} is a sound event id, namespace:path", key, base::quoted_text(**sound));
        }
    }
    if (block.block_item) {
        // "none" has no colon and would fail the id test further down. It is caught first so that
        // the message can point to "item": false.
        if (*block.block_item == "none") {
            return "block_item is an item id; a block with no item is \"item\": false";
        }
        // block_item names some other item, so it is accepted only when the block makes none of
        // its own.
        if (block.item) {
            return "block_item is the item this block yields instead of its own, and item is true";
        }
        if (!is_namespaced_id(*block.block_item)) {
            return "block_item is an item id, namespace:path";
        }
    }
    if (block.pick_item && !is_namespaced_id(*block.pick_item)) {
        return "pick_item is an item id, namespace:path";
    }
    return check_wall_fields(block);
}

std::optional<std::string> check_item_file(std::string_view identifier, ItemFile const& item) {
    if (!is_vanilla_id(item.template_id)) {
        return fmt::format("template {} is not a vanilla item (minecraft:...)", base::quoted_text(item.template_id));
    }
    if (item.block && !is_namespaced_id(*item.block)) {
        return "block must be a namespaced block id";
    }
    // Tested as a plain number here, while a block gives the same limit through a component.
    if (item.max_stack_size && (*item.max_stack_size < 1 || *item.max_stack_size > 99)) {
        return "max_stack_size is 1 to 99";
    }
    if (item.block) {
        std::string_view block = *item.block;
        // Compares the text before each colon. For item mymod:seeds, the block mymod:crop passes,
        // as does minecraft:wheat, but other:crop fails. The block is known to have a colon, since
        // is_namespaced_id passed it above.
        if (block.substr(0, block.find(':')) != identifier.substr(0, identifier.find(':')) && !is_vanilla_id(block)) {
            return "block is a vanilla block or a block in this item's namespace";
        }
    }
    // An item has its own fields for these two, so a component that sets or removes either one is
    // refused and the message names the field to use.
    return check_components(item.components, {"max_stack_size", "rarity"});
}

// Goes through each block that names a wall_block, called the primary, and checks the block it
// names. Messages begin with the primary's id, as the fault may lie in either block.
std::optional<std::string> check_wall_blocks(std::vector<std::pair<std::string, BlockFile>> const& blocks) {
    // From each wall block to the first primary that claimed it.
    std::map<std::string, std::string> paired;
    for (auto const& [primary, block] : blocks) {
        if (!block.wall_block) {
            continue;
        }
        auto const& wall = *block.wall_block;
        if (wall == primary) {
            return fmt::format("{}: wall_block must be a distinct block", primary);
        }
        // The wall block has to be declared in the same list, so a vanilla id that is not in it is
        // refused.
        auto found = std::find_if(blocks.begin(), blocks.end(), [&](auto const& entry) { return entry.first == wall; });
        if (found == blocks.end()) {
            return fmt::format("{}: wall_block {} is not one of this mod's blocks", primary, wall);
        }
        BlockFile const& other = found->second;
        // Hanging must be asked first, because a hanging template also counts as a sign.
        // minecraft:oak_hanging_sign needs a partner ending in "_wall_hanging_sign", and
        // minecraft:oak_sign one ending in "_wall_sign". For other blocks the suffix is empty,
        // which turns off both sign rules below.
        std::string_view suffix = is_hanging_sign_template(block.template_id) ? "_wall_hanging_sign"
                                  : is_sign_template(block.template_id)       ? "_wall_sign"
                                                                              : "";
        if (!suffix.empty() && !other.template_id.ends_with(suffix)) {
            return fmt::format("{}: wall_block {} needs a template ending in {}", primary, wall, suffix);
        }
        // Keeps pairs from forming chains or loops: if a names b, then b may name nothing.
        if (other.wall_block) {
            return fmt::format("{}: wall_block {} cannot itself declare wall_block", primary, wall);
        }
        if (other.block_item) {
            return fmt::format("{}: wall_block {} shares the primary block's item, so it declares no block_item",
                               primary, wall);
        }
        if (other.pick_item) {
            return fmt::format("{}: wall_block {} picks the primary block's item, so it declares no pick_item",
                               primary, wall);
        }
        if (other.item) {
            return fmt::format("{}: wall_block {} shares the primary block's item, so its own \"item\" is false",
                               primary, wall);
        }
        // Compared with the defaults filled in, so leaving the colour out on one block matches
        // "black" on the other, and no glow matches false.
        if (!suffix.empty() && (block.sign_text_color.value_or("black") != other.sign_text_color.value_or("black") ||
                                block.sign_text_glow.value_or(false) != other.sign_text_glow.value_or(false))) {
            return fmt::format("{}: wall_block {} declares a different sign_text_color or sign_text_glow", primary,
                               wall);
        }
        // try_emplace leaves an existing entry alone. If a and b both name w, the second insert
        // fails and `earlier` still gives a, which the message for b reports.
        auto [earlier, inserted] = paired.try_emplace(wall, primary);
        if (!inserted) {
            return fmt::format("{}: wall_block {} is already paired with {}", primary, wall, earlier->second);
        }
    }
    return std::nullopt;
}

}  // namespace varneth::mod_package::content
