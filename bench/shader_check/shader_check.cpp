// Checks a shader pack as the mod browser will, or, given no pack, times the check on a
// generated one.
//
//   shader_check PACK   prints "the shader pack fails its check:" and a line per
//                       failure (exit status 1), or that the pack passed
//   shader_check        writes a valid pack of 18 stages and about 5,000 lines of WGSL
//                       to a temporary folder and prints the median of 20 runs of
//                       loading and checking it
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
                           "[sky]\nfile = \"sky.wgsl\"\n[material]\nfile = \"material.wgsl\"\n[vertex]\nfile = "
                           "\"vertex.wgsl\"\n[weather]\nfile = \"weather.wgsl\"\n[tonemap]\nfile = \"tonemap.wgsl\"\n"
                           "[entity]\nfile = \"entity.wgsl\"\n";
    for (int i = 0; i < 12; ++i) manifest += fmt::format("[[post]]\nfile = \"post/p{}.wgsl\"\n", i);
    manifest += "[[options]]\nid = \"strength\"\nname = \"Strength\"\ntype = \"float\"\nmin = 0\nmax = 2\ndefault = 1\n";
    write(root / "varneth-shaders.toml", manifest);
    write(root / "lib/common.wgsl", helpers("common", 60));
    write(root / "sky.wgsl", helpers("sky", 40) + "fn sky(input: SkyInput) -> vec4<f32> {\n"
                                                "    return vec4<f32>(sky_3(common_1(input.direction, 1.0), 2.0), 1.0);\n}\n");
    write(root / "material.wgsl", helpers("mat", 40) + "fn material(input: MaterialInput) -> Surface {\n"
                                                      "    return Surface(vec4<f32>(mat_2(input.albedo.rgb, 1.0), 1.0));\n}\n");
    write(root / "vertex.wgsl", helpers("vert", 10) + "fn vertex(input: VertexInput) -> vec3<f32> {\n"
                                                     "    return vert_1(input.position, 0.0);\n}\n");
    write(root / "weather.wgsl", helpers("rain", 20) + "fn weather(input: WeatherInput) -> vec4<f32> {\n"
                                                      "    return vec4<f32>(rain_1(input.color.rgb, 1.0), input.color.a);\n}\n");
    write(root / "tonemap.wgsl", helpers("tone", 20) + "fn tonemap(input: TonemapInput) -> vec3<f32> {\n"
                                                      "    return tone_2(input.color, 1.0);\n}\n");
    write(root / "entity.wgsl", helpers("ent", 20) + "fn entity(input: EntityInput) -> Surface {\n"
                                                    "    return Surface(vec4<f32>(ent_1(input.albedo.rgb, 1.0), 1.0));\n}\n");
    for (int i = 0; i < 12; ++i) {
        write(root / fmt::format("post/p{}.wgsl", i),
              "override strength: f32 = 1.0;\n" + helpers(fmt::format("p{}", i), 14) +
                  fmt::format("fn post(input: PostInput) -> vec4<f32> {{\n"
                              "    return vec4<f32>(p{}_3(input.color.rgb, strength), 1.0);\n}}\n", i));
    }
    return root;
}

int bench() {
    fs::path root = generate_pack();
    std::vector<double> runs;
    for (int run = 0; run < 20; ++run) {
        auto start = std::chrono::steady_clock::now();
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
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    fmt::print("shader_check: load and check of an 18-stage pack, median of 20 runs: {:.1f} ms\n",
               (runs[9] + runs[10]) / 2);
    fs::remove_all(root);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) return check(argv[1]);
    if (argc == 1) return bench();
    fmt::print(stderr, "usage: shader_check [PACK]\n");
    return 2;
}
