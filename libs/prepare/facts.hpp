// The facts writer of a full preparation: runs the exporters against the game's jars
// (facts, client models, data generator reports, block behaviour), copies the client's
// assets and data, writes the world generator's bundle and the biome tables, and last
// records everything in "varneth-resources.json". Each export is skipped when the
// previous record shows that its sources, its jar and its outputs are unchanged, so a
// second preparation with the same inputs starts no exporter.
// Thread rule: runs on the preparation thread; the export tasks run side by side on
// scoped threads and share the run (whose worker slots and classes cell carry locks).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "prepare/pyjson.hpp"
#include "prepare/research_lock.hpp"
#include "prepare/run.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

using StampList = std::vector<std::pair<std::string, pyjson::Value>>;

// One exporter with one output, skipped while its stamp, jar and output are current.
struct ExportStep {
    std::string name;
    std::string output;
    std::vector<std::string> sources;
    std::string stamp_key;
    std::string jar_key;  // "server_sha256" or "client_sha256"
    std::string classes;  // below the work folder
    std::string heap;
    std::vector<std::string> extra_arguments;
    std::string log;
};

// The exporter stamp of the step's sources, fresh; the exporter runs first unless
// the step is current.
Result<pyjson::Value> run_export_step(PrepareContext& run, ExportStep const& step);

// The release of this preparer; a new one makes every block stamp stale.
inline constexpr std::string_view k_preparer_release = "5f0d9c1e7a3b8426d1e0f9a7c3b5e2d48a6f1c0b9e7d3a5f2c8b4e6d1a0f9c3b";

// The block behaviour files into output/worldgen/blocks, and the structure-block list.
Result<void> export_block_behaviour(PrepareContext& run, WorkerKind slot);
// output/worldgen/block_flags.json and the biome parameter tables.
Result<void> write_biome_parameters(PrepareContext& run);
// [state[1], state[2]] of every block state of facts.json.
Result<pyjson::Value> derive_block_flags(pyjson::Value const& states);

// The whole facts writer; last of all "varneth-resources.json" ("schema" 7, the
// current inputs, the stamps). "Reference block tags disagree" before anything is
// written when the two jars' block tags differ.
Result<void> write_prepared_resources(PrepareContext& run, ResearchLock const& lock, std::optional<fs::path> const& minecraft_dir);

// The services of a real preparation: the user's game imported and verified, the
// exporter bundle, and the facts writer above.
PrepareServices built_services();

}  // namespace varneth::prepare
