/*
 * Checks the recorder's first frame and start time, the parsing of phase lengths, and a whole
 * benchmark run. Time points are passed in by hand, so the phases and frame gaps are exact and no
 * test sleeps through them. The recorder tests hand `on_frame` a probe with fixed answers and wait
 * on its future, since the probe still runs on a real thread.
 */
#include "window/root/launcher/perf.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>

namespace varneth::launcher::perf {
namespace {

// A plain function, because `MachineProbe` is a function pointer and cannot hold a capturing
// lambda.
bench_report::Hardware probed_machine() {
    bench_report::Hardware hardware;
    hardware.cpu = "Test CPU";
    hardware.ram_mb = 4096;
    return hardware;
}

TEST(PerfRecorder, FirstFrameStartsTheMachineProbeAndItsAnswerReplacesTheHardware) {
    auto recorder = new_recorder("session", "/nonexistent-home");
    EXPECT_EQ(recorder.report.hardware.os, "linux");
    EXPECT_EQ(recorder.report.hardware.cpu, std::nullopt);
    auto start = Clock::now();
    EXPECT_TRUE(on_frame(recorder, start, probed_machine));
    ASSERT_TRUE(recorder.pending_probe);
    // `poll_probe` never waits, so the answer must be there before it is called.
    recorder.pending_probe->wait();
    // `new_recorder` may already have set this by recording the program's size; cleared, it shows
    // that `poll_probe` sets it.
    recorder.dirty = false;
    poll_probe(recorder);
    EXPECT_FALSE(recorder.pending_probe);
    EXPECT_TRUE(recorder.dirty);
    EXPECT_EQ(recorder.report.hardware.cpu, "Test CPU");
    EXPECT_EQ(recorder.report.hardware.ram_mb, 4096u);

    // Later frames add their interval, a gap of 250 ms or more is not a frame time.
    EXPECT_FALSE(on_frame(recorder, start + std::chrono::milliseconds(16), probed_machine));
    // The gap is 266 - 16 = 250 ms, exactly on the limit, so it is left out and the 16 ms sample
    // stays alone.
    EXPECT_FALSE(on_frame(recorder, start + std::chrono::milliseconds(266), probed_machine));
    ASSERT_EQ(recorder.ui_samples.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.ui_samples[0], 16.0f);
}

TEST(PerfRecorder, TheStartLastsUntilTheFirstFrameIsShown) {
    auto recorder = new_recorder("session", "/nonexistent-home");
    auto process_start = Clock::now();
    auto building = process_start + std::chrono::milliseconds(100);
    EXPECT_TRUE(on_frame(recorder, building, probed_machine));
    // Building the frame is not the start's end: nothing counts it yet.
    EXPECT_FALSE(recorder.first_frame);
    EXPECT_FALSE(recorder.metrics.contains("launcher.start_ms"));
    on_shown(recorder, process_start, building + std::chrono::milliseconds(60));
    // A second showing must change nothing: the start stays 100 ms of building plus 60 ms, 160 in
    // all, and not 190.
    on_shown(recorder, process_start, building + std::chrono::milliseconds(90));
    EXPECT_EQ(recorder.first_frame, building + std::chrono::milliseconds(60));
    EXPECT_EQ(recorder.metrics["launcher.start_ms"], std::vector<double>{160.0});
    recorder.pending_probe->wait();
}

TEST(BenchPhases, ThreeLengthsInSecondsOrNone) {
    using std::chrono::milliseconds;
    // An empty `lengths` marks a text that must be refused whole, even when its first numbers are
    // good.
    struct Case {
        char const* text;
        std::optional<std::array<milliseconds, 3>> lengths;
    } const cases[] = {
        {"4,3,3", {{milliseconds(4000), milliseconds(3000), milliseconds(3000)}}},
        {"0.3,0.25,0", {{milliseconds(300), milliseconds(250), milliseconds(0)}}},
        {"", std::nullopt},
        {"1,2", std::nullopt},
        {"1,2,3,4", std::nullopt},
        {"1,,3", std::nullopt},
        {"1,-2,3", std::nullopt},
        {"1, 2,3", std::nullopt},
        {"1,2,3s", std::nullopt},
        {"1,2,inf", std::nullopt},
        {"1,2,nan", std::nullopt},
        {"1,2,1e9", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto phases = bench_phases_of(c.text);
        ASSERT_EQ(phases.has_value(), c.lengths.has_value());
        if (!phases) continue;
        EXPECT_EQ(std::chrono::duration_cast<milliseconds>(phases->warm_up), (*c.lengths)[0]);
        EXPECT_EQ(std::chrono::duration_cast<milliseconds>(phases->scrolling), (*c.lengths)[1]);
        EXPECT_EQ(std::chrono::duration_cast<milliseconds>(phases->idle), (*c.lengths)[2]);
    }
    BenchPhases defaults;
    EXPECT_EQ(defaults.warm_up, std::chrono::seconds(4));
    EXPECT_EQ(defaults.scrolling, std::chrono::seconds(3));
    EXPECT_EQ(defaults.idle, std::chrono::seconds(3));
}

// The run walks warm-up, scrolling and idle for the lengths it was given, then writes its result.
TEST(BenchPhases, TheRunKeepsToItsPhases) {
    using std::chrono::milliseconds;
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    auto folder = std::filesystem::temp_directory_path() / ("perf-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto recorder = new_recorder("session", folder);
    recorder.save_enabled = false;
    auto t0 = Clock::now();
    // Set directly in place of `on_shown`, as `bench_tick` returns `Nothing` until a first frame
    // is known.
    recorder.first_frame = t0;
    BenchRun run{.output = (folder / "result.json").string(),
                 .phases = {.warm_up = milliseconds(300), .scrolling = milliseconds(200), .idle = milliseconds(100)}};
    EXPECT_EQ(bench_tick(run, recorder, t0).kind, BenchStep::WarmUp);
    EXPECT_EQ(bench_tick(run, recorder, t0 + milliseconds(299)).kind, BenchStep::WarmUp);
    // A phase ends on its exact length: 299 ms is still warm-up, 300 ms is not. Scrolling is then
    // timed from this call, so it ends at 500 ms.
    EXPECT_EQ(bench_tick(run, recorder, t0 + milliseconds(300)).kind, BenchStep::StartScrolling);
    EXPECT_EQ(bench_tick(run, recorder, t0 + milliseconds(499)).kind, BenchStep::Nothing);
    EXPECT_EQ(run.phase, BenchPhase::Scrolling);
    EXPECT_EQ(bench_tick(run, recorder, t0 + milliseconds(500)).kind, BenchStep::Nothing);  // idle starts
    EXPECT_EQ(run.phase, BenchPhase::Idle);
    // The CPU mark was taken at 500 ms, so 99 of the 100 idle milliseconds have passed here and no
    // result may exist yet.
    EXPECT_EQ(bench_tick(run, recorder, t0 + milliseconds(599)).kind, BenchStep::Nothing);
    EXPECT_FALSE(std::filesystem::exists(run.output));
    EXPECT_EQ(bench_tick(run, recorder, t0 + milliseconds(600)).kind, BenchStep::Finished);
    EXPECT_TRUE(std::filesystem::exists(run.output));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace varneth::launcher::perf
