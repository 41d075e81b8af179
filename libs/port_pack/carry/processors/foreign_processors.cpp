/*
 * Translates structure processors of two other mods into the game's own or into varneth ones, and
 * decides which processors may stay in a list. visit_processor_lists finds the lists in a file and
 * hands each to a rewrite; port_processor_list runs a list through port_foreign_processor, which
 * picks a builder by type. Builders share one contract: no value means the processor stays as it
 * is, while a vector takes its place, and an empty vector removes it. Pillar processors may name
 * further lists, which are resolved from ModStructureData and ported in turn, one level deep.
 * keep_processor is the test for a later filter, which counts what it drops.
 */
#include "port_pack/carry/processors/foreign_processors.hpp"

#include <nlohmann/json.hpp>

#include <array>

#include "port_pack/carry/processors/rule_builders.hpp"
#include "port_pack/carry/processors/spawners.hpp"

namespace varneth::port_pack::carry {

namespace {

using namespace std::string_view_literals;

// The rewrite gets whatever the key holds, be it a reference string, an object or an array, so it
// must cope with each. A missing key or a value that is no object counts as unchanged.
bool rewrite_at(Json& object, std::string_view key, ProcessorListRewrite const& rewrite) {
    auto found = object.is_object() ? object.find(key) : object.end();
    return found != object.end() && rewrite(*found);
}

bool is_tag_text(Json const& value) {
    return value.is_string() && value.get_ref<std::string const&>().starts_with('#');
}

// Tags aren't resolved. An id without a namespace gets the game's, so "a/b" is looked up as
// "minecraft:a/b". A list that the mod's data doesn't hold gives no value, as does a tag.
std::optional<Json> resolve_reference(std::string const& reference, ModStructureData const& data) {
    if (reference.starts_with('#')) {
        return std::nullopt;
    }
    auto id = reference.find(':') == std::string::npos ? "minecraft:" + reference : reference;
    auto found = data.mod_processor_lists.find(id);
    if (found == data.mod_processor_lists.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Accepts both spellings of a list: a bare array, or an object with the array under "processors".
// An empty array gives an empty vector, which is distinct from the no value of a malformed list.
std::optional<std::vector<Json>> processors_of(Json const& list) {
    Json const* array = &list;
    if (list.is_object()) {
        auto found = list.find("processors");
        if (found == list.end()) {
            return std::nullopt;
        }
        array = &*found;
    }
    if (!array->is_array()) {
        return std::nullopt;
    }
    return std::vector<Json>(array->begin(), array->end());
}

// What a pillar's `pillar_processor_list` names, as the processors to inline.
std::optional<std::vector<Json>> resolve_pillar_list(Json const& value, ModStructureData const& data) {
    if (value.is_string()) {
        // The empty list needs no inlining, so it is treated like an absent one instead of being
        // looked up.
        if (value == "minecraft:empty") {
            return std::nullopt;
        }
        auto resolved = resolve_reference(value.get<std::string>(), data);
        return resolved ? processors_of(*resolved) : std::nullopt;
    }
    if (value.is_object()) {
        return processors_of(value);
    }
    if (value.is_array()) {
        // An array can mean two things. One element with a "processor_type" marks the whole array
        // as processors; otherwise each element is taken as a list or a reference to one, and
        // their contents are joined. An empty array takes the second way and gives an empty list.
        for (auto const& element : value) {
            if (element.is_object() && element.contains("processor_type")) {
                return processors_of(value);
            }
        }
        return resolve_processor_list_items(value, data);
    }
    return std::nullopt;
}

// Copies the processor under the new type with its other fields kept, then puts the ported
// processors in place of the list it named. If that list can't be resolved, the copy is returned
// without an inlined one.
Json pillar_copy(Json const& processor, std::string_view type, ModStructureData const& data, Inlined inlined) {
    Json copy = processor;
    copy["processor_type"] = type;
    auto list = take_key(copy, "pillar_processor_list");
    // Stops the recursion. Processors inside an inlined list arrive here with Inlined::Yes and
    // return before their own list is resolved, so a list that names itself can't loop forever.
    if (!list || inlined == Inlined::Yes) {
        return copy;
    }
    auto processors = resolve_pillar_list(*list, data);
    if (!processors) {
        return copy;
    }
    Json inlined_list = Json::object();
    // The inlined processors go through this table only: the lithostitched rewrite runs on
    // the lists of the mod's files, and the filter after it drops what the game can't run.
    inlined_list["processors"] = port_processor_list(*processors, data, Inlined::Yes);
    copy["pillar_processor_list"] = std::move(inlined_list);
    return copy;
}

Json only_type(std::string_view type) {
    Json processor = Json::object();
    processor["processor_type"] = type;
    return processor;
}

Json rule_processor(std::vector<Json> rules) {
    Json processor = Json::object();
    processor["processor_type"] = "minecraft:rule";
    processor["rules"] = Json(std::move(rules));
    return processor;
}

// The outcome is reversed from what one might expect. With no replacement known for this mod and
// key there is nothing to swap, so the empty vector removes the processor. With one known, or with
// fields missing, no value is returned and the processor stays for the later filter to judge.
std::optional<std::vector<Json>> vanilla_loot_swap(Json const& processor, ModStructureData const& data) {
    auto modid = processor.find("modid");
    auto key = processor.find("vanilla_key");
    if (modid == processor.end() || key == processor.end() || !modid->is_string() || !key->is_string()) {
        return std::nullopt;
    }
    if (data.vanilla_replacements.contains({modid->get<std::string>(), key->get<std::string>()})) {
        return std::nullopt;
    }
    return std::vector<Json>{};
}

std::optional<std::vector<Json>> weighted_spawner(Json const& processor) {
    auto entities = processor.find("weighted_entities");
    if (entities == processor.end() || !entities->is_array()) {
        return std::nullopt;
    }
    std::vector<Json> mobs;
    for (auto const& element : *entities) {
        auto mob = spawner_entry_from_weighted(element);
        // One unreadable entry gives up the whole spawner, since leaving it out would shift the
        // odds of the remaining mobs.
        if (!mob) {
            return std::nullopt;
        }
        mobs.push_back(std::move(*mob));
    }
    return std::vector<Json>{build_spawner_processor(processor, std::move(mobs), std::nullopt)};
}

std::optional<std::vector<Json>> defined_spawner(Json const& processor, ModStructureData const& data) {
    auto location = processor.find("rs_spawner_resourcelocation");
    if (location == processor.end() || !location->is_string()) {
        return std::nullopt;
    }
    // The id is looked up exactly as written; unlike resolve_reference, no default namespace is
    // added.
    auto spawner = data.spawners.find(location->get<std::string>());
    if (spawner == data.spawners.end()) {
        return std::nullopt;
    }
    auto rules = spawn_light_rules(processor);
    if (std::holds_alternative<InvalidSpawnRules>(rules)) {
        return std::nullopt;
    }
    std::vector<Json> mobs;
    for (auto const& mob : spawner->second) {
        mobs.push_back(spawner_entry_from_rs(mob.name, mob.weight));
    }
    // Stays empty when the processor has no light rules of its own. Invalid rules have already
    // returned above, so what is moved here is usable.
    std::optional<Json> custom;
    if (auto* given = std::get_if<Json>(&rules)) {
        custom = std::move(*given);
    }
    return std::vector<Json>{build_spawner_processor(processor, std::move(mobs), std::move(custom))};
}

std::optional<std::vector<Json>> trial_spawner(Json const& processor) {
    auto normal = processor.find("normal_config");
    if (normal == processor.end() || !normal->is_string()) {
        return std::nullopt;
    }
    Json config = Json::object();
    config["normal_config"] = *normal;
    // The ominous config is optional: if absent or not a string it is left out, and the normal one
    // is still used. A normal config that isn't a string ends the translation above.
    if (auto ominous = processor.find("ominous_config"); ominous != processor.end() && ominous->is_string()) {
        config["ominous_config"] = *ominous;
    }
    std::vector<BlockProperties> states;
    // Six states times two ominous values give twelve property sets, covering each combination
    // handed to the rule builder.
    for (auto state : {"inactive", "waiting_for_players", "active", "waiting_for_reward_ejection", "ejecting_reward", "cooldown"}) {
        for (auto ominous : {"false", "true"}) {
            states.push_back({{"trial_spawner_state", state}, {"ominous", ominous}});
        }
    }
    std::vector<std::string> remove{"server_data", "shared_data", "spawn_data", "cooldown_end_at_tick", "next_mob_spawns_at"};
    return std::vector<Json>{rule_processor(trial_spawner_rules("minecraft:trial_spawner", states, remove, config))};
}

// Elements that aren't strings pass, so inline lists are accepted. An empty list passes as well.
bool no_tag_reference(Json const& list) {
    for (auto const& element : list) {
        if (is_tag_text(element) && !element.get_ref<std::string const&>().empty()) {
            return false;
        }
    }
    return true;
}

}  // namespace

// A processor_list file is itself the list, so the rewrite gets the whole value. In a template
// pool the lists sit on the elements, and other kinds have none to visit. Returns true if at least
// one rewrite reported a change.
bool visit_processor_lists(std::string_view kind, Json& file, ProcessorListRewrite const& rewrite) {
    if (kind == "processor_list") {
        return rewrite(file);
    }
    if (kind != "template_pool" || !file.is_object()) {
        return false;
    }
    auto elements = file.find("elements");
    if (elements == file.end() || !elements->is_array()) {
        return false;
    }
    bool changed = false;
    for (auto& entry : *elements) {
        auto element = entry.is_object() ? entry.find("element") : entry.end();
        if (element == entry.end() || !element->is_object()) {
            continue;
        }
        // An element with nested "elements" is a group: the lists are then taken from its members,
        // one level down, and a "processors" key on the group itself isn't visited.
        if (auto nested = element->find("elements"); nested != element->end() && nested->is_array()) {
            for (auto& sub : *nested) {
                // The call comes first so that it runs for each member even after an earlier one
                // has changed.
                changed = rewrite_at(sub, "processors", rewrite) || changed;
            }
        } else {
            changed = rewrite_at(*element, "processors", rewrite) || changed;
        }
    }
    return changed;
}

// `type` is matched in full, so another spelling or namespace gives no value and leaves the
// processor alone.
std::optional<std::vector<Json>> port_foreign_processor(std::string_view type, Json const& processor,
                                                        ModStructureData const& data, Inlined inlined) {
    if (!processor.is_object()) {
        return std::nullopt;
    }
    if (type == "moogs_structures:pillar_processor" || type == "repurposed_structures:pillar_processor") {
        return std::vector<Json>{pillar_copy(processor, "varneth:pillar", data, inlined)};
    }
    if (type == "repurposed_structures:bottom_pillar_processor") {
        return std::vector<Json>{pillar_copy(processor, "varneth:bottom_pillar", data, inlined)};
    }
    if (type == "repurposed_structures:close_off_fluid_sources_processor" ||
        type == "moogs_structures:close_off_fluid_sources_processor") {
        return std::vector<Json>{pillar_copy(processor, "varneth:close_off_fluid_sources", data, inlined)};
    }
    if (type == "repurposed_structures:close_off_air_sources_processor") {
        return std::vector<Json>{pillar_copy(processor, "varneth:close_off_air_sources", data, inlined)};
    }
    if (type == "repurposed_structures:mineshaft_sky_view_processor") {
        // The new processor holds just its type; fields on the original are not carried over.
        return std::vector<Json>{only_type("varneth:mineshaft_sky_view")};
    }
    if (type == "repurposed_structures:waterlogging_when_replacing_water_processor") {
        return std::vector<Json>{only_type("varneth:waterlog_in_world_water")};
    }
    if (type == "repurposed_structures:structure_void_processor") {
        Json ignore = only_type("minecraft:block_ignore");
        ignore["blocks"] = Json::array({"minecraft:structure_void"});
        return std::vector<Json>{std::move(ignore)};
    }
    if (type == "moogs_structures:vanilla_loot_swap_processor") {
        return vanilla_loot_swap(processor, data);
    }
    if (type == "moogs_structures:vault_randomizing_processor") {
        auto rules = vault_rule_processor(processor);
        return rules ? std::optional(std::vector<Json>{std::move(*rules)}) : std::nullopt;
    }
    if (type == "moogs_structures:spawner_randomizing_processor") {
        return weighted_spawner(processor);
    }
    if (type == "repurposed_structures:spawner_randomizing_processor") {
        return defined_spawner(processor, data);
    }
    if (type == "moogs_structures:trial_spawner_randomizing_processor") {
        return trial_spawner(processor);
    }
    return std::nullopt;
}

// Order is kept, because processors run one after another and each sees the previous one's result.
// A replacement takes the position of its original: [A, swap, B] becomes [A, B] when the swap
// resolves to an empty vector.
std::vector<Json> port_processor_list(std::vector<Json> const& processors, ModStructureData const& data, Inlined inlined) {
    std::vector<Json> ported;
    for (auto const& processor : processors) {
        // value() throws on anything but an object, hence the check first. Elements without a
        // string type go through untouched.
        auto type = processor.is_object() ? processor.value("processor_type", Json()) : Json();
        auto replacement = type.is_string() ? port_foreign_processor(type.get<std::string>(), processor, data, inlined) : std::nullopt;
        if (!replacement) {
            ported.push_back(processor);
            continue;
        }
        for (auto& next : *replacement) {
            ported.push_back(std::move(next));
        }
    }
    return ported;
}

// All or nothing: a single item that can't be resolved gives no value, so a partial list is never
// returned. If "m:x" names a list of two processors, ["m:x", {"processors": [p]}] gives three, in
// that order. No items give an empty list.
std::optional<std::vector<Json>> resolve_processor_list_items(Json const& items, ModStructureData const& data) {
    if (!items.is_array()) {
        return std::nullopt;
    }
    std::vector<Json> all;
    for (auto const& item : items) {
        std::optional<Json> list;
        if (item.is_string()) {
            list = resolve_reference(item.get<std::string>(), data);
        } else if (item.is_object() || item.is_array()) {
            list = item;
        }
        auto processors = list ? processors_of(*list) : std::nullopt;
        if (!processors) {
            return std::nullopt;
        }
        all.insert(all.end(), processors->begin(), processors->end());
    }
    return all;
}

std::optional<Json> vault_rule_processor(Json const& processor) {
    auto loot_table = processor.is_object() ? processor.find("loot_table") : processor.end();
    if (loot_table == processor.end() || !loot_table->is_string()) {
        return std::nullopt;
    }
    std::vector<BlockProperties> states;
    // Four facings, four vault states and two ominous values make 32 property sets, so a vault can
    // match whichever way it faces and whatever state it was saved in.
    for (auto facing : {"north", "south", "west", "east"}) {
        for (auto state : {"inactive", "active", "unlocking", "ejecting"}) {
            for (auto ominous : {"false", "true"}) {
                states.push_back({{"facing", facing}, {"vault_state", state}, {"ominous", ominous}});
            }
        }
    }
    return rule_processor(vault_rules("minecraft:vault", states, {"server_data", "shared_data"}, processor,
                                      loot_table->get<std::string>()));
}

// Accepts a lithostitched processor by its type and the shape of its fields, so one type may be
// kept in one list and dropped in another. Missing fields read as null and fail the checks below.
bool lithostitched_supported(Json const& processor) {
    if (!processor.is_object()) {
        return false;
    }
    auto type = processor.value("processor_type", Json());
    if (type == "lithostitched:reference") {
        auto lists = processor.value("processor_lists", Json());
        // Takes a single id or an array, neither with a tag in it: "m:x" and ["m:x"] pass, "#m:x"
        // and ["m:x", "#m:y"] don't.
        return (lists.is_string() && !is_tag_text(lists)) || (lists.is_array() && no_tag_reference(lists));
    }
    if (type == "lithostitched:set_block") {
        auto provider = processor.value("state_provider", Json());
        auto kind = provider.is_object() ? provider.value("type", Json()) : Json();
        return kind == "minecraft:weighted_state_provider" || kind == "minecraft:simple_state_provider";
    }
    if (type == "lithostitched:condition") {
        auto found = processor.find("if_true");
        return found != processor.end() && !found->is_null();
    }
    if (type == "lithostitched:block_swap") {
        return processor.value("blocks", Json()).is_object();
    }
    if (type == "lithostitched:apply_random") {
        auto lists = processor.value("processor_lists", Json());
        if (!lists.is_array() || !no_tag_reference(lists)) {
            return false;
        }
        // Here an element may also wrap its list under "data", where no_tag_reference doesn't
        // look, so tags there need this second check.
        for (auto const& element : lists) {
            if (element.is_object() && is_tag_text(element.value("data", Json()))) {
                return false;
            }
        }
        return true;
    }
    return type == "lithostitched:discard_input";
}

// Types in the game's or varneth's namespace are kept by prefix alone, without a look at their
// fields. Anything else must pass lithostitched_supported. Because foreign types fail both,
// translation has to come before this test.
bool keep_processor(CountMap& dropped, Json const& processor) {
    auto type = processor.is_object() ? processor.value("processor_type", Json()) : Json();
    if (type.is_string()) {
        auto const& text = type.get_ref<std::string const&>();
        if (text.starts_with("minecraft:") || text.starts_with("varneth:")) {
            return true;
        }
    }
    if (lithostitched_supported(processor)) {
        return true;
    }
    // Drops are counted by type; processors without a string type share one blank entry.
    dropped[type.is_string() ? type.get<std::string>() : std::string()] += 1;
    return false;
}

}  // namespace varneth::port_pack::carry
