/*
 * Decides for each jar entry whether it is carried, set aside or dropped, and writes the first two
 * kinds. sort_jar_entries settles the name first, then reads the bytes, has entry_reason check
 * them, and last asks the recipe gate. The bytes are one buffer that entry_reason may change in
 * place, so a file set aside can differ from the jar's copy too. The entry names in the walk guard
 * both renames against landing on another entry, and the report fills as the walk goes, so after a
 * failure it covers only the entries reached.
 */
#include "port_pack/carry/jar_entries.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fmt/format.h>

#include "base/json_record.hpp"
#include "mod_package/manifest/entry_name.hpp"
#include "port_pack/archive_entries.hpp"
#include "port_pack/carry/conditions.hpp"
#include "port_pack/carry/namespaces.hpp"
#include "port_pack/port_paths.hpp"

namespace varneth::port_pack::carry {

// No empty or ".." segment, no ":" and no backslash: such a name could leave the
// package or mean another file elsewhere, so it is no content at all. Nor is a name
// no folder can hold safely on every system (device names, "?" ...): it could be
// written neither into the package nor beside it.
bool is_safe_entry_path(std::string_view path) {
    if (path.find(':') != std::string_view::npos || path.find('\\') != std::string_view::npos || !check_relative_path(path)) {
        return false;
    }
    for (auto segment : split_text(path, '/')) {
        if (segment.empty() || segment == "..") {
            return false;
        }
    }
    return true;
}

namespace {

// The mod's own namespaces come over whole. From others only atlases and shared tags do, which the
// game merges across packs: `data/c/tags/item/gems.json` is in, `data/other/recipe/r.json` is not.
bool in_package(PackPath const& parts, std::string_view path, std::vector<std::string> const& own) {
    if (std::find(own.begin(), own.end(), parts.name_space) != own.end()) {
        return true;
    }
    if (path.starts_with("assets/minecraft/atlases/") && path.ends_with(".json")) {
        return true;
    }
    return parts.root == "data" && (parts.name_space == "c" || parts.name_space == "minecraft") && parts.rest.starts_with("tags/");
}

// The reader's own words for the first fault, with its line and column; its depth
// limit keeps a hostile file of brackets from exhausting the stack.
std::string parse_error_text(std::string_view bytes) {
    // Runs after the strict and lenient readers have both refused the text. This reader may still
    // accept it, and then has no error to quote, hence the fixed words.
    auto parsed = base::parse_json(bytes);
    return parsed ? std::string("not one JSON value") : parsed.error();
}

// The checks of an entry the package may take; the first reason sends it outside.
// `value` is the entry's JSON when it parses.
std::optional<std::string> entry_reason(std::string const& path, std::string& bytes, std::optional<Json>& value,
                                        JarWalk const& walk) {
    if (auto refused = mod_package::manifest::check_asset_path(path)) {
        return refused;
    }
    if (auto refused = check_content_file(path, bytes)) {
        return refused;
    }
    if (path.ends_with(".json") || path.ends_with(".mcmeta")) {
        // The mark goes whatever the parse gives: a file set aside is kept without it too.
        if (std::string_view(bytes).starts_with("\xEF\xBB\xBF")) {
            bytes.erase(0, 3);
        }
        // A view into `bytes`, so it is taken after the mark is erased and must not be used once
        // `bytes` is assigned anew below.
        std::string_view text = bytes;
        if (auto strict = parse_json_strict(text)) {
            value = std::move(strict);
        } else if (auto lenient = parse_json_lenient(text)) {
            value = std::move(lenient);
            // Text only the lenient reader takes is written out again as plain JSON, which drops
            // its comments; text the strict reader takes keeps its own layout.
            bytes = pretty_json_bytes(*value);
        } else {
            return "does not parse as JSON: " + parse_error_text(text);
        }
    }
    // remove_key stands last because it changes the value: it runs only for tags outside
    // `minecraft` and `c`, and a tag file without `replace` is not printed again.
    if (value && path.starts_with("data/") && path.find("/tags/") != std::string::npos &&
        !path.starts_with("data/minecraft/tags/") && !path.starts_with("data/c/tags/") && remove_key(*value, "replace")) {
        bytes = pretty_json_bytes(*value);
    }
    if (value && path.starts_with("data/") &&
        (path.find("/neoforge/biome_modifier/") != std::string::npos || path.find("/forge/biome_modifier/") != std::string::npos)) {
        if (auto refused = biome_modifier_refusal(*value)) {
            return refused;
        }
    }
    if (value && path.starts_with("data/") && path.find("/advancement/") != std::string::npos) {
        // `value()` throws on anything but an object, so a list or a bare number counts as having
        // no criteria.
        auto criteria = value->is_object() ? value->value("criteria", Json()) : Json();
        if (auto foreign = first_foreign_component(criteria)) {
            return fmt::format("its criteria name {}, an item component or predicate of the mod's Java", *foreign);
        }
    }
    return custom_carver_refusal(path, walk.carvers);
}

// Knows only the new folder name. A file left under `recipes/` because its new name was taken is
// therefore not put to the recipe gate.
bool is_recipe_path(PackPath const& parts) {
    return parts.root == "data" && parts.rest.starts_with("recipe/") && parts.rest.ends_with(".json");
}

}  // namespace

std::optional<std::string> renamed_worldgen_path(std::string_view path) {
    auto parts = split_pack_path(path);
    if (!parts || parts->root != "data") {
        return std::nullopt;
    }
    // `data/m/worldgen/configured_feature/tree.json` gives `data/m/worldgen/feature/tree.json`.
    for (auto [from, to] : {std::pair{"worldgen/configured_carver/", "worldgen/carver/"},
                            std::pair{"worldgen/configured_feature/", "worldgen/feature/"}}) {
        std::string_view prefix = from;
        if (parts->rest.starts_with(prefix)) {
            return fmt::format("data/{}/{}{}", parts->name_space, to, parts->rest.substr(prefix.size()));
        }
    }
    return std::nullopt;
}

std::optional<std::string> custom_carver_refusal(std::string_view path, std::map<std::string, std::string> const& carvers) {
    auto parts = split_pack_path(path);
    if (!parts || parts->root != "data" || !parts->rest.ends_with(".json")) {
        return std::nullopt;
    }
    // Both folder names are tried, since the check runs before the worldgen rename and a jar may
    // use either.
    for (std::string_view prefix : {"worldgen/configured_carver/", "worldgen/carver/"}) {
        if (!parts->rest.starts_with(prefix)) {
            continue;
        }
        // The 5 is the length of ".json". The prefix ends in a slash and the suffix holds none, so
        // they can't overlap and the length can't go below zero.
        // `data/m/worldgen/carver/cave.json` is looked up as `m:cave`.
        auto name = parts->rest.substr(prefix.size(), parts->rest.size() - prefix.size() - 5);
        auto found = carvers.find(fmt::format("{}:{}", parts->name_space, name));
        if (found != carvers.end()) {
            return fmt::format("carver type {} is the mod's Java code; the game generates vanilla's carvers only", found->second);
        }
    }
    return std::nullopt;
}

std::optional<std::string> biome_modifier_refusal(Json const& modifier) {
    if (modifier.is_object() && modifier.value("type", Json()) == "repurposed_structures:additions_temperature_modifier") {
        return "its type picks biomes by their names and temperature in the mod's Java, which no biome selector says";
    }
    return std::nullopt;
}

Result<void> sort_jar_entries(archives::ZipArchive const& archive, JarWalk& walk, CarryReport& report,
                              RootWriter const& package, RootWriter const& outside) {
    for (std::size_t index = 0; index < archive.size(); ++index) {
        std::string path = archive.name(index);
        bool renamed = false;
        // With both `recipes/b.json` and `recipe/b.json` in the jar, the first keeps its old name;
        // renaming it would make two entries write one file.
        if (auto renamed_path = new_layout_path(path); walk.old_layout && renamed_path && !walk.names.contains(*renamed_path)) {
            path = std::move(*renamed_path);
            renamed = true;
        }
        // Split after the rename, so every later check sees the name the file will have. Dropped
        // entries leave here, before they are unpacked or counted as renamed.
        auto parts = split_pack_path(path);
        if (!parts || !is_safe_entry_path(path)) {
            continue;
        }
        bool takes = in_package(*parts, path, walk.own_namespaces);
        report.folders_renamed += renamed;

        // A failed read ends the whole walk; files written for earlier entries stay where they
        // are.
        auto read = read_entry_capped(archive, index, k_carried_entry_cap, walk.budget);
        if (!read) {
            return fail("{}: {}", path, read.error().text);
        }
        std::string bytes = std::move(*read);
        std::optional<std::string> reason;
        bool switched_off = false;
        if (takes) {
            std::optional<Json> value;
            reason = entry_reason(path, bytes, value, walk);
            if (is_recipe_path(*parts)) {
                // The value is empty when a check refused the file before parsing, so the recipe
                // is parsed here. A recipe can thus be both refused and listed as switched off.
                auto recipe = value ? std::move(value) : parse_json_lenient(bytes);
                // Without a `recipe_loads` callback each recipe that has this key is switched off.
                if (recipe && recipe->is_object() && recipe->contains("neoforge:conditions") &&
                    !(walk.recipe_loads && walk.recipe_loads(path, *recipe))) {
                    report.recipes_off.push_back(path);
                    switched_off = true;
                }
            }
        }
        if (takes && !reason && !switched_off) {
            report.copied += 1;
            auto target = path;
            // Applies whatever the jar's layout and doesn't count as a renamed folder. `path`
            // keeps the earlier name.
            if (auto moved = renamed_worldgen_path(path); moved && !walk.names.contains(*moved)) {
                target = std::move(*moved);
            }
            if (walk.upgrade) {
                // Comes after both the rename and the JSON clean-up, since the upgrade is chosen
                // by the final path and works on the final text.
                TRY(walk.upgrade(target, bytes));
            }
            TRY(package.write_file_creating_dirs(target, bytes));
            continue;
        }
        // Three kinds meet here: another namespace's files, refused files and switched-off
        // recipes. Only refused ones get a reason in `unreadable`.
        report.outside.push_back(path);
        if (reason) {
            report.unreadable[path] = *reason;
        }
        // Written under `path`, so a configured carver or feature keeps its folder name here, and
        // no upgrade is applied.
        TRY(outside.write_file_creating_dirs(path, bytes));
    }
    return {};
}

}  // namespace varneth::port_pack::carry
