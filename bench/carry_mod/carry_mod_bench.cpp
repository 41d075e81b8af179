// The carry of one content mod into a Varneth mod package, from the terminal or timed.
//
//   carry_mod --jar JAR --out DIR
//     carries the mod in JAR into DIR (DIR/carry, DIR/outside, DIR/carry-report.json)
//     as the port does for a mod alone, checks the package as the launcher loads it and
//     prints the report's path.
//   carry_mod [--scratch DIR]
//     makes a 300 MB jar (20,000 data files: recipes, loot tables, models, worldgen,
//     200 structures with pools and processor lists, and textures) and prints the
//     median of 5 carries and the carry's peak memory beside `unzip -o` of the same jar
//     into a tmpfs folder. Targets: under 2x unzip's time, memory under 64 MiB plus
//     the largest entry.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../bench_measure.hpp"
#include "archives/zip_writer.hpp"
#include "base/process.hpp"
#include "mod_package/files/package_layout.hpp"
#include "port_pack/carry/carry_report.hpp"
#include "port_pack/carry/one_mod/harness.hpp"
#include "port_pack/carry/one_mod/one_mod.hpp"
#include "port_pack/jar_info.hpp"

namespace fs = std::filesystem;
using namespace varneth;

namespace {

namespace carry = port_pack::carry;

// A mod carried alone: only the game's namespace and its own are known.
carry::CarryInputs alone(std::string own) {
    return {.namespace_known = [own](std::string_view name) { return name == "minecraft" || name == own; },
            .pack_namespace = [](std::string_view) { return false; }};
}

int carry_jar(fs::path const& jar, fs::path const& out) {
    auto info = port_pack::read_jar_info(jar);
    if (!info) {
        std::fprintf(stderr, "%s\n", info.error().c_str());
        return 1;
    }
    auto report = carry::carry_mod(jar, *info, out, alone(info->mod_id));
    if (!report) {
        std::fprintf(stderr, "%s\n", report.error().c_str());
        return 1;
    }
    if (auto checked = mod_package::files::check_package_layout(out / "carry"); !checked) {
        std::fprintf(stderr, "%s: %s\n", (out / "carry").c_str(), checked.error().c_str());
        return 1;
    }
    auto harness = carry::run_carry_harness(out);
    if (!harness) {
        std::fprintf(stderr, "%s\n", harness.error().c_str());
        return 1;
    }
    std::printf("%s\n", carry::carry_summary(info->mod_id, *report).c_str());
    std::printf("%s\n", (out / "carry-report.json").c_str());
    std::printf("%s\n%s\n", carry::harness_summary(*harness).c_str(), (out / "harness" / "result.json").c_str());
    return harness->passed() ? 0 : 1;
}

std::string padded_json(std::string head, std::size_t size) {
    // A description field fills the file up to about `size` bytes.
    head.pop_back();
    head += ",\"description\":\"" + std::string(size > head.size() + 20 ? size - head.size() - 20 : 0, 'x') + "\"}";
    return head;
}

Result<void> make_jar(fs::path const& jar) {
    auto writer = TRY(archives::ZipWriter::create_file(jar));
    TRY(writer->add("META-INF/neoforge.mods.toml",
                    "modLoader=\"javafml\"\nloaderVersion=\"[1,)\"\nlicense=\"MIT\"\n[[mods]]\nmodId=\"bench\"\n"
                    "version=\"1.0\"\ndisplayName=\"Bench\"\n"));
    int files = 0;
    auto add = [&](std::string const& name, std::string bytes) -> Result<void> {
        ++files;
        return writer->add(name, std::move(bytes));
    };
    for (int i = 0; i < 6000; ++i) {
        TRY(add("data/bench/recipe/r" + std::to_string(i) + ".json",
                padded_json(R"({"type":"minecraft:crafting_shapeless","ingredients":[{"item":"minecraft:stick"}],)"
                            R"("result":{"id":"minecraft:stick","count":2}})",
                            4000)));
    }
    for (int i = 0; i < 5000; ++i) {
        TRY(add("data/bench/loot_table/blocks/b" + std::to_string(i) + ".json",
                padded_json(R"({"type":"minecraft:block","pools":[{"rolls":1,"entries":[{"type":"minecraft:item",)"
                            R"("name":"minecraft:stone","functions":[{"function":"minecraft:set_count","count":2}]}],)"
                            R"("conditions":[{"condition":"minecraft:survives_explosion"}]}]})",
                            4000)));
    }
    for (int i = 0; i < 4000; ++i) {
        TRY(add("assets/bench/models/block/m" + std::to_string(i) + ".json",
                padded_json(R"({"parent":"minecraft:block/cube_all","textures":{"all":"bench:block/t0"}})", 3000)));
    }
    for (int i = 0; i < 1600; ++i) {
        auto n = std::to_string(i);
        TRY(add("data/bench/worldgen/biome/b" + n + ".json",
                padded_json(R"({"temperature":0.5,"downfall":0.5,"has_precipitation":true,"effects":{"sky_color":7907327,)"
                            R"("fog_color":12638463,"water_color":4159204,"water_fog_color":329011},)"
                            R"("spawners":{"monster":[{"type":"minecraft:zombie","weight":95,"minCount":4,"maxCount":4}]},)"
                            R"("spawn_costs":{},"carvers":{"air":["minecraft:cave"]},"features":[]})",
                            6000)));
        TRY(add("data/bench/worldgen/configured_feature/f" + n + ".json",
                padded_json(R"({"type":"minecraft:ore","config":{"size":9,"discard_chance_on_air_exposure":0,)"
                            R"("targets":[{"target":{"predicate_type":"minecraft:tag_match","tag":"minecraft:stone_ore_replaceables"},)"
                            R"("state":{"Name":"minecraft:iron_ore"}}]}})",
                            3000)));
        TRY(add("data/bench/worldgen/placed_feature/p" + n + ".json",
                padded_json(R"({"feature":"bench:f)" + n + R"(","placement":[{"type":"minecraft:count","count":10},)"
                            R"({"type":"minecraft:in_square"},{"type":"minecraft:biome"}]})",
                            3000)));
    }
    std::mt19937_64 random(1);
    for (int i = 0; i < 200; ++i) {
        auto n = std::to_string(i);
        TRY(add("data/bench/worldgen/structure/s" + n + ".json",
                R"({"type":"minecraft:jigsaw","biomes":"#minecraft:is_overworld","step":"surface_structures",)"
                R"("spawn_overrides":{},"start_pool":"bench:p)" + n + R"(","size":7,"max_distance_from_center":80,)"
                R"("start_height":{"absolute":0},"project_start_to_heightmap":"WORLD_SURFACE_WG","use_expand_hack":false})"));
        TRY(add("data/bench/worldgen/template_pool/p" + n + ".json",
                R"({"fallback":"minecraft:empty","elements":[{"weight":1,"element":{"element_type":"minecraft:single_pool_element",)"
                R"("location":"bench:s)" + n + R"(","projection":"rigid","processors":"bench:l)" + n + R"("}}]})"));
        TRY(add("data/bench/worldgen/processor_list/l" + n + ".json",
                R"({"processors":[{"processor_type":"minecraft:rule","rules":[{"input_predicate":{"predicate_type":)"
                R"("minecraft:random_block_match","block":"minecraft:cobblestone","probability":0.2},)"
                R"("location_predicate":{"predicate_type":"minecraft:always_true"},"output_state":{"Name":"minecraft:mossy_cobblestone"}}]},)"
                R"({"processor_type":"repurposed_structures:structure_void_processor"}]})"));
        // A structure file's bytes: random, as compressed NBT is.
        std::string nbt(48 * 1024, '\0');
        for (auto& byte : nbt) byte = static_cast<char>(random());
        TRY(add("data/bench/structure/s" + n + ".nbt", std::move(nbt)));
    }
    // Textures fill the jar to its size; they don't count among the data files.
    for (int i = 0; i < 200; ++i) {
        std::string png(1 << 20, '\0');
        for (auto& byte : png) byte = static_cast<char>(random());
        png.replace(0, 8, "\x89PNG\r\n\x1a\n");
        TRY(writer->add("assets/bench/textures/block/t" + std::to_string(i) + ".png", std::move(png)));
    }
    TRY(writer->finish());
    std::printf("jar: %d data files, %.1f MiB\n", files, static_cast<double>(fs::file_size(jar)) / (1 << 20));
    return {};
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// The carry's own runs in a child, so its peak memory is the carry's alone.
int carry_runs(fs::path const& jar, fs::path const& out) {
    auto info = port_pack::read_jar_info(jar);
    if (!info) {
        std::fprintf(stderr, "%s\n", info.error().c_str());
        return 1;
    }
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        auto report = carry::carry_mod(jar, *info, out, alone(info->mod_id));
        runs.push_back(bench::seconds_since(start));
        if (!report) {
            std::fprintf(stderr, "%s\n", report.error().c_str());
            return 1;
        }
    }
    std::printf("carry_mod: median %.3f s of 5\n", median(runs));
    std::printf("carry peak memory: %.1f MiB\n", static_cast<double>(bench::max_resident_kib()) / 1024);
    return 0;
}

int timed(fs::path const& scratch) {
    fs::create_directories(scratch);
    auto jar = scratch / "bench.jar";
    if (auto made = make_jar(jar); !made) {
        std::fprintf(stderr, "%s\n", made.error().c_str());
        return 1;
    }
    // A fresh process, so its peak memory is the carry's and not the jar maker's.
    auto carried = base::run_capture({.program = fs::read_symlink("/proc/self/exe").string(),
                                      .args = {"--carry-runs", jar.string(), (scratch / "carried").string()}});
    if (!carried || carried->status.code != 0) {
        std::fprintf(stderr, "the carry failed: %s\n", carried ? carried->stderr_text.c_str() : carried.error().c_str());
        return 1;
    }
    std::printf("%s", carried->stdout_text.c_str());

    auto unpacked = scratch / "unzipped";
    std::vector<double> theirs;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        auto ran = base::run_capture({.program = "unzip", .args = {"-o", "-q", jar.string(), "-d", unpacked.string()}});
        theirs.push_back(bench::seconds_since(start));
        if (!ran || ran->status.code != 0) {
            std::fprintf(stderr, "unzip failed: %s\n", ran ? ran->stderr_text.c_str() : ran.error().c_str());
            return 1;
        }
    }
    std::printf("unzip -o:  median %.3f s of 5\n", median(theirs));
    std::printf("largest entry: 1.0 MiB\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--jar" && args[2] == "--out") return carry_jar(args[1], args[3]);
    if (args.size() == 3 && args[0] == "--carry-runs") return carry_runs(args[1], args[2]);
    if (args.empty() || (args.size() == 2 && args[0] == "--scratch")) {
        // tmpfs, so the carry and unzip are timed writing to memory alike.
        fs::path scratch = args.empty() ? fs::path("/dev/shm/carry-mod-bench") : fs::path(args[1]);
        fs::remove_all(scratch);
        int status = timed(scratch);
        fs::remove_all(scratch);
        return status;
    }
    std::fprintf(stderr, "usage: carry_mod --jar JAR --out DIR | carry_mod [--scratch DIR]\n");
    return 2;
}
