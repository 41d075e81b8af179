/*
 * Works out how much of each mod, resource pack and shader pack in a port folder came over, and
 * writes that as coverage.json and coverage.md. write_coverage drives it: it loads the pack and
 * the inventory, has coverage_rows build one row per record plus rows for packs outside the
 * inventory, then renders the same rows twice. A row's status is judged from results already
 * present, such as carry-report.json, the harness result and the resource pack and data pack
 * outcomes, so those have to exist before a mod can count as carried. The numeric value of
 * CoverageStatus indexes the status words, the counters and the table columns, so all of them
 * depend on its order.
 */
#include "content/port/pipeline/coverage.hpp"

#include <fmt/core.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <map>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/record_fields.hpp"
#include "base/text.hpp"
#include "content/port/pipeline/mod_classes.hpp"
#include "content/port/pipeline/datapacks.hpp"
#include "content/port/pipeline/resource_packs.hpp"

namespace varneth::port::pipeline {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using port_pack::DataPackResult;
using port_pack::Outcome;
using port_pack::Pack;
using port_pack::Record;
using port_pack::State;
using port_pack::defaulted_count;
using port_pack::load_inventory;
using port_pack::load_pack;
using port_pack::parse_port_json;
using port_pack::port_status_word;
using port_pack::read_port_status_value;
using port_pack::write_port_file;
using downloads::Progress;

// Indexed by the numeric value of CoverageStatus, so a new or reordered status has to be changed
// here too, as well as in the four-slot counters and fixed headings of count_table.
constexpr std::array<std::string_view, 4> k_status_texts = {"ported", "partial", "not yet", "not needed"};

bool contains(std::string_view text, std::string_view piece) {
    return text.find(piece) != std::string_view::npos;
}

// These are the two classes pack_coverage_row gives its rows; coverage_summary uses the test to
// keep packs out of the mod totals.
bool is_pack_class(std::string const& mod_class) {
    return mod_class == "resourcepack" || mod_class == "shaderpack";
}

// An unreadable file and one that does not parse both come back as nullopt, so callers treat a
// damaged report exactly like an absent one. When a key is repeated, the last value counts.
std::optional<Json> read_json_file(fs::path const& path) {
    auto text = base::read_whole_file(path, base::k_record_file_limit);
    if (!text) {
        return std::nullopt;
    }
    auto json = base::parse_json(*text, {.duplicate_keys = base::DuplicateKeys::LastWins});
    if (!json) {
        return std::nullopt;
    }
    return std::move(*json);
}

// Anything but an unsigned number reads as 0: a missing member, a negative or fractional number, a
// string, or a parent that is not an object. Callers therefore cannot tell a recorded zero from a
// missing count.
std::uint64_t unsigned_member(Json const& object, std::string_view name) {
    if (!object.is_object()) return 0;
    auto found = object.find(name);
    return found != object.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
}

// Counts the entries of a member that is itself an object. An array or a plain number under that
// name gives 0, not its length or value.
std::uint64_t member_count(Json const& object, std::string_view name) {
    if (!object.is_object()) return 0;
    auto found = object.find(name);
    return found != object.end() && found->is_object() ? found->size() : 0;
}

// A status with its technical reason. The plain sentence is chosen later, in mod_coverage_row,
// from the final status.
struct Decided {
    CoverageStatus status;
    std::string reason;
};

// The last line serves mods that reach NotNeeded through tier "none" while having some other
// class. not_needed_plain tests the same classes, so a class added to one needs its sentence in
// the other.
std::string_view not_needed_reason(std::string const& mod_class) {
    if (mod_class == "other") return "pack tooling or an engine feature, folded into the pipeline or the engine";
    if (mod_class == "library") return "library: its API maps to Varneth's mod API and SDK";
    if (mod_class == "client-ui") return "built into Varneth";
    if (mod_class == "performance") return "performance mod: Varneth's engine is the replacement";
    return "nothing to port";
}

std::string_view not_needed_plain(std::string const& mod_class) {
    if (mod_class == "other") return "Pack tooling or a game feature that Varneth already has, so there is nothing to port.";
    if (mod_class == "library")
        return "A library other mods build on. Varneth's mod API and SDK take its place, so there is nothing to port.";
    if (mod_class == "client-ui") return "Built into Varneth already, so there is nothing to port.";
    if (mod_class == "performance")
        return "It makes the game faster. Varneth's own engine does that, so there is nothing to port.";
    return "Nothing to port.";
}

// The tier picks the text, and whether the jar is present matters for the data tier alone. An
// integration mod keeps its tier's reason behind a prefix, for example "after the mods it joins
// are ported; needs native logic: ...".
std::string not_yet_reason(Record const& row) {
    std::string reason;
    if (row.tier == "data") {
        reason = row.jar ? "data tier: carry-over not run yet"
                         : "data tier: carry-over only, no agent; its jar is not here yet (fetch gets it)";
    } else if (row.tier == "deep") {
        reason = "needs a deep native port: entities, custom renderers and models, dimensions, new vanilla hooks";
    } else if (row.tier == "logic") {
        reason = "needs native logic: behaviour callbacks (use, place, break, ticks) and server events";
    } else if (row.tier == "client") {
        reason = "needs the client interfaces (keys, target, inventory-read, ui, render)";
    } else if (row.tier == "machines") {
        reason = "needs native machine code: block entities, menus, capabilities and mod networking";
    } else {
        reason = "not classified";
    }
    return row.mod_class == "integration" ? "after the mods it joins are ported; " + reason : reason;
}

// Unlike not_yet_reason, this tests the class before the tier, so an integration or unknown mod
// gets a single sentence about that and nothing about what its tier needs.
std::string not_yet_plain_text(Record const& row) {
    if (row.mod_class == "integration") return "It joins other mods together, so it waits until those are ported.";
    if (row.mod_class == "unknown")
        return "Varneth cannot tell yet what this mod does (it needs its jar or a reviewed entry), so it cannot say "
               "whether it will come over.";
    if (row.tier == "data" && row.jar)
        return "Content only (blocks, items, structures). Its jar is here, but it has not been carried over yet.";
    if (row.tier == "data") return "Content only (blocks, items, structures). It can come over once its jar is here.";
    if (row.tier == "deep")
        return "Needs mobs, custom rendering and models, dimensions or new game hooks that Varneth's mod API does not "
               "have yet, so it does not come over.";
    if (row.tier == "logic")
        return "Needs what blocks and items do when used, placed, broken or ticked, which Varneth's mod API cannot "
               "run from a mod yet, so it does not come over.";
    if (row.tier == "client")
        return "Needs the game's client interfaces (keys, targeting, inventory reading, interface, rendering), so it "
               "does not come over yet.";
    if (row.tier == "machines")
        return "Needs machine-style features (block entities, menus, item, fluid and energy handling, networking) "
               "that Varneth's mod API does not have yet, so it does not come over.";
    return "Varneth has not worked out what this mod needs yet.";
}

// Partial is the best a data pack can reach, because its content is not compared with the Java
// pack. An install error makes it NotYet and drops the notes.
Decided data_pack_coverage(DataPackResult const& result) {
    if (!result.error.empty()) {
        return {CoverageStatus::NotYet, "data pack not installed: " + result.error};
    }
    std::string reason = "data pack: on in new worlds of this profile, not in older ones; not compared with the Java pack";
    if (result.assets) reason += "; its assets (names, textures) are not loaded";
    for (auto const& note : result.notes) reason += "; " + note;
    return {CoverageStatus::Partial, reason};
}

// Judges a mod by its carry report and harness result. No value means there is no usable report,
// and the caller falls back to the not-yet reasons. Ported needs at least one counted harness
// check and an empty problem list; any other report gives Partial.
std::optional<Decided> carry_outcome(fs::path const& port, std::string const& key) {
    // The key becomes a path component below, so a key that is not a plain folder name is turned
    // away before it is joined to the port folder.
    if (!is_plain_folder_name(key)) {
        return std::nullopt;
    }
    auto folder = port / "mods" / key;
    auto report = read_json_file(folder / "carry-report.json");
    if (!report) {
        return std::nullopt;
    }
    // The report holds blocks as an object with one entry per block but items as a number, hence
    // the two different readers.
    auto blocks = member_count(*report, "blocks");
    auto items = unsigned_member(*report, "items");
    std::vector<std::string> problems;
    if (auto n = member_count(*report, "blocks_unknown"); n > 0) {
        problems.push_back(fmt::format("{} blocks left out (no vanilla template)", n));
    }
    if (auto n = member_count(*report, "items_unknown"); n > 0) {
        problems.push_back(fmt::format("{} items left out", n));
    }
    std::uint64_t with_code = 0;
    std::uint64_t differing = 0;
    if (report->is_object() && report->contains("differences") && (*report)["differences"].is_object()) {
        // Counts names, not texts. A name with three ordinary differences adds 1 to differing; a
        // name with one "class " text and one other text adds 1 to both counters.
        for (auto const& [name, texts] : (*report)["differences"].items()) {
            bool code = false;
            bool differs = false;
            if (texts.is_array()) {
                for (auto const& text : texts) {
                    if (!text.is_string()) continue;
                    (text.get<std::string>().starts_with("class ") ? code : differs) = true;
                }
            }
            with_code += code ? 1 : 0;
            differing += differs ? 1 : 0;
        }
    }
    // Only ordinary differences count as a problem. Names whose texts all start with "class " are
    // merely mentioned in the reason, so they do not keep a mod from Ported.
    if (differing > 0) {
        problems.push_back(fmt::format("{} blocks or items differ from their templates", differing));
    }
    bool harness_checks = false;
    auto harness = read_json_file(folder / "harness" / "result.json");
    if (!harness) {
        problems.push_back("harness not run");
    } else {
        // Only an explicit false is reported here. A result without "passed" is judged by its
        // individual checks below.
        if (harness->is_object() && harness->contains("passed") && (*harness)["passed"] == false) {
            problems.push_back("harness failed");
        }
        std::uint64_t total = 0;
        if (harness->is_object() && harness->contains("checks") && (*harness)["checks"].is_object()) {
            for (auto const& [name, check] : (*harness)["checks"].items()) {
                auto passed = unsigned_member(check, "passed");
                auto failed = unsigned_member(check, "failed");
                total += passed + failed;
                // A check with 7 passed and 2 failed adds "name 7/9" to the problems; a check
                // without failures adds to the total alone.
                if (failed > 0) problems.push_back(fmt::format("{} {}/{}", name, passed, passed + failed));
            }
        }
        // A harness that ran without counting anything proves nothing, so it is itself a problem
        // and harness_checks stays false.
        if (total == 0) {
            problems.push_back("harness has no checks");
        } else {
            harness_checks = true;
        }
    }
    // Harness checks alone are enough to enter here, even with no blocks or items. With 12 blocks,
    // 15 items, 3 names with code and no problems the reason reads "12 blocks, 15 items (3 with
    // code of their own, not compared); harness green".
    if (harness_checks || blocks > 0 || items > 0) {
        auto text = fmt::format("{} blocks, {} items", blocks, items);
        if (with_code > 0) text += fmt::format(" ({} with code of their own, not compared)", with_code);
        if (problems.empty()) {
            return Decided{CoverageStatus::Ported, text + "; harness green"};
        }
        return Decided{CoverageStatus::Partial, text + "; " + fmt::format("{}", fmt::join(problems, "; "))};
    }
    // Reached when there are no blocks, no items and no harness checks. The collected problems are
    // dropped here, since a missing harness says little about a mod that registered nothing.
    auto worldgen = unsigned_member(*report, "worldgen");
    return Decided{CoverageStatus::Partial, worldgen > 0
                                                ? fmt::format("{} worldgen files carried, not compared yet", worldgen)
                                                : std::string("nothing registered to compare")};
}

// The order of the branches below is the precedence: unknown class, not needed, old layout with
// nothing moved, data pack, carry report, and last the not-yet reason. The first match decides, so
// moving a branch changes results for mods that fit several.
CoverageRow mod_coverage_row(fs::path const& port, Record const& row, std::map<std::string, Outcome> const& packs,
                             std::map<std::string, DataPackResult> const& datapacks) {
    // Packs are recognised by their path, not their class, and their row is keyed by that path. A
    // null outcome tells pack_coverage_row that nothing has been recorded for the pack.
    if (row.path.starts_with("resourcepacks/") || row.path.starts_with("shaderpacks/")) {
        auto found = packs.find(row.path);
        return pack_coverage_row(row.path, found == packs.end() ? nullptr : &found->second, &row);
    }
    CoverageRow out{.key = row.key,
                    .name = row.name,
                    .mod_class = row.mod_class,
                    .tier = row.tier,
                    .license = row.license,
                    .license_kind = licence_kind(row.license)};
    // Read before the decision because it serves twice: its kind can settle the status, and
    // old_layout also changes the plain sentence and how coverage_summary sorts the row.
    auto note = old_layout_note(port, row.key);
    out.old_layout = note.kind != OldLayoutNote::Kind::NotOldLayout;
    Decided decided{CoverageStatus::NotYet, ""};
    if (row.mod_class == "unknown") {
        // Tested first, so an unidentified mod stays NotYet even if a carry report or data pack
        // entry exists for it.
        decided = {CoverageStatus::NotYet, "unclassified: its jar (mods.toml, file census) or a reviewed row decides"};
    } else if (row.tier == "none" || row.mod_class == "library" || row.mod_class == "performance") {
        decided = {CoverageStatus::NotNeeded, std::string(not_needed_reason(row.mod_class))};
    } else if (note.kind == OldLayoutNote::Kind::NothingMoved) {
        // Comes before the carry report is judged; otherwise the same report could yield Partial
        // for a mod whose data folders are not read at all.
        decided = {CoverageStatus::NotYet,
                   "made for Minecraft 1.20 or older: its data folders (recipes/, loot_tables/, tags/blocks/...) are "
                   "named as before 1.21, which 26.3 does not read; not carried"};
    } else if (auto datapack = datapacks.find(row.key); datapack != datapacks.end()) {
        // A data pack entry under this key wins over a carry report, which is then not consulted
        // for the status.
        decided = data_pack_coverage(datapack->second);
    } else if (auto carried = carry_outcome(port, row.key)) {
        decided = *carried;
        // Old-layout data that was moved is still not fully upgraded, so even a carry judged
        // Ported is lowered to Partial, with the note placed before the carry's own reason.
        if (note.kind == OldLayoutNote::Kind::Note) {
            decided = {CoverageStatus::Partial, note.text + "; " + carried->reason};
        }
    } else {
        decided = {CoverageStatus::NotYet, not_yet_reason(row)};
    }
    out.status = decided.status;
    out.reason = std::move(decided.reason);
    // Chosen from the final status, after any lowering above, so the plain sentence cannot
    // disagree with the status column.
    switch (out.status) {
        case CoverageStatus::Ported:
            out.plain = "Its blocks and items came over and passed Varneth's checks; the mod's own code is not run.";
            break;
        case CoverageStatus::Partial:
            out.plain = "Part of it came over, but something is left out, differs from the original or has not been "
                        "checked yet; the technical detail says what.";
            break;
        case CoverageStatus::NotYet:
            out.plain = out.old_layout ? "Made for Minecraft 1.20 or older: Varneth ports mods made for 1.21 and later."
                                       : not_yet_plain_text(row);
            break;
        case CoverageStatus::NotNeeded:
            out.plain = std::string(not_needed_plain(row.mod_class));
            break;
    }
    return out;
}

// A pipe inside the text would start a new column in the Markdown table, so "MIT | Apache" becomes
// "MIT / Apache".
std::string cell(std::string text) {
    std::ranges::replace(text, '|', '/');
    return text;
}

// Counts rows per value of one field, split by status. The map keeps the values sorted, so the
// table does not depend on row order. A Partial row of class "content" adds 1 to slot 1 of
// "content" and slot 1 of the bottom line.
std::string count_table(std::string_view column, std::span<CoverageRow const> rows,
                        std::string const& (*field)(CoverageRow const&)) {
    std::map<std::string, std::array<std::uint64_t, 4>> counts;
    std::array<std::uint64_t, 4> all{};
    for (auto const& row : rows) {
        ++counts[field(row)][static_cast<std::size_t>(row.status)];
        ++all[static_cast<std::size_t>(row.status)];
    }
    auto text = fmt::format("| {} | ported | partial | not yet | not needed | all |\n|---|---:|---:|---:|---:|---:|\n",
                            column);
    for (auto const& [value, c] : counts) {
        text += fmt::format("| {} | {} | {} | {} | {} | {} |\n", value, c[0], c[1], c[2], c[3], c[0] + c[1] + c[2] + c[3]);
    }
    text += fmt::format("| **all** | **{}** | **{}** | **{}** | **{}** | **{}** |\n", all[0], all[1], all[2], all[3],
                        all[0] + all[1] + all[2] + all[3]);
    return text;
}

}  // namespace

std::string_view coverage_status_text(CoverageStatus status) {
    return k_status_texts[static_cast<std::size_t>(status)];
}

// Sorts each row that is neither a pack nor NotNeeded into exactly one of carried, ready, blocked
// or later, and those four add up to total. partial is a subset of carried, not a fifth group.
CoverageSummary coverage_summary(std::span<CoverageRow const> rows) {
    CoverageSummary summary;
    for (auto const& row : rows) {
        if (is_pack_class(row.mod_class) || row.status == CoverageStatus::NotNeeded) {
            continue;
        }
        ++summary.total;
        if (row.status == CoverageStatus::Ported || row.status == CoverageStatus::Partial) {
            ++summary.carried;
            summary.partial += row.status == CoverageStatus::Partial ? 1 : 0;
            continue;
        }
        // Ready takes class "content" on the data tier and nothing else, so a data-tier
        // integration mod lands in later. An old-layout row is neither ready nor blocked, whatever
        // its tier.
        bool ready = !row.old_layout && row.mod_class == "content" && row.tier == "data";
        bool blocked = !row.old_layout && !ready && row.mod_class != "unknown" &&
                       (row.tier == "deep" || row.tier == "logic" || row.tier == "client" || row.tier == "machines");
        ++(ready ? summary.ready : blocked ? summary.blocked : summary.later);
    }
    return summary;
}

// Unlike coverage_summary this leaves nothing out: packs and NotNeeded rows are counted too, so
// the two totals can differ.
CoverageCounts count_coverage(std::span<CoverageRow const> rows) {
    CoverageCounts counts;
    counts.rows = rows.size();
    for (auto const& row : rows) ++counts.by_status[static_cast<std::size_t>(row.status)];
    return counts;
}

// Sorts a free-form licence text into a few kinds, and the first matching test wins. Lower-casing
// comes first because every pattern is written in lower case. Text that fits no pattern is
// "custom", while empty text is "unknown".
std::string licence_kind(std::string_view licence) {
    auto text = base::ascii_lower(licence);
    auto word = [&](std::initializer_list<std::string_view> words) {
        return std::ranges::any_of(words, [&](std::string_view w) { return licence_token_match(text, w); });
    };
    if (text.empty() || text.starts_with("unknown")) return "unknown";
    // Has to precede the permissive test: "cc-by-nc-4.0" also contains "cc-by" and would otherwise
    // be called permissive.
    if (contains(text, "-nc") || contains(text, "-nd") || contains(text, "noncommercial")) return "restricted";
    // The short form must equal the whole text, since a substring search for "arr" would also hit
    // a word such as "warranty".
    if (contains(text, "all-rights-reserved") || contains(text, "all rights reserved") || text == "arr")
        return "all-rights-reserved";
    if (word({"gpl", "lgpl", "agpl", "mpl", "eupl"}) || contains(text, "general public")) return "copyleft";
    if (word({"mit", "apache", "bsd", "cc0", "unlicense", "isc", "zlib"}) || contains(text, "cc-by")) return "permissive";
    return "custom";
}

// Tells three cases apart from the carry report: not marked as old layout, marked with nothing
// moved, and marked with files moved. A bad key or an unreadable report counts as the first case.
OldLayoutNote old_layout_note(fs::path const& port, std::string_view key) {
    if (!is_plain_folder_name(key)) {
        return {};
    }
    auto report = read_json_file(port / "mods" / std::string(key) / "carry-report.json");
    // The member has to be the JSON boolean true; a 1 or the string "true" does not count.
    if (!report || !report->is_object() || !report->contains("old_layout") || (*report)["old_layout"] != true) {
        return {};
    }
    // A missing or malformed count reads as 0 and so also ends in NothingMoved.
    auto moved = unsigned_member(*report, "folders_renamed");
    if (moved == 0) {
        return {OldLayoutNote::Kind::NothingMoved, ""};
    }
    // The clause ends in "; " because it sits directly before "NBT" inside the parentheses. With
    // 14 files moved and 3 recipes the text has "14 data files moved" and "(3 recipe results name
    // `item`, which 26.3 skips; NBT in loot functions"; with no recipes the parenthesis starts at
    // "NBT".
    auto recipes = unsigned_member(*report, "recipes_old_result");
    std::string clause = recipes == 0   ? std::string()
                         : recipes == 1 ? std::string("1 recipe result names `item`, which 26.3 skips; ")
                                        : fmt::format("{} recipe results name `item`, which 26.3 skips; ", recipes);
    return {OldLayoutNote::Kind::Note,
            fmt::format("made for Minecraft 1.20 or older: {} data files moved to 1.21's folder names, their JSON "
                        "still 1.20's ({}NBT in loot functions, ingredients and predicates not upgraded yet)",
                        moved, clause)};
}

// Either pointer may be null: no outcome means nothing is recorded for the pack yet, and no record
// means the pack is not in the inventory, which leaves its licence "unknown". The path serves as
// both key and name.
CoverageRow pack_coverage_row(std::string const& key, Outcome const* outcome, Record const* record) {
    bool shader = key.starts_with("shaderpacks/");
    CoverageRow row{.key = key,
                    .name = key,
                    .mod_class = shader ? "shaderpack" : "resourcepack",
                    .tier = "data",
                    .license = record ? record->license : "unknown",
                    .license_kind = licence_kind(record ? record->license : "unknown")};
    bool available = outcome && outcome->state == State::Available;
    // Partial is the ceiling, because a copied pack's rendering has not been checked. A shader
    // pack stays NotYet even when its file is available.
    row.status = available && !shader ? CoverageStatus::Partial : CoverageStatus::NotYet;
    if (outcome) {
        row.reason = fmt::format("{}: {}", outcome_state_name(outcome->state), outcome->detail);
    } else {
        row.reason = shader ? "shader-pack conversion is pending" : "resource pack not obtained yet; run port";
    }
    if (shader) {
        row.plain = "Shader packs are not converted yet.";
    } else if (available) {
        row.plain = "Copied as a resource pack; Varneth has not checked how it renders. Turn it on in the game's "
                    "Resource Packs screen.";
    } else if (outcome) {
        row.plain = "Varneth could not use this resource pack yet; the technical detail says why.";
    } else {
        row.plain = "Not downloaded yet; Port gets it.";
    }
    return row;
}

// Builds rows in inventory order first, then adds what each one waits on, then appends packs that
// have an outcome but no inventory record.
std::vector<CoverageRow> coverage_rows(fs::path const& port, std::span<Record const> inventory) {
    auto packs = load_resource_pack_outcomes(port);
    auto datapacks = load_datapacks_json(port);
    std::vector<CoverageRow> rows;
    // Holds the status of each key for the dependency pass. If two records share a key, the later
    // one's status is kept.
    std::map<std::string, CoverageStatus> statuses;
    for (auto const& record : inventory) {
        rows.push_back(mod_coverage_row(port, record, packs, datapacks));
        statuses[record.key] = rows.back().status;
    }
    // Needs its own pass because a dependency may stand later in the inventory than the mod that
    // needs it. It relies on rows[i] belonging to inventory[i], so rows without a record may be
    // appended only after this loop.
    for (std::size_t i = 0; i < inventory.size(); ++i) {
        if (rows[i].status == CoverageStatus::NotNeeded) continue;
        std::vector<std::string> waits;
        for (auto const& dependency : inventory[i].depends) {
            auto found = statuses.find(dependency);
            // Only a dependency whose own row is NotYet is waited on. One that is partly carried,
            // not needed or absent from the inventory is passed over.
            if (found != statuses.end() && found->second == CoverageStatus::NotYet) waits.push_back(dependency);
        }
        if (!waits.empty()) {
            // The status stays as it was; even a Ported row can be marked as waiting. The reason
            // names the dependencies, while the count is kept for the plain-words column.
            rows[i].reason += "; waits on " + fmt::format("{}", fmt::join(waits, ", "));
            rows[i].waiting = waits.size();
        }
    }
    for (auto const& [path, outcome] : packs) {
        if (std::ranges::none_of(inventory, [&](Record const& record) { return record.path == path; })) {
            rows.push_back(pack_coverage_row(path, &outcome, nullptr));
        }
    }
    return rows;
}

// A pack that names no loader or no game version leaves those words out, rather than
// reading "Bad ( , Minecraft 1.21.1)".
std::string pack_title(Pack const& pack) {
    std::vector<std::string> about;
    if (!pack.loader.empty()) {
        // A version is shown only together with its loader, so a version without a loader name is
        // left out.
        about.push_back(pack.loader_version.empty() ? pack.loader : pack.loader + " " + pack.loader_version);
    }
    if (!pack.minecraft.empty()) about.push_back("Minecraft " + pack.minecraft);
    // With neither part known the brackets go too. A pack "Bad" with no loader and Minecraft
    // 1.21.1 reads "Bad (Minecraft 1.21.1)".
    if (about.empty()) return pack.name;
    return fmt::format("{} ({})", pack.name, fmt::join(about, ", "));
}

// Writes the rows in the order given, with members in the order listed, since ordered_json keeps
// insertion order. read_coverage_json accepts the same names, so a renamed or added member has to
// be changed in both.
std::string write_coverage_json(std::span<CoverageRow const> rows) {
    Json array = Json::array();
    for (auto const& row : rows) {
        Json object{{"key", row.key},
                    {"name", row.name},
                    {"class", row.mod_class},
                    {"tier", row.tier},
                    {"license", row.license},
                    {"license_kind", row.license_kind},
                    {"status", port_status_word(row.status)},
                    {"reason", row.reason},
                    {"plain", row.plain},
                    {"waiting", row.waiting}};
        // Written only when true; the reader takes absence to mean the row's initial value.
        if (row.old_layout) object["old_layout"] = true;
        array.push_back(std::move(object));
    }
    // The replace handler swaps invalid UTF-8 for the replacement character. With the default
    // handler, one badly encoded name or licence would make dump throw and lose the whole file.
    return array.dump(2, ' ', false, Json::error_handler_t::replace);
}

// Stops at the first bad entry and returns its error, so a caller gets either all rows or none.
Result<std::vector<CoverageRow>> read_coverage_json(std::string_view text) {
    auto json = TRY(parse_port_json(text));
    if (!json.is_array()) {
        return fail("invalid type: {}, expected a sequence", base::kind_of(json));
    }
    std::vector<CoverageRow> rows;
    for (auto const& item : json) {
        auto reader = TRY(base::RecordReader::open(item,
                                                   {"key", "name", "class", "tier", "license", "license_kind", "status",
                                                    "reason", "plain", "waiting", "old_layout"},
                                                   {.positional = base::Positional::Allowed, .description = "struct Row"}));
        CoverageRow row;
        row.key = TRY(reader.required<std::string>("key"));
        row.name = TRY(reader.required<std::string>("name"));
        row.mod_class = TRY(reader.required<std::string>("class"));
        row.tier = TRY(reader.required<std::string>("tier"));
        row.license = TRY(reader.required<std::string>("license"));
        row.license_kind = TRY(reader.required<std::string>("license_kind"));
        row.status = TRY(read_port_status_value(*TRY(base::required_raw(reader, "status"))));
        row.reason = TRY(reader.required<std::string>("reason"));
        // plain and old_layout are optional: when absent, the row keeps its initial value and the
        // file still loads. When present, they must have the right type. waiting goes through
        // defaulted_count instead.
        if (reader.raw("plain") != nullptr) {
            row.plain = TRY(reader.required<std::string>("plain"));
        }
        row.waiting = TRY(defaulted_count(reader, "waiting"));
        if (reader.raw("old_layout") != nullptr) {
            row.old_layout = TRY(reader.required<bool>("old_layout"));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

// The summary sentences above the tables, the first of them the headline.
std::vector<std::string> summary_lines(CoverageSummary const& summary) {
    std::vector<std::string> lines;
    // With 10 mods counted, 4 carried, 3 of those partial, and 2 ready, 3 blocked and 1 later,
    // this says "4 of 10", the next sentence gives 2, 3 and 1, and the note on partial follows.
    lines.push_back(fmt::format("{} of {} mods that need porting come over as content (blocks, items and structures); "
                                "their own code does not run.",
                                summary.carried, summary.total));
    if (summary.ready + summary.blocked + summary.later > 0) {
        lines.push_back(fmt::format("Not yet: {} are content mods Port can carry over, {} need mod support Varneth "
                                    "does not have yet (machines, menus, behaviour, mobs, dimensions, client "
                                    "features), {} are not sorted yet (not identified, or waiting on other mods or "
                                    "other work).",
                                    summary.ready, summary.blocked, summary.later));
    }
    if (summary.partial > 0) {
        lines.push_back("Partial means part of a mod came over, but something is left out, differs from the original "
                        "or has not been checked yet.");
    }
    return lines;
}

// A row's plain words with what it still waits on.
std::string plain_words_cell(CoverageRow const& row) {
    // Works on a copy, so the stored sentence stays free of the waiting text and coverage.json
    // keeps the count as a separate member.
    auto plain = row.plain;
    if (row.waiting == 1) {
        plain += " It also waits for 1 mod it depends on that is not ported yet.";
    } else if (row.waiting > 1) {
        plain += fmt::format(" It also waits for {} mods it depends on that are not ported yet.", row.waiting);
    }
    return plain;
}

}  // namespace

// Builds the whole report as one string: headline, three count tables, then the list of rows.
std::string render_coverage_md(std::string const& title, std::span<CoverageRow const> rows) {
    auto text = fmt::format("# Coverage: {}\n\n", title);
    auto summary = coverage_summary(rows);
    // A port with nothing but packs or mods that need no porting has a total of 0, and "0 of 0
    // mods" would say nothing, so the summary is left out.
    if (summary.total > 0) {
        auto lines = summary_lines(summary);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            text += i == 0 ? fmt::format("**{}**\n\n", lines[i]) : lines[i] + "\n\n";
        }
        text += "The tables below use the technical terms; the last column of the list says the same in plain "
                "words.\n\n";
    }
    // The explicit return type matters: without it the lambda would return a string by value and
    // would not convert to the function pointer count_table takes.
    text += count_table("class", rows, [](CoverageRow const& r) -> std::string const& { return r.mod_class; }) + "\n";
    text += count_table("tier", rows, [](CoverageRow const& r) -> std::string const& { return r.tier; }) + "\n";
    text += count_table("licence", rows, [](CoverageRow const& r) -> std::string const& { return r.license_kind; }) +
            "\n";
    text += "Ports stay local. Only permissive or copyleft ports could ever be published, and only after Tamsel asks "
            "the authors.\n\n";
    text += "| mod | class | tier | licence | status | why | in plain words |\n|---|---|---|---|---|---|---|\n";
    std::vector<CoverageRow const*> sorted;
    // Sorts pointers so that the caller's rows keep their order and no strings are copied. They
    // point into rows and are not used after this function returns.
    for (auto const& row : rows) sorted.push_back(&row);
    // Groups by status in enum order, then by key. Rows equal in both keep their given order, so
    // repeated runs over the same input produce the same file.
    std::stable_sort(sorted.begin(), sorted.end(), [](CoverageRow const* a, CoverageRow const* b) {
        return a->status != b->status ? a->status < b->status : a->key < b->key;
    });
    for (auto const* row : sorted) {
        // Licence, reason and plain words are free text and go through cell, because a stray pipe
        // in them would shift the columns.
        text += fmt::format("| {} | {} | {} | {} | {} | {} | {} |\n", row->key, row->mod_class, row->tier,
                            cell(row->license), coverage_status_text(row->status), cell(row->reason),
                            cell(plain_words_cell(*row)));
    }
    return text;
}

// Loads both inputs before writing, so a missing or invalid one leaves the existing reports
// untouched. The JSON goes first: if writing coverage.md then fails, coverage.json already holds
// the new rows. Success returns the rows to the caller.
Result<std::vector<CoverageRow>> write_coverage(fs::path const& port, Progress const& progress) {
    auto pack = TRY(load_pack(port / "pack.json"));
    auto inventory = TRY(load_inventory(port / "inventory.json"));
    auto rows = coverage_rows(port, inventory);
    TRY(write_port_file(port / "coverage.json", write_coverage_json(rows)));
    auto title = pack_title(pack);
    if (auto written = base::write_file_atomic(port / "coverage.md", render_coverage_md(title, rows),
                                               {.failure_text = FailureText::ReasonOnly});
        !written) {
        return fail("coverage.md: {}", written.error());
    }
    auto counts = count_coverage(rows);
    std::string list;
    // Joins the counts in status order. Five rows with one ported, two partial and two not yet
    // give ("ported", 1), ("partial", 2), ("not yet", 2), ("not needed", 0).
    for (std::size_t i = 0; i < counts.by_status.size(); ++i) {
        list += fmt::format("{}(\"{}\", {})", i == 0 ? "" : ", ", k_status_texts[i], counts.by_status[i]);
    }
    progress(fmt::format("{}: {} files: [{}]", title, counts.rows, list));
    return rows;
}

}  // namespace varneth::port::pipeline
