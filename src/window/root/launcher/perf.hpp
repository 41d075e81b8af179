// The window's measurements: the start and frame timings, named metrics, and the
// benchmark run that `VARNETH_LAUNCHER_BENCH` switches on (warm up 4 s, scroll the
// versions page 3 s, stay idle 3 s, write the five-key result file and quit;
// `VARNETH_LAUNCHER_BENCH_PHASES=W,S,I` sets the three lengths in seconds, as tests do to
// run one in a second instead of ten). The
// recorder also writes the window's benchmark report under benchmarks/ of the
// launcher data folder at most every 5 s when something changed.
// Thread rule: the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "bench_report/bench_report.hpp"

namespace varneth::launcher::perf {

using Clock = std::chrono::steady_clock;

struct PerfRecorder {
    std::string session;
    bench_report::BenchReport report;
    std::filesystem::path path;  // the window report file
    std::map<std::string, std::vector<double>> metrics;
    std::vector<float> ui_samples;  // ms between frames, gaps of 250 ms or more left out
    std::optional<Clock::time_point> first_frame;
    std::optional<Clock::time_point> last_frame;
    Clock::time_point last_memory_sample = Clock::now();
    // The machine's facts, asked on a thread of their own once the first frame is drawn;
    // until they arrive the report names only the system and the architecture.
    std::optional<std::future<bench_report::Hardware>> pending_probe;
    bool dirty = false;
    bool save_enabled = true;
};

// The app record of the launcher's reports.
bench_report::BenchApp new_bench_report();

// A recorder for a session label; records "launcher.binary_bytes" when known.
PerfRecorder new_recorder(std::string session, std::filesystem::path const& launcher_home);
void record_metric(PerfRecorder& recorder, std::string const& name, double value);
void record_elapsed(PerfRecorder& recorder, std::string const& name, Clock::time_point start);
// Called at the start of every frame; true on the first, which also starts the machine
// probe (`probe`, run on a thread of its own).
using MachineProbe = bench_report::Hardware (*)();
bool on_frame(PerfRecorder& recorder, Clock::time_point now = Clock::now(), MachineProbe probe = nullptr);
// Called once a frame is on the screen. The first stores the first-frame instant and
// records "launcher.start_ms": a start lasts until the window shows its first frame,
// which the building, the drawing and the showing of that frame are part of.
void on_shown(PerfRecorder& recorder, Clock::time_point process_start, Clock::time_point now = Clock::now());
// Takes the machine probe's answer into the report once it has arrived, never waiting.
void poll_probe(PerfRecorder& recorder);
// Once per message pump: memory every 5 s and the report when changed.
void tick(PerfRecorder& recorder, Clock::time_point now = Clock::now());
void save(PerfRecorder& recorder);

enum class BenchPhase : std::uint8_t { BeforeScrolling, Scrolling, Idle };

// How long the benchmark warms up, scrolls and stays idle.
struct BenchPhases {
    Clock::duration warm_up = std::chrono::seconds(4), scrolling = std::chrono::seconds(3), idle = std::chrono::seconds(3);
};
// The phases of `VARNETH_LAUNCHER_BENCH_PHASES` ("4,3,3": seconds, fractions allowed);
// nothing for text that is not three such numbers.
std::optional<BenchPhases> bench_phases_of(std::string_view text);

struct BenchRun {
    std::string output;
    BenchPhases phases;
    std::optional<Clock::time_point> started{};
    std::uint32_t warmup_frames = 0;
    BenchPhase phase = BenchPhase::BeforeScrolling;
    Clock::time_point scroll_started{};
    std::size_t scroll_first = 0, scroll_end = 0;
    std::optional<std::pair<Clock::time_point, double>> cpu_mark{};
};

struct BenchStep {
    enum Kind : std::uint8_t { Nothing = 0, WarmUp = 1, StartScrolling = 2, Finished = 3 } kind = Nothing;
    std::uint32_t frame = 0;
};
BenchStep bench_tick(BenchRun& run, PerfRecorder const& recorder, Clock::time_point now = Clock::now());

// Where the window report goes: benchmarks/launcher-{created digits}-{session}.json.
std::filesystem::path report_path(std::filesystem::path const& launcher_home, std::string const& created, std::string const& session);

}  // namespace varneth::launcher::perf
