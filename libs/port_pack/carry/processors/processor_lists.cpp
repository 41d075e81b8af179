/*
 * Rewrites processor lists in three separate passes over JSON: carrying, retyping rule tests, and
 * filtering. carry_processor_list resolves compat processors, then rewrites wrappers and
 * translates the rest; a wrapper's inner lists come back into it through rewrite_wrapper and
 * rewrite_array, so nesting is followed to its end. Filtering finds inner lists with the same
 * lithostitched_nested_lists and asks keep_processor about each entry. It goes by the types
 * present at that moment, so carrying has to come first. The passes share no state but the count
 * maps the caller hands in.
 */
#include "port_pack/carry/processors/processor_lists.hpp"

#include <nlohmann/json.hpp>

#include <array>

#include "port_pack/carry/processors/foreign_processors.hpp"

namespace varneth::port_pack::carry {

namespace {

using namespace std::string_view_literals;

// Types for which rewrite_wrapper is tried before translation. Only condition and apply_random
// yield nested lists; the other four come back unchanged and go on to port_foreign_processor.
constexpr std::array k_wrappers{"lithostitched:condition"sv,   "lithostitched:apply_random"sv, "lithostitched:reference"sv,
                                "lithostitched:set_block"sv,   "lithostitched:block_swap"sv,   "lithostitched:discard_input"sv};

// Old predicate type to new one, matched on the full text. Only the type is replaced, so the
// fields beside it have to mean the same under both names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> k_rule_tests{{
    {"repurposed_structures:matter_phase_rule_test", "varneth:matter_phase"},
    {"repurposed_structures:piece_origin_axis_aligned_linear_pos_rule_test", "varneth:piece_origin_axis_aligned_linear_pos"},
    {"repurposed_structures:y_value_pos_rule_test", "varneth:y_value"},
}};

// A missing or non-text type gives an empty string instead of an error, so such a processor
// matches no known type and is counted under "" if dropped.
std::string type_text(Json const& processor) {
    auto const* type = processor.is_object() ? json_tree::member(processor, "processor_type") : nullptr;
    return type && type->is_string() ? type->get<std::string>() : std::string();
}

// Points into the list, so writing through it changes the caller's JSON. Null means there is no
// inline array, as with a list named by its id.
Json* processors_array(Json& list) {
    if (list.is_array()) return &list;
    auto* inner = json_tree::member(list, "processors");
    return inner && inner->is_array() ? inner : nullptr;
}

// The array is copied out and written back even when nothing changed. An emptied list becomes []
// and not null. Lists reached this way are passed as not inlined, inside wrappers too.
bool rewrite_array(Json& array, ModStructureData const& data, CountMap& carried) {
    auto [list, changed] = carry_processor_list({array.begin(), array.end()}, data, carried, false);
    array = Json(std::move(list));
    return changed;
}

// A wrapper's nested lists rewritten in a copy; the copy when anything changed.
std::optional<Json> rewrite_wrapper(Json const& processor, ModStructureData const& data, CountMap& carried) {
    // Work is done on a copy because the caller goes on with the original when nothing changed.
    Json copy = processor;
    bool changed = false;
    for (auto* nested : lithostitched_nested_lists(copy)) {
        // A lone processor standing where a list belongs is put into a one-element array, so the
        // branch below can rewrite it. This alone counts as a change, even if the processor itself
        // stays the same.
        if (nested->is_object() && nested->contains("processor_type")) {
            *nested = Json::array({std::move(*nested)});
            changed = true;
        }
        if (nested->is_array()) {
            // The call stands left of || so that it still runs once `changed` is true; swapped,
            // later lists would be skipped.
            changed = rewrite_array(*nested, data, carried) || changed;
        } else if (auto* inner = json_tree::member(*nested, "processors"); inner && inner->is_array()) {
            changed = rewrite_array(*inner, data, carried) || changed;
        }
    }
    if (!changed) return std::nullopt;
    return copy;
}

}  // namespace

bool mod_is_present(ModStructureData const& data, std::string_view mod_id) {
    return data.compat_mods.contains(std::string(mod_id));
}

// The pointers hold only while the processor keeps its structure; replacing a pointed-to value is
// fine. A condition's "then" or "else" may be a plain id, which callers pass over.
std::vector<Json*> lithostitched_nested_lists(Json& processor) {
    std::vector<Json*> lists;
    auto type = type_text(processor);
    if (type == "lithostitched:condition") {
        for (auto& [key, value] : processor.items()) {
            if (key == "then" || key == "else") lists.push_back(&value);
        }
    } else if (type == "lithostitched:apply_random") {
        auto* entries = json_tree::member(processor, "processor_lists");
        if (entries && entries->is_array()) {
            for (auto& entry : *entries) {
                auto* data = json_tree::member(entry, "data");
                if (data && !data->is_string()) lists.push_back(data);
            }
        }
    }
    return lists;
}

// Compat processors are resolved in a pass of their own, so the references they become go through
// the second pass like the others. The order of the processors is kept.
std::pair<std::vector<Json>, bool> carry_processor_list(std::vector<Json> processors, ModStructureData const& data,
                                                        CountMap& carried, bool nested) {
    bool changed = false;
    std::vector<Json> first;
    for (auto& processor : processors) {
        if (type_text(processor) != "ctov:modular_compat") {
            first.push_back(std::move(processor));
            continue;
        }
        // Counted and marked as changed whether it becomes a reference or vanishes. A missing or
        // non-text modid is treated like an absent mod.
        carried["ctov:modular_compat"] += 1;
        changed = true;
        auto const* mod_id = json_tree::member(processor, "modid");
        if (mod_id && mod_id->is_string() && mod_is_present(data, mod_id->get_ref<std::string const&>())) {
            first.push_back(Json::object({{"processor_type", "lithostitched:reference"},
                                          {"processor_lists", json_tree::field_or_null(processor, "reference")}}));
        }
    }
    std::vector<Json> out;
    for (auto& processor : first) {
        auto type = type_text(processor);
        if (std::ranges::find(k_wrappers, type) != k_wrappers.end()) {
            // A rewritten wrapper skips port_foreign_processor. Its inner processors have been
            // counted by then: a condition around one translated processor adds two counts, one
            // for each type.
            if (auto rewritten = rewrite_wrapper(processor, data, carried)) {
                out.push_back(std::move(*rewritten));
                carried[type] += 1;
                changed = true;
                continue;
            }
        }
        auto replacement = port_foreign_processor(type, processor, data, nested ? Inlined::Yes : Inlined::No);
        if (!replacement) {
            out.push_back(std::move(processor));
            continue;
        }
        // The replacements take the processor's place in order. An empty vector removes it, which
        // still counts as a change, unlike none above.
        for (auto& next : *replacement) out.push_back(std::move(next));
        carried[type] += 1;
        changed = true;
    }
    return {std::move(out), changed};
}

bool carry_processors(Json& list, ModStructureData const& data, CountMap& carried) {
    auto* array = processors_array(list);
    return array && rewrite_array(*array, data, carried);
}

bool retype_rule_tests(Json& value, CountMap& retyped) {
    bool changed = false;
    if (value.is_object()) {
        if (auto* type = json_tree::member(value, "predicate_type"); type && type->is_string()) {
            auto const& old_type = type->get_ref<std::string const&>();
            for (auto [from, to] : k_rule_tests) {
                if (old_type != from) continue;
                // Counted before the assignment, because old_type refers to the text being
                // replaced; the break then keeps the loop from reading it again.
                retyped[old_type] += 1;
                *type = std::string(to);
                changed = true;
                break;
            }
        }
        // The walk goes on below a predicate just retyped, since one rule test can hold another.
        for (auto& [key, inner] : value.items()) changed = retype_rule_tests(inner, retyped) || changed;
    } else if (value.is_array()) {
        for (auto& inner : value) changed = retype_rule_tests(inner, retyped) || changed;
    }
    return changed;
}

bool filter_processor_list(Json& list, CountMap& dropped) {
    auto* array = processors_array(list);
    if (!array) return false;
    auto before = array->size();
    Json kept = Json::array();
    for (auto& processor : *array) {
        // keep_processor does the counting of what it refuses, so nothing is added to `dropped`
        // here.
        if (keep_processor(dropped, processor)) kept.push_back(std::move(processor));
    }
    *array = std::move(kept);
    // Entries are only removed, never exchanged, so comparing sizes is enough to see a change.
    bool changed = array->size() != before;
    // Only kept processors are looked into; what sat inside a dropped one isn't counted
    // separately.
    for (auto& processor : *array) {
        auto type = type_text(processor);
        if (type.starts_with("lithostitched:")) {
            for (auto* nested : lithostitched_nested_lists(processor)) changed = filter_processor_list(*nested, dropped) || changed;
        } else if (type == "varneth:pillar" || type == "varneth:bottom_pillar") {
            // A pillar list named by id is left alone. A pillar whose list is emptied stays, with
            // [] inside.
            if (auto* pillar = json_tree::member(processor, "pillar_processor_list")) {
                changed = filter_processor_list(*pillar, dropped) || changed;
            }
        }
    }
    return changed;
}

}  // namespace varneth::port_pack::carry
