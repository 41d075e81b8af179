/*
 * Gathers the window's timings in a recorder, saves them as a report, and steps a timed benchmark
 * run to its own result file. At each frame `on_frame` adds the gap since the last one, and
 * `on_shown` later fixes the start time once. `tick` takes in the hardware probe's answer and, at
 * five-second steps, samples memory and saves what changed. `bench_tick` only reads the recorder,
 * and does nothing until `on_shown` has stored the first frame.
 */
#include "window/root/launcher/perf.hpp"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/files.hpp"
#include "base/process.hpp"
#include "game/self_update/update_check.hpp"

namespace varneth::launcher::perf {

namespace {

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// JSON has no infinity or NaN, so a missing or non-finite value becomes null and its key stays in
// the result.
nlohmann::ordered_json finite_or_null(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return nullptr;
    return *value;
}

}  // namespace

std::filesystem::path report_path(std::filesystem::path const& launcher_home, std::string const& created,
                                  std::string const& session) {
    std::string digits;
    for (char c : created) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return launcher_home / "benchmarks" / ("launcher-" + digits + "-" + session + ".json");
}

bench_report::BenchApp new_bench_report() {
    return {.name = "varneth-launcher", .version = std::string(self_update::launcher_version()), .commit = {}, .mods = {}};
}

PerfRecorder new_recorder(std::string session, std::filesystem::path const& launcher_home) {
    PerfRecorder recorder;
    recorder.session = session;
    recorder.report = bench_report::new_report(bench_report::BenchKind::Launcher, new_bench_report());
    recorder.report.label = session;
    // The path is fixed from the report's first `created`. `save` renews `created` but not the
    // path, so one recorder keeps rewriting one file.
    recorder.path = report_path(launcher_home, recorder.report.created, session);
    if (auto size = bench_report::launcher_executable_bytes()) record_metric(recorder, "launcher.binary_bytes", *size);
    return recorder;
}

void record_metric(PerfRecorder& recorder, std::string const& name, double value) {
    recorder.metrics[name].push_back(value);
    recorder.dirty = true;
}

void poll_probe(PerfRecorder& recorder) {
    auto& pending = recorder.pending_probe;
    if (!pending || !pending->valid()) {
        pending.reset();
        return;
    }
    if (pending->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    try {
        recorder.report.hardware = pending->get();
        recorder.dirty = true;
    } catch (std::future_error const&) {
        // The probe's thread went without an answer: the report keeps what it has.
    }
    pending.reset();
}

void record_elapsed(PerfRecorder& recorder, std::string const& name, Clock::time_point start) {
    record_metric(recorder, name, milliseconds(Clock::now() - start));
}

bool on_frame(PerfRecorder& recorder, Clock::time_point now, MachineProbe probe) {
    bool first = !recorder.last_frame;
    if (first) {
        if (probe == nullptr) probe = [] { return bench_report::probe_hardware(); };
        // The probe reads files and may run `uname`: never on the window's thread. A
        // window that closes first leaves the thread to finish on its own.
        std::promise<bench_report::Hardware> answer;
        // The future is taken before the promise moves into the thread. The thread holds nothing
        // of the recorder, and a promise's future does not wait when destroyed, so the recorder
        // may go while the probe runs.
        recorder.pending_probe = answer.get_future();
        try {
            std::thread([answer = std::move(answer), probe]() mutable {
                try {
                    // If the probe throws, the promise dies unanswered with the thread's function,
                    // and `poll_probe` meets a `std::future_error`. An exception leaving the
                    // thread would end the process.
                    answer.set_value(probe());
                } catch (...) {
                }
            }).detach();
        } catch (std::system_error const&) {
            recorder.pending_probe.reset();
        }
    } else if (recorder.last_frame) {
        auto interval = now - *recorder.last_frame;
        // A gap of 249 ms is kept and one of 250 ms dropped, but `last_frame` moves on either way,
        // so the next gap starts from this frame.
        if (interval < std::chrono::milliseconds(250)) recorder.ui_samples.push_back(static_cast<float>(milliseconds(interval)));
    }
    recorder.last_frame = now;
    return first;
}

void on_shown(PerfRecorder& recorder, Clock::time_point process_start, Clock::time_point now) {
    if (recorder.first_frame) return;
    recorder.first_frame = now;
    record_metric(recorder, "launcher.start_ms", milliseconds(now - process_start));
}

void save(PerfRecorder& recorder) {
    recorder.dirty = false;
    if (!recorder.save_enabled) return;
    poll_probe(recorder);
    // The recorder keeps the raw samples and the report is rebuilt from them at each save; without
    // clearing, earlier samples would be added again.
    recorder.report.metrics.clear();
    for (auto const& [name, samples] : recorder.metrics) bench_report::add_metric_samples(recorder.report, name, samples);
    recorder.report.frames.clear();
    // Only the gaps between frames are recorded, as in a benchmark start's result file;
    // OpenGL ES 3 has no timer query for the adapter's time, so no medians of either.
    if (auto frames = bench_report::phase_frame_stats("ui", 0, recorder.ui_samples)) {
        recorder.report.frames.push_back(std::move(*frames));
    }
    recorder.report.created = bench_report::utc_timestamp();
    // The window's own report is best effort: the next change tries again. It is
    // written again every few seconds while the window is open, so it is not flushed to
    // the disk: waiting for the disk would wake the window at rest each time, and the
    // rename alone keeps a reader from seeing half a report.
    if (base::create_folders(recorder.path.parent_path())) {
        base::AtomicWrite options;
        options.sync_file = base::SyncFile::No;
        options.sync_folder = base::SyncFolder::No;
        best_effort(base::write_file_atomic(recorder.path, bench_report::report_json(recorder.report) + "\n", options));
    }
}

void tick(PerfRecorder& recorder, Clock::time_point now) {
    poll_probe(recorder);
    if (now - recorder.last_memory_sample < std::chrono::seconds(5)) return;
    if (auto rss = bench_report::process_rss_bytes()) record_metric(recorder, "launcher.rss_mb", static_cast<double>(*rss) / 1048576.0);
    if (recorder.dirty) save(recorder);
    recorder.last_memory_sample = now;
}

std::optional<BenchPhases> bench_phases_of(std::string_view text) {
    Clock::duration lengths[3];
    for (std::size_t n = 0; n < 3; ++n) {
        // The last word is all that remains, so a fourth number stays inside it: "1,2,3,4" leaves
        // "3,4", where the parse stops at the comma and `end` falls short.
        auto comma = n < 2 ? text.find(',') : text.size();
        if (comma == std::string_view::npos) return std::nullopt;
        auto word = text.substr(0, comma);
        double seconds = -1;
        // `from_chars` skips no white space. The range test below is a negated one so that NaN,
        // which fails both comparisons, is refused too.
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), seconds);
        // An hour is past any run worth waiting for; it also keeps the cast in range.
        if (word.empty() || error != std::errc{} || end != word.data() + word.size() || !(seconds >= 0 && seconds <= 3600)) {
            return std::nullopt;
        }
        lengths[n] = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        text.remove_prefix(n < 2 ? comma + 1 : comma);
    }
    return BenchPhases{.warm_up = lengths[0], .scrolling = lengths[1], .idle = lengths[2]};
}

BenchStep bench_tick(BenchRun& run, PerfRecorder const& recorder, Clock::time_point now) {
    if (!recorder.first_frame) return {};
    if (!run.started) run.started = now;
    if (now - *run.started < run.phases.warm_up) return {BenchStep::WarmUp, ++run.warmup_frames};
    switch (run.phase) {
        case BenchPhase::BeforeScrolling:
            run.scroll_started = now;
            // `scroll_first` and `scroll_end` are positions in `ui_samples`, which only grows, so
            // they later cut out the frames drawn while scrolling.
            run.scroll_first = recorder.ui_samples.size();
            run.phase = BenchPhase::Scrolling;
            return {BenchStep::StartScrolling, 0};
        case BenchPhase::Scrolling:
            if (now - run.scroll_started < run.phases.scrolling) return {};
            run.phase = BenchPhase::Idle;
            run.scroll_end = recorder.ui_samples.size();
            // The call that ends scrolling goes straight on to take the CPU mark, so the idle
            // phase starts without waiting for another tick.
            [[fallthrough]];
        case BenchPhase::Idle: break;
    }
    if (!run.cpu_mark) {
        run.cpu_mark = {now, bench_report::process_cpu_seconds().value_or(0)};
        return {};
    }
    auto since = now - run.cpu_mark->first;
    if (since < run.phases.idle) return {};
    std::optional<double> idle;
    if (auto cpu = bench_report::process_cpu_seconds()) {
        // Processor time as a percentage of the time passed: 0.03 s used in 3 s gives 1. If no
        // time passed, the quotient is not finite and is written as null.
        idle = (*cpu - run.cpu_mark->second) * 100 / std::chrono::duration<double>(since).count();
    }
    auto wall = std::chrono::system_clock::now().time_since_epoch();
    // The first frame was timed on the steady clock, which has no calendar, so its age is taken
    // off the wall clock: 10000 ms now and a frame 2500 ms old give 7500.
    double first_ms = milliseconds(std::chrono::duration_cast<Clock::duration>(wall)) - milliseconds(now - *recorder.first_frame);
    nlohmann::ordered_json result;
    result["first_frame_epoch_ms"] = first_ms < 0 ? 0.0 : std::floor(first_ms);
    auto const& samples = recorder.ui_samples;
    result["ui_ms"] = samples;
    auto from = std::min(run.scroll_first, run.scroll_end), to = std::min(run.scroll_end, samples.size());
    result["scroll_ms"] = std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(std::min(from, to)),
                                             samples.begin() + static_cast<std::ptrdiff_t>(to));
    auto rss = bench_report::process_rss_bytes();
    result["rss_mb"] = finite_or_null(rss ? std::optional(static_cast<double>(*rss) / 1048576.0) : std::nullopt);
    result["cpu_idle_pct"] = finite_or_null(idle);
    // `Finished` is returned whether or not the write succeeded. The run keeps no mark of its end,
    // so a further call would measure and write again.
    best_effort(base::write_file_atomic(run.output, result.dump(), {.mode = 0600}));
    return {BenchStep::Finished, 0};
}

}  // namespace varneth::launcher::perf
