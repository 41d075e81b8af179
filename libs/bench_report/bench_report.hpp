// The benchmark report: one JSON file that says how fast a program ran, on which
// machine and under which conditions: named metrics summarised over their samples
// and frame-time figures per measured phase. The launcher writes reports of kind
// "launcher" about itself; the game writes the same format. The hardware record
// holds what the machine probe finds; the game adds its adapter and screen.
// Thread rule: plain values and pure functions; `write_report` touches the file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace varneth::bench_report {

enum class BenchKind : std::uint8_t { Game, Launcher };

struct BenchMod {
    std::string name;
    std::string version;
};

struct BenchApp {
    std::string name;
    std::string version;
    std::optional<std::string> commit{};
    std::vector<BenchMod> mods{};
};

struct HardwareGpu {
    std::string name, vendor, driver, backend, kind;
    std::optional<std::uint32_t> vram_mb;
};

struct HardwareDisplay {
    std::uint32_t width = 0, height = 0;
    double scale = 0;
    std::optional<std::uint32_t> refresh_hz;
};

// Absent facts are left out of the report, never written as null.
struct Hardware {
    std::string os = "linux";
    std::optional<std::string> os_version;
    std::string arch = "x86_64";
    std::optional<std::string> cpu;
    std::optional<std::uint64_t> cpu_threads;
    std::optional<std::uint16_t> cpu_cores;
    std::optional<std::uint32_t> cpu_base_mhz, cpu_boost_mhz;
    std::optional<std::uint64_t> ram_mb;
    std::optional<std::string> storage, form;
    std::optional<HardwareGpu> gpu;
    std::optional<HardwareDisplay> display;
};

// This machine's facts under `root` ("/" on a real machine); "uname -r" runs for real
// when the system names itself.
Hardware probe_hardware(std::filesystem::path const& root = "/");

struct BenchConditions {
    std::optional<std::string> scenario;
    std::optional<std::string> seed;
    std::optional<std::uint32_t> render_distance, simulation_distance;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> window;  // width, height
    std::optional<bool> vsync;
    std::optional<std::uint32_t> fps_cap;
    std::optional<bool> offscreen;
    std::optional<std::uint32_t> repeats;
    std::optional<double> warmup_s;
    std::optional<std::string> power;
    std::optional<double> load_avg_1m;
    std::optional<std::string> backend;
};

struct MetricStats {
    std::uint64_t n = 0;
    double mean = 0;
    std::optional<double> stdev;
    double min = 0, max = 0;
    std::optional<double> ci95;
};

struct FrameStats {
    std::string phase;
    std::uint32_t repeat = 0;
    std::uint64_t frames = 0;
    double seconds = 0, avg_fps = 0, low_1pct_fps = 0, low_01pct_fps = 0;
    double p50_ms = 0, p95_ms = 0, p99_ms = 0, p999_ms = 0, max_ms = 0;
    std::optional<double> cpu_p50_ms, gpu_p50_ms;
    std::vector<std::uint64_t> histogram = std::vector<std::uint64_t>(24, 0);
};

// How an A/B comparison judged one metric. The launcher never runs one itself; the
// form is here so that a report carrying one is written whole.
enum class Verdict : std::uint8_t { TooFewPairs, WithinNoise, Negligible, Slower, Faster };

struct AbComparison {
    std::uint64_t pairs = 0;
    double a = 0, b = 0, diff = 0;
    std::optional<double> diff_pct{};
    std::optional<std::pair<double, double>> ci95{};
    std::optional<double> confidence{}, noise{};
    Verdict verdict = Verdict::TooFewPairs;
};

struct AbRun {
    std::string switch_name;  // written as "switch"
    std::string a, b;
    std::uint32_t pairs = 0;
    double block_s = 0, warmup_s = 0;
    bool first_block_outside_range = false;
    std::map<std::string, AbComparison> result{};  // keys in byte order
};

struct BenchReport {
    BenchKind kind = BenchKind::Launcher;
    std::string created;
    BenchApp app;
    Hardware hardware;
    BenchConditions conditions;
    std::map<std::string, MetricStats> metrics;  // keys in byte order
    std::vector<FrameStats> frames;
    std::optional<AbRun> ab;
    std::optional<std::string> label;
    std::vector<std::filesystem::path> local;
};

// "YYYY-MM-DDTHH:MM:SSZ" of the current UTC time.
std::string utc_timestamp();
BenchReport new_report(BenchKind kind, BenchApp app, Hardware hardware = {});
// A new report with `probe_hardware`'s record.
BenchReport new_report_probed(BenchKind kind, BenchApp app);
std::string report_json(BenchReport const& report);
// Writes "{kind}-{created digits}-{scenario or run}.json" into the folder; its path.
Result<std::filesystem::path> write_report(std::filesystem::path const& folder, BenchReport const& report);
std::string report_file_name(BenchReport const& report);

MetricStats metric_stats(std::span<double const> samples);
void add_metric_samples(BenchReport& report, std::string const& name, std::span<double const> samples);
// The figures of one phase's frame times (ms), none when no time is finite; the
// processor and adapter times per frame, where the program measures them, give the
// medians `cpu_p50_ms` and `gpu_p50_ms`.
std::optional<FrameStats> phase_frame_stats(std::string phase, std::uint32_t repeat, std::span<float const> frame_times,
                                            std::span<float const> processor_times = {},
                                            std::span<float const> adapter_times = {});
// The median of the finite times (ms), rounded to three decimals; none when none is finite.
std::optional<double> median_of_times(std::span<float const> times);

// This process's resident memory and consumed processor seconds, when readable.
std::optional<std::uint64_t> process_rss_bytes();
std::optional<double> process_cpu_seconds();
// The most resident memory this process has held so far, in KiB; a benchmark takes the
// growth of it around the work it measures.
long peak_resident_kib();
// The size of the launcher's own executable in bytes, for reports that follow it.
std::optional<double> launcher_executable_bytes();

}  // namespace varneth::bench_report
