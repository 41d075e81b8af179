#include "bench_report/bench_report.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::bench_report {
namespace {

TEST(BenchReport, NewLauncherReportAndItsFileName) {
    auto report = new_report(BenchKind::Launcher, {"varneth-launcher", "0.2.108"});
    report.created = "2025-01-02T03:04:05Z";
    EXPECT_EQ(report_file_name(report), "launcher-20250102030405-run.json");
    report.conditions.scenario = "menu scroll/\xC3\xA9";
    EXPECT_EQ(report_file_name(report), "launcher-20250102030405-menu_scroll__.json");
    report.conditions.scenario.reset();
    double const samples[] = {5};
    add_metric_samples(report, "launcher.rss_mb", samples);
    add_metric_samples(report, "launcher.cold_start_ms", samples);
    auto json = report_json(report);
    EXPECT_NE(json.find("\"conditions\": {},"), std::string::npos);
    EXPECT_NE(json.find("\"frames\": []"), std::string::npos);
    EXPECT_LT(json.find("launcher.cold_start_ms"), json.find("launcher.rss_mb"));
    EXPECT_NE(json.find("\"stdev\": null"), std::string::npos);
    EXPECT_EQ(json.find("\"label\""), std::string::npos);
}

TEST(BenchReport, Statistics) {
    double const samples[] = {10, 12, 14};
    auto stats = metric_stats(samples);
    EXPECT_EQ(stats.n, 3u);
    EXPECT_DOUBLE_EQ(stats.mean, 12);
    EXPECT_DOUBLE_EQ(*stats.stdev, 2);
    EXPECT_DOUBLE_EQ(*stats.ci95, 4.969);
    float const frames[] = {16.0f, 17.0f, 100.0f, std::nanf("")};
    auto f = phase_frame_stats("ui", 0, frames).value();
    EXPECT_EQ(f.frames, 3u);
    EXPECT_DOUBLE_EQ(f.p50_ms, 17);
    EXPECT_DOUBLE_EQ(f.max_ms, 100);
    EXPECT_DOUBLE_EQ(f.low_1pct_fps, 10);
    EXPECT_EQ(f.histogram[11], 1u);  // 16 ms lies below 16.67
    EXPECT_EQ(f.histogram[12], 1u);
    EXPECT_EQ(f.histogram[19], 1u);
    float const none[] = {std::nanf("")};
    EXPECT_FALSE(phase_frame_stats("ui", 0, none));
}

TEST(BenchReport, ReportsOfOneSecondKeepTheirOwnFiles) {
    testing::TempRoot root;
    auto report = new_report(BenchKind::Launcher, {"varneth-launcher", "0.2.108"});
    report.created = "2025-01-02T03:04:05Z";
    auto first = write_report(root.path() / "benchmarks", report).value();
    auto second = write_report(root.path() / "benchmarks", report).value();
    EXPECT_EQ(first.filename(), "launcher-20250102030405-run.json");
    EXPECT_EQ(second.filename(), "launcher-20250102030405-run-2.json");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path() / "benchmarks"),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(BenchReport, ProbedHardwareLeavesOutWhatIsUnknown) {
    testing::TempRoot root;
    root.write("proc/meminfo", "MemTotal:       16318264 kB\n");
    root.write("proc/cpuinfo", "processor : 0\nmodel name : Test CPU\n");
    auto hardware = probe_hardware(root.path());
    EXPECT_EQ(hardware.ram_mb, 15935u);
    EXPECT_EQ(hardware.cpu, "Test CPU");
    EXPECT_EQ(hardware.os_version, std::nullopt);
    auto report = new_report(BenchKind::Launcher, {"varneth-launcher", "0.2.108"}, hardware);
    auto json = report_json(report);
    auto from = json.find("\"hardware\"");
    auto to = json.find("\"conditions\"");
    auto record = json.substr(from, to - from);
    EXPECT_EQ(record.find("os_version"), std::string::npos);
    EXPECT_EQ(record.find("null"), std::string::npos);
    EXPECT_NE(record.find("\"ram_mb\": 15935"), std::string::npos);
    EXPECT_NE(record.find("\"cpu_cores\": 1"), std::string::npos);
}

}  // namespace
}  // namespace varneth::bench_report
