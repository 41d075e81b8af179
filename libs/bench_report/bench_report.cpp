/*
 * Turns raw benchmark samples and frame times into rounded summary figures, gathers them in one
 * report value and writes that as a JSON file. A caller starts with `new_report`, which stamps the
 * time, adds metrics through `add_metric_samples` and puts the results of `phase_frame_stats` into
 * `frames`, then hands the report to `write_report`, which takes the name from `report_file_name`
 * and the text from `report_json`. Rounding happens when a figure is computed, not when it is
 * written. A figure without a usable value may stay NaN or infinite in the report; `number` turns
 * it into null on the way into the JSON. No state is kept between calls: it all lives in the
 * report the caller holds.
 */
#include "bench_report/bench_report.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <compare>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/numbered_file.hpp"

namespace varneth::bench_report {

namespace {

using nlohmann::ordered_json;

// Three decimals, halves away from zero: 16.66667 becomes 16.667. NaN and infinity pass through
// unchanged, so they still reach `number` as such.
double round3(double x) { return std::round(x * 1000) / 1000; }

// JSON has no NaN or infinity, so these become null and the key stays in place.
ordered_json number(double value) { return std::isfinite(value) ? ordered_json(value) : ordered_json(nullptr); }
// An absent figure is written as null too; callers that want the key left out test the optional
// first.
ordered_json number(std::optional<double> value) { return value ? number(*value) : ordered_json(nullptr); }

// The value at rank ceil(q * n), counted from 1, with no interpolation: of 10 values, q 0.95 gives
// rank 10 (index 9) and q 0.5 gives rank 5, the lower of the two middle ones. `sorted` must be
// ascending and not empty, because with n at 0 the index would wrap around; callers return before
// that.
double nearest_rank(std::vector<double> const& sorted, double q) {
    auto n = sorted.size();
    auto r = static_cast<std::size_t>(std::ceil(q * static_cast<double>(n)));
    return sorted[std::min(std::max<std::size_t>(r, 1), n) - 1];
}

// The two-sided 95% factor of Student's t distribution for n samples, which have n - 1 degrees of
// freedom. The table holds 30 entries, for n from 2 (12.706) to 31 (2.042); from 32 on the normal
// distribution's 1.96 stands in.
double t_factor(std::size_t n) {
    static constexpr double factors[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                                         2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                                         2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
    // The n < 2 test also keeps `n - 2`, which is unsigned, from wrapping past the table.
    if (n >= 32 || n < 2) return 1.96;
    return factors[n - 2];
}

}  // namespace

std::string utc_timestamp() {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A clock set before 1970 gives a negative count, and since division and remainder round
    // towards zero, that would print a negative time of day; the epoch is used instead.
    if (seconds < 0) seconds = 0;
    std::chrono::sys_days days{std::chrono::days(seconds / 86400)};
    std::chrono::year_month_day date{days};
    auto of_day = seconds % 86400;
    char text[32];
    // Each field is zero-padded to a fixed width, which the file name built from these digits
    // relies on to sort by time. 3661 seconds into a day print as 01:01:01.
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(of_day / 3600), static_cast<long long>(of_day / 60 % 60),
                  static_cast<long long>(of_day % 60));
    return text;
}

namespace {

// `ordered_json` keeps the order of insertion, so the order of these statements is the order of
// the keys in the file.
ordered_json hardware_json(Hardware const& hardware) {
    ordered_json json;
    json["os"] = hardware.os;
    if (hardware.os_version) json["os_version"] = *hardware.os_version;
    json["arch"] = hardware.arch;
    if (hardware.cpu) json["cpu"] = *hardware.cpu;
    if (hardware.cpu_threads) json["cpu_threads"] = *hardware.cpu_threads;
    if (hardware.cpu_cores) json["cpu_cores"] = *hardware.cpu_cores;
    if (hardware.cpu_base_mhz) json["cpu_base_mhz"] = *hardware.cpu_base_mhz;
    if (hardware.cpu_boost_mhz) json["cpu_boost_mhz"] = *hardware.cpu_boost_mhz;
    if (hardware.ram_mb) json["ram_mb"] = *hardware.ram_mb;
    if (hardware.storage) json["storage"] = *hardware.storage;
    if (hardware.form) json["form"] = *hardware.form;
    if (auto const& gpu = hardware.gpu) {
        // The JSON library reads a brace list as an object when each entry is a pair that starts
        // with a string; an entry of another shape would turn the whole list into an array.
        json["gpu"] = {{"name", gpu->name}, {"vendor", gpu->vendor}, {"driver", gpu->driver},
                       {"backend", gpu->backend}, {"kind", gpu->kind}};
        if (gpu->vram_mb) json["gpu"]["vram_mb"] = *gpu->vram_mb;
    }
    if (auto const& display = hardware.display) {
        json["display"] = {{"width", display->width}, {"height", display->height}, {"scale", display->scale}};
        if (display->refresh_hz) json["display"]["refresh_hz"] = *display->refresh_hz;
    }
    return json;
}

// These words are part of the file format, so renaming an enumerator must not change them. Without
// a default case, a compiler can warn when a new verdict has no word.
char const* verdict_word(Verdict verdict) {
    switch (verdict) {
        case Verdict::TooFewPairs: return "too_few_pairs";
        case Verdict::WithinNoise: return "within_noise";
        case Verdict::Negligible: return "negligible";
        case Verdict::Slower: return "slower";
        case Verdict::Faster: return "faster";
    }
    return "too_few_pairs";
}

ordered_json ab_json(AbRun const& ab) {
    // Made an object up front, so a run without results is written as {} and not as null.
    ordered_json result = ordered_json::object();
    for (auto const& [name, c] : ab.result) {
        // The optional figures keep their keys here and become null when absent, unlike the
        // hardware facts.
        result[name] = {{"pairs", c.pairs},
                        {"a", number(c.a)},
                        {"b", number(c.b)},
                        {"diff", number(c.diff)},
                        {"diff_pct", number(c.diff_pct)},
                        {"ci95", c.ci95 ? ordered_json::array({number(c.ci95->first), number(c.ci95->second)})
                                        : ordered_json(nullptr)},
                        {"confidence", number(c.confidence)},
                        {"noise", number(c.noise)},
                        {"verdict", verdict_word(c.verdict)}};
    }
    return {{"switch", ab.switch_name},
            {"a", ab.a},
            {"b", ab.b},
            {"pairs", ab.pairs},
            {"block_s", number(ab.block_s)},
            {"warmup_s", number(ab.warmup_s)},
            {"first_block_outside_range", ab.first_block_outside_range},
            {"result", std::move(result)}};
}

}  // namespace

BenchReport new_report(BenchKind kind, BenchApp app, Hardware hardware) {
    BenchReport report;
    report.kind = kind;
    // The stamp is taken once and stored, so the JSON and the file name carry the same time
    // however late the report is written.
    report.created = utc_timestamp();
    report.app = std::move(app);
    report.hardware = std::move(hardware);
    return report;
}

// Optional parts are left out when unset, while `conditions`, `metrics` and `frames` are present
// even when empty. The `format` and `version` values identify the layout to readers.
std::string report_json(BenchReport const& report) {
    ordered_json json;
    json["format"] = "varneth-benchmark-report";
    json["version"] = 1;
    json["kind"] = report.kind == BenchKind::Game ? "game" : "launcher";
    json["created"] = report.created;
    json["app"] = {{"name", report.app.name}, {"version", report.app.version}};
    if (report.app.commit) json["app"]["commit"] = *report.app.commit;
    if (!report.app.mods.empty()) {
        ordered_json mods = ordered_json::array();
        for (auto const& mod : report.app.mods) mods.push_back({{"name", mod.name}, {"version", mod.version}});
        json["app"]["mods"] = std::move(mods);
    }
    json["hardware"] = hardware_json(report.hardware);
    ordered_json conditions = ordered_json::object();
    auto const& c = report.conditions;
    if (c.scenario) conditions["scenario"] = *c.scenario;
    if (c.seed) conditions["seed"] = *c.seed;
    if (c.render_distance) conditions["render_distance"] = *c.render_distance;
    if (c.simulation_distance) conditions["simulation_distance"] = *c.simulation_distance;
    if (c.window) conditions["window"] = ordered_json::array({c.window->first, c.window->second});
    if (c.vsync) conditions["vsync"] = *c.vsync;
    if (c.fps_cap) conditions["fps_cap"] = *c.fps_cap;
    if (c.offscreen) conditions["offscreen"] = *c.offscreen;
    if (c.repeats) conditions["repeats"] = *c.repeats;
    // An unset value has no key at all; one that is set but not finite is written as null.
    if (c.warmup_s) conditions["warmup_s"] = number(*c.warmup_s);
    if (c.power) conditions["power"] = *c.power;
    if (c.load_avg_1m) conditions["load_avg_1m"] = number(*c.load_avg_1m);
    if (c.backend) conditions["backend"] = *c.backend;
    json["conditions"] = conditions;
    ordered_json metrics = ordered_json::object();
    for (auto const& [name, stats] : report.metrics) {
        // With a single sample `stdev` and `ci95` are null, and so are `min` and `max` when each
        // sample was NaN.
        metrics[name] = {{"n", stats.n},         {"mean", number(stats.mean)}, {"stdev", number(stats.stdev)},
                         {"min", number(stats.min)}, {"max", number(stats.max)}, {"ci95", number(stats.ci95)}};
    }
    json["metrics"] = metrics;
    ordered_json frames = ordered_json::array();
    for (auto const& f : report.frames) {
        ordered_json entry = {{"phase", f.phase},
                              {"repeat", f.repeat},
                              {"frames", f.frames},
                              {"seconds", number(f.seconds)},
                              {"avg_fps", number(f.avg_fps)},
                              {"low_1pct_fps", number(f.low_1pct_fps)},
                              {"low_01pct_fps", number(f.low_01pct_fps)},
                              {"p50_ms", number(f.p50_ms)},
                              {"p95_ms", number(f.p95_ms)},
                              {"p99_ms", number(f.p99_ms)},
                              {"p999_ms", number(f.p999_ms)},
                              {"max_ms", number(f.max_ms)}};
        // The key appears only when the program measured processor times, so its absence differs
        // from a null figure.
        if (f.cpu_p50_ms) entry["cpu_p50_ms"] = number(*f.cpu_p50_ms);
        if (f.gpu_p50_ms) entry["gpu_p50_ms"] = number(*f.gpu_p50_ms);
        entry["histogram"] = f.histogram;
        frames.push_back(std::move(entry));
    }
    json["frames"] = frames;
    if (report.ab) json["ab"] = ab_json(*report.ab);
    if (report.label) json["label"] = *report.label;
    if (!report.local.empty()) {
        ordered_json local = ordered_json::array();
        for (auto const& path : report.local) local.push_back(path.string());
        json["local"] = std::move(local);
    }
    return json.dump(2);
}

// Built from the report alone, so the same report gives the same name. A game report created at
// 2031-02-03T04:05:06Z with the scenario "café 2" becomes "game-20310203040506-caf__2.json".
std::string report_file_name(BenchReport const& report) {
    std::string digits;
    for (char c : report.created) {
        if (c >= '0' && c <= '9') digits += c;
    }
    std::string label = "run";
    if (report.conditions.scenario) {
        label.clear();
        for (std::size_t i = 0; i < report.conditions.scenario->size(); ++i) {
            unsigned char c = static_cast<unsigned char>((*report.conditions.scenario)[i]);
            if ((c & 0xC0) == 0x80) continue;  // a continuation byte: its character already counted
            // The test below 0x80 comes first because what `isalnum` says of higher bytes depends
            // on the locale. Separators and dots become underscores as well, so a scenario can't
            // add a folder to the path.
            bool keep = (c < 0x80) && (std::isalnum(c) || c == '-');
            label += keep ? static_cast<char>(c) : '_';
        }
    }
    return std::string(report.kind == BenchKind::Game ? "game" : "launcher") + "-" + digits + "-" + label + ".json";
}

Result<std::filesystem::path> write_report(std::filesystem::path const& folder, BenchReport const& report) {
    // The folder must exist before the file is written; a failure here returns at once.
    TRY(base::create_folders(folder));
    // Two reports made in one second each keep their own file.
    auto name = report_file_name(report);
    // The 5 is the length of ".json", with which `report_file_name` ends each name; stem and
    // extension are passed apart. Changing that ending means changing this line too.
    return base::write_new_numbered_file(folder, name.substr(0, name.size() - 5), ".json", report_json(report) + "\n");
}

// `n` counts the NaN samples as well, and one of them makes the mean and the spread NaN: 1, 2 and
// NaN give n 3, a NaN mean, min 1 and max 2.
MetricStats metric_stats(std::span<double const> samples) {
    MetricStats stats;
    stats.n = samples.size();
    if (samples.empty()) return stats;
    double sum = 0;
    for (double s : samples) sum += s;
    double mean = sum / static_cast<double>(samples.size());
    stats.mean = round3(mean);
    // A sample that is not a number says nothing of the range; only when every sample
    // is one does the range stay unknown.
    double low = std::numeric_limits<double>::quiet_NaN();
    double high = low;
    for (double s : samples) {
        if (std::isnan(s)) continue;
        low = std::isnan(low) ? s : std::min(low, s);
        high = std::isnan(high) ? s : std::max(high, s);
    }
    stats.min = round3(low);
    stats.max = round3(high);
    // One sample has no spread, so both figures stay absent. Otherwise `ci95` is the half width
    // around the mean: 10, 12 and 14 have mean 12 and squares 8, so the deviation is sqrt(8 / 2) =
    // 2 and `ci95` is 4.303 * 2 / sqrt(3) = 4.969. Both use the unrounded mean and deviation.
    if (samples.size() >= 2) {
        double squares = 0;
        for (double s : samples) squares += (s - mean) * (s - mean);
        double stdev = std::sqrt(squares / static_cast<double>(samples.size() - 1));
        stats.stdev = round3(stdev);
        stats.ci95 = round3(t_factor(samples.size()) * stdev / std::sqrt(static_cast<double>(samples.size())));
    }
    return stats;
}

void add_metric_samples(BenchReport& report, std::string const& name, std::span<double const> samples) {
    // Without samples the metric is left out rather than reported as zeros. A second call with the
    // same name replaces the earlier figures.
    if (samples.empty()) return;
    report.metrics[name] = metric_stats(samples);
}

namespace {

// The finite times, widened, ascending in the total order (-0 before +0), so the same
// times give the same figures wherever they were measured.
std::vector<double> finite_sorted(std::span<float const> values) {
    std::vector<double> times;
    for (float t : values) {
        if (std::isfinite(t)) times.push_back(t);
    }
    std::sort(times.begin(), times.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
    return times;
}

}  // namespace

std::optional<double> median_of_times(std::span<float const> times) {
    auto sorted = finite_sorted(times);
    if (sorted.empty()) return std::nullopt;
    // For an even count this is the lower middle time, not the average of the two: 4 and 6 give 4.
    return round3(nearest_rank(sorted, 0.5));
}

std::optional<FrameStats> phase_frame_stats(std::string phase, std::uint32_t repeat, std::span<float const> frame_times,
                                            std::span<float const> processor_times, std::span<float const> adapter_times) {
    auto times = finite_sorted(frame_times);
    // The ranks, `times.back()` and the rates below all need at least one time.
    if (times.empty()) return std::nullopt;
    double sum = 0;
    for (double t : times) sum += t;
    auto n = times.size();
    FrameStats f;
    f.phase = std::move(phase);
    f.repeat = repeat;
    // Counts only the finite times, so it can be lower than the number of frames passed in.
    f.frames = n;
    f.seconds = round3(sum / 1000);
    // Frames over total time, not the mean of the single rates: 10, 10 and 20 ms give 3 * 1000 /
    // 40 = 75. Times that are all zero give infinity, which is written as null.
    f.avg_fps = round3(static_cast<double>(n) * 1000 / sum);
    // The rate over the slowest `share` of the frames, read from the end of the ascending list. k
    // is rounded up and at least 1: 250 frames give k = 3 for 0.01 and k = 1 for 0.001. If the
    // three slowest take 20, 30 and 50 ms, the result is 3000 / 100 = 30.
    auto low = [&](double share) {
        auto k = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(share * static_cast<double>(n))));
        double slowest = 0;
        for (std::size_t i = 0; i < k; ++i) slowest += times[n - 1 - i];
        return round3(static_cast<double>(k) * 1000 / slowest);
    };
    f.low_1pct_fps = low(0.01);
    f.low_01pct_fps = low(0.001);
    f.p50_ms = round3(nearest_rank(times, 0.5));
    f.p95_ms = round3(nearest_rank(times, 0.95));
    f.p99_ms = round3(nearest_rank(times, 0.99));
    f.p999_ms = round3(nearest_rank(times, 0.999));
    f.max_ms = round3(times.back());
    // These lists are filtered and sorted on their own, so their lengths need not match the frame
    // times; an empty one leaves its median absent.
    f.cpu_p50_ms = median_of_times(processor_times);
    f.gpu_p50_ms = median_of_times(adapter_times);
    // Lower bounds of the histogram's buckets, in ascending order. There must be as many as
    // `FrameStats::histogram` has entries, 24, since the index found here is used on it unchecked.
    static constexpr double bounds[] = {0,     1,  2,  3,  4.17,  5,   6,   7,   8.33, 10,  12,  14,
                                        16.67, 20, 25, 33.33, 40, 50, 66.67, 100, 150, 250, 500, 1000};
    for (double t : times) {
        // The number of bounds at or below t, less one, is the bucket: 16.7 ms passes 13 bounds
        // and lands in index 12, which runs from 16.67 up to 20. The last bucket has no upper end,
        // and a negative time is held at index 0.
        auto count = std::count_if(std::begin(bounds), std::end(bounds), [t](double b) { return b <= t; });
        f.histogram[static_cast<std::size_t>(std::max<long>(count - 1, 0))] += 1;
    }
    return f;
}

}  // namespace varneth::bench_report
