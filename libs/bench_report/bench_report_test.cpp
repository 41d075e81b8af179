/*
 * Checks a bench report from its creation through samples, statistics and JSON text to the file on
 * disk. The tests build a report with new_report, set created by hand where a file name is
 * compared, and then look at the text or at its parsed form. Together they fix the key order,
 * which absent values are written as null and which are left out, and how samples that are not
 * numbers are treated. The tests that touch files work under a temporary root, so the machine they
 * run on doesn't decide the results.
 */
#include "bench_report/bench_report.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/temp_root.hpp"

namespace varneth::bench_report {
namespace {

TEST(BenchReport, NewLauncherReportAndItsFileName) {
    auto report = new_report(BenchKind::Launcher, {.name = "varneth-launcher", .version = "0.2.108"});
    report.created = "2025-01-02T03:04:05Z";
    // The time stamp keeps only its digits, and a report without a scenario gets the word run.
    EXPECT_EQ(report_file_name(report), "launcher-20250102030405-run.json");
    report.conditions.scenario = "menu scroll/\xC3\xA9";
    // The space, the slash and the accented letter each become one underscore. The letter is two
    // bytes in UTF-8 but gives a single underscore, so replacement goes by character and not by
    // byte.
    EXPECT_EQ(report_file_name(report), "launcher-20250102030405-menu_scroll__.json");
    report.conditions.scenario.reset();
    double const samples[] = {5};
    // The metrics are added in reverse alphabetical order on purpose, so the position check below
    // shows that the report sorts them by name.
    add_metric_samples(report, "launcher.rss_mb", samples);
    add_metric_samples(report, "launcher.cold_start_ms", samples);
    auto json = report_json(report);
    EXPECT_NE(json.find("\"conditions\": {},"), std::string::npos);
    EXPECT_NE(json.find("\"frames\": []"), std::string::npos);
    EXPECT_LT(json.find("launcher.cold_start_ms"), json.find("launcher.rss_mb"));
    // One sample has no spread, so stdev is written as null, while an unset label loses its key
    // altogether.
    EXPECT_NE(json.find("\"stdev\": null"), std::string::npos);
    EXPECT_EQ(json.find("\"label\""), std::string::npos);
}

TEST(BenchReport, EveryConditionAndAnAbRunAreWrittenInTheirOrder) {
    auto report = new_report(BenchKind::Game, {.name = "varneth", .version = "26.3", .commit = "abc", .mods = {{"sodium", "1"}}});
    report.conditions.power = "ac";
    report.conditions.load_avg_1m = 0.52;
    // ordered_json keeps the keys as they stand in the text. The plain json type would sort them
    // and hide a wrong order.
    auto only_two = nlohmann::ordered_json::parse(report_json(report))["conditions"];
    EXPECT_EQ(only_two.dump(), R"({"power":"ac","load_avg_1m":0.52})");

    report.conditions = {.scenario = "walk", .seed = "7", .render_distance = 12, .simulation_distance = 8,
                         .window = std::pair{1280u, 720u}, .vsync = false, .fps_cap = 144, .offscreen = true, .repeats = 3,
                         .warmup_s = 5.0, .power = "battery", .load_avg_1m = 1.0, .backend = "vulkan"};
    AbRun ab{.switch_name = "shadows", .a = "off", .b = "on", .pairs = 4, .block_s = 10, .warmup_s = 2};
    // The difference is b minus a: 55 - 60 = -5 frames per second, with the whole interval below
    // zero, which goes with the verdict Slower.
    ab.result["fps"] = {.pairs = 4, .a = 60, .b = 55, .diff = -5, .ci95 = std::pair{-6.0, -4.0}, .verdict = Verdict::Slower};
    ab.result["cpu"] = {.pairs = 1, .verdict = Verdict::TooFewPairs};
    report.ab = ab;
    report.local = {"/tmp/trace.json"};
    auto json = nlohmann::ordered_json::parse(report_json(report));
    std::vector<std::string> keys;
    for (auto const& [key, value] : json["conditions"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"scenario", "seed", "render_distance", "simulation_distance", "window", "vsync",
                                              "fps_cap", "offscreen", "repeats", "warmup_s", "power", "load_avg_1m", "backend"}));
    EXPECT_EQ(json["conditions"]["window"].dump(), "[1280,720]");
    EXPECT_EQ(json["app"].dump(), R"({"name":"varneth","version":"26.3","commit":"abc","mods":[{"name":"sodium","version":"1"}]})");
    EXPECT_EQ(json["ab"]["switch"], "shadows");
    // The result for fps was stored first, yet cpu comes first in the output, so results are
    // ordered by key.
    EXPECT_EQ(json["ab"]["result"].begin().key(), "cpu");
    EXPECT_EQ(json["ab"]["result"]["cpu"]["verdict"], "too_few_pairs");
    // Inside an A/B result a missing interval stays as an explicit null, unlike an unset
    // condition, whose key disappears.
    EXPECT_TRUE(json["ab"]["result"]["cpu"]["ci95"].is_null());
    EXPECT_EQ(json["ab"]["result"]["fps"]["ci95"].dump(), "[-6.0,-4.0]");
    EXPECT_EQ(json["ab"]["result"]["fps"]["verdict"], "slower");
    EXPECT_EQ(json["local"].dump(), R"(["/tmp/trace.json"])");
    EXPECT_EQ(std::prev(json.end()).key(), "local");
}

TEST(BenchReport, Statistics) {
    double const samples[] = {10, 12, 14};
    // The deviations are -2, 0 and 2, so the squares sum to 8; divided by n - 1 = 2 that is 4, and
    // its root is 2. The interval fits 4.303 * 2 / sqrt(3), about 4.9687, rounded to three
    // decimals.
    auto stats = metric_stats(samples);
    EXPECT_EQ(stats.n, 3u);
    EXPECT_DOUBLE_EQ(stats.mean, 12);
    EXPECT_DOUBLE_EQ(*stats.stdev, 2);
    EXPECT_DOUBLE_EQ(*stats.ci95, 4.969);
    // A sample that is not a number is left out of the range, wherever it stands.
    double const with_nan[] = {std::nan(""), 100, 120, 110};
    auto ranged = metric_stats(with_nan);
    EXPECT_DOUBLE_EQ(ranged.min, 100);
    EXPECT_DOUBLE_EQ(ranged.max, 120);
    float const frames[] = {16.0f, 17.0f, 100.0f, std::nanf("")};
    auto f = phase_frame_stats("ui", 0, frames).value();
    EXPECT_EQ(f.frames, 3u);
    EXPECT_DOUBLE_EQ(f.p50_ms, 17);
    EXPECT_DOUBLE_EQ(f.max_ms, 100);
    // With so few frames the slowest one alone sets the low: 1000 / 100 ms = 10 frames per second.
    EXPECT_DOUBLE_EQ(f.low_1pct_fps, 10);
    EXPECT_EQ(f.histogram[11], 1u);  // 16 ms lies below 16.67
    // 17 ms falls just past the 16.67 edge and so lands one bucket later than 16 ms.
    EXPECT_EQ(f.histogram[12], 1u);
    EXPECT_EQ(f.histogram[19], 1u);
    // When no finite time remains there is no phase record at all, rather than one filled with
    // zeros.
    float const none[] = {std::nanf("")};
    EXPECT_FALSE(phase_frame_stats("ui", 0, none));

    // Processor and adapter times per frame give their medians; a list with no finite
    // time leaves its key out of the report.
    float const processor[] = {3.0f, std::nanf(""), 1.0f, 2.5f, 2.0f};
    auto timed = phase_frame_stats("ui", 1, frames, processor, none).value();
    // The finite times sort to 1, 2, 2.5, 3. With an even count the lower middle value is taken,
    // giving 2.0 and not the average 2.25.
    EXPECT_EQ(timed.cpu_p50_ms, 2.0);
    EXPECT_FALSE(timed.gpu_p50_ms);
    auto report = new_report(BenchKind::Launcher, {.name = "varneth-launcher", .version = "0.2.108"});
    report.frames.push_back(timed);
    auto written = nlohmann::ordered_json::parse(report_json(report))["frames"][0];
    EXPECT_EQ(written["cpu_p50_ms"], 2.0);
    EXPECT_FALSE(written.contains("gpu_p50_ms"));
    EXPECT_FALSE(median_of_times(none));
    // -0 sorts before +0, so the median of the two is -0.
    float const zeros[] = {0.0f, -0.0f};
    // The sign bit is tested because -0 == +0 holds, so an equality check would pass for either
    // zero.
    EXPECT_TRUE(std::signbit(median_of_times(zeros).value()));
}

TEST(BenchReport, ReportsOfOneSecondKeepTheirOwnFiles) {
    testing::TempRoot root;
    auto report = new_report(BenchKind::Launcher, {.name = "varneth-launcher", .version = "0.2.108"});
    report.created = "2025-01-02T03:04:05Z";
    auto first = write_report(root.path() / "benchmarks", report).value();
    // The same report gives the same name again, so the second write must pick a free one with the
    // suffix -2 instead of replacing the first.
    auto second = write_report(root.path() / "benchmarks", report).value();
    EXPECT_EQ(first.filename(), "launcher-20250102030405-run.json");
    EXPECT_EQ(second.filename(), "launcher-20250102030405-run-2.json");
    // Counting the entries also shows that writing leaves no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path() / "benchmarks"),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(BenchReport, ProbedHardwareLeavesOutWhatIsUnknown) {
    testing::TempRoot root;
    root.write("proc/meminfo", "MemTotal:       16318264 kB\n");
    root.write("proc/cpuinfo", "processor : 0\nmodel name : Test CPU\n");
    auto hardware = probe_hardware(root.path());
    // 16318264 kB / 1024 is about 15935.8, and the fraction is cut off, not rounded.
    EXPECT_EQ(hardware.ram_mb, 15935u);
    EXPECT_EQ(hardware.cpu, "Test CPU");
    EXPECT_EQ(hardware.os_version, std::nullopt);
    auto report = new_report(BenchKind::Launcher, {.name = "varneth-launcher", .version = "0.2.108"}, hardware);
    auto json = report_json(report);
    auto from = json.find("\"hardware\"");
    auto to = json.find("\"conditions\"");
    // Only the text between the two keys is searched, since null may legitimately occur elsewhere.
    // This relies on hardware being written before conditions.
    auto record = json.substr(from, to - from);
    EXPECT_EQ(record.find("os_version"), std::string::npos);
    EXPECT_EQ(record.find("null"), std::string::npos);
    EXPECT_NE(record.find("\"ram_mb\": 15935"), std::string::npos);
    EXPECT_NE(record.find("\"cpu_cores\": 1"), std::string::npos);
}

}  // namespace
}  // namespace varneth::bench_report
