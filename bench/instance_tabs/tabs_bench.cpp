// Times what the instance tabs read off the UI thread, on a generated game folder: the
// console's tail of a 10 MiB log beside `tail -n 2000` of the same file in the same run
// (target within 2x), and the lists of 400 installed mods, 60 worlds and 2,000
// screenshots. Each read runs nine times; the median is printed with the peak memory
// the process reached.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "bench_report/bench_report.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "game/game_log/game_logs.hpp"
#include "game/instances/screenshots.hpp"
#include "game/worlds/worlds.hpp"
#include "game_files/nbt.hpp"

namespace {

namespace fs = std::filesystem;
using namespace varneth;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `run` nine times and returns times[4] of the sorted list, with four runs on either side, so
// one slow outlier can't shift the result much. The first failing run ends it with -1, which
// callers must test for before using the figure.
double median_seconds(std::function<bool()> const& run) {
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (!run()) return -1;
        times.push_back(seconds_since(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool write_log(fs::path const& path, std::size_t size) {
    std::string text;
    // Stops at the first line that reaches `size`, so the log overshoots by less than one line.
    // The run of dots grows from 10 to 79 and starts again, which gives the lines uneven lengths.
    for (std::size_t line = 0; text.size() < size; ++line) {
        text += "[12:00:" + std::to_string(line % 60) + "] [Render thread/INFO]: Loaded chunk " + std::to_string(line) +
                std::string(10 + line % 70, '.') + "\n";
    }
    return base::write_file_atomic(path, text).has_value();
}

bool write_worlds(fs::path const& saves, int count) {
    using core::NbtCompound;
    using core::NbtValue;
    // Each world gets a gzipped level.dat, with its fields under a `Data` compound, and four
    // region files of 4096 bytes. The regions are filler and hold no real chunks.
    for (int i = 0; i < count; ++i) {
        NbtCompound data;
        data.insert_or_assign(core::nbt_string_from_text("LevelName"), core::nbt_string_from_text("World " + std::to_string(i)));
        // Adding `i` gives each world its own time, so no two tie on it.
        data.insert_or_assign(core::nbt_string_from_text("LastPlayed"), NbtValue(std::int64_t{1'700'000'000'000} + i));
        data.insert_or_assign(core::nbt_string_from_text("GameType"), NbtValue(std::int32_t{i % 3}));
        NbtCompound root;
        root.insert_or_assign(core::nbt_string_from_text("Data"), NbtValue(std::move(data)));
        auto world = saves / ("world-" + std::to_string(i));
        fs::create_directories(world / "region");
        if (!core::write_nbt_file(world / "level.dat", {{}, NbtValue(std::move(root))}, core::NbtCompression::Gzip,
                                  core::k_nbt_limits)) {
            return false;
        }
        for (int r = 0; r < 4; ++r) {
            if (!base::write_file_atomic(world / "region" / ("r." + std::to_string(r) + ".0.mca"), std::string(4096, 'r'))) {
                return false;
            }
        }
    }
    return true;
}

bool write_screenshots(fs::path const& folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        // The number isn't padded, so names run from 12.00.0 to 12.00.1999. The content is 64
        // filler bytes, not a PNG image.
        if (!base::write_file_atomic(folder / ("2024-06-01_12.00." + std::to_string(i) + ".png"), std::string(64, 'p'))) {
            return false;
        }
    }
    return true;
}

bool write_mods(fs::path const& home, int count) {
    fs::create_directories(home / "mods");
    std::vector<mod_browser::Entry> entries;
    for (int i = 0; i < count; ++i) {
        mod_browser::Entry entry;
        entry.project = "P" + std::to_string(i);
        entry.slug = "mod-" + std::to_string(i);
        entry.title = "Mod " + std::to_string(i);
        entry.version = "v" + std::to_string(i);
        entry.number = "1.0." + std::to_string(i);
        // Relative to `home`: the same string goes into the record and, joined to `home`, says
        // where the jar is written, so the two agree.
        entry.file = "mods/mod-" + std::to_string(i) + ".jar";
        // A filler of fixed length, not computed from the jar's bytes.
        entry.checksum = std::string(40, 'a');
        entry.page = "https://example.invalid/mod/" + std::to_string(i);
        if (!base::write_file_atomic(home / entry.file, std::string(128, 'j'))) return false;
        entries.push_back(std::move(entry));
    }
    return mod_browser::write_installed(home, entries).has_value();
}

}  // namespace

int main() {
    // The process id keeps runs that overlap in separate folders.
    auto root = fs::temp_directory_path() / ("varneth-instance-tabs-bench-" + std::to_string(getpid()));
    auto game = root / "game";
    auto log = game / "logs" / "latest.log";
    fs::create_directories(log.parent_path());
    // The chain stops at the first writer that fails, and what was written so far is removed
    // below.
    if (!write_log(log, 10u << 20) || !write_worlds(game / "saves", 60) || !write_screenshots(game / "screenshots", 2000) ||
        !write_mods(game, 400)) {
        std::fprintf(stderr, "could not write the game folder under %s\n", root.c_str());
        fs::remove_all(root);
        return 1;
    }
    // The quotes keep a path with spaces in one piece. Output goes to /dev/null, so no terminal is
    // timed, but the floor does include starting the shell and `tail`.
    auto command = "tail -n 2000 '" + log.string() + "' > /dev/null";
    double floor = median_seconds([&] { return std::system(command.c_str()) == 0; });
    std::size_t kept = 0;
    double tail = median_seconds([&] {
        auto read = game_log::read_log_tail(log, std::nullopt);
        // Overwritten by each run, so the count checked at the end is the last run's.
        kept = read ? read->lines.size() : 0;
        return read.has_value();
    });
    std::size_t mods = 0, worlds_listed = 0, shots = 0;
    // The three list reads report success whatever they find; a short list shows up in the counts
    // compared at the end instead.
    double mods_time = median_seconds([&] {
        mods = mod_browser::read_installed(game).size();
        return true;
    });
    double worlds_time = median_seconds([&] {
        worlds_listed = worlds::list_worlds(game).size();
        return true;
    });
    double shots_time = median_seconds([&] {
        shots = instances::list_screenshots(game).size();
        return true;
    });
    // One figure for the whole process, so it also covers generating the folder, where `write_log`
    // holds the entire log in one string.
    long peak = bench_report::peak_resident_kib();
    fs::remove_all(root);

    std::printf("tail -n 2000 of 10 MiB: %.4f s\n", floor);
    // A failed floor is -1 and is printed as 0.00x instead of being divided by.
    std::printf("console tail: %.4f s (%.2fx, target 2x), %zu lines\n", tail, floor > 0 ? tail / floor : 0.0, kept);
    std::printf("installed mods (%zu): %.4f s\n", mods, mods_time);
    std::printf("worlds (%zu): %.4f s\n", worlds_listed, worlds_time);
    std::printf("screenshots (%zu): %.4f s\n", shots, shots_time);
    std::printf("peak memory: %.1f MiB\n", peak / 1024.0);
    // The exit code depends on complete results and on both tail timings having succeeded. The 2x
    // target is only printed; missing it doesn't fail the run.
    bool whole = kept == game_log::k_log_tail_lines && mods == 400 && worlds_listed == 60 && shots == 2000;
    return whole && floor >= 0 && tail >= 0 ? 0 : 1;
}
