/*
 * Judges one mod jar and condenses the findings into a single record. The jar's metadata is read
 * first, then its class files under a shared size budget, and only after that is the output folder
 * made, so an unreadable jar leaves nothing behind. A jar with the older data layout is recorded
 * at once without being carried. Otherwise the jar is carried into the folder, and the JSON report
 * of that carry, together with the census and the code scan, becomes counted phrases, a verdict
 * and a one-sentence summary. A carry that fails still ends in a written record.
 */
#include "content/port/pipeline/java_check.hpp"

#include <fmt/core.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "port_pack/archive_entries.hpp"
#include "port_pack/carry/carried_files.hpp"
#include "port_pack/carry/carry_report.hpp"
#include "port_pack/carry/one_mod/one_mod.hpp"
#include "port_pack/class_scan.hpp"
#include "port_pack/jar_info.hpp"
#include "archives/zip_intake.hpp"

namespace varneth::port::pipeline {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using port_pack::Census;
using port_pack::Check;
using port_pack::Code;
using port_pack::FeatureKind;
using port_pack::Verdict;
using port_pack::is_entry_size_refusal;
using port_pack::read_entry_capped;
using port_pack::read_jar_info;
using port_pack::scan_classes;
using port_pack::text_error_at;
using port_pack::write_check;

// Shared by all class files of one jar, so many modest classes can exhaust it even when each is
// under the cap below.
constexpr std::uint64_t k_class_bytes_budget = 1ull << 30;
// One byte under 16 MiB, that is 16,777,215 bytes, so a declared size below 16 MiB is exactly a
// size within the cap. The error test in `check_java_mod` relies on the two agreeing.
constexpr std::uint64_t k_class_file_cap = (16ull << 20) - 1;

// Both forms are kept whole because many phrases change more than their last letter, as in "of its
// own" and "of their own".
struct Phrase {
    std::string_view singular;
    std::string_view plural;
};

// By `FeatureKind`, in its order.
constexpr std::array<Phrase, 18> k_feature_phrases = {{
    {"block with behaviour of its own (use, ticks, collisions)",
     "blocks with behaviour of their own (use, ticks, collisions)"},
    {"block with a shape of its own: it ports with its template's",
     "blocks with shapes of their own: they port with their templates'"},
    {"item with behaviour of its own (use, on hit)", "items with behaviour of their own (use, on hit)"},
    {"block entity (machine, container or animated block)", "block entities (machines, containers, animated blocks)"},
    {"menu (a container screen)", "menus (container screens)"},
    {"mob or entity", "mobs or entities"},
    {"screen of its own", "screens of its own"},
    {"renderer or model in code", "renderers or models in code"},
    {"worldgen feature or structure type in code", "worldgen features or structure types in code"},
    {"recipe type of its own (its recipes don't craft)", "recipe types of its own (their recipes don't craft)"},
    {"status effect", "status effects"},
    {"enchantment effect in code", "enchantment effects in code"},
    {"particle type", "particle types"},
    {"command", "commands"},
    {"network message", "network messages"},
    {"game event it reacts to", "game events it reacts to"},
    {"Mixin (a patch to the game's code)", "Mixins (patches to the game's code)"},
    {"class extending the game under obfuscated names", "classes extending the game under obfuscated names"},
}};

// Compared whole with the folder below `data/<namespace>/`, with tags as a two-part name. Only
// membership counts: nothing pairs an entry here with the one at the same index in the list below.
constexpr std::array<std::string_view, 13> k_old_folders = {
    "recipes",    "functions",  "structures", "predicates",  "loot_tables",     "advancements",      "item_modifiers",
    "tags/items", "tags/blocks", "tags/fluids", "tags/functions", "tags/game_events", "tags/entity_types"};
constexpr std::array<std::string_view, 13> k_new_folders = {
    "recipe",    "function",  "structure", "predicate",  "loot_table",     "advancement",      "item_modifier",
    "tags/item", "tags/block", "tags/fluid", "tags/function", "tags/game_event", "tags/entity_type"};

// Gives the element count of an object or array. A missing key or a value of another type counts
// as 0, so a sparse report needs no special handling by the caller.
std::uint64_t members(Json const& report, std::string_view name) {
    auto found = report.find(name);
    if (found == report.end()) return 0;
    return found->is_object() || found->is_array() ? found->size() : 0;
}

// A negative, fractional or non-numeric value reads as 0, the same as a missing key.
std::uint64_t number(Json const& report, std::string_view name) {
    auto found = report.find(name);
    return found != report.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
}

// Adds up the counts of one map inside `worldgen_types`: for {"a": 2, "b": 1} the result is 3. If
// either level is missing or is not an object, the sum is 0.
std::uint64_t map_sum(Json const& report, std::string_view name) {
    auto types = report.find("worldgen_types");
    if (types == report.end() || !types->is_object()) return 0;
    auto map = types->find(name);
    if (map == types->end() || !map->is_object()) return 0;
    std::uint64_t sum = 0;
    for (auto const& [key, value] : map->items()) {
        // Values that are not unsigned integers are passed over rather than spoiling the whole
        // sum.
        if (value.is_number_unsigned()) sum += value.get<std::uint64_t>();
    }
    return sum;
}

// The count is clamped to the list's size, since an iterator past the end would be undefined
// behaviour. Two entries asked for three give both, and an empty list gives an empty string.
std::string first_joined(std::vector<std::string> const& list, std::size_t count) {
    return fmt::format("{}", fmt::join(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(count, list.size())),
                                       ", "));
}

// The lambda owns its copy of the id, so the returned function may outlive the string it was made
// from.
std::function<bool(std::string_view)> own_or_vanilla_namespace(std::string mod_id) {
    return [mod_id = std::move(mod_id)](std::string_view name) { return name == "minecraft" || name == mod_id; };
}

bool accept_any(std::string_view) { return true; }

}  // namespace

// Only a count of exactly 1 takes the singular; 0 takes the plural.
std::string counted_phrase(std::uint64_t count, std::string_view singular, std::string_view plural) {
    return fmt::format("{} {}", count, count == 1 ? singular : plural);
}

// An entry with a count of zero does not make the code count as having behaviour; being present in
// the map is not enough.
bool code_has_behaviour(Code const& code) {
    return std::ranges::any_of(code.features, [](auto const& entry) {
        return entry.second != 0 && entry.first != FeatureKind::BlockShape && entry.first != FeatureKind::Particle;
    });
}

// Each data file votes for the old or the new layout by its folder name, and the old one needs a
// strict majority. A jar with no matching files, or with as many of one as of the other, is
// therefore not old.
bool uses_pre_1_21_layout(std::span<std::string const> names) {
    std::uint64_t old_count = 0;
    std::uint64_t new_count = 0;
    for (auto const& name : names) {
        // Names ending in a slash are directory entries, which would otherwise vote as if they
        // were files.
        if (name.ends_with('/')) continue;
        std::vector<std::string_view> parts;
        std::string_view rest = name;
        // Cuts the name at each slash: "data/m/recipes/a.json" becomes "data", "m", "recipes" and,
        // after the loop, "a.json". The views point into `name`, which outlives them.
        for (auto slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
            parts.push_back(rest.substr(0, slash));
            rest.remove_prefix(slash + 1);
        }
        parts.push_back(rest);
        // Four parts are the least that place a file in a folder of a namespace.
        if (parts.size() < 4 || parts[0] != "data") continue;
        std::string folder(parts[2]);
        // Tags are told apart by their second folder: "data/m/tags/items/b.json" has five parts
        // and gives "tags/items". A file directly under `tags` has four, stays "tags" and matches
        // neither list.
        if (folder == "tags" && parts.size() > 4) folder += "/" + std::string(parts[3]);
        if (std::ranges::find(k_old_folders, folder) != k_old_folders.end()) ++old_count;
        if (std::ranges::find(k_new_folders, folder) != k_new_folders.end()) ++new_count;
    }
    return old_count > new_count;
}

// The order of the markers is the order of preference, not the order of the jar's entries, so a
// jar holding both the NeoForge and the Forge file is "neoforge". Names must match exactly.
std::string jar_loader(std::span<std::string const> names) {
    for (auto const& [marker, loader] : std::array<std::pair<std::string_view, std::string_view>, 4>{
             {{"META-INF/neoforge.mods.toml", "neoforge"},
              {"META-INF/mods.toml", "forge"},
              {"fabric.mod.json", "fabric"},
              {"quilt.mod.json", "quilt"}}}) {
        if (std::ranges::find(names, marker) != names.end()) return std::string(loader);
    }
    return {};
}

// Rewrites the id, namespaces, ports, skipped, verdict and summary of `check`. It reads
// `check.code`, so the class scan must already be in place.
void apply_carry_report(Check& check, std::string_view report_text, Census const& census) {
    auto parsed = base::parse_json(report_text, {.duplicate_keys = base::DuplicateKeys::LastWins});
    // Text that does not parse, or parses to something other than an object, is treated as an
    // empty report; what remains then comes from the census and the code scan.
    Json report = parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
    // Turns the metadata's id into namespace form, as "my-mod" into "my_mod", or leaves it empty
    // when no namespace can be made of it. It is put first in the list, ahead of the report's own
    // names.
    check.mod_id = port_pack::carry::mod_namespace(check.mod_id).value_or("");
    check.namespaces = {check.mod_id};
    if (auto found = report.find("namespaces"); found != report.end() && found->is_array()) {
        for (auto const& name : *found) {
            if (name.is_string()) check.namespaces.push_back(name.get<std::string>());
        }
    }
    auto blocks = members(report, "blocks");
    auto items = number(report, "items");
    auto upgraded = number(report, "recipes_upgraded");
    auto unregistered = members(report, "recipes_unregistered");
    // The counts are unsigned, so the subtraction is guarded: 3 upgraded and 5 unregistered give 0
    // instead of wrapping round to a huge number.
    auto recipes = upgraded > unregistered ? upgraded - unregistered : 0;
    auto loot_tables = number(report, "loot_tables_added") + census.loot_tables;
    auto worldgen = number(report, "worldgen");
    // Kinds that count zero get no phrase. The order of the calls below matters, because the
    // summary quotes only the first few entries of each list.
    auto add = [](std::vector<std::string>& list, std::uint64_t count, std::string_view one, std::string_view many) {
        if (count > 0) list.push_back(counted_phrase(count, one, many));
    };
    check.ports.clear();
    check.skipped.clear();
    add(check.ports, blocks, "block", "blocks");
    add(check.ports, items, "item", "items");
    add(check.ports, recipes, "recipe", "recipes");
    add(check.ports, loot_tables, "loot table", "loot tables");
    add(check.ports, worldgen, "worldgen file", "worldgen files");
    add(check.ports, census.textures, "texture", "textures");
    // Pushed last, so it reaches the summary only when few kinds precede it: with blocks and items
    // alone it is the third entry and is quoted.
    if (blocks > 0) check.ports.push_back("blocks take the closest vanilla block's shape, hardness and sounds");
    add(check.skipped, members(report, "blocks_unknown"), "block with no vanilla block to copy (left out)",
        "blocks with no vanilla block to copy (left out)");
    add(check.skipped, unregistered, "recipe for a left-out block", "recipes for left-out blocks");
    add(check.skipped, members(report, "recipes_kept"), "recipe of a type Varneth doesn't have",
        "recipes of types Varneth doesn't have");
    add(check.skipped, members(report, "unreadable"), "file the game can't read", "files the game can't read");
    add(check.skipped, map_sum(report, "processors_dropped"), "structure processor written in Java",
        "structure processors written in Java");
    add(check.skipped, map_sum(report, "unsupported"), "worldgen file of a type written in Java",
        "worldgen files of types written in Java");
    for (auto const& [feature, count] : check.code.features) {
        // The enum's value is the index, so `FeatureKind` and the phrase table must keep the same
        // order and length; a kind added to one needs a phrase in the other.
        auto const& phrase = k_feature_phrases[static_cast<std::size_t>(feature)];
        auto text = counted_phrase(count, phrase.singular, phrase.plural);
        if (feature == FeatureKind::Events) {
            std::vector<std::string> events(check.code.events.begin(), check.code.events.end());
            // At most three events are named, and the dots appear from the fourth on: a to e read
            // "(a, b, c, ...)".
            text += fmt::format(" ({}{})", first_joined(events, 3), events.size() >= 4 ? ", ..." : "");
        }
        check.skipped.push_back(std::move(text));
    }
    // Textures are left out of this sum, so a mod that brings only textures gets the verdict No
    // although `ports` lists them.
    auto total = blocks + loot_tables + items + recipes + worldgen + census.structures;
    if (total == 0) {
        check.verdict = Verdict::No;
        check.summary = fmt::format("Nothing to port: {}.", check.code.classes > 0 || code_has_behaviour(check.code)
                                                                ? "everything it does is Java code, which Varneth "
                                                                  "doesn't run"
                                                                : "it has no blocks, items, recipes or worldgen");
    } else if (check.skipped.empty()) {
        // Requires an empty `skipped`, so a single left-out recipe or found feature is enough to
        // turn the verdict into Partly.
        check.verdict = Verdict::Works;
        check.summary = fmt::format("Content only: {} port.", first_joined(check.ports, 3));
    } else {
        check.verdict = Verdict::Partly;
        check.summary =
            fmt::format("{} port; not {}.", first_joined(check.ports, 2), first_joined(check.skipped, 2));
    }
}

// The steps run from reading to writing: everything that can refuse the jar as a whole comes
// before the folder is made. From there on, a failed carry is told in the summary instead of as an
// error.
Result<Check> check_java_mod(fs::path const& jar, fs::path const& folder) {
    auto info = TRY(read_jar_info(jar));
    auto archive = archives::open_zip_checked(jar);
    if (!archive) return fail(text_error_at(jar, archive.error()));
    auto const& names = (*archive)->names();
    std::vector<std::string> classes;
    std::uint64_t budget = k_class_bytes_budget;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (names[index].size() < 6 || !names[index].ends_with(".class")) continue;
        auto bytes = read_entry_capped(**archive, index, k_class_file_cap, budget);
        if (bytes) {
            // Any other unreadable class, including one declared at 16 MiB or more, is passed
            // over. A size refusal for an entry declared within the cap can only be put down to
            // the spent budget, and that fails the check.
            classes.push_back(std::move(*bytes));
        } else if (is_entry_size_refusal(bytes.error()) && (*archive)->declared_size(index) < (16ull << 20)) {
            return fail(text_error_at(jar, "its classes unpack to more than 1 GiB"));
        }
    }
    Check check{.mod_id = info.mod_id,
                .name = info.name,
                .version = info.version,
                .loader = jar_loader(names),
                .license = info.license,
                .depends = info.depends,
                .code = scan_classes(classes)};
    if (auto made = base::create_folders(folder, FailureText::ReasonOnly); !made) {
        return fail(text_error_at(folder, made.error()));
    }
    // Returns before the carry, so the namespaces stay unset and the id remains as the metadata
    // spells it.
    if (uses_pre_1_21_layout(names)) {
        check.summary = "Made for Minecraft 1.20 or older: Varneth ports mods made for 1.21 and later.";
        return write_check(folder, std::move(check));
    }
    // A jar checked alone: only the game's namespace and its own exist, and every block
    // id counts as the game's.
    port_pack::carry::CarryInputs inputs{.namespace_known = own_or_vanilla_namespace(info.mod_id),
                                         .pack_namespace = own_or_vanilla_namespace(info.mod_id),
                                         .is_game_block = accept_any};
    auto carried = port_pack::carry::carry_mod(jar, info, folder, inputs);
    // Joins two failures into one result: an error from the carry itself and one from writing its
    // report both reach the branch below.
    Result<std::string> report = carried ? port_pack::carry::write_carry_report(*carried) : fail(carried.error());
    if (!report) {
        check.summary = "Can't be carried over: " + report.error();
        return write_check(folder, std::move(check));
    }
    apply_carry_report(check, *report, info.census);
    return write_check(folder, std::move(check));
}

}  // namespace varneth::port::pipeline
