// Times the build log viewer's read of the last 2000 lines of a generated 256 MiB log
// beside `tail -n 2000` of the same file in the same run, and prints the extra memory
// the read took. Targets (release build): within 2x of tail, under 4 MiB more memory.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_report/bench_report.hpp"
#include "window/mods/build_log/build_log.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Lines as a build writes them, of varying length, written a block at a time so the
// generator itself holds little memory.
bool write_log(std::string const& path, std::size_t size) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::string block;
    std::size_t written = 0;
    for (std::size_t line = 0; written < size; ++line) {
        block += "Compiling crate-" + std::to_string(line) + " v0.1." + std::to_string(line % 97) + " (" +
                 std::string(20 + line % 80, 'x') + ")\n";
        if (block.size() >= (1u << 20)) {
            written += std::fwrite(block.data(), 1, block.size(), out);
            block.clear();
        }
    }
    written += std::fwrite(block.data(), 1, block.size(), out);
    return std::fclose(out) == 0;
}

}  // namespace

int main() {
    auto path = (std::filesystem::temp_directory_path() / ("varneth-build-log-bench-" + std::to_string(getpid()))).string();
    if (!write_log(path, 256u << 20)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    if (std::system(("tail -n 2000 '" + path + "' > /dev/null").c_str()) != 0) {
        std::fprintf(stderr, "tail failed\n");
        std::filesystem::remove(path);
        return 1;
    }
    double floor = seconds_since(start);

    long memory_before = varneth::bench_report::peak_resident_kib();
    start = std::chrono::steady_clock::now();
    auto log = varneth::build_log::read_build_log_tail(path);
    double read_time = seconds_since(start);
    long memory_more = varneth::bench_report::peak_resident_kib() - memory_before;
    std::filesystem::remove(path);

    auto const* loaded = std::get_if<varneth::build_log::log_state::Loaded>(&log);
    std::printf("log: 256 MiB, %zu lines kept%s\n", loaded ? loaded->lines.size() : 0, loaded ? "" : " (READ FAILED)");
    std::printf("tail -n 2000: %.4f s\n", floor);
    std::printf("viewer read: %.4f s (%.2fx, target 2x)\n", read_time, read_time / floor);
    std::printf("memory: %.2f MiB more (target under 4)\n", memory_more / 1024.0);
    return loaded && loaded->lines.size() == varneth::build_log::k_shown_lines ? 0 : 1;
}
