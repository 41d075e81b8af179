// How the port's inventory classes a pack's mods: the class and tier of a mod reviewed
// by hand, a guess for any other from where it sits in the pack, its sides, categories
// and loaders and its jar's census, the dependency layer of every mod, and whether a
// licence text names a licence token.
// Thread rule: pure functions over the caller's values and the built-in table.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "port_pack/jar_records.hpp"

namespace varneth::port::pipeline {

struct ReviewedMod {
    std::string_view mod_id;
    std::string_view mod_class;
    std::string_view tier;
    // A review that was only a guess; not used for classing.
    bool guess = false;
    // The display name the review found, a second way to find the row; empty where the
    // name gives nothing the id does not.
    std::string_view name = {};
};

// The built-in table of reviewed mods, by id without regard to case.
std::span<ReviewedMod const> reviewed_mods();

// The ASCII letters and digits of the text in order, letters lower-cased.
std::string normalise_mod_key(std::string_view text);

// Normalised key to class and tier, of the rows that are not guesses.
using ReviewedTable = std::map<std::string, std::pair<std::string, std::string>>;
ReviewedTable load_reviewed_mods();

// The class and tier of the first non-empty candidate whose normalised key the table
// holds.
std::optional<std::pair<std::string, std::string>> find_reviewed_mod(ReviewedTable const& table,
                                                                     std::span<std::string const> candidates);

struct ModFacts {
    // The file's first path part in the pack ("mods", "datapacks" ...).
    std::string folder;
    std::string client;
    std::string server;
    std::vector<std::string> categories;
    std::vector<std::string> loaders;
    std::optional<port_pack::Census> census;
};

struct Guess {
    std::string mod_class;
    std::string tier;
    std::string confidence;
    bool operator==(Guess const&) const = default;
};

Guess guess_mod_class(ModFacts const& facts);

// Layer 0 for a mod needing no other mod of the pack, else one above its highest
// dependency; mods in or behind a cycle share one layer above all others.
std::map<std::string, std::uint64_t> dependency_layers(std::map<std::string, std::vector<std::string>> const& depends);

// Whether a run of ASCII letters and digits of the text is the token, optionally
// followed by "v" and digits ("gpl", "gpl3", "gplv3"; not "lgpl" or "GPL").
bool licence_token_match(std::string_view text, std::string_view token);

}  // namespace varneth::port::pipeline
