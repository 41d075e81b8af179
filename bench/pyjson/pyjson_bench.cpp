// The preparation JSON reader and writer against Python's json module on the same two
// files: a 5,000-key asset index (about 0.6 MB) and a facts-like file of 120,000 block
// states with floats (about 61 MB). Each row is one operation: read, and writes in the
// three layouts; the target is 4x Python's speed on every row. Peak memory growth is
// printed for our side.
//
//   pyjson [RUNS]       the facts file's figures are the best of RUNS (default 3)
//
// The asset index takes a few milliseconds a figure, where one run moves with whatever
// else the machine does: its figures are the median of 11 rounds, each the best of 20
// runs, the two sides taking turns round by round (each round started by the other
// side), so that a slow spell falls on both. One run of each side read 3.9x one time
// and 4.3x the next.
//
// Python runs bench/pyjson/time_python.py through python3, once per round; without
// python3 only our figures are printed.
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/process.hpp"
#include "prepare/pyjson.hpp"

namespace {

namespace fs = std::filesystem;
using namespace varneth;
using prepare::pyjson::Value;

fs::path const& source_tree() {
    static fs::path const tree = [] {
        std::error_code error;
        fs::path executable = fs::read_symlink("/proc/self/exe", error);
        for (fs::path folder = executable.parent_path(); !error && !folder.empty(); folder = folder.parent_path()) {
            if (fs::exists(folder / "bench/pyjson/time_python.py")) return folder;
            if (folder == folder.root_path()) break;
        }
        return fs::current_path();
    }();
    return tree;
}

std::uint64_t status_bytes(std::string const& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string asset_index() {
    std::mt19937_64 random(5000);
    std::string text = "{\"objects\": {";
    for (int i = 0; i < 5000; ++i) {
        text += fmt::format("{}\"minecraft/sounds/block/{}/step{}.ogg\": {{\"hash\": \"{:016x}{:016x}{:08x}\", "
                            "\"size\": {}}}",
                            i ? ", " : "", i % 97, i, random(), random(), random() & 0xffffffff, random() % 100000);
    }
    return text + "}}";
}

std::string facts() {
    std::mt19937_64 random(120000);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string text = "{\"states\": [";
    for (int i = 0; i < 120000; ++i) {
        text += fmt::format(
            "{}{{\"id\": {}, \"block\": \"minecraft:block_{}\", \"properties\": {{\"facing\": \"north\", "
            "\"waterlogged\": \"false\"}}, \"hardness\": {}, \"friction\": {}, \"shape\": [[{}, {}, {}, {}, {}, {}], "
            "[{}, {}, {}, {}, {}, {}]], \"light\": {}, \"tags\": [\"minecraft:mineable/pickaxe\", "
            "\"minecraft:needs_stone_tool\"], \"sound\": \"stone\", \"map_color\": {}, \"flags\": [true, false, null]}}",
            i ? ", " : "", i, i / 8, unit(random) * 50, unit(random), unit(random), unit(random), unit(random),
            unit(random), unit(random), unit(random), unit(random), unit(random), unit(random), unit(random),
            unit(random), unit(random), random() % 16, random() % 64);
    }
    return text + "]}";
}

template <class Action>
double best_ms(int runs, Action const& action) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        action();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// How a file's figures are taken: `rounds` rounds in which each side runs each
// operation `runs` times and keeps its best, and the median of the rounds' bests.
struct Plan {
    int rounds = 1;
    int runs = 1;
};

using Figures = std::array<double, 4>;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The four figures of python3, the best of `runs` each, or nothing without python3.
std::optional<Figures> python_round(fs::path const& file, int runs) {
    auto run = base::run_capture({.program = "python3",
                                  .args = {(source_tree() / "bench/pyjson/time_python.py").string(), file.string(),
                                           std::to_string(runs)},
                                  .stdin_ = base::Stdio::Null});
    if (!run || !run->status.succeeded()) return std::nullopt;
    Figures figures{};
    std::istringstream text(run->stdout_text);
    if (!(text >> figures[0] >> figures[1] >> figures[2] >> figures[3])) return std::nullopt;
    return figures;
}

void measure(std::string const& label, std::string const& text, Plan plan, fs::path const& folder) {
    auto file = folder / (label + ".json");
    std::ofstream(file) << text;

    reset_peak();
    auto before = status_bytes("VmRSS");
    auto value = prepare::pyjson::parse(text).value();
    auto growth = status_bytes("VmHWM") - before;
    auto ours_round = [&] {
        return Figures{
            best_ms(plan.runs, [&] { (void)prepare::pyjson::parse(text); }),
            best_ms(plan.runs, [&] { (void)prepare::pyjson::to_string(value, prepare::pyjson::k_default_style); }),
            best_ms(plan.runs, [&] { (void)prepare::pyjson::to_string(value, prepare::pyjson::k_compact_style); }),
            best_ms(plan.runs, [&] { (void)prepare::pyjson::to_string(value, prepare::pyjson::k_indent2_style); }),
        };
    };
    std::array<std::vector<double>, 4> ours_rounds;
    std::array<std::vector<double>, 4> python_rounds;
    bool have_python = true;
    for (int round = 0; round < plan.rounds; ++round) {
        std::optional<Figures> python;
        if (have_python && round % 2 == 1) python = python_round(file, plan.runs);
        Figures ours = ours_round();
        if (have_python && round % 2 == 0) python = python_round(file, plan.runs);
        have_python = have_python && python.has_value();
        for (std::size_t i = 0; i < 4; ++i) {
            ours_rounds[i].push_back(ours[i]);
            if (have_python) python_rounds[i].push_back((*python)[i]);
        }
    }
    char const* rows[4] = {"read", "write default", "write compact", "write indent=2"};
    std::string how = plan.rounds > 1 ? fmt::format("median of {} rounds, best of {} runs each", plan.rounds, plan.runs)
                                      : fmt::format("best of {} runs", plan.runs);
    fmt::print("{} ({:.1f} MB, peak memory growth of a read {:.1f} MB; {})\n", label, text.size() / 1e6, growth / 1e6,
               how);
    for (std::size_t i = 0; i < 4; ++i) {
        double ours = median(ours_rounds[i]);
        if (have_python) {
            double python = median(python_rounds[i]);
            fmt::print("  {:<16} ours {:9.2f} ms   python3 {:9.2f} ms   {:5.1f}x\n", rows[i], ours, python,
                       python / ours);
        } else {
            fmt::print("  {:<16} ours {:9.2f} ms\n", rows[i], ours);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    auto folder = fs::temp_directory_path() / fmt::format("varneth-pyjson-bench-{}", ::getpid());
    fs::create_directories(folder);
    measure("asset index", asset_index(), Plan{.rounds = 11, .runs = 20}, folder);
    measure("facts", facts(), Plan{.rounds = 1, .runs = runs}, folder);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
