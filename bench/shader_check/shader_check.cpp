// Checks a shader pack as the mod browser will, or, given no pack, times the check on a
// generated one.
//
//   shader_check PACK   prints "the shader pack fails its check:" and a line per
//                       failure (exit status 1), or that the pack passed
//   shader_check        writes a valid pack of 20 stages (every kind, compute and
//                       before-world passes, ray tracing with lights and the step
//                       callback, four kept resources) and about 5,000 lines of WGSL
//                       to a temporary folder and prints the median of 20 runs of
//                       loading and checking it, split into parsing, validation, the
//                       back-end trials (their override step, SPIR-V writing, SPIR-V
//                       validation, MSL and HLSL) and the rest, and the median of 20
//                       runs of the load and check without the trials (bench/
//                       shader_check/compare.sh sets that beside wgsl_reflect and the
//                       trials beside the Debian tools)
//   shader_check --compose DIR   writes the generated pack's composed stages to DIR
//   shader_check --spirv DIR     does what shader_check does and writes the SPIR-V of
//                                every trial to DIR, named
//                                {number}-{vert|frag|comp}-{vulkan1.1|vulkan1.2}-{entry}.spv
#include <fmt/core.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "generated_pack.hpp"
#include "shader_api/override_trials.hpp"
#include "shader_api/spirv/writer.hpp"
#include "shader_api/stage_check.hpp"
#include "shader_api/trials/trials.hpp"

namespace fs = std::filesystem;
using namespace varneth::shader_api;

namespace {

int check(fs::path const& path) {
    auto pack = load_shader_pack(path);
    if (!pack) {
        fmt::print("the shader pack fails its check:\n{}\n", pack.error());
        return 1;
    }
    auto checked = check_shader_pack(*pack);
    if (!checked) {
        fmt::print("{}\n", check_failure_text(checked.error()));
        return 1;
    }
    fmt::print("{}\n", k_passed_text);
    return 0;
}

void write(fs::path const& path, std::string const& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

fs::path generate_pack() {
    fs::path root = fs::temp_directory_path() / fmt::format("varneth-shader-bench-{}", ::getpid());
    fs::remove_all(root);
    for (auto const& [path, text] : generated_pack_files()) write(root / path, text);
    return root;
}


double median(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return (runs[runs.size() / 2 - 1] + runs[runs.size() / 2]) / 2;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The processor time of this process, in milliseconds, every thread of the check's
// together: on a busy machine the wall clock also counts the time others ran.
double process_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The trials' pieces, timed one by one in milliseconds: what check_shader_pack runs
// after its stage rules, for every stage and distinct option setting.
struct TrialTimes {
    double override_step = 0, writing = 0, validation = 0, msl = 0, hlsl = 0;
    double total() const { return override_step + writing + validation + msl + hlsl; }
};

// The trials of every stage of the pack, as the stage check runs them; with `spirv_dir`,
// each trial's SPIR-V is written there too. Nothing when a stage does not pass.
std::optional<TrialTimes> time_trials(ShaderPack const& pack, fs::path const* spirv_dir) {
    TrialTimes times;
    int number = 0;
    auto trials = option_trials(pack.manifest.options);
    for (auto const& stage : stages_of(pack.manifest)) {
        auto stubbed = compose_stage(pack, stage.kind, stage.file, true, stage.index, false);
        auto queried = compose_stage(pack, stage.kind, stage.file, true, stage.index, true);
        std::vector<ComposedStage const*> modules{&stubbed};
        if (queried.source != stubbed.source) modules.push_back(&queried);
        bool check_override = stage.kind == StageKind::Material || stage.kind == StageKind::Vertex ||
                              stage.kind == StageKind::Entity;
        for (auto const* composed : modules) {
            bool queries = composed == &queried;
            wgsl::Capabilities capabilities{.ray_query = queries, .multisampled_shading = true, .cube_array_textures = true};
            auto parsed = wgsl::parse_module(composed->source);
            if (!parsed) return std::nullopt;
            auto start = std::chrono::steady_clock::now();
            wgsl::Module base = check_override ? trials::with_check_override(std::move(*parsed)) : std::move(*parsed);
            if (check_override && !wgsl::validate_module(base, {.ray_query = true, .multisampled_shading = true,
                                                                .cube_array_textures = true})) {
                return std::nullopt;
            }
            times.override_step += since(start);
            std::vector<std::map<std::string, double, std::less<>>> tried;
            for (auto const& trial : trials) {
                std::map<std::string, double, std::less<>> constants;
                for (auto const& decl : base.decls) {
                    auto value = trial.values.find(decl.name);
                    if (decl.kind == wgsl::DeclKind::Override && value != trial.values.end()) {
                        constants.emplace(decl.name, value->second);
                    }
                }
                if (std::find(tried.begin(), tried.end(), constants) != tried.end()) continue;
                tried.push_back(constants);
                start = std::chrono::steady_clock::now();
                auto specialised = trials::specialise(base, constants);
                auto info = wgsl::validate_module(specialised, capabilities);
                times.override_step += since(start);
                if (!info) return std::nullopt;
                for (auto const& function : info->functions) {
                    if (function.stage == wgsl::ShaderStage::None) continue;
                    start = std::chrono::steady_clock::now();
                    auto spirv = spirv::write_spirv(specialised, *info, function.name);
                    times.writing += since(start);
                    if (!spirv) return std::nullopt;
                    start = std::chrono::steady_clock::now();
                    bool valid = !trials::validate_spirv(spirv->words, spirv->ray_query);
                    times.validation += since(start);
                    start = std::chrono::steady_clock::now();
                    bool msl = !trials::translate_msl(spirv->words, function.name, function.stage, queries ? 4 : 2);
                    times.msl += since(start);
                    start = std::chrono::steady_clock::now();
                    bool hlsl = !trials::translate_hlsl(spirv->words, function.name, function.stage);
                    times.hlsl += since(start);
                    if (!valid || !msl || !hlsl) return std::nullopt;
                    if (spirv_dir) {
                        char const* kind = function.stage == wgsl::ShaderStage::Vertex     ? "vert"
                                           : function.stage == wgsl::ShaderStage::Fragment ? "frag"
                                                                                           : "comp";
                        auto path = *spirv_dir / fmt::format("{:03}-{}-{}-{}.spv", number++, kind,
                                                             spirv->ray_query ? "vulkan1.2" : "vulkan1.1", function.name);
                        std::ofstream out(path, std::ios::binary);
                        out.write(reinterpret_cast<char const*>(spirv->words.data()),
                                  static_cast<std::streamsize>(spirv->words.size() * 4));
                    }
                }
            }
        }
    }
    return times;
}

int bench(fs::path const* spirv_dir) {
    fs::path root = generate_pack();
    std::vector<double> runs, cpu, parsing, validation, untried, untried_cpu;
    std::vector<TrialTimes> trial_runs;
    std::size_t lines = 0;
    for (int run = 0; run < 20; ++run) {
        auto start = std::chrono::steady_clock::now();
        double cpu_start = process_cpu_ms();
        auto pack = load_shader_pack(root);
        if (!pack) {
            fmt::print(stderr, "the generated pack does not load: {}\n", pack.error());
            return 1;
        }
        auto checked = check_shader_pack(*pack);
        if (!checked) {
            fmt::print(stderr, "the generated pack fails: {}\n", check_failure_text(checked.error()));
            return 1;
        }
        runs.push_back(since(start));
        cpu.push_back(process_cpu_ms() - cpu_start);

        // The same load and check with the trials left out, timed whole rather than
        // as the difference of two larger figures, which the noise of a busy machine
        // swamps and which held the bench's own copy of the trials, not the check's.
        start = std::chrono::steady_clock::now();
        cpu_start = process_cpu_ms();
        auto reloaded = load_shader_pack(root);
        if (!reloaded) {
            fmt::print(stderr, "the generated pack does not load: {}\n", reloaded.error());
            return 1;
        }
        // Kept until the time is taken, as the full check's result is above.
        auto untried_check = check_shader_pack(*reloaded, {.trials = false});
        if (!untried_check) {
            fmt::print(stderr, "the generated pack fails without the trials\n");
            return 1;
        }
        untried.push_back(since(start));
        untried_cpu.push_back(process_cpu_ms() - cpu_start);

        // The split: one parse and one validation of every composed stage, timed on
        // their own; the check does these once each for the whole module, and the
        // rest of its time is the stage rules, the cut-down parses and the trials.
        std::vector<ComposedStage> composed;
        for (auto const& stage : stages_of(pack->manifest)) {
            composed.push_back(compose_stage(*pack, stage.kind, stage.file, true, stage.index));
        }
        lines = 0;
        for (auto const& stage : composed) lines += static_cast<std::size_t>(std::count(stage.source.begin(), stage.source.end(), '\n'));
        start = std::chrono::steady_clock::now();
        std::vector<wgsl::Module> modules;
        for (auto const& stage : composed) modules.push_back(*wgsl::parse_module(stage.source));
        parsing.push_back(since(start));
        start = std::chrono::steady_clock::now();
        for (auto const& module : modules) {
            if (!wgsl::validate_module(module, wgsl::Capabilities{.multisampled_shading = true, .cube_array_textures = true})) {
                fmt::print(stderr, "a composed stage does not validate\n");
                return 1;
            }
        }
        validation.push_back(since(start));
        auto trial_times = time_trials(*pack, run == 0 ? spirv_dir : nullptr);
        if (!trial_times) {
            fmt::print(stderr, "a trial of the generated pack fails\n");
            return 1;
        }
        trial_runs.push_back(*trial_times);
    }
    auto piece = [&](double TrialTimes::*field) {
        std::vector<double> values;
        for (auto const& times : trial_runs) values.push_back(times.*field);
        return median(values);
    };
    std::vector<double> trial_totals;
    for (auto const& times : trial_runs) trial_totals.push_back(times.total());
    double total = median(runs), parse = median(parsing), validate = median(validation), trials = median(trial_totals);
    fmt::print("shader_check: load and check of a 20-stage pack ({} composed lines), median of 20 runs: {:.1f} ms\n",
               lines, total);
    fmt::print("  parsing {:.1f} ms, validation {:.1f} ms, stage rules and trials {:.1f} ms; processor time {:.1f} ms\n",
               parse, validate, std::max(0.0, total - parse - validate), median(cpu));
    fmt::print("  trials: {:.1f} ms: override step {:.1f} ms, SPIR-V writing {:.1f} ms, SPIR-V validation {:.1f} ms, "
               "MSL {:.1f} ms, HLSL {:.1f} ms\n",
               trials, piece(&TrialTimes::override_step), piece(&TrialTimes::writing), piece(&TrialTimes::validation),
               piece(&TrialTimes::msl), piece(&TrialTimes::hlsl));
    fmt::print("  load and check without the trials: {:.1f} ms (target: under 50 ms); processor time {:.1f} ms\n",
               median(untried), median(untried_cpu));
    fs::remove_all(root);
    return 0;
}

// The generated pack's composed stages, a .wgsl file each, for other parsers to read.
int compose_into(fs::path const& dir) {
    fs::path root = generate_pack();
    auto pack = load_shader_pack(root);
    if (!pack) {
        fmt::print(stderr, "the generated pack does not load: {}\n", pack.error());
        return 1;
    }
    int number = 0;
    for (auto const& stage : stages_of(pack->manifest)) {
        auto composed = compose_stage(*pack, stage.kind, stage.file, true, stage.index);
        write(dir / fmt::format("{:02}-{}.wgsl", number++, entry_name(stage.kind)), composed.source);
    }
    fs::remove_all(root);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--compose") return compose_into(argv[2]);
    if (argc == 3 && std::string_view(argv[1]) == "--spirv") {
        fs::path dir = argv[2];
        fs::create_directories(dir);
        return bench(&dir);
    }
    if (argc == 2) return check(argv[1]);
    if (argc == 1) return bench(nullptr);
    fmt::print(stderr, "usage: shader_check [PACK | --compose DIR | --spirv DIR]\n");
    return 2;
}
