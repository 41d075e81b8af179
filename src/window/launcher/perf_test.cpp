/*
 * Drives the performance recorder through its first frames with made-up time points and a fixed
 * hardware answer, so the results don't depend on the machine or on drawing speed.
 */
#include "window/launcher/perf.hpp"

#include <gtest/gtest.h>


namespace varneth::launcher::perf {
namespace {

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
    EXPECT_TRUE(on_frame(recorder, start - std::chrono::milliseconds(40), start, probed_machine));
    ASSERT_TRUE(recorder.pending_probe);
    EXPECT_TRUE(recorder.metrics.contains("launcher.start_ms"));
    // Waiting here makes the answer ready, so the single poll below must find it.
    recorder.pending_probe->wait();
    // Cleared so that the later check proves `poll_probe` sets it, not the first frame.
    recorder.dirty = false;
    poll_probe(recorder);
    EXPECT_FALSE(recorder.pending_probe);
    EXPECT_TRUE(recorder.dirty);
    EXPECT_EQ(recorder.report.hardware.cpu, "Test CPU");
    EXPECT_EQ(recorder.report.hardware.ram_mb, 4096u);

    // Later frames add their interval, a gap of 250 ms or more is not a frame time.
    EXPECT_FALSE(on_frame(recorder, start, start + std::chrono::milliseconds(16), probed_machine));
    // The previous frame was at 16 ms, so this gap is exactly 250 ms, the smallest one left out.
    EXPECT_FALSE(on_frame(recorder, start, start + std::chrono::milliseconds(266), probed_machine));
    ASSERT_EQ(recorder.ui_samples.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.ui_samples[0], 16.0f);
}

}  // namespace
}  // namespace varneth::launcher::perf
