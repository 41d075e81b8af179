/*
 * Rewrites recipe and advancement trees in place, and moves out recipe files whose result the
 * package does not register. The ingredient upgrade works on a copy and is all or nothing, while
 * the advancement upgrade edits directly and compares with a saved copy at the end. The mover
 * gathers the ids defined by the package's block and item files, lists each namespace's recipes,
 * then reads, judges and renames them one by one. A recipe that can't be read, parsed or given a
 * result id stays where it is. A failed folder creation or rename ends the run, and files moved
 * before it stay moved.
 */
#include "port_pack/carry/recipes.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <system_error>

#include "base/files.hpp"
#include "port_pack/carry/block_models.hpp"
#include "port_pack/carry/conditions.hpp"

namespace varneth::port_pack::carry {

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// Keys whose value is handed to the entity upgrade whatever its shape or the criterion's trigger.
// The match is exact; "victims" is left out because it holds a list and is handled element by
// element.
constexpr std::array k_entity_condition_keys{
    "player"sv, "entity"sv, "source"sv, "zombie"sv, "lightning"sv, "bystander"sv,
    "partner"sv, "villager"sv, "parent"sv, "projectile"sv, "child"sv, "cause"sv,
};

// The slot is assigned after the upgrade succeeded, so a refused one keeps its old value.
bool upgrade_slot(Json& value) {
    auto upgraded = upgrade_ingredient(value);
    if (!upgraded) {
        return false;
    }
    value = std::move(*upgraded);
    return true;
}

// Accepts a plain string or an object, where "id" wins over "item": {"item":"m:a","id":"m:b"}
// gives "m:b". An "id" that isn't a string falls through to "item". A recipe that is no object
// gives none, since find then returns end().
std::optional<std::string> result_id(Json const& recipe) {
    auto result = recipe.find("result");
    if (result == recipe.end()) {
        return std::nullopt;
    }
    if (result->is_string()) {
        return result->get<std::string>();
    }
    if (!result->is_object()) {
        return std::nullopt;
    }
    for (auto key : {"id"sv, "item"sv}) {
        if (auto found = result->find(key); found != result->end() && found->is_string()) {
            return found->get<std::string>();
        }
    }
    return std::nullopt;
}

// Regular files of a folder (links and folders passed over), names in UTF-8 only.
std::vector<std::string> plain_file_names(fs::path const& folder) {
    std::vector<std::string> names;
    // A folder whose listing fails counts as empty, so it adds no ids and stops nothing.
    auto listed = base::utf8_entry_names(folder);
    if (!listed) {
        return names;
    }
    for (auto& name : *listed) {
        std::error_code error;
        // The status is asked of the entry itself, not of a link's target. On an error the type is
        // not `regular`, so the entry is skipped.
        if (fs::symlink_status(folder / name, error).type() == fs::file_type::regular) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// Builds ids from file names: data/m/varneth/item/gem.json gives "m:gem". Blocks and items share
// one set, so a block that opts out is still registered when an item file has the same name.
std::set<std::string> registered_items(fs::path const& package, std::string_view package_namespace) {
    std::set<std::string> ids;
    auto base_folder = package / "data" / std::string(package_namespace) / "varneth";
    for (auto kind : {"block"sv, "item"sv}) {
        auto folder = base_folder / std::string(kind);
        for (auto const& name : plain_file_names(folder)) {
            if (kind == "block") {
                auto bytes = base::read_whole_file(folder / name, 16ull << 20);
                auto parsed = bytes ? parse_json_lenient(*bytes) : std::nullopt;
                // Just a literal `"item": false` leaves a block out. One that can't be read or
                // parsed still counts as registered, which keeps its recipes in the package. The
                // object test comes first because value() throws on other types.
                if (parsed && parsed->is_object() && parsed->value("item", Json()) == false) {
                    continue;
                }
            }
            auto stem = fs::path(name).stem().string();
            ids.insert(std::string(package_namespace) + ":" + stem);
        }
    }
    return ids;
}

std::optional<Json> strict_json(std::string const& text) {
    // The third argument turns exceptions off, so broken text comes back as a discarded value and
    // becomes none here.
    auto value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Recursive: strings pass unchanged, and one element that can't be converted refuses the whole
// list. An empty list stays an empty list.
std::optional<Json> upgrade_ingredient(Json const& value) {
    if (value.is_string()) {
        return value;
    }
    if (value.is_array()) {
        Json list = Json::array();
        for (auto const& element : value) {
            auto upgraded = upgrade_ingredient(element);
            if (!upgraded) {
                return std::nullopt;
            }
            list.push_back(std::move(*upgraded));
        }
        // A list of one collapses at every level, so [[{"item":"m:a"}]] ends as "m:a".
        if (list.size() == 1) {
            return list[0];
        }
        return list;
    }
    // An object with a second key, such as a count, is refused because the string form has no
    // place for it.
    if (value.is_object() && value.size() == 1) {
        if (auto item = value.find("item"); item != value.end() && item->is_string()) {
            return *item;
        }
        // A tag is kept as "#tag", the form the game reads in an ingredient list, rather than refusing the recipe.
        if (auto tag = value.find("tag"); tag != value.end() && tag->is_string()) {
            return Json("#" + tag->get<std::string>());
        }
    }
    return std::nullopt;
}

// True means that every slot was accepted, even when none needed a change. Types outside
// "minecraft:" and recipes with NeoForge conditions are refused before anything is copied.
bool upgrade_recipe_ingredients(Json& recipe) {
    if (!recipe.is_object()) {
        return false;
    }
    auto type = recipe.find("type");
    if (type == recipe.end() || !type->is_string() || type->get_ref<std::string const&>().size() < 10 ||
        !type->get_ref<std::string const&>().starts_with("minecraft:") || recipe.contains("neoforge:conditions")) {
        return false;
    }
    // Slots are upgraded in a copy, so a failure in a late slot also discards the earlier ones.
    // With "base" fine and "template" 7, the recipe keeps its old base.
    Json copy = recipe;
    if (auto key = copy.find("key"); key != copy.end() && key->is_object()) {
        for (auto& slot : *key) {
            if (!upgrade_slot(slot)) {
                return false;
            }
        }
    }
    if (auto ingredients = copy.find("ingredients"); ingredients != copy.end() && ingredients->is_array()) {
        for (auto& slot : *ingredients) {
            if (!upgrade_slot(slot)) {
                return false;
            }
        }
    }
    // These keys hold one slot each. A missing one is skipped, but one that is present and refused
    // rejects the recipe.
    for (auto name : {"ingredient"sv, "base"sv, "addition"sv, "template"sv}) {
        if (auto slot = copy.find(name); slot != copy.end() && !upgrade_slot(*slot)) {
            return false;
        }
    }
    recipe = std::move(copy);
    return true;
}

bool result_names_item(Json const& recipe) {
    if (!recipe.is_object()) {
        return false;
    }
    auto result = recipe.find("result");
    return result != recipe.end() && result->is_object() && result->contains("item") && !result->contains("id");
}

// Stores ids without the mark, so "#c:a" and {"tag":"c:a"} give the same entry. A "result" key is
// skipped at every depth, not just at the top.
void collect_tag_refs(Json const& value, std::set<std::string>& tags) {
    if (value.is_string()) {
        auto const& text = value.get_ref<std::string const&>();
        if (text.starts_with('#')) {
            tags.insert(text.substr(1));
        }
    } else if (value.is_array()) {
        for (auto const& element : value) {
            collect_tag_refs(element, tags);
        }
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "tag" && it->is_string()) {
                tags.insert(it->get<std::string>());
            } else if (it.key() != "result") {
                collect_tag_refs(*it, tags);
            }
        }
    }
}

// A recipe moves when its result's namespace is in `namespaces` and its id isn't registered.
// Registered ids all begin with `package_namespace`, so a result in another listed namespace
// always moves, while "minecraft:stone" stays unless "minecraft" is listed.
Result<void> move_unregistered_recipes(fs::path const& package, fs::path const& outside, std::string_view package_namespace,
                                       std::span<std::string const> namespaces, CarryReport& report) {
    auto registered = registered_items(package, package_namespace);
    for (auto const& name_space : namespaces) {
        auto folder = package / "data" / name_space / "recipe";
        // A namespace without a recipe folder sets this error, which gives an empty walk and not a
        // failure.
        std::error_code error;
        // Paths are gathered before the first rename, because changing a folder during the walk
        // leaves it open what the iterator will still visit.
        std::vector<fs::path> files;
        // The walk follows no link: a link inside the package is neither read nor moved.
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error)) {
            std::error_code kind_error;
            if (it->symlink_status(kind_error).type() == fs::file_type::regular) {
                files.push_back(it->path());
            }
        }
        // Directory order is unspecified; sorting makes the order of moves, and so the first
        // failure, repeatable.
        std::sort(files.begin(), files.end());
        for (auto const& file : files) {
            auto text = base::read_whole_file(file, 64ull << 20);
            auto recipe = text ? strict_json(*text) : std::nullopt;
            auto id = recipe ? result_id(*recipe) : std::nullopt;
            // An id without a colon has no namespace to compare, so its recipe stays.
            if (!id || id->find(':') == std::string::npos) {
                continue;
            }
            auto id_namespace = id->substr(0, id->find(':'));
            if (std::find(namespaces.begin(), namespaces.end(), id_namespace) == namespaces.end() || registered.contains(*id)) {
                continue;
            }
            auto relative = file.lexically_relative(package);
            auto target = outside / relative;
            TRY(base::create_folders(target.parent_path()));
            // On POSIX systems a rename can't cross file systems, so `outside` has to lie on the
            // same one as `package`.
            if (std::error_code moved; fs::rename(file, target, moved), moved) {
                return fail("{}: {}", target.native(), moved.message());
            }
            // The count stops at zero: starting from 1, two moves leave 0.
            report.copied = report.copied > 0 ? report.copied - 1 : 0;
            report.recipes_unregistered.push_back(relative.generic_string());
        }
    }
    // Sorts the whole list, including entries the report held before the call.
    std::sort(report.recipes_unregistered.begin(), report.recipes_unregistered.end());
    return {};
}

bool upgrade_advancement(Json& advancement) {
    // The steps below don't report their changes reliably enough to add up, so the result comes
    // from comparing whole trees.
    Json before = advancement;
    rename_chain_ids(advancement);
    auto criteria = advancement.is_object() ? advancement.find("criteria") : advancement.end();
    if (criteria != advancement.end() && criteria->is_object()) {
        for (auto& criterion : *criteria) {
            if (!criterion.is_object()) {
                continue;
            }
            auto conditions = criterion.find("conditions");
            if (conditions == criterion.end() || !conditions->is_object()) {
                continue;
            }
            auto trigger = criterion.value("trigger", Json());
            // An existing "blocks" is never overwritten; the old "block" then stays beside it.
            if ((trigger == "minecraft:enter_block" || trigger == "enter_block") && !conditions->contains("blocks")) {
                if (auto block = take_key(*conditions, "block")) {
                    (*conditions)["blocks"] = std::move(*block);
                }
            }
            // The key swap is finished before this loop, since adding or removing entries during
            // it could invalidate the iterator. Inside, just the values change.
            for (auto it = conditions->begin(); it != conditions->end(); ++it) {
                auto const& key = it.key();
                if (std::find(k_entity_condition_keys.begin(), k_entity_condition_keys.end(), key) != k_entity_condition_keys.end()) {
                    upgrade_entity_condition(*it);
                } else if (key == "victims") {
                    if (it->is_array()) {
                        for (auto& victim : *it) {
                            upgrade_entity_condition(victim);
                        }
                    }
                } else if (it->is_array() && !it->empty() &&
                           std::all_of(it->begin(), it->end(), [](Json const& element) {
                               return element.is_object() && element.contains("condition");
                           })) {
                    // Under any other key, a list counts as an entity condition when it is not
                    // empty and its elements are all objects with "condition". The emptiness test
                    // matters because all_of is true for an empty list.
                    upgrade_entity_condition(*it);
                }
            }
        }
    }
    return advancement != before;
}

}  // namespace varneth::port_pack::carry
