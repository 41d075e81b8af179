// Checks a shader pack as the mod browser will, or, given no pack, times the check on a
// generated one.
//
//   shader_check PACK   prints "the shader pack fails its check:" and a line per
//                       failure (exit status 1), or that the pack passed
//   shader_check        writes a valid pack of 20 stages (every kind, compute and
//                       before-world passes, ray tracing with lights and the step
//                       callback, four kept resources) and about 5,000 lines of WGSL
//                       to a temporary folder and prints the median of 20 runs of
//                       loading and checking it, split into parsing, validation and
//                       the rest (bench/shader_check/compare.sh sets it beside
//                       wgsl_reflect)
//   shader_check --compose DIR   writes the generated pack's composed stages to DIR
#include <fmt/core.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "shader_api/stage_check.hpp"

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

// A helper library of `count` small functions, each a few lines, called by the stage.
std::string helpers(std::string const& prefix, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += fmt::format("fn {}_{}(v: vec3<f32>, k: f32) -> vec3<f32> {{\n", prefix, i);
        text += fmt::format("    let a = v * (k + {}.0);\n", i % 7);
        text += "    let b = clamp(a, vec3<f32>(0.0), vec3<f32>(4.0));\n";
        text += "    return mix(v, b, 0.5);\n}\n";
    }
    return text;
}

void write(fs::path const& path, std::string const& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

fs::path generate_pack() {
    fs::path root = fs::temp_directory_path() / fmt::format("varneth-shader-bench-{}", ::getpid());
    fs::remove_all(root);
    std::string manifest = "schema = 1\nid = \"bench\"\nname = \"Bench\"\nversion = \"1.0\"\napi = \"0.2\"\n"
                           "shared = [\"lib/common.wgsl\"]\n"
                           "[sky]\nfile = \"sky.wgsl\"\n[material]\nfile = \"material.wgsl\"\nreads = [\"glow\"]\n"
                           "[vertex]\nfile = \"vertex.wgsl\"\n[weather]\nfile = \"weather.wgsl\"\n"
                           "[tonemap]\nfile = \"tonemap.wgsl\"\n[entity]\nfile = \"entity.wgsl\"\n"
                           "[kept]\nreach = 16\n[ray_tracing]\nlights = true\nstep = true\n"
                           "[[resource]]\nname = \"glow\"\nformat = \"rgba16float\"\nsize = [256, 256]\nkeep = \"world\"\n"
                           "[[resource]]\nname = \"counts\"\nbuffer = 1024\nelement = \"atomic<u32>\"\nkeep = \"view\"\n"
                           "[[resource]]\nname = \"trail\"\nformat = \"rgba16float\"\nscale = 0.5\nkeep = \"view\"\n"
                           "[[resource]]\nname = \"heat\"\nbuffer = 4096\nelement = \"f32\"\nkeep = \"view\"\n";
    for (int i = 0; i < 2; ++i) {
        manifest += fmt::format("[[before_world]]\nfile = \"world/w{0}.wgsl\"\ndispatch = [256, 256, 1]\n"
                                "workgroup = [8, 8, 1]\n{1}",
                                i, i == 0 ? "writes = [\"glow\"]\nreads = [\"glow_previous\"]\n" : "writes = [\"heat\"]\n");
    }
    for (int i = 0; i < 2; ++i) {
        manifest += fmt::format("[[post]]\nfile = \"compute/c{0}.wgsl\"\ncompute = true\ndispatch = \"pixels\"\n"
                                "workgroup = [8, 8, 1]\n{1}",
                                i, i == 0 ? "writes = [\"counts\"]\n" : "writes = [\"trail\"]\nreads = [\"heat\"]\n");
    }
    for (int i = 0; i < 10; ++i) manifest += fmt::format("[[post]]\nfile = \"post/p{}.wgsl\"\n", i);
    manifest += "[[options]]\nid = \"strength\"\nname = \"Strength\"\ntype = \"float\"\nmin = 0\nmax = 2\ndefault = 1\n"
                "resets = \"view\"\n";
    write(root / "varneth-shaders.toml", manifest);
    write(root / "lib/common.wgsl", helpers("common", 60));
    write(root / "sky.wgsl", helpers("sky", 40) + "fn sky(input: SkyInput) -> vec4<f32> {\n"
                                                "    return vec4<f32>(sky_3(common_1(input.direction, 1.0), 2.0), 1.0);\n}\n");
    write(root / "material.wgsl",
          helpers("mat", 40) + "fn material(input: MaterialInput) -> Surface {\n"
                               "    let g = textureLoad(glow, vec2<i32>(0, 0), 0).rgb;\n"
                               "    let lit = select(1.0, 0.3, trace_any(input.position, frame.light_direction, 64.0));\n"
                               "    return Surface(vec4<f32>(mat_2(input.albedo.rgb + g, lit), 1.0));\n}\n");
    write(root / "vertex.wgsl", helpers("vert", 10) + "fn vertex(input: VertexInput) -> vec3<f32> {\n"
                                                     "    return vert_1(input.position, 0.0);\n}\n");
    write(root / "weather.wgsl", helpers("rain", 20) + "fn weather(input: WeatherInput) -> vec4<f32> {\n"
                                                      "    return vec4<f32>(rain_1(input.color.rgb, 1.0), input.color.a);\n}\n");
    write(root / "tonemap.wgsl", helpers("tone", 20) + "fn tonemap(input: TonemapInput) -> vec3<f32> {\n"
                                                      "    return tone_2(input.color, 1.0);\n}\n");
    write(root / "entity.wgsl", helpers("ent", 20) + "fn entity(input: EntityInput) -> Surface {\n"
                                                    "    return Surface(vec4<f32>(ent_1(input.albedo.rgb, 1.0), 1.0));\n}\n");
    write(root / "world/w0.wgsl", helpers("w0", 10) + "fn compute(input: ComputeInput) {\n"
                                                     "    if !input.in_bounds { return; }\n"
                                                     "    let at = vec2<i32>(input.cell.xy);\n"
                                                     "    let old = textureLoad(glow_previous, at, 0);\n"
                                                     "    textureStore(glow, at, vec4<f32>(w0_1(old.rgb, 0.9), 1.0));\n}\n");
    write(root / "world/w1.wgsl", helpers("w1", 10) + "fn compute(input: ComputeInput) {\n"
                                                     "    heat[input.cell.x % 1024u] = w1_2(vec3<f32>(1.0), 0.5).x;\n}\n");
    write(root / "compute/c0.wgsl", helpers("c0", 10) + "fn compute(input: ComputeInput) {\n"
                                                       "    atomicAdd(&counts[input.local % 256u], 1u);\n}\n");
    write(root / "compute/c1.wgsl", helpers("c1", 10) + "fn compute(input: ComputeInput) {\n"
                                                       "    let h = heat[input.local];\n"
                                                       "    textureStore(trail, vec2<i32>(input.cell.xy), vec4<f32>(c1_1(vec3<f32>(h), 1.0), 1.0));\n}\n");
    // Two passes trace: one with the step callback and the light sources, one plain.
    std::string const traced =
        "struct RayState { passed: u32 }\n"
        "fn ray_step(c: RayCandidate, state: ptr<function, RayState>) -> u32 {\n"
        "    (*state).passed += 1u;\n"
        "    return select(RAY_PASS, RAY_STOP, candidate_stops(c));\n}\n"
        "fn traced(input: PostInput) -> vec3<f32> {\n"
        "    var state: RayState;\n"
        "    let p = view_position(input.uv, input.depth);\n"
        "    let hit = trace_step(p, frame.light_direction, 32.0, RAY_SOLID, &state);\n"
        "    let near = ray_lights_near(p);\n"
        "    return hit.albedo.rgb * ray_light(ray_light_at(near.x)).color;\n}\n";
    for (int i = 0; i < 10; ++i) {
        std::string extra = i == 0 ? traced : "";
        std::string color = i == 0   ? "input.color.rgb + traced(input)"
                            : i == 1 ? "input.color.rgb * trace(vec3<f32>(0.0), frame.sun_direction, 16.0).distance"
                                     : "input.color.rgb";
        write(root / fmt::format("post/p{}.wgsl", i),
              "override strength: f32 = 1.0;\n" + extra + helpers(fmt::format("p{}", i), 16) +
                  fmt::format("fn post(input: PostInput) -> vec4<f32> {{\n"
                              "    return vec4<f32>(p{}_3({}, strength), 1.0);\n}}\n", i, color));
    }
    return root;
}

struct StageRef {
    StageKind kind;
    std::string file;
    std::size_t index;
};

std::vector<StageRef> stages_of(PackManifest const& m) {
    std::vector<StageRef> stages;
    std::pair<std::optional<Stage> const*, StageKind> singles[] = {
        {&m.sky, StageKind::Sky},         {&m.vertex, StageKind::Vertex},   {&m.material, StageKind::Material},
        {&m.weather, StageKind::Weather}, {&m.tonemap, StageKind::Tonemap}, {&m.entity, StageKind::Entity}};
    for (auto const& [stage, kind] : singles) {
        if (*stage) stages.push_back({kind, (*stage)->file, 0});
    }
    for (std::size_t i = 0; i < m.before_world.size(); ++i) {
        stages.push_back({StageKind::BeforeWorld, m.before_world[i].file, i});
    }
    for (std::size_t i = 0; i < m.post.size(); ++i) {
        stages.push_back({m.post[i].compute ? StageKind::Compute : StageKind::Post, m.post[i].file, i});
    }
    return stages;
}

double median(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return (runs[runs.size() / 2 - 1] + runs[runs.size() / 2]) / 2;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The processor time of this thread, in milliseconds: on a busy machine the wall
// clock also counts the time others ran.
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

int bench() {
    fs::path root = generate_pack();
    std::vector<double> runs, cpu, parsing, validation;
    std::size_t lines = 0;
    for (int run = 0; run < 20; ++run) {
        auto start = std::chrono::steady_clock::now();
        double cpu_start = thread_cpu_ms();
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
        cpu.push_back(thread_cpu_ms() - cpu_start);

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
    }
    double total = median(runs), parse = median(parsing), validate = median(validation);
    fmt::print("shader_check: load and check of a 20-stage pack ({} composed lines), median of 20 runs: {:.1f} ms\n",
               lines, total);
    fmt::print("  parsing {:.1f} ms, validation {:.1f} ms, stage rules and trials {:.1f} ms; processor time {:.1f} ms\n",
               parse, validate, std::max(0.0, total - parse - validate), median(cpu));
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
    if (argc == 2) return check(argv[1]);
    if (argc == 1) return bench();
    fmt::print(stderr, "usage: shader_check [PACK | --compose DIR]\n");
    return 2;
}
