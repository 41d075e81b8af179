// The NBT codec's read+write time against prismarine-nbt's on the same file, with the
// peak memory growth of each.
//
//   nbt [FILE]           times FILE, or else a 10 MiB file of about 144,000 values
//                        that tests/fixtures/nbt/make-fixtures.js --big writes into a
//                        temporary folder
//   nbt rewrite IN OUT   reads IN and writes it back with the codec (how the fixture
//                        values.varneth.nbt is made)
//
// prismarine-nbt runs under Node through bench/nbt/time-prismarine.js; it needs
// `npm ci` in tests/fixtures/nbt once. Without Node the bench prints our figures only.
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/process.hpp"
#include "game_files/nbt.hpp"

namespace {

namespace fs = std::filesystem;
using namespace varneth;

// The source tree, for the Node scripts: the nearest folder above this executable that
// holds them, since every preset builds inside the source tree; else the current folder.
// Found at run time, so the bench's object holds no path of this clone.
fs::path const& source_tree() {
    static fs::path const tree = [] {
        std::error_code error;
        fs::path executable = fs::read_symlink("/proc/self/exe", error);
        for (fs::path folder = executable.parent_path(); !error && !folder.empty(); folder = folder.parent_path()) {
            if (fs::exists(folder / "bench/nbt/time-prismarine.js")) return folder;
            if (folder == folder.root_path()) break;
        }
        return fs::current_path();
    }();
    return tree;
}

// A figure from /proc/self/status, in bytes ("VmRSS", "VmHWM").
std::uint64_t status_bytes(std::string const& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

// Starts the peak resident size afresh, so the next VmHWM is this run's own.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One read and one write of the whole file; fails loudly, since a bench of a failing
// codec would time nothing.
std::size_t read_and_write(std::string const& bytes) {
    auto read = core::nbt_read(bytes, core::k_nbt_limits);
    if (!read) {
        fmt::print(stderr, "nbt: {}\n", read.error().text());
        std::exit(1);
    }
    auto written = core::nbt_write(read->document, core::k_nbt_limits);
    if (!written) {
        fmt::print(stderr, "nbt: {}\n", written.error().text());
        std::exit(1);
    }
    return written->size();
}

int rewrite(fs::path const& in, fs::path const& out) {
    auto bytes = base::read_whole_file(in);
    if (!bytes) {
        fmt::print(stderr, "nbt: {}\n", bytes.error());
        return 1;
    }
    auto read = core::nbt_read(*bytes, core::k_nbt_limits);
    if (!read) {
        fmt::print(stderr, "nbt: {}: {}\n", in.string(), read.error().text());
        return 1;
    }
    auto written = core::nbt_write(read->document, core::k_nbt_limits);
    if (!written) {
        fmt::print(stderr, "nbt: {}\n", written.error().text());
        return 1;
    }
    if (auto stored = base::write_file_atomic(out, *written); !stored) {
        fmt::print(stderr, "nbt: {}\n", stored.error());
        return 1;
    }
    return 0;
}

// Removes the temporary folder of the generated file on the way out.
struct TempFolder {
    fs::path path;
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

std::optional<fs::path> make_big_file(fs::path const& node, TempFolder& temp) {
    char folder_template[] = "/tmp/varneth-nbt-bench-XXXXXX";
    if (!mkdtemp(folder_template)) return std::nullopt;
    fs::path folder = folder_template;
    temp.path = folder;
    auto run = base::run_capture({.program = node,
                                  .args = {(source_tree() / "tests/fixtures/nbt/make-fixtures.js").string(), "--big",
                                           folder.string()},
                                  .stdout_ = base::Stdio::Pipe,
                                  .stderr_ = base::Stdio::Pipe});
    if (!run || run->status.code != 0) {
        fmt::print(stderr, "nbt: the fixture script failed: {}\n",
                   run ? run->stderr_text : run.error());
        return std::nullopt;
    }
    fmt::print("{}", run->stdout_text);
    return folder / "big.nbt";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "rewrite") {
        if (args.size() != 3) {
            fmt::print(stderr, "usage: nbt rewrite IN OUT\n");
            return 2;
        }
        return rewrite(args[1], args[2]);
    }

    auto node = base::find_program("node");
    bool have_prismarine = node && fs::exists(source_tree() / "tests/fixtures/nbt/node_modules/prismarine-nbt");
    fs::path file;
    TempFolder temp;
    if (!args.empty()) {
        file = args[0];
    } else if (!have_prismarine) {
        fmt::print(stderr,
                   "nbt: give a file, or install Node and run `npm ci` in tests/fixtures/nbt so the "
                   "bench can make its 10 MiB file and time prismarine-nbt\n");
        return 2;
    } else {
        auto made = make_big_file(*node, temp);
        if (!made) return 1;
        file = *made;
    }

    auto loaded = base::read_whole_file(file);
    if (!loaded) {
        fmt::print(stderr, "nbt: {}\n", loaded.error());
        return 1;
    }
    std::string const& bytes = *loaded;

    // The first run on its own: its peak memory growth is the codec's, and its time is
    // what a program opening one file pays.
    reset_peak();
    std::uint64_t rss_before = status_bytes("VmRSS");
    auto start = std::chrono::steady_clock::now();
    std::size_t written = read_and_write(bytes);
    double first_ms = milliseconds_since(start);
    std::uint64_t peak_growth = status_bytes("VmHWM") - rss_before;
    if (written != bytes.size()) {
        fmt::print("note: wrote {} bytes for {} read (keys sorted, lists unwrapped)\n", written, bytes.size());
    }

    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        auto run_start = std::chrono::steady_clock::now();
        read_and_write(bytes);
        times.push_back(milliseconds_since(run_start));
    }
    std::sort(times.begin(), times.end());
    double median_ms = times[times.size() / 2];

    fmt::print("file: {} ({} bytes)\n", file.string(), bytes.size());
    fmt::print("varneth core: read+write {:.1f} ms first run, {:.1f} ms median of 20; peak memory growth {:.1f} MiB\n",
               first_ms, median_ms, peak_growth / 1048576.0);

    if (!have_prismarine) {
        fmt::print("prismarine-nbt: not measured (needs Node and `npm ci` in tests/fixtures/nbt)\n");
        return 0;
    }
    auto run = base::run_capture({.program = *node,
                                  .args = {(source_tree() / "bench/nbt/time-prismarine.js").string(), file.string()},
                                  .stdout_ = base::Stdio::Pipe,
                                  .stderr_ = base::Stdio::Pipe});
    if (!run || run->status.code != 0) {
        fmt::print(stderr, "nbt: timing prismarine-nbt failed: {}\n", run ? run->stderr_text : run.error());
        return 1;
    }
    auto figures = nlohmann::json::parse(run->stdout_text);
    double their_first = figures.at("first_ms").get<double>();
    double their_median = figures.at("median_ms").get<double>();
    fmt::print("prismarine-nbt: read+write {:.1f} ms first run, {:.1f} ms median of 5; peak memory growth {:.1f} MiB\n",
               their_first, their_median, figures.at("peak_growth_bytes").get<double>() / 1048576.0);
    fmt::print("speed-up: {:.1f}x on the first run, {:.1f}x on the medians (goal: 25x)\n", their_first / first_ms,
               their_median / median_ms);
    return 0;
}
