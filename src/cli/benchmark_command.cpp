// The `benchmark` command: measures the launcher's window starts and writes a
// benchmark report; prints its path (`report` in JSON).
// Thread rule: the main thread only.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <fmt/core.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "game/release_selection/release_selection.hpp"
#include "game/releases/code_host.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "base/tree_removal.hpp"
#include "services/data_location/paths.hpp"
#include "game/code_host_cache/github_cache.hpp"
#include "bench_report/bench_report.hpp"
#include "game/self_update/update_check.hpp"
#include "system/probe.hpp"

namespace varneth::cli {

namespace {

// Wall clock rather than steady clock, because the result is compared with an epoch time that
// another process, the started window, writes into its result file.
double wall_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A missing key or a value that is no array gives an empty list, and elements that are no numbers
// are skipped: [16.6, null, 17.1] gives two values.
std::vector<float> numbers_of(nlohmann::json const& json, char const* key) {
    std::vector<float> out;
    auto found = json.find(key);
    if (found == json.end() || !found->is_array()) return out;
    for (auto const& value : *found) {
        if (value.is_number()) out.push_back(value.get<float>());
    }
    return out;
}

// A folder only this process can use, so no other user can plant or read the result.
Result<std::filesystem::path> private_folder() {
    // mkdtemp needs the six trailing X's and overwrites them in place, so the new folder's name is
    // in `pattern`, while `base` keeps the template for the error text.
    auto base = std::filesystem::temp_directory_path() / "varneth-launcher-bench-XXXXXX";
    std::string pattern = base.string();
    if (!::mkdtemp(pattern.data())) return fail("{}: {}", base.string(), base::system_error_text(errno));
    return std::filesystem::path(pattern);
}

// Starts the launcher `starts` times in benchmark mode, times three release-list fetches
// and writes one report under benchmarks/; the report's path. The runs' result file
// lives in a private folder of its own.
Result<std::filesystem::path> run_benchmark(std::uint32_t starts) {
    // Gathers everything into one report in memory and writes it only at the end, so a failure at
    // any earlier step leaves no report behind.
    auto const& exe = base::launcher_exe_path();
    auto report = bench_report::new_report_probed(bench_report::BenchKind::Launcher, 
        {.name = "varneth-launcher", .version = std::string(self_update::launcher_version()), .commit = {}, .mods = {}});
    report.conditions.load_avg_1m = system::load_average_1m("/");
    report.conditions.power = system::power_source_name("/");
    report.label = "benchmark";
    report.conditions.repeats = starts;
    auto folder = TRY(private_folder());
    // Declared as soon as the folder exists, so every later return, the early ones of TRY and fail
    // included, deletes it. The error_code overload keeps a failed removal from throwing out of
    // the destructor.
    struct RemoveFolder {
        std::filesystem::path path;
        ~RemoveFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } remove_folder{folder};
    auto result_file = folder / "result.json";
    std::vector<double> start_times, rss, cpu;
    for (std::uint32_t n = 1; n <= starts; ++n) {
        std::error_code ignored;
        // Cleared before each start, so a file found after the exit was written by this start and
        // not left from an earlier one.
        std::filesystem::remove(result_file, ignored);
        // Taken before the environment is built and the process spawned, so the start time
        // includes both.
        double started = wall_ms();
        auto env = base::current_environment({"VARNETH_LAUNCHER_BENCH"});
        env.push_back("VARNETH_LAUNCHER_BENCH=" + result_file.string());
        auto child = TRY(base::spawn({.program = exe, .env = env, .launcher_itself = true}));
        // The limit is per start, not for the whole run, and the steady clock keeps it unaffected
        // by changes of the system time.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (true) {
            auto status = TRY(child.try_wait());
            // Only the fact of the exit counts here; whether the window measured anything is
            // decided by the result file below.
            if (status) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                child.kill_group(SIGKILL);
                // The wait after the kill reaps the child, so it does not stay behind as a zombie.
                best_effort(child.wait());
                return fail("the launcher window drew nothing for 90 s: is the screen locked or asleep?");
            }
            // The polling step does not blur the start time, which comes from the child's own
            // timestamp and not from when its exit is noticed.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        auto text = base::read_whole_file(result_file);
        if (!text) return fail("the launcher window quit without measuring");
        std::filesystem::remove(result_file, ignored);
        nlohmann::json json;
        try {
            json = nlohmann::json::parse(*text);
        } catch (nlohmann::json::exception const& error) {
            return fail("{}", error.what());
        }
        // Both times are milliseconds since the epoch: a first frame at 1000850 for a start at
        // 1000000 gives 850 ms. Without the key no sample is added.
        if (auto first = json.find("first_frame_epoch_ms"); first != json.end() && first->is_number()) {
            start_times.push_back(first->get<double>() - started);
        }
        if (auto v = json.find("rss_mb"); v != json.end() && v->is_number()) rss.push_back(v->get<double>());
        if (auto v = json.find("cpu_idle_pct"); v != json.end() && v->is_number()) cpu.push_back(v->get<double>());
        // A start's result file holds its five keys, the frame gaps alone: these phases
        // carry no processor or adapter medians.
        auto ui = numbers_of(json, "ui_ms"), scroll = numbers_of(json, "scroll_ms");
        // Starts count from 1 for the printed line, but the report's phases get an index from 0. A
        // phase without statistics is left out.
        if (auto pages = bench_report::phase_frame_stats("pages", n - 1, ui)) report.frames.push_back(*pages);
        if (auto scrolled = bench_report::phase_frame_stats("scroll", n - 1, scroll)) report.frames.push_back(*scrolled);
        // Sorted only after the scroll statistics have been taken from the gaps in their recorded
        // order; the sorted copy serves the printed line alone.
        std::sort(scroll.begin(), scroll.end());
        // Takes the element at the truncated index (size - 1) * q: of 11 gaps the median is index
        // 5 and p95 is index 9 (from 9.5). The empty case comes first because size() - 1 would
        // wrap around.
        auto at = [&](double q) { return scroll.empty() ? 0.0 : scroll[static_cast<std::size_t>((scroll.size() - 1) * q)]; };
        // Progress goes to stderr, so stdout carries nothing but the report's path or its JSON.
        fmt::print(stderr, "start {}: {:.0f} ms to the first frame; scrolling {} frames, median {:.1f} ms, p95 {:.1f} ms\n", n,
                   start_times.empty() ? 0.0 : start_times.back(), scroll.size(), at(0.5), at(0.95));
    }
    // The first sample is reported as the cold start and the rest as warm ones. first(1) on an
    // empty span is undefined, hence the guard; with a single sample the warm span is simply
    // empty.
    if (!start_times.empty()) {
        bench_report::add_metric_samples(report, "launcher.cold_start_ms", std::span(start_times).first(1));
        bench_report::add_metric_samples(report, "launcher.warm_start_ms", std::span(start_times).subspan(1));
    }
    bench_report::add_metric_samples(report, "launcher.rss_mb", rss);
    bench_report::add_metric_samples(report, "launcher.cpu_idle_pct", cpu);
    std::vector<double> fetches;
    // One failed fetch ends the benchmark, and the window measurements already taken are lost with
    // it.
    for (int i = 0; i < 3; ++i) {
        auto begin = std::chrono::steady_clock::now();
        if (auto list = release_selection::refresh_game_releases(code_host_cache::GithubCache::standard()); !list) {
            return fail(releases::code_host_failure_text(list.error()));
        }
        fetches.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    bench_report::add_metric_samples(report, "launcher.release_list_ms", fetches);
    if (auto size = bench_report::launcher_executable_bytes()) {
        // The metric takes a series of samples, so the single size is wrapped in an array of one.
        double const bytes[] = {*size};
        bench_report::add_metric_samples(report, "launcher.binary_bytes", bytes);
    }
    return bench_report::write_report(data_location::launcher_home() / "benchmarks", report);
}

}  // namespace

RunResult run_benchmark_command(Command const& command, bool json) {
    // Absent means 5 starts, and 0 is raised to 1.
    auto repeats = std::max<std::uint64_t>(command[benchmark_args::repeats].value_or(5), 1);
    // Capped at 1000 while still 64 bits wide: cast first, 4294967296 would become 0.
    auto report = TRY(run_benchmark(static_cast<std::uint32_t>(std::min<std::uint64_t>(repeats, 1000))));
    if (json) {
        TRY(print_json(nlohmann::ordered_json{{"report", report.string()}}));
    } else {
        fmt::print("{}\n", report.string());
    }
    return 0u;
}

}  // namespace varneth::cli
