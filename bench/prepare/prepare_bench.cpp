// A no-change preparation of a synthetic version sized like a real one (client jar of
// 30 MB with 12,000 entries, a bundler around a 45 MB server jar, 110 libraries of
// 70 MB, 19 world-generation kinds of 2,500 files, 800 structures, 1,200 asset
// objects), every output present: the median of RUNS runs with the stages the run
// logs, beside a floor from the same machine, `sha1sum` and `sha256sum` of the pinned
// files with one process per core, timed in alternating rounds. The goal is within 0.6
// times the floor. The real JDK 17's `-version` probe, which every run pays, is printed
// too.
//
//   prepare [RUNS]       default 10
//
// The version is written by bench/prepare/make_version.py (python3). The first, full
// run uses the stand-in JDK of the preparation tests; the timed runs use a shell
// stand-in that only answers "-version", so any exporter they started would fail.
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "prepare/driver.hpp"
#include "prepare/exporters.hpp"
#include "prepare/facts.hpp"
#include "prepare/files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace varneth;
using Clock = std::chrono::steady_clock;

fs::path const& source_tree() {
    static fs::path const tree = [] {
        std::error_code error;
        fs::path executable = fs::read_symlink("/proc/self/exe", error);
        for (fs::path folder = executable.parent_path(); !error && !folder.empty(); folder = folder.parent_path()) {
            if (fs::exists(folder / "bench/prepare/make_version.py")) return folder;
            if (folder == folder.root_path()) break;
        }
        return fs::current_path();
    }();
    return tree;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

bool run(std::string const& program, std::vector<std::string> args) {
    auto done = base::run_capture({.program = program, .args = std::move(args), .stdout_ = base::Stdio::Pipe,
                                   .stderr_ = base::Stdio::Pipe});
    if (!done || !done->status.succeeded()) {
        fmt::print(stderr, "{} failed: {}\n", program, done ? done->stderr_text : done.error());
        return false;
    }
    return true;
}

void install_java(fs::path const& jdk, std::string const& text) {
    fs::create_directories(jdk / "bin");
    (void)base::write_file_atomic(jdk / "bin/java", text);
    fs::permissions(jdk / "bin/java", fs::perms::owner_all);
}

// "Exported blocks in 1.2 s" and the like: the stage and its seconds.
std::optional<std::pair<std::string, double>> stage_of(std::string const& line) {
    auto at = line.rfind(" in ");
    if (at == std::string::npos || !line.ends_with(" s")) return std::nullopt;
    try {
        return std::pair{line.substr(0, at), std::stod(line.substr(at + 4))};
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // As the launcher's own start does.
    base::name_local_time_zone();
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    fs::path work = fs::temp_directory_path() / fmt::format("varneth-prepare-bench-{}", ::getpid());
    fs::create_directories(work);
    auto made = base::run_capture({.program = "python3",
                                   .args = {(source_tree() / "bench/prepare/make_version.py").string(), work.string()},
                                   .stdout_ = base::Stdio::Pipe, .stderr_ = base::Stdio::Pipe});
    if (!made || !made->status.succeeded()) {
        fmt::print(stderr, "make_version.py failed: {}\n", made ? made->stderr_text : made.error());
        return 1;
    }
    fs::path root = work / "varneth";
    fs::path minecraft = work / "home/.minecraft";
    fs::path server_jar = work / "store/server.jar";
    auto manifest = prepare::pyjson::Value::object();
    manifest.insert("key", prepare::pyjson::Value::string(prepare::exporters::key(root).value()));
    manifest.insert("classes", prepare::exporters::outputs(root / "exporters").value());
    (void)prepare::write_json_file(root / "exporters/manifest.json", manifest);

    ::setenv("HOME", (work / "home").c_str(), 1);
    ::unsetenv("VARNETH_MINECRAFT_DIR");
    ::unsetenv("VARNETH_PREPARE_ISOLATED");
    fs::path jdk = work / "jdk-17";
    ::setenv("JAVA_HOME", jdk.c_str(), 1);
    install_java(jdk, base::read_whole_file(source_tree() / "libs/prepare/fixtures/stand_in_java.py").value());

    prepare::DriverSetup setup;
    setup.services = prepare::built_services();
    setup.jdk_search.installed_roots = {};
    std::vector<std::string> lines;
    auto log = [&](std::string const& line) { lines.push_back(line); };
    auto first = prepare::prepare_without_progress(
        {.source_root = root, .minecraft_dir = minecraft, .import = true, .server_jar = server_jar}, log, setup);
    if (!first) {
        fmt::print(stderr, "The first, full preparation failed: {}\n", first.error());
        return 1;
    }

    install_java(jdk, "#!/bin/sh\necho 'openjdk version \"17.0.9\" 2023-10-17' >&2\n");

    // The floor: both digests of every pinned file, one process per core.
    std::string list;
    for (auto const& entry : fs::recursive_directory_iterator(minecraft)) {
        if (entry.is_regular_file()) list += entry.path().string() + '\n';
    }
    list += server_jar.string() + '\n';
    (void)base::write_file_atomic(work / "pinned.txt", list);
    auto cores = std::to_string(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));

    // Rounds alternate a preparation and the floor, so a neighbour's load on the shared
    // machine falls on both sides alike; the medians are compared.
    std::vector<double> totals;
    std::vector<double> floors;
    std::map<std::string, std::vector<double>> stages;
    for (int i = 0; i < runs; ++i) {
        lines.clear();
        auto start = Clock::now();
        auto again = prepare::prepare_without_progress({.source_root = root, .minecraft_dir = minecraft}, log, setup);
        totals.push_back(seconds_since(start));
        if (!again) {
            fmt::print(stderr, "A no-change preparation failed: {}\n", again.error());
            return 1;
        }
        for (auto const& line : lines) {
            if (auto stage = stage_of(line)) stages[stage->first].push_back(stage->second);
        }
        start = Clock::now();
        for (auto const* tool : {"sha1sum", "sha256sum"}) {
            if (!run("sh", {"-c", fmt::format("xargs -d '\\n' -P {} -n 32 {} < '{}' > /dev/null", cores, tool,
                                               (work / "pinned.txt").string())})) {
                return 1;
            }
        }
        floors.push_back(seconds_since(start));
    }

    fmt::print("no-change preparation, median of {} runs: {:.3f} s\n", runs, median(totals));
    for (auto const& [stage, times] : stages) {
        fmt::print("  {:<48} {:.3f} s\n", stage, median(times));
    }
    double floor = median(floors);
    fmt::print("floor (sha1sum + sha256sum of the pinned files, {} processes): {:.3f} s\n", cores, floor);
    fmt::print("ratio: {:.2f} (goal: at most 0.6)\n", floor > 0 ? median(totals) / floor : 0.0);
    for (auto const& home : prepare::java::sorted_children("/usr/lib/jvm")) {
        if (home.filename().string().find("17") != std::string::npos && fs::exists(home / "bin/java")) {
            auto start = Clock::now();
            run((home / "bin/java").string(), {"-version"});
            fmt::print("real JDK 17 -version probe ({}): {:.3f} s\n", home.string(), seconds_since(start));
            break;
        }
    }
    fs::remove_all(work);
    return 0;
}
