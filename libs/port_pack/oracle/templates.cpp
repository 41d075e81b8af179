/*
 * Finds the game's block that can stand in for a mod's block, and boils a block's recorded drops
 * down to one condition. For a template, candidates must first agree on class and properties; the
 * rest are ranked by a weighted score in which shapes outweigh everything else. The winner is then
 * compared with the mod's block: what can be stated becomes a property, and what can't becomes a
 * note. State keys are normalised before two blocks are compared, and the pointers held meanwhile
 * point into the caller's facts.
 */
#include "port_pack/oracle/templates.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

namespace varneth::port_pack::oracle {

namespace {

using json_tree::same_json;

// A candidate stored under the first id is offered to `accepts` and returned as a template under
// the second.
constexpr std::string_view k_chain = "minecraft:chain";
constexpr std::string_view k_iron_chain = "minecraft:iron_chain";

// Falls back to the first stored state when the named default is not among the keys, so the result
// is null just for a block without states.
State const* default_state(Block const& block) {
    if (auto found = block.states.find(block.default_state); found != block.states.end()) return &found->second;
    return block.states.empty() ? nullptr : &block.states.begin()->second;
}

// Lookups in this map must normalise their key too. If two keys normalise to the same text,
// `emplace` keeps the first. The pointers are valid as long as `block` is.
std::map<std::string, State const*> normalised_states(Block const& block) {
    std::map<std::string, State const*> states;
    for (auto const& [key, state] : block.states) states.emplace(normalise_state_key(key), &state);
    return states;
}

// Equal sizes plus every mod name found in the candidate mean that the names are the same on both
// sides, so one loop is enough.
bool same_properties(Block const& mod, Block const& candidate) {
    if (mod.properties.size() != candidate.properties.size()) return false;
    for (auto const& [name, values] : mod.properties) {
        auto found = candidate.properties.find(name);
        if (found == candidate.properties.end()) return false;
        // Sets ignore order and repeats: `north, south` equals `south, north`, but an added `east`
        // makes the blocks differ.
        if (std::set(values.begin(), values.end()) != std::set(found->second.begin(), found->second.end())) return false;
    }
    return true;
}

bool same_shape(State const& left, State const& right) {
    return same_json(left.outline, right.outline) && same_json(left.collision, right.collision);
}

// Each state with an equal shape gives 1000, and all the other points together reach at most 226,
// so one more matching shape beats any mix of sound, opening, wood, hardness and colour. Two stair
// states that match, with equal sound, hardness and map colour, give 2000 + 100 + 5 + 1 = 2106.
long score(Block const& mod, std::map<std::string, State const*> const& mod_states, Block const& candidate) {
    long total = 0;
    for (auto const& [key, state] : candidate.states) {
        auto found = mod_states.find(normalise_state_key(key));
        if (found != mod_states.end() && same_shape(*found->second, state)) total += 1000;
    }
    auto const* mine = default_state(mod);
    auto const* theirs = default_state(candidate);
    if (mine && theirs && same_json(mine->sound, theirs->sound)) total += 100;
    // Two blocks that both lack a set earn nothing here; the points need a value on both sides.
    // The same holds for the wood type.
    if (mod.block_set_type && candidate.block_set_type) {
        if (mod.block_set_type->can_open_by_hand == candidate.block_set_type->can_open_by_hand) total += 80;
        if (mod.block_set_type->name == candidate.block_set_type->name) total += 20;
    }
    if (mod.wood_type && candidate.wood_type && *mod.wood_type == *candidate.wood_type) total += 20;
    if (mine && theirs && mine->hardness == theirs->hardness) total += 5;
    if (mine && theirs && mine->map_color_id == theirs->map_color_id) total += 1;
    return total;
}

}  // namespace

// An empty `accepts` takes every id. The result is empty for an unknown block, a block without
// states, or when no candidate passes the filters.
std::optional<BlockTemplateMatch> match_block_template(Facts const& facts, std::string const& block_id,
                                                       std::function<bool(std::string_view)> const& accepts) {
    auto found = facts.blocks.find(block_id);
    // The check for states comes first because `default_state` is dereferenced right after it.
    if (found == facts.blocks.end() || found->second.states.empty()) return std::nullopt;
    auto const& mod = found->second;
    auto const& mod_default = *default_state(mod);
    auto game_class = first_vanilla_class(mod.class_chain);
    auto mod_states = normalised_states(mod);

    Block const* best = nullptr;
    std::string best_id;
    // Below the lowest possible score, so a candidate with 0 points can still win.
    long best_score = -1;
    for (auto const& [stored_id, candidate] : facts.blocks) {
        if (!stored_id.starts_with("minecraft:")) continue;
        // Renamed before the filter and the tie-break, so both see the id that is returned.
        std::string id = stored_id == k_chain ? std::string(k_iron_chain) : stored_id;
        if (first_vanilla_class(candidate.class_chain) != game_class) continue;
        if (!candidate.class_chain.empty() && !candidate.class_chain.front().starts_with("net.minecraft.")) continue;
        if (!same_properties(mod, candidate) || (accepts && !accepts(id))) continue;
        auto points = score(mod, mod_states, candidate);
        // On equal points the smaller id wins, which keeps the choice independent of the order of
        // iteration: `minecraft:oak_stairs` comes before `minecraft:spruce_stairs`.
        if (points > best_score || (points == best_score && id < best_id)) {
            best = &candidate;
            best_id = std::move(id);
            best_score = points;
        }
    }
    if (!best) return std::nullopt;

    BlockTemplateMatch match{.template_id = best_id};
    auto& properties = match.properties;
    auto const* template_default = default_state(*best);
    properties["hardness"] = static_cast<double>(mod_default.hardness);
    properties["explosion_resistance"] = static_cast<double>(mod.explosion_resistance);
    properties["light"] = mod_default.emission;
    properties["requires_tool"] = mod_default.requires_tool;
    properties["friction"] = static_cast<double>(mod.friction);
    // Ids up to 61 are written as a property; a higher one becomes a note, and the key is left
    // out.
    if (mod_default.map_color_id > 61) {
        match.notes.push_back(fmt::format("map colour {} (not vanilla's)", mod_default.map_color_id));
    } else {
        properties["map_color"] = mod_default.map_color_id;
    }
    // Written just when the template doesn't already say the same. A template without states has
    // no default to compare with, so the property is stated then too.
    if (mod_default.can_occlude == false && !(template_default && template_default->can_occlude == false)) {
        properties["occludes"] = false;
    }
    if (!template_default || !same_json(template_default->sound, mod_default.sound)) {
        std::optional<std::string> sounds;
        for (auto const& [id, block] : facts.blocks) {
            // Blocks without states are skipped because `default_state` would return null for
            // them.
            if (!id.starts_with("minecraft:") || (accepts && !accepts(id)) || block.states.empty()) continue;
            if (same_json(default_state(block)->sound, mod_default.sound)) {
                sounds = id;
                break;
            }
        }
        if (sounds) {
            properties["sounds"] = *sounds;
        } else {
            match.notes.emplace_back("sounds: no vanilla block has them");
        }
    }
    if (mod.speed_factor != best->speed_factor || mod.jump_factor != best->jump_factor) {
        match.notes.push_back(fmt::format("speed and jump factors {} {} (template {} {})", mod.speed_factor, mod.jump_factor,
                                          best->speed_factor, best->jump_factor));
    }
    auto template_states = normalised_states(*best);
    std::size_t differing = 0;
    bool per_state = false;
    for (auto const& [key, state] : mod.states) {
        auto found_state = template_states.find(normalise_state_key(key));
        // A mod state the template lacks is left out of both checks below, though it still counts
        // in the total the shape note gives.
        if (found_state == template_states.end()) continue;
        if (!same_shape(state, *found_state->second)) ++differing;
        // Compared with the mod's own default state, not the template's: the properties above
        // describe that one state, so light 0 in one state and 15 in another can't both be
        // carried.
        if (state.map_color_id != mod_default.map_color_id || state.requires_tool != mod_default.requires_tool ||
            state.emission != mod_default.emission || state.hardness != mod_default.hardness) {
            per_state = true;
        }
    }
    if (differing > 0) {
        match.notes.push_back(fmt::format("shapes differ from {} in {} of {} states", best_id, differing, mod.states.size()));
    }
    if (per_state) match.notes.emplace_back("per-state hardness, light or map colour");
    if (!mod.class_chain.empty() && !mod.class_chain.front().starts_with("net.minecraft.")) {
        match.notes.push_back(fmt::format("class {} (behaviour beyond {})", mod.class_chain.front(), game_class));
    }
    return match;
}

// Each state is first sorted by its ways of breaking: some way gives exactly one of the block, or
// none does. Two of the block, or another item, ends the search at once with `DropsOtherwise`.
DropCondition block_drop_condition(Block const& block, std::string_view block_id) {
    if (block.states.empty()) return DropsOtherwise{};
    std::vector<std::string const*> dropping;
    std::vector<std::string const*> not_dropping;
    for (auto const& [key, state] : block.states) {
        bool match = false;
        bool empty_way = false;
        for (auto const& [way, drop] : state.drops) {
            if (drop.empty()) {
                empty_way = true;
            } else if (drop.size() == 1 && drop.begin()->first == block_id && drop.begin()->second == 1) {
                match = true;
            } else {
                return DropsOtherwise{};
            }
        }
        if (!match) {
            // A state that gives the block one way and nothing another way passes just when it
            // requires a tool, since the empty way is then explained by the missing tool.
            not_dropping.push_back(&key);
        } else if (!empty_way || state.requires_tool) {
            dropping.push_back(&key);
        } else {
            return DropsOtherwise{};
        }
    }
    // This order matters: after it `dropping` has a first element, and both lists are filled when
    // the pairs are searched.
    if (dropping.empty()) return DropsNothing{};
    if (not_dropping.empty()) return DropsItself{};
    auto holds = [](std::string const& key, std::pair<std::string, std::string> const& pair) {
        return state_key_properties(key).contains(pair);
    };
    // A pair shared by all dropping states must be in the first one, so its pairs are the only
    // ones to try. For a door that drops at `north,lower` and `south,lower` but not at
    // `north,upper`, `facing=north` fails on the second state and `half=lower` passes.
    for (auto const& pair : state_key_pairs(*dropping.front())) {
        bool everywhere = std::ranges::all_of(dropping, [&](auto const* key) { return holds(*key, pair); });
        bool nowhere_else = std::ranges::none_of(not_dropping, [&](auto const* key) { return holds(*key, pair); });
        if (everywhere && nowhere_else) return DropsWhen{pair.first, pair.second};
    }
    return DropsOtherwise{};
}

}  // namespace varneth::port_pack::oracle
