// The worldgen upgrade of data packs, from the terminal or timed.
//
//   worldgen_upgrade --pack DIR --out OUT
//     upgrades the data pack in DIR (a folder or a zip) to 26.3's layout, writes it
//     under OUT (which must not exist) and prints the upgrade's notes.
//   worldgen_upgrade [--scratch DIR]
//     generates a 3,000-file pack (200 noise settings with full routers, 1,500
//     density functions, 800 biomes, 500 features), prints the median of 10 runs of
//     the upgrade beside `jq -c .` over the same files in the same run, and the peak
//     memory beside the pack's size; then the same for reading a generated 20 MB
//     oracle facts file. Targets: under jq's time, memory under 4x the input. The
//     memory is the heap held at the step's peak (the input, every tree and what the
//     step returns), counted by the replaced operator new. The upgrade hands each
//     file on as it is made, as the port writes it, so its output is counted only
//     while it is being made.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "../bench_measure.hpp"
#include "../heap_peak.hpp"
#include "base/process.hpp"
#include "port_pack/data_pack.hpp"
#include "port_pack/oracle/facts.hpp"
#include "content/port/pipeline/datapacks.hpp"
#include "port_pack/worldgen/data_pack_upgrade.hpp"

namespace fs = std::filesystem;
using namespace varneth;
using port_pack::worldgen::Json;

namespace {

// Upgrades one pack from disk to disk. The source pack is read whole into memory first, then each
// upgraded file goes to disk from inside the callback. Returns 0 on success and 1 on any failure
// it detects, with the reason on standard error.
int upgrade_folder(fs::path const& pack, fs::path const& out) {
    // Checked before the pack is read, so a refused run does no work and files of an earlier run
    // never mix with this one's.
    if (fs::exists(out)) {
        std::fprintf(stderr, "%s already exists\n", out.c_str());
        return 1;
    }
    auto files = port_pack::read_data_pack(pack);
    if (!files) {
        std::fprintf(stderr, "%s\n", files.error().c_str());
        return 1;
    }
    // Written as the upgrade makes each file, as the port does.
    std::set<std::string> names;
    // Starts as success and then keeps the first write error, since the callback returns nothing
    // and can't report one to the upgrade.
    Result<void> written = {};
    auto report = port_pack::worldgen::upgrade_data_pack(*files, [&](std::string const& name, std::string bytes) {
        // A set, so a name handed on twice still counts as one file in the summary.
        names.insert(name);
        // After one failed write the upgrade still runs to its end, but this test skips the
        // remaining writes, so the first error is the one printed below.
        if (written) written = port::pipeline::write_pack_file(name, bytes, out);
    });
    if (!written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    auto notes = port_pack::worldgen::upgrade_notes(report);
    std::printf("%s: %zu files upgraded to 26.3 (%zu notes)\n", out.c_str(), names.size(), notes.size());
    for (auto const& note : notes) std::printf("  %s\n", note.c_str());
    return 0;
}

// One router entry: a reference to a generated density function plus an inline tree of two nested
// functions. The names step by 7 for each settings file and by 1 for each field, so neighbours
// overlap: settings 0 name f0 to f14 and settings 1 name f7 to f21. The 1500 must match the number
// of functions generated_pack makes, or some references would name no file. The highest index now
// is 199 * 7 + 14 = 1407, so the remainder doesn't wrap yet.
Json router_field(int i, int field) {
    auto name = "bench:f" + std::to_string((i * 7 + field) % 1500);
    return Json::object({{"type", "minecraft:add"},
                         {"argument1", name},
                         {"argument2", Json::object({{"type", "minecraft:interpolated"},
                                                     {"argument", Json::object({{"type", "minecraft:y_clamped_gradient"},
                                                                                {"from_y", -64},
                                                                                {"to_y", 320},
                                                                                {"from_value", 1.5},
                                                                                {"to_value", -1.5}})}})}});
}

// Builds the pack in memory as path to text. Nothing in it is random, so each run of the bench
// measures the same input. With pack.mcmeta the map holds 3,001 entries, one more than the JSON
// files counted in the usage text.
std::map<std::string, std::string> generated_pack() {
    std::map<std::string, std::string> files;
    files["pack.mcmeta"] = R"({"pack":{"pack_format":15,"description":"Generated"}})";
    char const* fields[] = {"barrier", "fluid_level_floodedness", "fluid_level_spread", "lava", "temperature",
                            "vegetation", "continents", "erosion", "depth", "ridges", "initial_density_without_jaggedness",
                            "final_density", "vein_toggle", "vein_ridged", "vein_gap"};
    for (int i = 0; i < 200; ++i) {
        Json router = Json::object();
        // The bound is written out and must equal the length of `fields`; a larger one would read
        // past the array.
        for (int f = 0; f < 15; ++f) router[fields[f]] = router_field(i, f);
        // In nlohmann's brace lists, a list made up wholly of pairs that start with a string
        // becomes an object, and other lists become arrays. So {{"level", "0"}} is an object,
        // while {"bench:b1", "x:y"} is an array of two strings. The explicit object() and array()
        // calls settle the kind where braces alone could be read either way.
        Json settings = Json::object(
            {{"sea_level", 63},
             {"ore_veins_enabled", true},
             {"noise", Json::object({{"min_y", -64}, {"height", 384}, {"size_horizontal", 1}, {"size_vertical", 2}})},
             {"default_block", Json::object({{"Name", "minecraft:stone"}})},
             {"default_fluid", Json::object({{"Name", "minecraft:water"}, {"Properties", {{"level", "0"}}}})},
             {"noise_router", router},
             {"surface_rule", Json::object({{"type", "minecraft:condition"},
                                            {"if_true", {{"type", "minecraft:biome"}, {"biome_is", {"bench:b1", "x:y"}}}},
                                            {"then_run", {{"type", "minecraft:block"},
                                                          {"result_state", {{"Name", "minecraft:grass_block"}}}}}})},
             {"spawn_target", Json::array({Json::object({{"temperature", {-1.0, 1.0}}, {"erosion", {-1.0, 1.0}},
                                                         {"depth", 0}, {"offset", 0}})})}});
        files["data/bench/worldgen/noise_settings/s" + std::to_string(i) + ".json"] = settings.dump();
    }
    // Each function names one other, as a tree about eleven deep.
    for (int i = 0; i < 1500; ++i) {
        // Halving the index always leads to a smaller one, so the references can't form a loop:
        // f1499 names f749, then f374, and so on down to f0 after eleven steps. f0 would name
        // itself, as 0 / 2 is 0, so it takes a minecraft name instead.
        Json function = Json::object(
            {{"type", "minecraft:flat_cache"},
             {"argument", Json::object({{"type", "minecraft:cache_2d"},
                                        {"argument", Json::object({{"type", "minecraft:shifted_noise"},
                                                                   {"noise", "minecraft:temperature"},
                                                                   {"xz_scale", 0.25},
                                                                   {"y_scale", 0.0},
                                                                   {"shift_x", "minecraft:shift_x"},
                                                                   {"shift_y", 0.0},
                                                                   {"shift_z", i == 0 ? std::string("minecraft:shift_z") : "bench:f" + std::to_string(i / 2)}})}})}});
        // The path has to agree with the references: "bench:f3" stands for f3.json in the
        // density_function folder of the bench namespace.
        files["data/bench/worldgen/density_function/f" + std::to_string(i) + ".json"] = function.dump();
    }
    for (int i = 0; i < 800; ++i) {
        // The content doesn't depend on i, so the 800 biomes are equal texts under different
        // names. The surface rule above refers to one of them, b1.
        Json biome = Json::object(
            {{"temperature", 0.8},
             {"downfall", 0.4},
             {"effects", {{"sky_color", 7907327}, {"fog_color", 12638463}, {"water_color", 4159204},
                          {"water_fog_color", 329011}, {"mood_sound", {{"sound", "minecraft:ambient.cave"}}}}},
             {"spawners", {{"monster", Json::array({Json::object({{"type", "minecraft:zombie"}, {"weight", 95},
                                                                  {"minCount", 4}, {"maxCount", 4}})})},
                           {"creature", Json::array()}}},
             {"spawn_costs", Json::object()},
             {"carvers", {{"air", {"minecraft:cave"}}}},
             {"features", Json::array({Json::array({"minecraft:lake_lava_underground"})})}});
        files["data/bench/worldgen/biome/b" + std::to_string(i) + ".json"] = biome.dump();
    }
    for (int i = 0; i < 500; ++i) {
        // As with the biomes, one text is repeated under 500 names.
        Json feature = Json::object(
            {{"type", "minecraft:tree"},
             {"config", {{"trunk_provider", {{"type", "minecraft:simple_state_provider"},
                                             {"state", {{"Name", "minecraft:oak_log"}, {"Properties", {{"axis", "y"}}}}}}},
                         {"dirt_provider", {{"type", "minecraft:simple_state_provider"},
                                            {"state", {{"Name", "minecraft:dirt"}}}}},
                         {"force_dirt", false},
                         {"decorators", Json::array()}}}});
        files["data/bench/worldgen/configured_feature/t" + std::to_string(i) + ".json"] = feature.dump();
    }
    return files;
}

// About 20 MB: 16,000 blocks of two states each and 26,000 items.
std::string generated_facts() {
    Json blocks = Json::object();
    for (int i = 0; i < 16000; ++i) {
        // Built once per block and copied into both of its states below, so the two differ only in
        // their key. The drop names the block itself, which makes the state's text differ from
        // block to block.
        Json state = Json::object({{"hardness", 1.5}, {"emission", 0}, {"requires_tool", true}, {"map_color_id", 11},
                                   {"sound", {{"break", "minecraft:block.stone.break"}, {"volume", 1.0}}},
                                   {"outline", Json::array({Json::array({0, 0, 0, 1, 0.5, 1})})},
                                   {"collision", Json::array({Json::array({0, 0, 0, 1, 0.5, 1})})},
                                   {"can_occlude", false},
                                   {"drops", {{"any", {{"bench:b" + std::to_string(i), 1}}}}}});
        // The state keys spell out the values listed in `properties`, and `default` has to be one
        // of those keys.
        blocks["bench:b" + std::to_string(i)] = Json::object(
            {{"class", {"bench.Slab", "net.minecraft.world.level.block.SlabBlock", "net.minecraft.world.level.block.Block"}},
             {"properties", {{"type", {"bottom", "top"}}}},
             {"default", "type=bottom"},
             {"item", "bench:b" + std::to_string(i)},
             {"explosion_resistance", 6.0},
             {"friction", 0.6},
             {"speed_factor", 1.0},
             {"jump_factor", 1.0},
             {"block_set_type", nullptr},
             {"wood_type", nullptr},
             {"states", {{"type=bottom", state}, {"type=top", state}}}});
    }
    Json items = Json::object();
    for (int i = 0; i < 26000; ++i) {
        items["bench:i" + std::to_string(i)] = Json::object(
            {{"class", "net.minecraft.world.item.Item"},
             {"max_stack_size", 64},
             {"rarity", "common"},
             {"block", nullptr},
             {"food", nullptr},
             {"components", {{"minecraft:max_stack_size", 64}, {"minecraft:rarity", "common"},
                             {"minecraft:lore", Json::array()}, {"minecraft:enchantments", {{"levels", Json::object()}}}}},
             {"enchantment_value", nullptr}});
    }
    // The trees are freed on return and only the compact text is left, so they don't weigh on the
    // heap counted later.
    return Json::object({{"blocks", blocks}, {"items", items}}).dump();
}

// Takes a copy because it sorts. For an even count it gives the upper of the two middle values,
// not their mean: of 10 runs, the sixth fastest. The list must not be empty.
double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// Measures the upgrade on the pack in memory and jq on the same texts written under `scratch`. The
// results are printed only once all runs have succeeded; if jq fails it returns 1.
int timed(fs::path const& scratch) {
    auto files = generated_pack();
    // Held as tightly as texts read from files are.
    for (auto& [path, text] : files) text.shrink_to_fit();
    std::size_t bytes = 0;
    std::vector<std::string> paths;
    for (auto const& [path, text] : files) {
        bytes += text.size();
        auto place = scratch / path;
        fs::create_directories(place.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, well before jq opens it.
        std::ofstream(place, std::ios::binary) << text;
        // Leaves pack.mcmeta out of jq's list, though its size is part of `bytes`.
        if (path.ends_with(".json")) paths.push_back(place.string());
    }
    // The upgrade as the port runs it: each file handed on as it is made, here only
    // counted where the port writes it to disk.
    std::size_t out_bytes = 0;
    // `bytes` is taken by value and freed when the call returns, so finished files don't pile up
    // in the heap that is measured below.
    auto count = [&](std::string const&, std::string bytes) { out_bytes += bytes.size(); };
    std::vector<double> ours;
    std::size_t notes = 0;
    for (int run = 0; run < 10; ++run) {
        // Reset for each run, so the total describes one upgrade and not the sum of ten.
        out_bytes = 0;
        auto start = std::chrono::steady_clock::now();
        auto report = port_pack::worldgen::upgrade_data_pack(files, count);
        // The clock is read before the notes are made and before the report is freed, so neither
        // is in the time.
        ours.push_back(bench::seconds_since(start));
        notes = port_pack::worldgen::upgrade_notes(report).size();
    }
    // Saved now because the memory run below uses the same counter and would double it.
    auto written = out_bytes;
    // One more run, its heap counted: what the caller holds (the pack) plus the peak
    // the upgrade adds on top.
    auto held_before = bench::heap_in_use();
    // Reset right before the measured run, so that the ten timed runs above don't set the peak.
    bench::reset_heap_peak();
    {
        auto report = port_pack::worldgen::upgrade_data_pack(files, count);
    }
    auto peak = bench::heap_peak();
    std::vector<double> theirs;
    for (int run = 0; run < 10; ++run) {
        std::vector<std::string> args{"-c", "."};
        // One jq process takes all the paths, so each run pays for starting it once and not once
        // per file. The time also covers collecting its output.
        args.insert(args.end(), paths.begin(), paths.end());
        auto start = std::chrono::steady_clock::now();
        auto ran = base::run_capture({.program = "jq", .args = args});
        theirs.push_back(bench::seconds_since(start));
        // Fails both when jq could not be run and when it ended with an error; the message comes
        // from whichever of the two happened.
        if (!ran || ran->status.code != 0) {
            std::fprintf(stderr, "jq failed: %s\n", ran ? ran->stderr_text.c_str() : ran.error().c_str());
            return 1;
        }
    }
    std::printf("files: %zu, %.1f MiB, %zu notes, %.1f MiB written\n", files.size(),
                static_cast<double>(bytes) / (1 << 20), notes, static_cast<double>(written) / (1 << 20));
    std::printf("upgrade_data_pack: median %.3f s of 10\n", median(ours));
    std::printf("jq -c .:         median %.3f s of 10\n", median(theirs));
    // The ratio counts the pack itself: 10 MiB of pack with 20 MiB added by the upgrade would
    // print as 3.0x.
    std::printf("peak memory: %.1f MiB held, the pack's map %.1f MiB of it (%.1fx the pack)\n",
                static_cast<double>(peak) / (1 << 20), static_cast<double>(held_before) / (1 << 20),
                static_cast<double>(peak) / static_cast<double>(bytes));
    return 0;
}

// The same comparison for one large file: parse_facts works on the text in memory, jq on a copy on
// disk. `scratch` must already exist, as opening a stream creates no folders; timed() makes it.
int timed_facts(fs::path const& scratch) {
    auto facts = generated_facts();
    facts.shrink_to_fit();
    auto facts_path = scratch / "facts.json";
    std::ofstream(facts_path, std::ios::binary) << facts;
    std::vector<double> reads;
    std::size_t blocks = 0;
    for (int run = 0; run < 10; ++run) {
        auto start = std::chrono::steady_clock::now();
        auto read = port_pack::oracle::parse_facts(facts);
        // `read` is freed at the end of the pass, after the clock has stopped, so the time is that
        // of parsing alone.
        reads.push_back(bench::seconds_since(start));
        if (!read) {
            std::fprintf(stderr, "facts: %s\n", read.error().c_str());
            return 1;
        }
        blocks = read->blocks.size();
    }
    // Mostly the facts text at this point, as the results of the timed runs are already freed.
    auto held_before = bench::heap_in_use();
    bench::reset_heap_peak();
    {
        auto read = port_pack::oracle::parse_facts(facts);
    }
    auto facts_peak = bench::heap_peak();
    std::vector<double> jq_reads;
    for (int run = 0; run < 10; ++run) {
        auto start = std::chrono::steady_clock::now();
        auto ran = base::run_capture({.program = "jq", .args = {"-c", ".", facts_path.string()}});
        jq_reads.push_back(bench::seconds_since(start));
        if (!ran || ran->status.code != 0) return 1;
    }
    std::printf("facts: %.1f MiB, %zu blocks\n", static_cast<double>(facts.size()) / (1 << 20), blocks);
    std::printf("parse_facts:     median %.3f s of 10\n", median(reads));
    std::printf("jq -c .:         median %.3f s of 10\n", median(jq_reads));
    std::printf("peak memory of parse_facts: %.1f MiB held, the text %.1f MiB of it (%.1fx the file)\n",
                static_cast<double>(facts_peak) / (1 << 20), static_cast<double>(held_before) / (1 << 20),
                static_cast<double>(facts_peak) / static_cast<double>(facts.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The options are matched by position, so --out before --pack falls through to the usage text.
    if (args.size() == 4 && args[0] == "--pack" && args[2] == "--out") return upgrade_folder(args[1], args[3]);
    if (args.empty() || (args.size() == 2 && args[0] == "--scratch")) {
        fs::path scratch = args.empty() ? fs::temp_directory_path() / "worldgen-upgrade-bench" : fs::path(args[1]);
        // The folder is deleted whole before and after the bench, so a DIR given with --scratch
        // must hold nothing worth keeping.
        fs::remove_all(scratch);
        int status = timed(scratch);
        // Runs second because it writes into the folder timed() created, and is skipped if that
        // failed. The clean-up below happens either way.
        if (status == 0) status = timed_facts(scratch);
        fs::remove_all(scratch);
        return status;
    }
    std::fprintf(stderr, "usage: worldgen_upgrade --pack DIR --out OUT | worldgen_upgrade [--scratch DIR]\n");
    return 2;
}
