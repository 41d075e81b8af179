/*
 * Builds a synthetic shader pack as text in memory, and flattens a parsed manifest into a list of
 * stages. The manifest is assembled first, then a WGSL source for each path it names, with most of
 * the bulk coming from numbered helper functions of which a stage body calls only a few. Manifest
 * and shaders are tied together by plain strings alone, so a file path, resource name, option id
 * or helper prefix changed on one side has to change on the other. The stage list works from any
 * parsed manifest, not just the generated one.
 */
#include "generated_pack.hpp"

#include <fmt/core.h>

#include <optional>
#include <string>
#include <utility>

namespace varneth::shader_api {

namespace {

// A helper library of `count` small functions, each a few lines, called by the stage.
std::string helpers(std::string const& prefix, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Doubled braces come out as single ones here because this goes through fmt::format; the
        // plain literals below write theirs once.
        text += fmt::format("fn {}_{}(v: vec3<f32>, k: f32) -> vec3<f32> {{\n", prefix, i);
        // The added constant cycles from 0 to 6, so neighbouring bodies differ. With k = 1 and v =
        // 1, number 1 gives a = 2, then mix(1, 2, 0.5) = 1.5.
        text += fmt::format("    let a = v * (k + {}.0);\n", i % 7);
        text += "    let b = clamp(a, vec3<f32>(0.0), vec3<f32>(4.0));\n";
        text += "    return mix(v, b, 0.5);\n}\n";
    }
    return text;
}

}  // namespace

PackFiles generated_pack_files() {
    PackFiles files;
    auto write = [&](std::string const& path, std::string const& text) { files[path] = text; };
    // The top-level keys have to precede the first table header, since TOML gives a key to the
    // table last opened; likewise `reads` belongs to [material].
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
    // The first pass reads last time's `glow` under the name `glow_previous` and writes the new
    // one; the second fills `heat`, which the second compute entry below reads.
    for (int i = 0; i < 2; ++i) {
        manifest += fmt::format("[[before_world]]\nfile = \"world/w{0}.wgsl\"\ndispatch = [256, 256, 1]\n"
                                "workgroup = [8, 8, 1]\n{1}",
                                i, i == 0 ? "writes = [\"glow\"]\nreads = [\"glow_previous\"]\n" : "writes = [\"heat\"]\n");
    }
    // These two entries share the `[[post]]` list with the ten drawn passes below, so post/p0.wgsl
    // is entry 2 of that list, not entry 0.
    for (int i = 0; i < 2; ++i) {
        manifest += fmt::format("[[post]]\nfile = \"compute/c{0}.wgsl\"\ncompute = true\ndispatch = \"pixels\"\n"
                                "workgroup = [8, 8, 1]\n{1}",
                                i, i == 0 ? "writes = [\"counts\"]\n" : "writes = [\"trail\"]\nreads = [\"heat\"]\n");
    }
    for (int i = 0; i < 10; ++i) manifest += fmt::format("[[post]]\nfile = \"post/p{}.wgsl\"\n", i);
    // The id has to equal the name of the WGSL override in the post files: time_trials pairs
    // option values with overrides by name.
    manifest += "[[options]]\nid = \"strength\"\nname = \"Strength\"\ntype = \"float\"\nmin = 0\nmax = 2\ndefault = 1\n"
                "resets = \"view\"\n";
    write("varneth-shaders.toml", manifest);
    write("lib/common.wgsl", helpers("common", 60));
    // A stage may call only numbers below its helper count: sky_3 needs at least 4 helpers, and
    // common_1 comes from the shared library.
    write("sky.wgsl", helpers("sky", 40) + "fn sky(input: SkyInput) -> vec4<f32> {\n"
                                                "    return vec4<f32>(sky_3(common_1(input.direction, 1.0), 2.0), 1.0);\n}\n");
    // `select` takes its false value first, so `lit` is 0.3 when the trace towards the light hits
    // something and 1.0 otherwise.
    write("material.wgsl",
          helpers("mat", 40) + "fn material(input: MaterialInput) -> Surface {\n"
                               "    let g = textureLoad(glow, vec2<i32>(0, 0), 0).rgb;\n"
                               "    let lit = select(1.0, 0.3, trace_any(input.position, frame.light_direction, 64.0));\n"
                               "    return Surface(vec4<f32>(mat_2(input.albedo.rgb + g, lit), 1.0));\n}\n");
    // With k = 0 helper 1 multiplies by 1, so components from 0 to 4 stay as they are, while -2
    // becomes -1 and 6 becomes 5.
    write("vertex.wgsl", helpers("vert", 10) + "fn vertex(input: VertexInput) -> vec3<f32> {\n"
                                                     "    return vert_1(input.position, 0.0);\n}\n");
    write("weather.wgsl", helpers("rain", 20) + "fn weather(input: WeatherInput) -> vec4<f32> {\n"
                                                      "    return vec4<f32>(rain_1(input.color.rgb, 1.0), input.color.a);\n}\n");
    write("tonemap.wgsl", helpers("tone", 20) + "fn tonemap(input: TonemapInput) -> vec3<f32> {\n"
                                                      "    return tone_2(input.color, 1.0);\n}\n");
    write("entity.wgsl", helpers("ent", 20) + "fn entity(input: EntityInput) -> Surface {\n"
                                                    "    return Surface(vec4<f32>(ent_1(input.albedo.rgb, 1.0), 1.0));\n}\n");
    write("world/w0.wgsl", helpers("w0", 10) + "fn compute(input: ComputeInput) {\n"
                                                     "    if !input.in_bounds { return; }\n"
                                                     "    let at = vec2<i32>(input.cell.xy);\n"
                                                     "    let old = textureLoad(glow_previous, at, 0);\n"
                                                     "    textureStore(glow, at, vec4<f32>(w0_1(old.rgb, 0.9), 1.0));\n}\n");
    // The modulus is the slot count: 4096 bytes of four-byte f32 make 1024. Each write stores
    // 1.75, halfway between 1 and 1 × (0.5 + 2).
    write("world/w1.wgsl", helpers("w1", 10) + "fn compute(input: ComputeInput) {\n"
                                                     "    heat[input.cell.x % 1024u] = w1_2(vec3<f32>(1.0), 0.5).x;\n}\n");
    // 1024 bytes of four-byte counters make 256 slots, and the add is atomic because invocations
    // can land on the same slot.
    write("compute/c0.wgsl", helpers("c0", 10) + "fn compute(input: ComputeInput) {\n"
                                                       "    atomicAdd(&counts[input.local % 256u], 1u);\n}\n");
    write("compute/c1.wgsl", helpers("c1", 10) + "fn compute(input: ComputeInput) {\n"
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
    // Only p0 carries the `traced` text, so only its colour expression may call that function; p1
    // uses the built-in trace, and the rest pass their input colour on.
    for (int i = 0; i < 10; ++i) {
        std::string extra = i == 0 ? traced : "";
        std::string color = i == 0   ? "input.color.rgb + traced(input)"
                            : i == 1 ? "input.color.rgb * trace(vec3<f32>(0.0), frame.sun_direction, 16.0).distance"
                                     : "input.color.rgb";
        // Both `extra` and `color` go in as values, not as format text, so their braces and
        // parentheses need no escaping. The option reaches the helper as k: at its default of 1,
        // helper 3 multiplies by 4.
        write(fmt::format("post/p{}.wgsl", i),
              "override strength: f32 = 1.0;\n" + extra + helpers(fmt::format("p{}", i), 16) +
                  fmt::format("fn post(input: PostInput) -> vec4<f32> {{\n"
                              "    return vec4<f32>(p{}_3({}, strength), 1.0);\n}}\n", i, color));
    }
    return files;
}

std::vector<StageRef> stages_of(PackManifest const& m) {
    std::vector<StageRef> stages;
    // Pointers avoid copying the optionals; they refer into `m`, but the file names are copied
    // into the result, which therefore outlives the manifest. This order also sets the numbers
    // compose_into puts in its file names.
    std::pair<std::optional<Stage> const*, StageKind> singles[] = {
        {&m.sky, StageKind::Sky},         {&m.vertex, StageKind::Vertex},   {&m.material, StageKind::Material},
        {&m.weather, StageKind::Weather}, {&m.tonemap, StageKind::Tonemap}, {&m.entity, StageKind::Entity}};
    for (auto const& [stage, kind] : singles) {
        // An absent stage is skipped. Those present take index 0, being single.
        if (*stage) stages.push_back({kind, (*stage)->file, 0});
    }
    // The index restarts at 0 for each list, so a stage is identified by its kind and index
    // together.
    for (std::size_t i = 0; i < m.before_world.size(); ++i) {
        stages.push_back({StageKind::BeforeWorld, m.before_world[i].file, i});
    }
    // Compute and drawn entries keep one common index, their place in `m.post`; counting them
    // apart would point at the wrong manifest entry.
    for (std::size_t i = 0; i < m.post.size(); ++i) {
        stages.push_back({m.post[i].compute ? StageKind::Compute : StageKind::Post, m.post[i].file, i});
    }
    return stages;
}

}  // namespace varneth::shader_api
