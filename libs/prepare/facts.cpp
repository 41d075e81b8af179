/*
 * Fills the prepared output folder from the game's two jars by running Java exporters, the data
 * generator and jar copies. Exporter steps compare the previous record with the current input
 * digests and the output on disk, and run again when they disagree. write_prepared_resources
 * drives it: it writes the block tags, digests the exporter sources, hands the tasks to the pool,
 * derives block flags and biome parameters from what the tasks left, and writes the new record
 * last. The tasks share one PrepareContext and both open jars, and return stamps that are merged
 * by key into that record.
 */
#include "prepare/facts.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "base/relative_path.hpp"
#include "base/text.hpp"
#include "base/unicode.hpp"
#include "prepare/assets.hpp"
#include "prepare/client_import.hpp"
#include "prepare/exporters.hpp"
#include "prepare/files.hpp"
#include "prepare/jar.hpp"
#include "prepare/jobs.hpp"
#include "prepare/libraries.hpp"
#include "prepare/pool.hpp"
#include "prepare/prepared_record.hpp"
#include "prepare/stamps.hpp"
#include "prepare/survival.hpp"
#include "prepare/path_checks.hpp"

namespace varneth::prepare {

namespace {

// --- Record helpers --------------------------------------------------------------

pyjson::Value const* previous(PrepareContext const& run, std::string_view key) {
    // Null means the previous record has no such key; callers have to tell that apart from a key
    // whose recorded value differs.
    return run.previous_resources.get(key);
}

// An absent key counts as different, so with an empty previous record a step that asks this runs.
bool previous_equals(PrepareContext const& run, std::string_view key, pyjson::Value const& value) {
    auto const* recorded = previous(run, key);
    return recorded != nullptr && *recorded == value;
}

// The previous record and the current inputs agree on `key`: both absent, or equal.
bool inputs_agree(PrepareContext const& run, std::string_view key) {
    auto const* before = previous(run, key);
    auto const* now = run.resources_stamp.get(key);
    // Two absent digests count as agreement and one absent digest as a change. A key that neither
    // side knows therefore doesn't force a rerun by itself.
    if (before == nullptr || now == nullptr) {
        return before == nullptr && now == nullptr;
    }
    return *before == *now;
}

// The previous record holds `key` equal to the output file's digest now.
Result<bool> output_matches(PrepareContext const& run, std::string_view key, std::string_view name) {
    // A missing file is an ordinary "no" that makes the step run. An error while digesting a file
    // that does exist goes to the caller as a failure instead.
    if (!path_exists(run.output / name)) {
        return false;
    }
    auto const* recorded = previous(run, key);
    return recorded != nullptr && *recorded == TRY(output_digest(run, name));
}

// Digests the named exporter sources. The result is both compared with the previous record and
// written to the new one, so an edit to a listed source makes the steps that depend on it run
// again.
Result<pyjson::Value> source_stamp(PrepareContext const& run, std::vector<std::string> const& names) {
    std::vector<fs::path> files;
    for (auto const& name : names) {
        files.push_back(run.parity_source_path(name));
    }
    return relative_digests(run.root, files);
}

// --- Exporter runs ---------------------------------------------------------------

struct Exporters {
    std::string label;
    // Class names without the .java ending, unlike the source names given to source_stamp.
    std::vector<std::string> names;
    // A Java heap size such as "512M" or "1G".
    std::string heap;
    std::vector<std::string> arguments;
    fs::path classes;
    fs::path log;
};

// The slot is a parameter because block exports can run on ServerBlocks while the other server
// exports use Server. The classpath comes from the context, so callers can't pair a server run
// with the client's libraries.
Result<void> run_server(PrepareContext& run, WorkerKind slot, Exporters const& e) {
    return run_exporters(run, {.client_side = false,
                               .slot = slot,
                               .label = e.label,
                               .game_classpath = run.server_classpath,
                               .classes_folder = e.classes,
                               .names = e.names,
                               .heap = e.heap,
                               .arguments = e.arguments,
                               .log = e.log});
}

// Client runs have a single slot, so unlike run_server this takes none.
Result<void> run_client(PrepareContext& run, Exporters const& e) {
    return run_exporters(run, {.client_side = true,
                               .slot = WorkerKind::Client,
                               .label = e.label,
                               .game_classpath = run.client_classpath,
                               .classes_folder = e.classes,
                               .names = e.names,
                               .heap = e.heap,
                               .arguments = e.arguments,
                               .log = e.log});
}

// Each pair is a name in the work folder, then a name in the output folder. The first copy that
// fails ends the loop, and the files copied before it stay in the output.
Result<void> copy_results(fs::path const& work, fs::path const& output,
                          std::vector<std::pair<std::string, std::string>> const& copies) {
    for (auto const& [from, to] : copies) {
        TRY(prepare::copy_file(work / from, output / to));
    }
    return {};
}

// An oracle export in its own working folder under the work folder.
struct OracleExport {
    std::string label;
    // Relative to run.local. Exports that use the same file names, such as tags.json and
    // catalog.json, need different folders here.
    std::string folder;
    std::vector<std::string> oracles;
    // Passed ahead of the work folder on the command line: "export" for most callers in this code,
    // "generate" for the collision shapes.
    std::string first_argument;
    // Renames on the way out. The health export's catalog.json becomes damage-catalog.json, while
    // the movement export's catalog.json becomes attributes.json, so the two don't collide in the
    // shared output folder.
    std::vector<std::pair<std::string, std::string>> copies;
};

// Runs an export in three steps: write the input files, run the exporters, copy the results out.
Result<void> run_oracle_export(PrepareContext& run, OracleExport const& e,
                               std::vector<std::pair<std::string, pyjson::Value>> const& inputs) {
    fs::path work = run.local / e.folder;
    TRY(base::create_folders(work));
    // The exporter is told the folder and not the input names, so the inputs must be on disk under
    // the expected names before it starts.
    for (auto const& [name, value] : inputs) {
        TRY(write_json_file(work / name, value));
    }
    TRY(run_server(run, WorkerKind::Server,
                   {e.label, e.oracles, "768M", {e.first_argument, display_text(work)}, work / "classes", work / "export.log"}));
    // Reached only when the run succeeded, so a failed export leaves the earlier output files as
    // they were.
    return copy_results(work, run.output, e.copies);
}

// --- The two jars ----------------------------------------------------------------

// Both jars, opened once for every step that reads them: opening one reads its whole
// central directory, which for the game's jars takes longer than most steps.
struct GameJars {
    Jar server;
    Jar client;
};

Result<GameJars> open_game_jars(PrepareContext const& run) {
    std::vector<fs::path> paths = {run.server_jar, run.client_jar};
    // The results are taken by position, so the order of the paths above decides which jar is
    // which: index 0 is the server and index 1 the client.
    auto jars = TRY(pool::map(paths, [](fs::path const& path) { return open_jar(path); }));
    return GameJars{std::move(jars[0]), std::move(jars[1])};
}

// --- Facts task ------------------------------------------------------------------

struct FactsInputs {
    pyjson::Value motion_stamp;
    pyjson::Value health_stamp;
    pyjson::Value collision_stamp;
    pyjson::Value render_stamp;
    // The tags shared by both jars, written as tags.json into the work folders of the movement and
    // the face visibility exports.
    pyjson::Value block_tags;
    // True when a separate task runs the block exports; export_facts then leaves them out so that
    // they don't run twice.
    bool blocks_in_parallel = false;
};

// These three lists serve both the check in export_facts and the digests written to the record.
// They have to name the files the matching export copies out: an output left off its list would go
// unchecked, and a listed file that no export writes has no digest to record.
std::vector<std::string> const k_motion_files = {"movement-properties.nbt", "attributes.json",
                                                 "landing-definitions.json"};
std::vector<std::string> const k_health_files = {"damage-types.json", "damage-tags.json", "damage-catalog.json",
                                                 "player-float-ids.json"};
std::vector<std::string> const k_render_files = {"render-definitions.json", "occlusion.nbt"};

// Fills in what the plain server exporters have in common: one source file, the server jar as the
// input that matters, a 1G heap and no extra arguments. A step that differs in one of these builds
// its ExportStep directly, as the creative inventory does.
ExportStep generic_step(std::string name, std::string output, std::string source, std::string stamp_key,
                        std::string classes, std::string log) {
    return {std::move(name), std::move(output), {std::move(source)}, std::move(stamp_key), "server_sha256",
            std::move(classes), "1G", {}, std::move(log)};
}

// Tells whether the tags changed since the previous record. This works because
// write_prepared_resources rewrites block-tags.json from the jars before the tasks start, so the
// digest on disk is that of the current tags.
Result<bool> block_tags_current(PrepareContext const& run) {
    return output_matches(run, "block_tags_sha256", "block-tags.json");
}

// Runs the server exports one after another, each guarded by its own check, and returns the source
// stamps of the generic steps. The stamps for motion, health, collision and render aren't in the
// list, since the caller already holds them.
Result<StampList> export_facts(PrepareContext& run, FactsInputs const& in, GameJars const& jars) {
    // Block states.
    run.tick();
    // Block states depend on all the current inputs, not on one digest. The loop walks the current
    // keys alone, because the previous record also holds output digests and exporter stamps that
    // have no counterpart among the inputs.
    bool inputs_unchanged = true;
    if (auto const* members = run.resources_stamp.as_object()) {
        for (auto const& [key, value] : *members) {
            if (!previous_equals(run, key, value)) {
                inputs_unchanged = false;
                break;
            }
        }
    }
    // The digest check also catches a facts.json that was deleted or changed after it was
    // recorded, even when no input moved.
    if (!inputs_unchanged || !TRY(output_matches(run, "facts_sha256", "facts.json"))) {
        TRY(run_server(run, WorkerKind::Server,
                       {"block states", {"VanillaHeightmapOracle"}, "512M", {"export", display_text(run.output / "facts.json")},
                        run.output / "classes", run.output / "export.log"}));
    }

    run.tick();
    // The checks short-circuit from left to right, so the output files are digested only once the
    // recorded stamps and the server digest already match. The tags belong here because they are
    // an input of this export.
    bool motion = previous_equals(run, "motion_exporters_sha256", in.motion_stamp) && server_digest_matches(run) &&
                  TRY(block_tags_current(run)) && TRY(outputs_match_record(run, "motion_files_sha256", k_motion_files));
    if (!motion) {
        TRY(run_oracle_export(run,
                              {"movement and attributes", "varneth-client-motion",
                               {"VanillaBlockLandingOracle", "VanillaEntityAttributeOracle"}, "export",
                               {{"movement-properties.nbt", "movement-properties.nbt"},
                                {"catalog.json", "attributes.json"},
                                {"landing-definitions.json", "landing-definitions.json"}}},
                              {{"tags.json", in.block_tags}}));
    }

    run.tick();
    bool health = previous_equals(run, "health_exporters_sha256", in.health_stamp) && server_digest_matches(run) &&
                  TRY(outputs_match_record(run, "health_files_sha256", k_health_files));
    if (!health) {
        TRY(base::create_folders(run.local / "varneth-client-health"));
        std::vector<std::pair<std::string, pyjson::Value>> inputs;
        // The health export reads the damage data as types.json and tags.json, while its outputs
        // carry the damage- prefix.
        for (auto [prefix, name] : {std::pair{"data/minecraft/damage_type/", "types.json"},
                                    std::pair{"data/minecraft/tags/damage_type/", "tags.json"}}) {
            auto from_server = TRY(jar_json_resources(jars.server, prefix));
            // One set of facts has to serve both sides, so the server's and the client's copies
            // must be equal. The comparison comes before the move below, which empties
            // from_server.
            if (!(from_server == TRY(jar_json_resources(jars.client, prefix)))) {
                return fail("Reference damage resources disagree");
            }
            inputs.emplace_back(name, std::move(from_server));
        }
        TRY(run_oracle_export(run,
                              {"damage and health", "varneth-client-health",
                               {"VanillaPlayerHealthOracle", "VanillaDamageSourceOracle"}, "export",
                               {{"types.json", "damage-types.json"},
                                {"tags.json", "damage-tags.json"},
                                {"catalog.json", "damage-catalog.json"},
                                {"ids.json", "player-float-ids.json"}}},
                              inputs));
    }

    run.tick();
    bool collision = previous_equals(run, "collision_exporters_sha256", in.collision_stamp) &&
                     server_digest_matches(run) && TRY(output_matches(run, "collision_sha256", "cached-collision.nbt"));
    if (!collision) {
        TRY(run_oracle_export(run,
                              {"collision shapes", "varneth-client-collision", {"VanillaCollisionOracle"}, "generate",
                               {{"cached-collision.nbt", "cached-collision.nbt"}}},
                              {}));
    }

    run.tick();
    // Like the movement export, this one is fed the block tags, so changed tags make it run again
    // even when the jar and the exporter sources are the same.
    bool render = previous_equals(run, "render_exporters_sha256", in.render_stamp) && server_digest_matches(run) &&
                  TRY(block_tags_current(run)) && TRY(outputs_match_record(run, "render_files_sha256", k_render_files));
    if (!render) {
        TRY(run_oracle_export(run,
                              {"face visibility", "varneth-client-render", {"VanillaFaceVisibilityOracle"}, "export",
                               {{"definitions.json", "render-definitions.json"}, {"occlusion.nbt", "occlusion.nbt"}}},
                              {{"tags.json", in.block_tags}}));
    }

    // Each entry gives a display name, the output, the source, the record key, the classes folder
    // and the log. The record key must also appear in the list near the end of
    // write_prepared_resources, or the stamp is returned but not recorded.
    std::vector<ExportStep> const steps = {
        generic_step("gameplay facts", "gameplay-facts.json", "VanillaGameplayFactsExporter.java",
                     "gameplay_exporters_sha256", "gameplay-facts/classes", "gameplay-export.log"),
        generic_step("entity types", "entity-types.json", "VanillaEntityTypesExporter.java",
                     "entity_types_exporters_sha256", "entity-types/classes", "entity-types-export.log"),
        generic_step("block behaviours", "block-behaviours.json", "VanillaBlockBehaviourExporter.java",
                     "behaviour_exporters_sha256", "block-behaviours/classes", "behaviour-export.log"),
        generic_step("datafix tables", "datafix-tables.json", "VanillaDataFixTablesExporter.java",
                     "datafix_exporters_sha256", "datafix-tables/classes", "datafix-export.log"),
    };
    StampList stamps;
    for (auto const& step : steps) {
        run.tick();
        // The stamp is added whether the step ran or kept its output, because the new record is
        // built from scratch and needs the value either way.
        stamps.emplace_back(step.stamp_key, TRY(run_export_step(run, step)));
    }
    // With few jobs the block exports run here, on this task's own slot, rather than as a fifth
    // task.
    if (!in.blocks_in_parallel) {
        TRY(export_block_behaviour(run, WorkerKind::Server));
    }
    stop_exporter_worker(run, WorkerKind::Server);
    return stamps;
}

// --- Client model task -----------------------------------------------------------

Result<StampList> export_client_models(PrepareContext& run, pyjson::Value const& model_stamp, pyjson::Value const& command_stamp) {
    run.tick();
    // Kept when the exporter sources, the client jar's digest and the digest of model-states.json
    // all match the record.
    bool bindings = previous_equals(run, "model_state_exporters_sha256", model_stamp) &&
                    inputs_agree(run, "client_sha256") &&
                    TRY(output_matches(run, "model_states_sha256", "model-states.json"));
    if (!bindings) {
        TRY(run_client(run, {"model bindings", {"VanillaBlockStateBindingOracle"}, "512M",
                             {"export", display_text(run.output / "model-states.json")}, run.output / "client-classes",
                             run.output / "model-state-export.log"}));
    }
    StampList stamps;
    run.tick();
    stamps.emplace_back("entity_model_exporters_sha256",
                        TRY(run_export_step(run, {"entity models", "entity-models.json", {"VanillaEntityModelExporter.java"},
                                                  "entity_model_exporters_sha256", "client_sha256",
                                                  "entity-models/classes", "1G", {}, "entity-model-export.log"})));
    run.tick();
    stamps.emplace_back("mob_data_exporters_sha256",
                        TRY(run_export_step(run, {"mob data", "mob-data.json", {"VanillaMobDataExporter.java"},
                                                  "mob_data_exporters_sha256", "client_sha256", "mob-data/classes",
                                                  "1G", {display_text(run.client_jar)}, "mob-data-export.log"})));
    // The last client export of this task is done; what follows uses the server slot.
    stop_exporter_worker(run, WorkerKind::Client);

    run.tick();
    // No digest of command-registries.json is recorded, so the check asks that it can be read as
    // JSON and that the exporter sources and the server jar are unchanged. An edited file that
    // still parses is kept.
    bool commands = previous_equals(run, "command_registries_exporters_sha256", command_stamp) &&
                    is_readable_json(run.output / "command-registries.json") && inputs_agree(run, "server_sha256");
    if (!commands) {
        fs::path work = run.local / "command-registries";
        TRY(run_server(run, WorkerKind::Server,
                       {"command registries", {"VanillaCommandParseOracle"}, "1G", {"registries", display_text(work)},
                        work / "classes", run.output / "command-registries-export.log"}));
        // The exporter writes to its work folder and the result is carried over after it succeeds,
        // so a failed run doesn't replace the registries already in the output.
        TRY(write_file(run.output / "command-registries.json", TRY(base::read_whole_file(work / "registries.json"))));
    }
    return stamps;
}

// --- Data generator task ---------------------------------------------------------

Result<void> build_items(fs::path const& reports, fs::path const& output) {
    auto items = pyjson::Value::object();
    for (auto const& entry : TRY(sorted_dir_entries(reports / "minecraft/components/item"))) {
        if (!entry.has_extension()) {
            return fail("{} has no extension", entry.string());
        }
        auto report = TRY(read_json_file(entry));
        auto const* components = report.get("components");
        if (components == nullptr) {
            return fail("{} has no components", entry.string());
        }
        // The id comes from the file name: stone.json becomes "minecraft:stone". Entries arrive
        // sorted, which keeps the order of the keys the same between runs.
        items.insert("minecraft:" + entry.stem().string(), *components);
    }
    return write_file(output / "items.json", pyjson::to_string(items, pyjson::k_default_style));
}

// Runs the data generator when one of its three main files is missing or the server jar changed,
// then exports the creative inventory as an ordinary step.
Result<StampList> export_vanilla_reports(PrepareContext& run, fs::path const& artifacts) {
    run.tick();
    fs::path datagen = run.local / "datagen";
    fs::path reports = datagen / "out/reports";
    // The three files have to exist but aren't read or digested here, so a changed one is kept
    // while the server digest agrees.
    bool current = path_exists(run.output / "items.json") && path_exists(run.output / "registries.json") &&
                   path_exists(run.output / "commands.json") && inputs_agree(run, "server_sha256");
    if (!current) {
        run.log("Running vanilla's data generator reports");
        auto start = std::chrono::steady_clock::now();
        TRY(base::create_folders(datagen));
        fs::path log_path = datagen / "datagen.log";
        auto log = TRY(create_file(log_path));
        std::vector<std::string> arguments;
        // Two ways to start the same main class. With the server's classpath at hand it is named
        // directly; otherwise the bundled server jar is launched and a system property tells its
        // bundler which class to run. That property has to stand before -jar, since what follows
        // the jar is passed to the program.
        if (run.datagen_on_classpath) {
            arguments = {"-cp", run.server_classpath, "net.minecraft.data.Main", "--reports", "--output", "out"};
        } else {
            arguments = {"-DbundlerMainClass=net.minecraft.data.Main", "-jar", display_text(artifacts / "jars/server.jar"),
                         "--reports", "--output", "out"};
        }
        // The output argument is the relative name "out", which ends up under the datagen folder
        // given here. The reports path above is built on that.
        auto ran = run.jdk.java(arguments, datagen, log.get(), run.run_limits);
        if (!ran) {
            // The generator's own messages go to the log, so the error names that file as well as
            // the reason.
            return fail("{} in the data generator; see {}", ran.error(), log_path.string());
        }
        TRY(prepare::copy_file(reports / "registries.json", run.output / "registries.json"));
        TRY(prepare::copy_file(reports / "commands.json", run.output / "commands.json"));
        TRY(build_items(reports, run.output));
        TRY(base::create_folders(run.output / "biome-parameters"));
        // These tables are picked up again by write_biome_parameters once the tasks are done,
        // which copies them into the world generator's folder.
        for (auto const& entry : TRY(sorted_dir_entries(reports / "biome_parameters/minecraft"))) {
            TRY(prepare::copy_file(entry, run.output / "biome-parameters" / entry.filename()));
        }
        run.log(fmt::format("Ran the data generator{}", elapsed_suffix(start)));
    }
    for (auto name : {"registries.json", "commands.json"}) {
        if (path_exists(reports / name) && (!path_exists(run.output / name) || !inputs_agree(run, "server_sha256"))) {
            TRY(prepare::copy_file(reports / name, run.output / name));
        }
    }
    run.tick();
    // Two sources count towards the stamp, but the first one names the class to run. An edit to
    // ParityData.java alone is enough to repeat the export.
    auto creative = TRY(run_export_step(
        run, {"the creative inventory", "creative-inventory.json", {"VanillaCreativeTabsExporter.java", "ParityData.java"},
              "creative_exporters_sha256", "server_sha256", "creative-inventory/classes", "2G", {}, "creative-export.log"}));
    return StampList{{"creative_exporters_sha256", std::move(creative)}};
}

// --- Client copy and world generator's bundle ------------------------------------

bool is_client_resource(std::string_view name) {
    if (name.ends_with('/')) {
        return false;
    }
    return (name.size() >= 7 && name.starts_with("assets/")) || (name.size() >= 5 && name.starts_with("data/")) ||
           name == "pack.png";
}

// The bundle is built from the two jars alone, so their digests and this step's version
// decide whether a bundle on disk is still the one a rebuild would write. The version
// changes whenever the step writes anything differently.
constexpr std::int64_t k_worldgen_bundle_step = 1;
constexpr std::string_view k_worldgen_stamp = "worldgen-stamp.json";

// Both digest keys are put in even when a digest is unknown, with null as the value.
// worldgen_bundle_current relies on that when it looks them up without testing for a missing key.
pyjson::Value worldgen_bundle_inputs(PrepareContext const& run) {
    auto jar = [&](std::string_view key) {
        auto const* found = run.resources_stamp.get(key);
        return found == nullptr ? pyjson::Value::null() : *found;
    };
    return pyjson::Value::object({{"step", pyjson::Value::integer(k_worldgen_bundle_step)},
                                  {"client_sha256", jar("client_sha256")},
                                  {"server_sha256", jar("server_sha256")}});
}

// The stamp beside the output names these inputs and every file the bundle wrote, each
// with the digest it has now. Anything unreadable, missing or different means a rebuild.
bool worldgen_bundle_current(PrepareContext const& run, pyjson::Value const& inputs) {
    // Two unknown digests would compare equal, so a jar without a digest has to mean a rebuild
    // before the stamp is even read.
    if (inputs.get("client_sha256")->as_str() == nullptr || inputs.get("server_sha256")->as_str() == nullptr) {
        return false;
    }
    auto stamp = read_json_file(run.output / k_worldgen_stamp);
    if (!stamp || stamp->as_object() == nullptr) {
        return false;
    }
    auto const* recorded_inputs = stamp->get("inputs");
    auto const* outputs = stamp->get("outputs");
    if (recorded_inputs == nullptr || !(*recorded_inputs == inputs) || outputs == nullptr ||
        outputs->as_object() == nullptr) {
        return false;
    }
    // Checking the files the stamp lists would accept a stamp that lists too few, so each kind
    // must be present by name first.
    for (auto const& kind : k_worldgen_kinds) {
        if (outputs->get(fmt::format("worldgen/{}.json", kind.key)) == nullptr) {
            return false;
        }
    }
    std::vector<std::pair<std::string, std::string>> files;
    for (auto const& [name, value] : *outputs->as_object()) {
        auto const* expected = value.as_str();
        // The names come from a file on disk and are about to be joined to the output folder, so
        // one that isn't a plain relative path rejects the stamp.
        if (expected == nullptr || !safe_relative_path(name.view())) {
            return false;
        }
        files.emplace_back(std::string(name.view()), std::string(expected->view()));
    }
    auto same = pool::map(files, [&](std::pair<std::string, std::string> const& file) -> Result<bool> {
        // A file that can't be hashed counts as different rather than as an error, so a deleted
        // output leads to a rebuild and doesn't stop the preparation.
        auto now = hash_file(run.output / file.first, "sha256");
        return now && *now == file.second;
    });
    return same && std::all_of(same->begin(), same->end(), [](bool equal) { return equal; });
}

// Writes the structures and the 19 kinds, then the stamp naming what they were built
// from. The old stamp goes first, so a rebuild cut short leaves none behind.
Result<void> rebuild_worldgen_bundle(PrepareContext& run, GameJars const& jars, pyjson::Value const& inputs) {
    std::error_code gone;
    // Removing a stamp that doesn't exist sets no error, so a first build passes. A stamp that
    // can't be removed stops the rebuild, as it would otherwise describe files that are about to
    // change.
    fs::remove(run.output / k_worldgen_stamp, gone);
    if (gone) {
        return fail("{}: {}", (run.output / k_worldgen_stamp).string(), gone.message());
    }
    fs::path bundle = run.output / "worldgen";
    TRY(base::create_folders(bundle));
    auto const& server = jars.server;
    std::vector<std::string> structures;
    std::vector<std::string> written;
    // Structure names come from the jar listing, so the stamp covers exactly the files this server
    // jar holds. Folder entries are handed to the extraction too but have no digest, which is why
    // they stay out of the written list.
    for (auto const& name : jar_entry_names(server)) {
        if (name.starts_with(k_structure_prefix)) {
            structures.push_back(name);
            if (!name.ends_with('/')) {
                written.push_back("worldgen/structure/minecraft/" + name.substr(k_structure_prefix.size()));
            }
        }
    }
    TRY(pool::map(structures, [&](std::string const& entry) { return extract_structure(server, bundle, entry); }));
    TRY(pool::map(std::span<WorldgenKind const>(k_worldgen_kinds),
                  [&](WorldgenKind const& kind) { return compare_worldgen_kind(server, jars.client, bundle, kind); }));
    for (auto const& kind : k_worldgen_kinds) {
        written.push_back(fmt::format("worldgen/{}.json", kind.key));
    }
    // Digests are taken from disk after both pool runs have finished. Taken earlier, they could
    // miss files or describe old ones, and the next check would then rebuild for nothing.
    auto outputs = TRY(files_stamp(run, written));
    return write_json_file(run.output / k_worldgen_stamp,
                      pyjson::Value::object({{"inputs", inputs}, {"outputs", std::move(outputs)}}));
}

// Copies the client's resources, brings the world generator's bundle up to date, and returns the
// data version and the resource count for the record.
Result<StampList> write_worldgen_bundle(PrepareContext& run, ResearchLock const& lock,
                                        std::optional<fs::path> const& minecraft_dir, GameJars const& jars) {
    run.tick();
    run.log("Copying the client's assets and data");
    auto start = std::chrono::steady_clock::now();
    std::optional<std::string> folder;
    if (minecraft_dir) {
        folder = minecraft_dir->string();
    }
    // The asset objects only add optional groups: a store that can't be opened leaves them to Play, named below.
    auto copy = open_asset_copy(run.root, run.output, folder, run.overrides, run.log);
    auto const& client = jars.client;
    // Parsed before anything is copied, so a client jar with a missing or malformed version.json
    // fails early.
    auto version = TRY(pyjson::parse(TRY(read_jar_text(client, "version.json"))));
    std::vector<EntryGroup> groups;
    std::map<std::string, std::size_t> group_of;
    std::int64_t resource_files = 0;
    for (auto const& name : jar_entry_names(client)) {
        if (!is_client_resource(name)) {
            continue;
        }
        // One bad entry name fails the whole copy instead of being skipped, since the name is
        // joined to the output folder below.
        if (!safe_relative_path(name)) {
            return fail("Invalid resource path");
        }
        // Counted before the check for files already placed, so the recorded number depends on the
        // jar and not on how much this run had to copy.
        ++resource_files;
        if (copy && TRY(asset_already_placed(*copy, name))) {
            continue;
        }
        // Names equal once lower-cased share one job: on a folder that ignores case they are one file.
        auto lower = base::unicode::lower(name, base::unicode::LowerRules::Root);
        // groups.size() is the index the next group will get. With no groups yet, "assets/A.png"
        // takes index 0 and appends a group; "assets/a.png" then finds 0 and joins it, and the
        // next new name takes 1. The insert must come before emplace_back, or the index would be
        // one too high.
        auto [at, added] = group_of.try_emplace(lower, groups.size());
        if (added) {
            groups.emplace_back();
        }
        groups[at->second].emplace_back(name, run.output / name);
    }
    TRY(pool::map(groups, [&](EntryGroup const& group) { return copy_entry_group(client, group); }));
    // Both branches report through the same function: with the open store it imports the optional
    // groups, without one it is given the reason.
    if (copy) {
        import_optional_assets(&*copy, run.log);
    } else {
        import_optional_assets(copy.error(), run.log);
    }
    run.log(fmt::format("Copied the client's assets and data{}", elapsed_suffix(start)));

    run.log("Writing the world generator's bundle");
    start = std::chrono::steady_clock::now();
    auto inputs = worldgen_bundle_inputs(run);
    if (worldgen_bundle_current(run, inputs)) {
        run.log(fmt::format("Kept the world generator's bundle, built from the same jars{}", elapsed_suffix(start)));
    } else {
        TRY(rebuild_worldgen_bundle(run, jars, inputs));
        run.log(fmt::format("Wrote the world generator's bundle{}", elapsed_suffix(start)));
    }
    (void)lock;
    // The engine can't load data of a version it doesn't know, so a client jar that
    // doesn't say which one it is stops the preparation before anything is recorded.
    auto const* world_version = version.get("world_version");
    if (world_version == nullptr) {
        return fail("version.json has no world_version");
    }
    return StampList{{"data_version", *world_version},
                     {"resource_files", pyjson::Value::integer(resource_files)}};
}

}  // namespace

// --- Public operations -----------------------------------------------------------

Result<pyjson::Value> run_export_step(PrepareContext& run, ExportStep const& step) {
    fs::path output = run.output / step.output;
    auto stamp = TRY(source_stamp(run, step.sources));
    // Three things must hold: the sources match the record, the output parses as JSON, and the jar
    // named by jar_key has the recorded digest. The output's own digest isn't compared.
    bool current = previous_equals(run, step.stamp_key, stamp) && is_readable_json(output) &&
                   inputs_agree(run, step.jar_key);
    if (current) {
        return stamp;
    }
    // Drops the five characters of ".java" from the first source to get the class name:
    // "VanillaMobDataExporter.java" has 27 characters and leaves the 22 of
    // "VanillaMobDataExporter". The source list must therefore not be empty, and its first name
    // must end that way.
    std::string name = step.sources.front().substr(0, step.sources.front().size() - 5);
    std::vector<std::string> arguments = {display_text(output)};
    arguments.insert(arguments.end(), step.extra_arguments.begin(), step.extra_arguments.end());
    Exporters exporters{step.name, {name}, step.heap, arguments, run.local / step.classes, run.output / step.log};
    // The jar a step depends on also decides the side it runs on; a key other than client_sha256
    // means the server.
    if (step.jar_key == "client_sha256") {
        TRY(run_client(run, exporters));
    } else {
        TRY(run_server(run, WorkerKind::Server, exporters));
    }
    return stamp;
}

// Supplies the block tables and the structure blocks. Unlike the other exports it keeps its own
// stamp files in the work folders, so its results aren't looked up in the previous record. The
// slot lets it run inside the facts task or beside it.
Result<void> export_block_behaviour(PrepareContext& run, WorkerKind slot) {
    auto const* server = run.resources_stamp.get("server_sha256");
    // A new exporter key, another server jar or another preparer release changes this value and so
    // outdates both stamps below. An unknown server digest is stored as null.
    auto block_stamp = pyjson::Value::object({
        {"exporters", pyjson::Value::string(TRY(exporters::key(run.root)))},
        {"server_sha256", server == nullptr ? pyjson::Value::null() : *server},
        {"preparer", pyjson::Value::string(std::string(k_preparer_release))},
    });
    std::vector<std::string> const files = {"block-properties.nbt",   "cached-collision.nbt",
                                            "cached-support.nbt",     "survival-rules.json",
                                            "survival-extra-definitions.json", "placement-definitions.json"};
    fs::path parity = run.local / "rust-simple-block-parity";
    fs::path source = parity;
    // A complete set in the first folder is used as it stands, with no export and no stamp check.
    // If even one of the six files is missing there, all six come from the exporter's folder, so
    // the two sets are never mixed.
    if (!std::all_of(files.begin(), files.end(), [&](std::string const& f) { return path_exists(parity / f); })) {
        source = run.local / "varneth-client-block-behavior";
        if (!stamp_is_current(run, source / "stamp.json", block_stamp, files, source)) {
            TRY(run_server(run, slot, {"block behavior", {"VanillaSimpleBlockOracle"}, "1G", {"export", display_text(source)},
                                       source / "classes", source / "export.log"}));
            // survival-rules.json isn't taken from the exporter directly: it is worked out here
            // from three files the exporter leaves, and has to exist before the stamp that lists
            // it is written.
            auto classes = TRY(read_json_file(source / "survival-classes.json"));
            auto placement = TRY(read_json_file(source / "survival-placement-classes.json"));
            auto support = TRY(read_json_file(source / "survival-support-tags.json"));
            auto rules = TRY(survival_rules(classes, placement, support));
            TRY(write_file(source / "survival-rules.json", pyjson::to_string(rules, pyjson::k_compact_style)));
            // Written last, so a run that fails earlier doesn't leave a stamp for this set that
            // claims it is finished.
            TRY(write_stamp(run, source / "stamp.json", block_stamp, files, source));
        }
    }
    fs::path blocks = run.output / "worldgen/blocks";
    TRY(base::create_folders(blocks));
    // The copies are made on each call, also when the source was kept, which restores files
    // deleted from the output.
    for (auto const& file : files) {
        TRY(prepare::copy_file(source / file, blocks / file));
    }
    fs::path structures = run.local / "varneth-client-structures";
    std::vector<std::string> const list = {"structure-blocks.json"};
    if (!stamp_is_current(run, structures / "stamp.json", block_stamp, list, structures)) {
        TRY(run_server(run, slot, {"structure blocks", {"VanillaStructureBlockExporter"}, "1G",
                                   {display_text(structures / "structure-blocks.json")}, structures / "classes",
                                   structures / "export.log"}));
        TRY(write_stamp(run, structures / "stamp.json", block_stamp, list, structures));
    }
    return {};
}

// Gives one entry for each state in the same order, so a position in the result matches the
// position in the facts. The value must be an array, which write_biome_parameters checks before
// calling.
Result<pyjson::Value> derive_block_flags(pyjson::Value const& states) {
    pyjson::Array flags;
    for (auto const& state : *states.as_array()) {
        flags.push_back(TRY(block_state_pair(state)));
    }
    return pyjson::Value::array(std::move(flags));
}

// Needs facts.json from the facts task and the tables from the data generator task, so it has to
// run after the pool has finished.
Result<void> write_biome_parameters(PrepareContext& run) {
    auto facts = TRY(read_json_file(run.output / "facts.json"));
    auto const* states = facts.get("states");
    if (states == nullptr || states->as_array() == nullptr) {
        return fail("facts.json has no states");
    }
    fs::path worldgen = run.output / "worldgen";
    TRY(write_file(worldgen / "block_flags.json",
                   pyjson::to_string(TRY(derive_block_flags(*states)), pyjson::k_compact_style)));
    fs::path biomes = worldgen / "biome_parameters";
    TRY(base::create_folders(biomes));
    // The first folder that holds overworld.json wins, and the loop returns without looking at the
    // second. The output folder comes first, ahead of the generator's own reports.
    for (auto const& folder : {run.output / "biome-parameters", run.local / "datagen/out/reports/biome_parameters/minecraft"}) {
        if (!path_exists(folder / "overworld.json")) {
            continue;
        }
        for (auto const& entry : TRY(sorted_dir_entries(folder))) {
            if (is_plain_json_file(entry)) {
                TRY(prepare::copy_file(entry, biomes / entry.filename()));
            }
        }
        return {};
    }
    // Reached when neither folder has the tables. A single presets.json can stand in for them;
    // without it there is nothing to generate biomes from, so the preparation fails.
    fs::path presets = run.local / "rust-material-stage-parity/presets.json";
    if (path_exists(presets)) {
        return prepare::copy_file(presets, biomes / "presets.json");
    }
    return fail("No multi-noise biome parameter tables; run the data generator reports");
}

namespace {

// The block exports as a task of their own, on the slot no other task uses.
Result<StampList> export_blocks_in_parallel(PrepareContext& run) {
    // The worker is stopped once both block exports are done. The list returned is empty because
    // these exports keep their stamps beside their files.
    TRY(export_block_behaviour(run, WorkerKind::ServerBlocks));
    stop_exporter_worker(run, WorkerKind::ServerBlocks);
    return StampList{};
}

}  // namespace

// The whole preparation in order: shared inputs, parallel tasks, derived files, record. An error
// at any stage returns before the record is written, so the new one describes a run that finished.
Result<void> write_prepared_resources(PrepareContext& run, ResearchLock const& lock, std::optional<fs::path> const& minecraft_dir) {
    run.tick();
    auto jars = TRY(open_game_jars(run));
    auto block_tags = TRY(jar_json_resources(jars.server, "data/minecraft/tags/block/"));
    // The exports take a single set of tags for both sides, so a difference between the jars stops
    // the run before any exporter starts.
    if (!(block_tags == TRY(jar_json_resources(jars.client, "data/minecraft/tags/block/")))) {
        return fail("Reference block tags disagree");
    }
    // Must come before the tasks: block_tags_current digests this file to find out whether the
    // tags changed.
    TRY(write_json_file(run.output / "block-tags.json", block_tags));

    // A stamp may cover more sources than the classes a run names. The movement stamp lists the
    // heightmap and collision sources too, so an edit there repeats the movement export although
    // neither class is named in it.
    auto model_stamp = TRY(source_stamp(run, {"VanillaBlockStateBindingOracle.java", "VanillaCuboidModelOracle.java"}));
    auto collision_stamp = TRY(source_stamp(run, {"VanillaCollisionOracle.java"}));
    auto motion_stamp = TRY(source_stamp(run, {"VanillaMovementRegistryOracle.java", "VanillaEntityAttributeOracle.java",
                                               "VanillaBlockLandingOracle.java", "VanillaHeightmapOracle.java",
                                               "VanillaCollisionOracle.java"}));
    auto health_stamp = TRY(source_stamp(run, {"VanillaDamageSourceOracle.java", "VanillaPlayerHealthOracle.java",
                                               "VanillaEntityAttributeOracle.java"}));
    auto render_stamp = TRY(source_stamp(run, {"VanillaFaceVisibilityOracle.java", "VanillaCollisionOracle.java",
                                               "VanillaHeightmapOracle.java"}));
    auto command_stamp = TRY(source_stamp(run, {"VanillaCommandParseOracle.java"}));

    // With six or more jobs the block exports become a fifth task on their own slot. With five or
    // fewer they run at the end of the facts task.
    bool blocks_in_parallel = pool::jobs() > 5;
    FactsInputs facts{motion_stamp, health_stamp, collision_stamp, render_stamp, block_tags, blocks_in_parallel};
    // The tasks capture by reference, so the stamps, the facts inputs and the jars have to outlive
    // the pool run below.
    std::vector<std::function<Result<StampList>()>> tasks = {
        [&] { return export_facts(run, facts, jars); },
        [&] { return export_client_models(run, model_stamp, command_stamp); },
        [&] { return export_vanilla_reports(run, lock.local); },
        [&] { return write_worldgen_bundle(run, lock, minecraft_dir, jars); },
    };
    if (blocks_in_parallel) {
        tasks.push_back([&] { return export_blocks_in_parallel(run); });
    }
    StampList results;
    // If a task fails, this returns its error and nothing is recorded. Otherwise the lists are
    // joined into one, and the stamps are found by key, so the order of the tasks doesn't matter.
    for (auto& list : TRY(pool::run_all(tasks))) {
        results.insert(results.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    }
    run.tick();
    TRY(write_biome_parameters(run));
    run.tick();

    pyjson::Object record = {{"schema", pyjson::Value::integer(std::int64_t{7})}};
    // The input digests go into the record under their own names, since previous_equals and
    // inputs_agree look up the same key on both sides.
    if (auto const* inputs = run.resources_stamp.as_object()) {
        record.insert(record.end(), inputs->begin(), inputs->end());
    }
    // These keys must be spelled as in the checks above. A key renamed on one side alone would be
    // absent from the lookup, and its step would run each time.
    auto add = [&](std::string key, pyjson::Value value) { record.emplace_back(std::move(key), std::move(value)); };
    add("health_exporters_sha256", health_stamp);
    // File digests are taken now, after the tasks, so they describe what is on disk at the end,
    // whether it was rebuilt or kept.
    add("health_files_sha256", TRY(files_stamp(run, k_health_files)));
    add("motion_exporters_sha256", motion_stamp);
    add("motion_files_sha256", TRY(files_stamp(run, k_motion_files)));
    add("collision_exporters_sha256", collision_stamp);
    add("collision_sha256", TRY(output_digest(run, "cached-collision.nbt")));
    add("render_exporters_sha256", render_stamp);
    add("render_files_sha256", TRY(files_stamp(run, k_render_files)));
    add("model_state_exporters_sha256", model_stamp);
    // These stamps were computed inside run_export_step, so they come from the tasks' results
    // rather than from local values.
    for (auto key : {"gameplay_exporters_sha256", "entity_model_exporters_sha256", "creative_exporters_sha256",
                     "mob_data_exporters_sha256", "entity_types_exporters_sha256", "behaviour_exporters_sha256",
                     "datafix_exporters_sha256"}) {
        add(key, step_stamp(results, key));
    }
    add("command_registries_exporters_sha256", command_stamp);
    add("model_states_sha256", TRY(output_digest(run, "model-states.json")));
    add("data_version", step_stamp(results, "data_version"));
    add("facts_sha256", TRY(output_digest(run, "facts.json")));
    add("block_tags_sha256", TRY(output_digest(run, "block-tags.json")));
    add("resource_files", step_stamp(results, "resource_files"));
    // The last write of the preparation.
    return write_json_file(run.output / "varneth-resources.json", pyjson::Value::object(std::move(record)));
}

// Fills the service table with small adapters that turn the types of this library into the ones
// the caller's interface expects.
PrepareServices built_services() {
    return {
        .reuse_prepared_game_files = [](fs::path const& root, LogCallback const& log)
            -> Result<std::optional<GameArtifacts>> {
            auto game = TRY(reuse_imported_game(root, log));
            // Nothing to reuse is a normal answer and gives an empty optional; an error while
            // looking is passed on as a failure.
            if (!game) {
                return std::optional<GameArtifacts>();
            }
            return std::optional<GameArtifacts>(GameArtifacts{.jar_map = game->jars.jars,
                                                              .jar_sha256 = game->jars.sha256,
                                                              .manifest = game->jars.manifest,
                                                              .server_libraries = game->jars.server_classpath,
                                                              .client_libraries = game->jars.client_libraries});
        },
        .import_game_files = [](ImportRequest const& request, LogCallback const& log) -> Result<void> {
            std::optional<std::string> folder;
            if (request.minecraft_dir) {
                folder = request.minecraft_dir->string();
            }
            // A copy, because the request is const. The folder from the request fills in only
            // where the overrides name none, so an explicit override wins.
            InstallationOverrides overrides = request.overrides;
            if (request.prism_dir && overrides.prism_dir.empty()) {
                overrides.prism_dir = request.prism_dir->string();
            }
            return import_client({.root = request.root, .lock = request.lock, .minecraft_dir = folder,
                                  .overrides = overrides, .server_jar = request.server_jar},
                                 log);
        },
        .collect_game_artifacts = [](ResearchLock const& lock) -> Result<GameArtifacts> {
            // Unlike the reuse service above, this one has no empty answer: prepared files that
            // can't be loaded are an error.
            auto game = TRY(load_prepared_game(lock, lock.local));
            return GameArtifacts{.jar_map = game.jars.jars,
                                 .jar_sha256 = game.jars.sha256,
                                 .manifest = game.jars.manifest,
                                 .server_libraries = game.jars.server_classpath,
                                 .client_libraries = game.jars.client_libraries};
        },
        .classes = [](PrepareContext& run) { return exporters::classes(run); },
        .write_facts = [](PrepareContext& run, ResearchLock const& lock, std::optional<fs::path> const& minecraft_dir) {
            return write_prepared_resources(run, lock, minecraft_dir);
        },
    };
}

}  // namespace varneth::prepare
