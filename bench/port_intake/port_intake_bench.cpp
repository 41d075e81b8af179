// Times reading 100 generated mod jars the way the port reads them (the jar's metadata
// and census, then every class through the class scan) beside `unzip -t` of the same
// jars in the same run, and prints the peak memory. The jars hold 20,000 classes that
// javac builds once (200 a jar) and 5,000 data files. Targets: no slower than
// `unzip -t`, peak memory under 100 MiB.
// Run: port-intake [scratch folder]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archives/zip_writer.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "port_pack/archive_entries.hpp"
#include "port_pack/class_scan.hpp"
#include "port_pack/jar_info.hpp"
#include "archives/zip_intake.hpp"

namespace fs = std::filesystem;
using namespace varneth;

namespace {

// Compiles one set of classes with javac, packs it into many jars that differ in their mod id,
// then reads those jars twice: first in this process through read_jar_info, open_zip_checked and
// scan_classes, then with one unzip process per jar. Generation comes before the first clock and
// memory reading, so its time is left out and its memory shows up as the "before" figure. The
// scratch folder holds sources, class files and jars, and is wiped at both ends of a successful
// run.
constexpr int k_jars = 100;
constexpr int k_classes = 200;
constexpr int k_data_files = 50;

// Creates the parent folders first, because an ofstream can't, and the package paths are nested.
void write(fs::path const& path, std::string const& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// 200 classes of some size: blocks with behaviour, items, plain helpers.
std::vector<std::pair<std::string, std::string>> compile_classes(fs::path const& scratch) {
    std::vector<std::string> args = {"-d", (scratch / "out").string()};
    // Writes a source file and queues its path, so that a single javac call compiles everything
    // and the generated classes can refer to Block.
    auto add = [&](std::string const& path, std::string const& source) {
        write(scratch / "src" / path, source);
        args.push_back((scratch / "src" / path).string());
    };
    // A stub superclass under Minecraft's own package name, so the mod classes compile without the
    // game. Its class file is not among those returned.
    add("net/minecraft/world/level/block/Block.java",
        "package net.minecraft.world.level.block; public class Block { public Object getShape() { return null; } }");
    for (int i = 0; i < k_classes; ++i) {
        std::string body;
        for (int m = 0; m < 12; ++m) {
            // The multiplier changes with m, so the twelve methods of a class have different
            // bodies: work0 adds i * 1, work11 adds i * 12.
            body += "public int work" + std::to_string(m) + "(int x) { int s = 0; for (int i = 0; i < x; ++i) { s += i * " +
                    std::to_string(m + 1) + "; } return s; }\n";
        }
        add("mod/C" + std::to_string(i) + ".java",
            "package mod; public class C" + std::to_string(i) + " extends net.minecraft.world.level.block.Block {\n" +
                body + "}\n");
    }
    auto built = base::run_capture({.program = "javac", .args = args});
    if (!built || built->status.code != 0) {
        std::fprintf(stderr, "javac failed: %s\n", built ? built->stderr_text.c_str() : built.error().c_str());
        std::exit(1);
    }
    std::vector<std::pair<std::string, std::string>> classes;
    for (int i = 0; i < k_classes; ++i) {
        // The name is both the path below javac's output folder and the entry name in the jar.
        auto name = "mod/C" + std::to_string(i) + ".class";
        classes.emplace_back(name, base::read_whole_file(scratch / "out" / name).value());
    }
    return classes;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    fs::path scratch = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "varneth-port-intake-bench";
    // Deletes whatever the folder held, including one given as an argument, so pass a folder with
    // nothing worth keeping. It also clears what a failed run left behind, since the early returns
    // skip the final removal.
    fs::remove_all(scratch);
    fs::create_directories(scratch / "jars");
    auto classes = compile_classes(scratch);
    std::vector<fs::path> jars;
    for (int j = 0; j < k_jars; ++j) {
        std::vector<std::pair<std::string, std::string>> entries = {
            {"META-INF/mods.toml", "license = \"MIT\"\n[[mods]]\nmodId = \"m" + std::to_string(j) + "\"\n"},
            {"pack.mcmeta", "{}"}};
        // Copied for each jar because the loop below moves the bytes into the writer; moving from
        // classes itself would leave later jars with empty entries. A jar ends up with 2 + 200 +
        // 50 = 252 entries.
        for (auto const& entry : classes) {
            entries.push_back(entry);
        }
        for (int d = 0; d < k_data_files; ++d) {
            entries.emplace_back("data/m/recipe/r" + std::to_string(d) + ".json", "{\"type\": \"minecraft:crafting\"}");
        }
        jars.push_back(scratch / "jars" / ("m" + std::to_string(j) + ".jar"));
        auto writer = archives::ZipWriter::create_file(jars.back()).value();
        for (auto& [name, bytes] : entries) {
            if (auto added = writer->add(name, std::move(bytes)); !added) {
                std::fprintf(stderr, "%s\n", added.error().c_str());
                return 1;
            }
        }
        if (auto finished = writer->finish(); !finished) {
            std::fprintf(stderr, "%s\n", finished.error().c_str());
            return 1;
        }
    }

    // The peak never goes down, so this reading carries the cost of building the jars, and the
    // later one can't be lower.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    auto start = std::chrono::steady_clock::now();
    std::uint64_t scanned = 0;
    for (auto const& jar : jars) {
        auto info = port_pack::read_jar_info(jar);
        auto archive = archives::open_zip_checked(jar);
        if (!info || !archive) {
            // At least one of the two failed; if info is good, the error must be the archive's.
            std::fprintf(stderr, "%s\n", info ? archive.error().c_str() : info.error().c_str());
            return 1;
        }
        std::vector<std::string> files;
        // Declared inside the loop, so every jar starts with a full 1 GiB budget; the cap passed
        // for one entry is 16 MiB.
        std::uint64_t budget = 1ull << 30;
        for (std::size_t i = 0; i < (*archive)->size(); ++i) {
            if ((*archive)->name(i).ends_with(".class")) {
                // Holds the class bytes of one jar at a time, as files is destroyed before the
                // next jar is opened.
                files.push_back(port_pack::read_entry_capped(**archive, i, 16u << 20, budget).value());
            }
        }
        scanned += port_pack::scan_classes(files).classes;
    }
    auto ours = seconds_since(start);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);

    start = std::chrono::steady_clock::now();
    for (auto const& jar : jars) {
        // Starting a process per jar is part of the time measured for unzip.
        auto tested = base::run_capture({.program = "unzip", .args = {"-tqq", jar.string()}});
        if (!tested || tested->status.code != 0) {
            std::fprintf(stderr, "unzip -t failed on %s\n", jar.c_str());
            return 1;
        }
    }
    auto unzip = seconds_since(start);
    std::printf("read_jar_info + scan_classes: %.3f s for %d jars (%llu classes)\n", ours, k_jars,
                static_cast<unsigned long long>(scanned));
    std::printf("unzip -t:                     %.3f s\n", unzip);
    // ru_maxrss is in KiB on Linux, so dividing by 1024 gives MiB.
    std::printf("peak memory:                  %.1f MiB (%.1f MiB before reading)\n", after.ru_maxrss / 1024.0,
                before.ru_maxrss / 1024.0);
    fs::remove_all(scratch);
    return 0;
}
