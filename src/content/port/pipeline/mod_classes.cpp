/*
 * Sorts mods into a class and a tier, orders them by dependency and recognises licence tokens.
 * Reviewed rows are indexed under normalised ids and names, so that lookups ignore case, spaces
 * and punctuation; a mod without a row can be classed by a chain of rules in which the first match
 * wins. Layers are found by repeated passes over the dependency map until a pass places nothing
 * more. The functions keep no state between calls.
 */
#include "content/port/pipeline/mod_classes.hpp"

#include <algorithm>
#include <array>
#include <ranges>


namespace varneth::port::pipeline {

namespace {

// Having one of these makes a mod content when no earlier rule has settled it. The comparison is
// exact, so the categories must arrive in lower case.
constexpr std::array<std::string_view, 11> k_content_categories = {
    "adventure", "decoration", "equipment", "food", "game-mechanics", "magic",
    "mobs",      "storage",    "technology", "transportation", "worldgen"};

// An element equal to the word, byte for byte.
bool has_category(std::span<std::string const> list, std::string_view word) {
    return std::ranges::find(list, word) != list.end();
}

bool has_any(std::span<std::string const> list, std::initializer_list<std::string_view> words) {
    return std::ranges::any_of(words, [&](std::string_view word) { return has_category(list, word); });
}

bool is_content_category(std::string_view category) {
    return std::ranges::find(k_content_categories, category) != k_content_categories.end();
}

// Every category is "food", "decoration" or "worldgen", or none of the names;
// an empty list holds.
bool no_content_category(std::span<std::string const> list, std::span<std::string_view const> names) {
    return std::ranges::none_of(list, [&](std::string const& c) {
        return c != "food" && c != "decoration" && c != "worldgen" && std::ranges::find(names, c) != names.end();
    });
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Tests ASCII ranges directly instead of using the locale's functions, so every byte of a
// multi-byte UTF-8 letter is rejected.
bool is_alphanumeric(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// Letters outside ASCII vanish instead of being transliterated: "Ars Énergistique" becomes
// "arsnergistique". Table keys and lookups must both pass through here to meet.
std::string normalise_mod_key(std::string_view text) {
    std::string key;
    for (char c : text) {
        if (is_alphanumeric(c)) {
            key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return key;
}

ReviewedTable load_reviewed_mods() {
    ReviewedTable table;
    for (auto const& row : reviewed_mods()) {
        if (row.guess) {
            continue;
        }
        std::pair<std::string, std::string> reviewed{std::string(row.mod_class), std::string(row.tier)};
        // Assignment, so an id replaces whatever a name put under the same key earlier. The pair
        // is copied here because it is moved from below.
        table[normalise_mod_key(row.mod_id)] = reviewed;
        // An id's key outranks a name's: a name never takes another row's place.
        if (!row.name.empty()) {
            table.emplace(normalise_mod_key(row.name), std::move(reviewed));
        }
    }
    return table;
}

std::optional<std::pair<std::string, std::string>> find_reviewed_mod(ReviewedTable const& table,
                                                                     std::span<std::string const> candidates) {
    // The order of the candidates is their priority: the first one with a row decides, even if a
    // later one would match too.
    for (auto const& candidate : candidates) {
        if (candidate.empty()) {
            continue;
        }
        if (auto found = table.find(normalise_mod_key(candidate)); found != table.end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

// The order of the rules is part of the result: moving one changes the answer for mods that
// satisfy several. The third value names the kind of evidence that decided.
Guess guess_mod_class(ModFacts const& facts) {
    if (facts.folder == "datapacks") {
        return {"content", "data", "kind"};
    }
    if (facts.folder == "shaderpacks") {
        return {"other", "none", "kind"};
    }
    if (facts.folder == "resourcepacks") {
        return {"other", "data", "kind"};
    }
    auto const& categories = facts.categories;
    // Tested before optimization, so a mod carrying both categories is a library.
    if (has_category(categories, "library")) {
        return {"library", "none", "categories"};
    }
    if (has_category(categories, "optimization")) {
        return {"performance", "none", "categories"};
    }
    // An empty client side is enough here, whereas the server-only rule below needs a server side
    // that is actually stated.
    if (facts.server == "unsupported" && facts.client != "unsupported") {
        return {"client-ui", "client", "sides"};
    }
    if (facts.client == "unsupported" && !facts.server.empty() && facts.server != "unsupported") {
        return {"server-only", "logic", "sides"};
    }
    // A census outranks the loaders: once the jar has been counted, a "datapack" loader is not
    // consulted, even if the census is all zeros.
    if (facts.census) {
        auto const& census = *facts.census;
        // No classes but at least one counted file means pure data. With a single class the mod
        // falls through to its categories.
        if (census.classes == 0 && census.blockstates + census.item_models + census.recipes + census.data_files > 0) {
            return {"content", "data", "jar"};
        }
    } else if (has_category(facts.loaders, "datapack")) {
        return {"content", "data", "loaders"};
    }
    if (categories.empty()) {
        return {"unknown", "none", "unknown"};
    }
    if (std::ranges::any_of(categories, [](std::string const& c) { return is_content_category(c); })) {
        std::string tier = "logic";
        // The heaviest tier is tried first, so "storage" with "magic" is deep rather than
        // machines. "food" with "worldgen" is data, while "food" with "equipment" matches none of
        // these tests and keeps "logic".
        if (has_any(categories, {"mobs", "magic", "adventure"})) {
            tier = "deep";
        } else if (has_any(categories, {"technology", "storage", "transportation"})) {
            tier = "machines";
        } else if (no_content_category(categories, k_content_categories)) {
            tier = "data";
        }
        return {"content", tier, "categories"};
    }
    if (has_any(categories, {"utility", "management", "social"})) {
        return {"other", "logic", "guess"};
    }
    return {"unknown", "none", "unknown"};
}

// A key is placed only once all its dependencies within the map are, so its layer does not depend
// on the order of the walk. The loop ends because each further pass requires at least one new key.
std::map<std::string, std::uint64_t> dependency_layers(std::map<std::string, std::vector<std::string>> const& depends) {
    std::map<std::string, std::uint64_t> layers;
    bool added = true;
    while (added) {
        added = false;
        for (auto const& [key, list] : depends) {
            if (layers.contains(key)) {
                continue;
            }
            std::optional<std::uint64_t> highest;
            bool ready = true;
            for (auto const& dependency : list) {
                // A mod that names itself, or one outside the pack, does not wait for it;
                // otherwise it could never be placed.
                if (dependency == key || !depends.contains(dependency)) {
                    continue;
                }
                auto found = layers.find(dependency);
                if (found == layers.end()) {
                    ready = false;
                    break;
                }
                highest = std::max(highest.value_or(0), found->second);
            }
            if (ready) {
                // With nothing to wait for, `highest` is empty and the layer is 0; with
                // dependencies at 0 and 2 it is 3.
                layers[key] = highest ? *highest + 1 : 0;
                added = true;
            }
        }
    }
    // Keys still unplaced are in a cycle or depend on one. They go one above the highest layer
    // found, or to 0 when nothing could be placed.
    std::uint64_t rest = 0;
    if (!layers.empty()) {
        // A plain walk rather than a ranges view: clang 14, the fuzz build's compiler,
        // cannot build views over a map with this standard library.
        for (auto const& [key, layer] : layers) {
            rest = std::max(rest, layer + 1);
        }
    }
    for (auto const& [key, list] : depends) {
        // Leaves the keys that already have a layer untouched.
        layers.try_emplace(key, rest);
    }
    return layers;
}

// Compares whole runs of letters and digits, so "gnu gpl-3.0" splits into "gnu", "gpl", "3" and
// "0" and the second matches. Case counts, so the text must be lower-cased beforehand to match a
// lower-case token.
bool licence_token_match(std::string_view text, std::string_view token) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (!is_alphanumeric(text[at])) {
            ++at;
            continue;
        }
        auto end = at;
        while (end < text.size() && is_alphanumeric(text[end])) {
            ++end;
        }
        auto run = text.substr(at, end - at);
        at = end;
        if (!run.starts_with(token)) {
            continue;
        }
        auto rest = run.substr(token.size());
        // A "v" must be followed by something: "gplv3" goes on to the digit test, "gplv" is
        // rejected here.
        if (rest.starts_with('v')) {
            rest.remove_prefix(1);
            if (rest.empty()) {
                continue;
            }
        }
        // Also true for an empty rest, which is how the bare token matches; "gpl3a" fails on its
        // last letter.
        if (std::ranges::all_of(rest, is_digit)) {
            return true;
        }
    }
    return false;
}

}  // namespace varneth::port::pipeline
