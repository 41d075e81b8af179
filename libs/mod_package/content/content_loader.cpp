/*
 * Turns a package's entry paths into checked content records. `load_content_files` first has
 * `scan_entry` sort the paths by kind, then takes the kinds one after another: read the entry,
 * parse it, check it, append it to `content`. The order of the kinds matters: blocks and items
 * fill `item_ids`, which the remainder and entity checks consult, and fluids come after both
 * because they add blocks and items of their own. The checks return an empty optional when a
 * record passes and a message otherwise, and the first message ends the load.
 */
#include "mod_package/content/content_loader.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "mod_package/content/content_checks.hpp"
#include "mod_package/manifest/manifest_rules.hpp"

namespace varneth::mod_package::content {

namespace {

// The value indexes both `s_kind_folders` and `FoundFiles`, so a new kind takes the same place in
// the folder list and the size 8 of both arrays grows with it.
enum class ContentKind { Block, Item, MobEffect, CreativeTab, Fluid, EntityType, Menu, VanillaBlockShapes };

// The closing slash is part of the match: without it `block` would also accept a folder named
// `blocks/`.
constexpr std::array<std::string_view, 8> s_kind_folders = {
    "block/", "item/", "mob_effect/", "creative_tab/", "fluid/", "entity_type/", "menu/", "vanilla_block_shapes/"};

// The refusal of an unknown template lists these in this order. An entry added here counts as
// living unless `is_living_template` excludes it by name, as it does the snowball.
constexpr std::array<std::string_view, 7> s_entity_templates = {
    "minecraft:snowball", "minecraft:cat", "minecraft:parrot", "minecraft:villager",
    "minecraft:wandering_trader", "minecraft:wolf", "minecraft:zombie"};

struct Found {
    std::string identifier;
    std::string path;
};

// What the scan of the entries found, by kind.
using FoundFiles = std::array<std::vector<Found>, 8>;

std::string path_message(std::string_view path, std::string_view message) {
    return fmt::format("{}: {}", path, message);
}

std::string world_message(std::string_view path, std::string_view message) {
    return fmt::format("{}: world: {}", path, message);
}

// Whether an entity type loaded before is thrown by `item`.
bool is_item_thrown(std::vector<std::pair<std::string, EntityType>> const& loaded, std::string const& item) {
    // An optional without a value never equals a string, so living types, which have no item,
    // don't match.
    return std::any_of(loaded.begin(), loaded.end(), [&](auto const& other) { return other.second.item == item; });
}

// The mod's id counts as its own namespace even when `namespaces` is empty.
bool is_own_namespace(manifest::Manifest const& manifest, std::string_view ns) {
    return ns == manifest.id ||
           std::find(manifest.namespaces.begin(), manifest.namespaces.end(), ns) != manifest.namespaces.end();
}

// Also false for a template outside the list, so a caller has to know that the template is listed
// before it takes false to mean thrown.
bool is_living_template(std::string_view template_name) {
    return template_name != "minecraft:snowball" &&
           std::find(s_entity_templates.begin(), s_entity_templates.end(), template_name) != s_entity_templates.end();
}

// Asks for text on both sides of the first colon: `m:egg` passes, while `x`, `:egg` and `m:`
// don't. Which characters they are is not looked at.
bool has_colon_inside(std::string_view text) {
    auto colon = text.find(':');
    return colon != std::string_view::npos && colon > 0 && colon + 1 < text.size();
}

// Sorts an entry into the found files; a stray file under an own namespace's varneth/
// folder is refused.
Result<void> scan_entry(manifest::Manifest const& manifest, std::string const& path, FoundFiles& found) {
    // Runs before the filter below, so a path in a foreign namespace is refused for assets and for
    // server mods too.
    if (auto message = manifest::check_entry_namespace(path, manifest)) {
        return fail(std::move(*message));
    }
    std::string_view rest = path;
    // Success without a record: a server mod's files are not opened, and even a stray or broken
    // one under `varneth/` passes.
    if (!rest.starts_with("data/") || manifest.side() == index::Side::Server) {
        return {};
    }
    rest.remove_prefix(5);
    auto slash = rest.find('/');
    auto ns = rest.substr(0, slash);
    // Without a slash `ns` is the whole rest, which `substr` allows. The test for `npos` comes
    // first so that `slash + 1` is not used in that case.
    if (slash == std::string_view::npos || !is_own_namespace(manifest, ns) ||
        !rest.substr(slash + 1).starts_with("varneth/")) {
        return {};
    }
    // Drops the namespace, the slash and the 8 characters of `varneth/`:
    // `m/varneth/block/deco/lamp.json` becomes `block/deco/lamp.json`.
    rest.remove_prefix(slash + 1 + 8);
    for (std::size_t kind = 0; kind < s_kind_folders.size(); ++kind) {
        auto folder = s_kind_folders[kind];
        // The 5 is the length of `.json`. The size has to exceed folder plus suffix, which asks
        // for a name of at least one character, so `block/.json` is stray. Upper-case suffixes
        // don't match.
        if (rest.starts_with(folder) && rest.ends_with(".json") && rest.size() > folder.size() + 5) {
            // Subfolders stay in the name: `block/deco/lamp.json` in namespace `m` gives
            // `m:deco/lamp`.
            auto name = rest.substr(folder.size(), rest.size() - folder.size() - 5);
            found[kind].push_back({fmt::format("{}:{}", ns, name), path});
            return {};
        }
    }
    return fail("{}: data/{}/varneth/ holds block/, item/, mob_effect/, creative_tab/, fluid/, entity_type/, menu/ "
                "and vanilla_block_shapes/*.json only",
                path, manifest.id);
}

// Reads the file and its record, the reader's refusal behind the file's path.
template <class Parse>
auto read_record(ReadEntry const& read_entry, std::string const& path, Parse parse) -> decltype(parse("")) {
    // A refusal of the read is passed on as it is, since it names the entry already; the parser's
    // message needs the path put in front.
    auto text = TRY(read_entry(path));
    auto record = parse(text);
    if (!record) {
        return fail(path_message(path, record.error()));
    }
    return record;
}

std::optional<std::string> check_entity_sounds(std::string_view path, EntitySounds const& sounds) {
    std::pair<std::string_view, std::optional<SoundOverride> const*> const named[] = {
        {"ambient", &sounds.ambient}, {"hurt", &sounds.hurt}, {"death", &sounds.death}, {"step", &sounds.step}};
    for (auto const& [key, sound] : named) {
        // Absent sounds and overrides without a sound have no id to check.
        if (*sound && (*sound)->sound && !is_namespaced_id(*(*sound)->sound)) {
            return fmt::format("{}: sounds.{}: invalid full sound id {}", path, key,
                               base::quoted_text(*(*sound)->sound));
        }
    }
    return std::nullopt;
}

std::optional<std::string> check_thrown_type_extras(std::string_view path, EntityType const& entity) {
    if (entity.shadow_radius || entity.shadow_strength) {
        return path_message(path, "only a living type has renderer shadow overrides");
    }
    if (!entity.passenger_attachments.empty()) {
        return fmt::format("{}: only a living type has passenger attachments (its template is {})", path,
                           entity.template_name);
    }
    auto const& sounds = entity.sounds;
    if (sounds.ambient || sounds.hurt || sounds.death || sounds.step) {
        return fmt::format("{}: only a living type has sounds (its template is {})", path, entity.template_name);
    }
    return std::nullopt;
}

std::optional<std::string> check_entity_type(std::string_view path, EntityType const& entity,
                                             std::set<std::string> const& item_ids,
                                             std::vector<std::pair<std::string, EntityType>> const& loaded) {
    // Sounds are checked ahead of the template, so a malformed sound id is reported first even
    // when the template is unknown or allows no sounds.
    if (auto message = check_entity_sounds(path, entity.sounds)) {
        return message;
    }
    auto const& template_name = entity.template_name;
    if (std::find(s_entity_templates.begin(), s_entity_templates.end(), template_name) == s_entity_templates.end()) {
        std::string list;
        for (auto name : s_entity_templates) {
            list += (list.empty() ? "" : ", ") + base::quoted_text(name);
        }
        return fmt::format("{}: template {} is not one of [{}]", path, base::quoted_text(template_name), list);
    }
    // The template is in the list by now, so not living means the snowball.
    if (!is_living_template(template_name)) {
        if (!entity.attributes.empty()) {
            return fmt::format("{}: only a living type has attributes (its template is {})", path, template_name);
        }
        if (auto message = check_thrown_type_extras(path, entity)) {
            return message;
        }
        if (!entity.item) {
            return path_message(path, "a thrown type names the item that throws it");
        }
        // `item_ids` holds the items of block files as well as those of item files, so a block's
        // item can be thrown. The dereference relies on the presence check just above.
        if (!item_ids.contains(*entity.item)) {
            return fmt::format("{}: item {} is not one of this mod's items", path, base::quoted_text(*entity.item));
        }
        // `loaded` holds the entity types accepted so far, so of two files naming one item the
        // later in entry order is refused.
        if (is_item_thrown(loaded, *entity.item)) {
            return fmt::format("{}: item {} already throws another entity type", path,
                               base::quoted_text(*entity.item));
        }
        // Negative zero passes, since -0.0 >= 0 holds; NaN and infinity fail `isfinite`.
        if (!(std::isfinite(entity.damage) && entity.damage >= 0)) {
            return path_message(path, "damage is 0 or more");
        }
        return std::nullopt;
    }
    // A damage written as 0 looks the same as the default and is accepted.
    if (entity.item || entity.damage != 0) {
        return fmt::format("{}: a living type has no item or damage (its template is {})", path, template_name);
    }
    for (auto const& [key, value] : entity.attributes) {
        if (!has_colon_inside(key)) {
            return fmt::format("{}: attribute {} is an attribute id (namespace:path)", path, base::quoted_text(key));
        }
        if (!std::isfinite(value)) {
            return fmt::format("{}: attribute {} is a finite number", path, key);
        }
    }
    for (auto const& point : entity.passenger_attachments) {
        if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
            return path_message(path, "passenger attachments are finite numbers");
        }
    }
    return std::nullopt;
}

// Returns the bare rule; the caller puts the path and `world:` in front.
std::optional<std::string> check_fluid_world(WorldFluid const& world) {
    if (world.tick_delay < 1) {
        return "tick_delay is 1 or more";
    }
    if (world.drop_off < 1 || world.drop_off > 7) {
        return "drop_off is 1 to 7";
    }
    if (world.slope_find_distance < 1 || world.slope_find_distance > 4) {
        return "slope_find_distance is 1 to 4";
    }
    return std::nullopt;
}

std::optional<std::string> check_menu(std::string_view path, MenuType const& menu) {
    // Sums in 32 bits: slots and counts are 16-bit.
    std::uint32_t slots = menu.slots;
    // Settles that there is at least one slot, so `slots - 1` in the next refusal can't wrap
    // around.
    if (slots < 1 || slots > 256 || menu.data_slots > 256) {
        return path_message(path, "slots is 1 to 256, data_slots 0 to 256");
    }
    for (std::size_t index = 0; index < menu.results.size(); ++index) {
        auto result = menu.results[index];
        if (result >= slots) {
            return fmt::format("{}: result {} is past the last slot, {}", path, result, slots - 1);
        }
        // Searches just the results before this one, so the second mention is refused: `[3, 3]`
        // fails at index 1.
        if (std::find(menu.results.begin(), menu.results.begin() + index, result) != menu.results.begin() + index) {
            return fmt::format("{}: result {} is listed twice", path, result);
        }
    }
    // The range is half-open: `first` is inside, `first + count` is not, and a count of 0 holds
    // nothing.
    auto in = [](std::uint32_t slot, std::uint32_t first, std::uint32_t count) {
        return slot >= first && slot < first + count;
    };
    std::uint32_t grid = 0;
    std::uint32_t cells = 0;
    if (menu.crafting) {
        auto const& crafting = *menu.crafting;
        if (crafting.size != 2 && crafting.size != 3) {
            return path_message(path, "crafting size is 2 or 3");
        }
        grid = crafting.grid;
        cells = std::uint32_t(crafting.size) * crafting.size;
        // The last cell is `grid + cells - 1`, so the sum may equal `slots`. Size 3 gives 9 cells;
        // starting at slot 1 they reach slot 9, so a menu of 9 slots is refused because 1 + 9 > 9.
        if (grid + cells > slots || crafting.result >= slots) {
            return fmt::format("{}: the crafting grid and result are slots below {}", path, slots);
        }
        if (in(crafting.result, grid, cells)) {
            return path_message(path, "the crafting result is in its grid");
        }
        for (auto result : menu.results) {
            if (result == crafting.result || in(result, grid, cells)) {
                return path_message(path, "results lists a crafting slot (the result is take-only already)");
            }
        }
    }
    if (menu.links) {
        std::uint32_t from = menu.links->from;
        std::uint32_t count = menu.links->count;
        // Links from 4 with a count of 2 cover slots 4 and 5 and need a menu of at least 6 slots.
        if (count < 1 || from + count > slots) {
            return fmt::format("{}: links are 1 or more slots below {}", path, slots);
        }
        for (auto result : menu.results) {
            if (in(result, from, count)) {
                return path_message(path, "results lists a linked slot");
            }
        }
        if (menu.crafting) {
            // Neither the result nor a cell may be linked. With grid 0, size 2, result 4 and links
            // from 4 for 2 slots, cells 0 to 3 are clear but the result is hit.
            bool overlap = in(menu.crafting->result, from, count);
            for (std::uint32_t cell = grid; cell < grid + cells; ++cell) {
                overlap = overlap || in(cell, from, count);
            }
            if (overlap) {
                return path_message(path, "links overlap the crafting slots");
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> check_remainder(std::string_view path, std::string const& remainder,
                                           std::set<std::string> const& item_ids,
                                           std::vector<std::string> const& extra_items) {
    // Air goes first because its id has the same `minecraft:` form that the next test accepts.
    if (remainder == "minecraft:air") {
        return fmt::format("{}: crafting_remainder {} is no remainder (leave it out)", path,
                           base::quoted_text(remainder));
    }
    if (is_vanilla_id(remainder) || item_ids.contains(remainder) ||
        std::find(extra_items.begin(), extra_items.end(), remainder) != extra_items.end()) {
        return std::nullopt;
    }
    return fmt::format("{}: crafting_remainder {} is not a vanilla item (minecraft:...) or one of this mod's", path,
                       base::quoted_text(remainder));
}

// The block a fluid with a world part places: water, with no item of its own.
BlockFile fluid_source_block() {
    BlockFile block;
    block.template_id = "minecraft:water";
    block.item = false;
    return block;
}

ItemFile fluid_bucket_item() {
    ItemFile item;
    item.template_id = "minecraft:water_bucket";
    // Crafting with the full bucket gives back the empty one, as with the vanilla water bucket.
    item.crafting_remainder = "minecraft:bucket";
    return item;
}

}  // namespace

void content_labels(LoadedContent const& content, std::vector<std::string>& labels) {
    auto take = [&](std::string_view kind, auto const& records) {
        for (auto const& record : records) labels.push_back(std::string(kind) + " " + record.first);
    };
    // Fluids get no label of their own; one with a world part shows through its block and, if it
    // has one, its bucket. Vanilla block shapes carry no identifier to print.
    take("block", content.blocks);
    take("item", content.items);
    take("entity", content.entity_types);
    take("effect", content.mob_effects);
    take("menu", content.menus);
    take("creative tab", content.creative_tabs);
}

std::string flowing_fluid_id(std::string_view identifier) {
    auto colon = identifier.find(':');
    if (colon == std::string_view::npos) {
        return fmt::format("flowing_{}", identifier);
    }
    return fmt::format("{}:flowing_{}", identifier.substr(0, colon), identifier.substr(colon + 1));
}

Result<void> load_content_files(manifest::Manifest const& manifest, LoadedContent& content, ReadEntry const& read_entry,
                                std::vector<std::string> const& extra_items) {
    FoundFiles found;
    // The paths are sorted into kinds before a file is read, so a stray file is refused ahead of
    // errors inside records. Within a kind the entry order is kept.
    for (auto const& path : content.entries) {
        TRY(scan_entry(manifest, path, found));
    }
    auto of = [&](ContentKind kind) -> std::vector<Found> const& { return found[static_cast<std::size_t>(kind)]; };

    for (auto const& file : of(ContentKind::VanillaBlockShapes)) {
        auto shapes = TRY(read_record(read_entry, file.path, parse_vanilla_block_shapes));
        if (auto message = check_vanilla_block_shapes(shapes)) {
            return fail(path_message(file.path, *message));
        }
        content.vanilla_block_shapes.push_back(std::move(shapes));
    }

    std::set<std::string> item_ids;
    for (auto const& file : of(ContentKind::Block)) {
        auto block = TRY(read_record(read_entry, file.path, parse_block_file));
        if (block.connects_to) {
            if (!block.connects_to->starts_with('#')) {
                return fail(path_message(file.path, "connects_to is a block tag, #namespace:path"));
            }
            // Strips the whole run of leading `#`, so `##x:y` is stored as `x:y`. If nothing else
            // follows, the search gives `npos` and the erase empties the text.
            block.connects_to->erase(0, block.connects_to->find_first_not_of('#'));
        }
        if (auto message = check_block_file(file.identifier, block)) {
            return fail(path_message(file.path, *message));
        }
        if (block.item) {
            item_ids.insert(file.identifier);
        }
        content.blocks.emplace_back(file.identifier, std::move(block));
    }
    // Waits for the whole list, because a block may name a wall block whose file comes later.
    if (auto message = check_wall_blocks(content.blocks)) {
        return fail(std::move(*message));
    }

    // Held back with their paths until the item loop is done, since an item may name one from a
    // later file.
    std::vector<std::pair<std::string, std::string>> remainders;
    for (auto const& file : of(ContentKind::Item)) {
        auto item = TRY(read_record(read_entry, file.path, parse_item_file));
        if (auto message = check_item_file(file.identifier, item)) {
            return fail(path_message(file.path, *message));
        }
        // Entry paths are unique, so two item files can't give one identifier; a failed insert
        // means that a block's item has the name. A block with `item` false leaves it free.
        if (!item_ids.insert(file.identifier).second) {
            return fail("{}: {} is also a block's item", file.path, file.identifier);
        }
        if (item.crafting_remainder) {
            remainders.emplace_back(file.path, *item.crafting_remainder);
        }
        content.items.emplace_back(file.identifier, std::move(item));
    }

    for (auto const& file : of(ContentKind::MobEffect)) {
        auto effect = TRY(read_record(read_entry, file.path, parse_mob_effect));
        if (effect.color > 0xFFFFFF) {
            return fail(path_message(file.path, "color is RGB, 0 to 16777215 (0xFFFFFF)"));
        }
        content.mob_effects.emplace_back(file.identifier, std::move(effect));
    }

    for (auto const& [path, remainder] : remainders) {
        if (auto message = check_remainder(path, remainder, item_ids, extra_items)) {
            return fail(std::move(*message));
        }
    }

    for (auto const& file : of(ContentKind::CreativeTab)) {
        auto tab = TRY(read_record(read_entry, file.path, parse_creative_tab_file));
        // The form alone is checked, not whether such items exist. An empty `items` list passes,
        // as `all_of` is true for it.
        bool ids = has_colon_inside(tab.icon) && std::all_of(tab.items.begin(), tab.items.end(), has_colon_inside);
        if (!ids) {
            return fail(path_message(file.path, "icon and items are item ids (namespace:path)"));
        }
        content.creative_tabs.emplace_back(file.identifier, std::move(tab));
    }

    // Collected before the fluid loop, which tests the names of its derived blocks against this
    // set and those of its buckets against `listed_items`, and adds them as it goes.
    std::set<std::string> block_ids;
    for (auto const& [identifier, _] : content.blocks) {
        block_ids.insert(identifier);
    }
    std::set<std::string> listed_items;
    for (auto const& [identifier, _] : content.items) {
        listed_items.insert(identifier);
    }
    std::set<std::string> fluid_names;
    for (auto const& file : of(ContentKind::Fluid)) {
        auto fluid = TRY(read_record(read_entry, file.path, parse_fluid_file));
        if (fluid.sprite && !is_namespaced_id(*fluid.sprite)) {
            return fail(path_message(file.path, "sprite is an atlas sprite id (namespace:path)"));
        }
        if (fluid.world) {
            if (auto message = check_fluid_world(*fluid.world)) {
                return fail(world_message(file.path, *message));
            }
        }
        auto flowing = flowing_fluid_id(file.identifier);
        // A fluid with a world part claims its own name and the flowing one. `flowing_oil` sorts
        // before `oil`, so if both have files and `oil` has a world part, the flowing name is
        // already taken and `oil` is refused. Without a world part the flowing name is not looked
        // up.
        if (fluid_names.contains(file.identifier) || (fluid.world && fluid_names.contains(flowing))) {
            return fail(path_message(file.path, "fluid name declared twice"));
        }
        if (fluid.world) {
            if (!block_ids.insert(file.identifier).second) {
                return fail("{}: block {} is declared twice", file.path, file.identifier);
            }
            content.blocks.emplace_back(file.identifier, fluid_source_block());
            if (fluid.world->bucket) {
                auto bucket = file.identifier + "_bucket";
                if (!listed_items.insert(bucket).second) {
                    return fail("{}: item {} is declared twice", file.path, bucket);
                }
                content.items.emplace_back(bucket, fluid_bucket_item());
            }
            fluid_names.insert(flowing);
        }
        fluid_names.insert(file.identifier);
        // Last, because the move gives `fluid` away and its world part is read above.
        content.fluids.emplace_back(file.identifier, std::move(fluid));
    }

    for (auto const& file : of(ContentKind::EntityType)) {
        auto entity = TRY(read_record(read_entry, file.path, load_entity_type));
        // The list being filled is passed in as well, which is how the check sees items that are
        // already thrown.
        if (auto message = check_entity_type(file.path, entity, item_ids, content.entity_types)) {
            return fail(std::move(*message));
        }
        content.entity_types.emplace_back(file.identifier, std::move(entity));
    }

    for (auto const& file : of(ContentKind::Menu)) {
        auto menu = TRY(read_record(read_entry, file.path, parse_menu_type));
        if (auto message = check_menu(file.path, menu)) {
            return fail(std::move(*message));
        }
        content.menus.emplace_back(file.identifier, std::move(menu));
    }
    return {};
}

}  // namespace varneth::mod_package::content
