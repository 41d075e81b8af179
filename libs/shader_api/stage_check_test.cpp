/*
 * Builds small shader packs in memory, runs the stage check on them and compares what comes back:
 * the kept stages when a pack passes, the exact failure texts when it doesn't. Most tests go from
 * a manifest and a map of file texts through `make_pack` and `check_shader_pack` to
 * `failure_texts`; some compose or check one stage alone. The failure tests are tables of cases
 * that compare whole lists, so the wording, the position and the order of failures are all part of
 * what is tested. Two tests use a larger generated pack to compare shared or threaded work against
 * the plain way of doing it.
 */
#include "shader_api/stage_check.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shader_check/generated_pack.hpp"
#include "support/wgsl_same_validation.hpp"
#include "support/pack_head_fixture.hpp"

namespace varneth::shader_api {
namespace {

std::string const k_sky_stage = "fn sky(input: SkyInput) -> vec4<f32> { return vec4<f32>(input.direction, 1.0); }\n";
// Calls `set_surface` and `block_texture` besides building the `Surface`, so a passing check also
// shows that those names resolve in a material stage. The displacement cases append to it or leave
// it as it is, which makes the displacement function the one thing at fault.
std::string const k_material =
    "fn material(input: MaterialInput) -> Surface { set_surface(input.normal, 0.5, 0.0);\n"
    "    return Surface(input.albedo * block_texture(input.uv)); }\n";
std::string const k_vertex = "fn vertex(input: VertexInput) -> vec3<f32> { return input.position; }\n";
std::string const k_weather = "fn weather(input: WeatherInput) -> vec4<f32> { return input.color; }\n";
// Needs an option `strength` of type float wherever it is used with one, since an override's type
// has to agree with its option. The body calls `surface_at`, `view_position` and
// `shadow_position`, so it fails if a post stage loses one of these helpers.
std::string const k_post =
    "override strength: f32 = 1.0;\n"
    "fn post(input: PostInput) -> vec4<f32> { let s = surface_at(vec2<i32>(input.pixel));\n"
    "    return input.color * strength + vec4<f32>(shadow_position(view_position(input.uv, input.depth)), 0.0)\n"
    "        * select(0.0, 1.0, s.present); }\n";
std::string const k_tonemap = "fn tonemap(input: TonemapInput) -> vec3<f32> { return input.color / (input.color + 1.0); }\n";
std::string const k_entity = "fn entity(input: EntityInput) -> Surface { return Surface(input.albedo * input.tint); }\n";

// Opens a pack from manifest sections and stage files. The sections go after the shared head
// `k_head`, so they must not repeat its tables. Use it for packs that are expected to open: a
// refusal is recorded as a test failure here.
ShaderPack make_pack(std::string const& sections, PackFiles files) {
    // Set last, so it replaces a manifest that the caller may have put in `files`.
    files["varneth-shaders.toml"] = k_head + sections;
    auto pack = open_pack_files(std::move(files));
    // An `ASSERT_` macro returns without a value and can't stand in a function that returns a
    // pack. The expectation records the failure and the test goes on with an empty pack;
    // `pack.error()` is evaluated only when the expectation fails.
    EXPECT_TRUE(pack) << pack.error();
    return pack ? std::move(*pack) : ShaderPack{};
}

// The texts of a failed check in the order the check gave them. A passing check gives an empty
// list, so a table case with no expected failures states that its pack passes.
std::vector<std::string> failure_texts(Result<CheckedPack, std::vector<CheckFailure>> const& result) {
    std::vector<std::string> texts;
    if (!result) {
        for (auto const& failure : result.error()) texts.push_back(failure.text());
    }
    return texts;
}

// The positive counterpart of the rule tables: one stage of each section used here, in one pack.
// The `strength` option is covered by the override in `k_post`; without that override the check
// would report an option that no stage declares.
TEST(ShaderStageCheck, EveryKindOfStagePasses) {
    auto pack = make_pack("[sky]\nfile = \"sky.wgsl\"\n[material]\nfile = \"material.wgsl\"\n"
                          "[vertex]\nfile = \"vertex.wgsl\"\n[weather]\nfile = \"weather.wgsl\"\n"
                          "[[post]]\nfile = \"post.wgsl\"\n[tonemap]\nfile = \"tonemap.wgsl\"\n"
                          "[entity]\nfile = \"entity.wgsl\"\nsurface = true\n[frame]\nfog = \"pack\"\n"
                          "[[options]]\nid = \"strength\"\nname = \"S\"\ntype = \"float\"\nmin = 0\nmax = 2\ndefault = 1\n",
                          {{"sky.wgsl", k_sky_stage},
                           {"material.wgsl", k_material},
                           {"vertex.wgsl", k_vertex},
                           {"weather.wgsl", k_weather},
                           {"post.wgsl", k_post},
                           {"tonemap.wgsl", k_tonemap},
                           {"entity.wgsl", k_entity}});
    auto checked = check_shader_pack(pack);
    ASSERT_TRUE(checked) << check_failure_text(checked.error());
    // One stage for each of the seven files: sky, material, vertex, weather, post, tonemap and
    // entity.
    EXPECT_EQ(checked->stages.size(), 7u);
    // The manifest lists the material before the vertex stage, yet the vertex stage comes second
    // in the result. The stages follow the check's own order and not the manifest's, which matters
    // to code that indexes into `stages`.
    EXPECT_EQ(checked->stages[1].label, "vertex.wgsl");  // sky, vertex, material, ...
}

// The check puts each stage's module together from texts parsed once per pack and
// reuses the validation of shared heads and files: what it keeps is what parsing and
// validating the composed text in one piece gives.
TEST(ShaderStageCheck, KeptModulesAreThoseOfTheWholeText) {
    auto pack = open_pack_files(generated_pack_files());
    ASSERT_TRUE(pack) << pack.error();
    // Trials are switched off because this test compares the kept modules and their validation,
    // not what the options do at their limits.
    auto checked = check_shader_pack(*pack, {.trials = false});
    ASSERT_TRUE(checked) << check_failure_text(checked.error());
    // Fixes the size of the generated pack's result, so the loop below can't pass by running over
    // few stages or none. A change to the generated pack that adds or drops a stage has to change
    // this number.
    ASSERT_EQ(checked->stages.size(), 20u);
    for (auto const& stage : checked->stages) {
        SCOPED_TRACE(stage.label);
        // Parses the final text from nothing, with no share in the texts the check had already
        // parsed. That makes it an independent reference for the module the check assembled from
        // pieces.
        auto whole = wgsl::parse_module(stage.composed.source);
        ASSERT_TRUE(whole);
        EXPECT_TRUE(*whole == stage.module);
        // A composed stage that traces rays opens with an `enable` directive, so the presence of a
        // directive is taken to mean ray queries. The capabilities have to agree with the ones the
        // check used; otherwise the fresh validation could differ for a reason unrelated to how
        // the module was put together.
        bool queries = !whole->directives.empty();
        wgsl::Capabilities capabilities{.ray_query = queries, .multisampled_shading = true, .cube_array_textures = true};
        // Compares the validation results as well as the trees: information reused from a shared
        // head could be wrong for this stage even where the two modules are equal.
        EXPECT_TRUE(wgsl::comparing::same_validation(stage.info, wgsl::validate_module(*whole, capabilities)));
    }
}

// The stages run on several threads: the result is the one checking them on one gives,
// every failure in its order and place, every kept stage as it was.
TEST(ShaderStageCheck, ThreadsChangeNothing) {
    auto files = generated_pack_files();
    // Five files, each broken in a different way: a syntax error here, then an unknown name, a
    // return of the wrong type, an entry point of the pack's own and a built `SkyInput`. The
    // faults thus surface at different steps of the check, which gives the threads different
    // amounts of work and the merge of their failures something to get out of order.
    files["weather.wgsl"] += "fn broken( {\n";
    files["world/w1.wgsl"] += "fn w1_more() -> f32 { return missing_name; }\n";
    files["post/p1.wgsl"] += "fn p1_bad() -> f32 { return vec2<f32>(1.0); }\n";
    files["post/p4.wgsl"] += "@fragment fn p4_entry() -> @location(0) vec4<f32> { return vec4<f32>(1.0); }\n";
    files["entity.wgsl"] += "fn ent_make() -> SkyInput { return SkyInput(vec3<f32>(0.0), vec4<f32>(0.0)); }\n";
    auto failing = open_pack_files(std::move(files));
    ASSERT_TRUE(failing) << failing.error();
    // The reference run: with one thread the stages can't overtake each other. The runs below that
    // leave `threads` at its default are compared with it.
    auto one = check_shader_pack(*failing, {.trials = false, .threads = 1});
    ASSERT_FALSE(one);
    // Collects the files that failed, without their order or number of failures. It shows that
    // each of the five faults was found and that no healthy file was blamed, so the comparison
    // that follows is not one of two empty or partial lists.
    std::set<std::string> failed;
    for (auto const& failure : one.error()) failed.insert(failure.file);
    EXPECT_EQ(failed, (std::set<std::string>{"weather.wgsl", "world/w1.wgsl", "post/p1.wgsl", "post/p4.wgsl",
                                             "entity.wgsl"}));
    // Compares vectors, not sets: a failure that moved, vanished or appeared twice because of the
    // threads makes them differ.
    EXPECT_EQ(failure_texts(check_shader_pack(*failing, {.trials = false})), failure_texts(one));

    // The same comparison for a pack that passes, where the kept stages are what can differ.
    auto pack = open_pack_files(generated_pack_files());
    ASSERT_TRUE(pack) << pack.error();
    auto alone = check_shader_pack(*pack, {.trials = false, .threads = 1});
    auto several = check_shader_pack(*pack, {.trials = false});
    ASSERT_TRUE(alone) << check_failure_text(alone.error());
    ASSERT_TRUE(several) << check_failure_text(several.error());
    // The loop indexes both results with one counter, so unequal lengths must end the test before
    // it starts.
    ASSERT_EQ(alone->stages.size(), several->stages.size());
    for (std::size_t i = 0; i < alone->stages.size(); ++i) {
        auto const& a = alone->stages[i];
        auto const& b = several->stages[i];
        SCOPED_TRACE(a.label);
        EXPECT_EQ(a.label, b.label);
        EXPECT_EQ(a.composed.source, b.composed.source);
        EXPECT_TRUE(a.module == b.module);
        EXPECT_TRUE(wgsl::comparing::same_validation(a.info, b.info));
        // These three are kept beside the module and its validation, so equal modules alone would
        // not show that they were filled in the same way.
        EXPECT_EQ(a.overrides, b.overrides);
        EXPECT_EQ(a.expressions, b.expressions);
        EXPECT_EQ(a.texture_reads, b.texture_reads);
    }
}

// One small pack per rule, each with the complete list of failures it must give. An extra failure
// breaks a case just as a missing one does, so a new rule that fires on one of these texts shows
// up here.
TEST(ShaderStageCheck, StageRules) {
    struct Case {
        std::string what;
        // The manifest's sections without the head, and below them the files without the manifest:
        // `make_pack` joins the two.
        std::string sections;
        PackFiles files;
        std::vector<std::string> failures;
    };
    // Lines and columns count from 1: in the unknown name case `ray_light_count` starts at column
    // 47, while the type fault points at its `return`, column 40. Reserved names are reported
    // sorted, so `varneth_a` comes before `varneth_b` although it is declared second. In the
    // division case the default is harmless, 64 / 4, and the failure comes from the trial with
    // `steps` at its minimum, 64 / 0.
    std::vector<Case> const cases = {
        {"no entry function", "[sky]\nfile = \"sky.wgsl\"\n", {{"sky.wgsl", "fn other() {}\n"}},
         {"sky.wgsl: defines no `fn sky(input: SkyInput) -> vec4<f32>`"}},
        {"wrong entry signature", "[[post]]\nfile = \"post.wgsl\"\n",
         {{"post.wgsl", "fn post(i: PostInput) -> vec3<f32> { return i.color.rgb; }\n"}},
         {"post.wgsl: `fn post(PostInput) -> vec3<f32>` should be `fn post(input: PostInput) -> vec4<f32>`"}},
        {"a 16-bit scalar in the entry's result", "[[post]]\nfile = \"post.wgsl\"\n",
         {{"post.wgsl", "fn post(i: PostInput) -> vec4h { return vec4h(i.color); }\n"}},
         {"post.wgsl: `fn post(PostInput) -> vec4<another scalar>` should be `fn post(input: PostInput) -> vec4<f32>`"}},
        {"no displacement function", "[material]\nfile = \"m.wgsl\"\n[displacement]\n", {{"m.wgsl", k_material}},
         {"m.wgsl: defines no `fn displacement(input: DisplacementInput) -> f32`"}},
        {"a displacement of the wrong type", "[material]\nfile = \"m.wgsl\"\n[displacement]\n",
         {{"m.wgsl", k_material + "fn displacement(input: DisplacementInput) -> vec2<f32> { return vec2<f32>(0.0); }\n"}},
         {"m.wgsl: `fn displacement(DisplacementInput) -> vec2<f32>` should be `fn displacement(input: "
          "DisplacementInput) -> f32`"}},
        {"an entry point and a binding", "[sky]\nfile = \"sky.wgsl\"\n",
         {{"sky.wgsl", k_sky_stage + "@group(0) @binding(0) var t: texture_2d<f32>;\n"
                               "@fragment fn main() -> @location(0) vec4<f32> { return vec4<f32>(1.0); }\n"}},
         {"sky.wgsl: declares the entry point `main`: a stage is a function, Varneth adds the entry points",
          "sky.wgsl: declares the binding `t`: a stage reads only the resources of its prelude"}},
        {"Varneth's names", "[sky]\nfile = \"sky.wgsl\"\n",
         {{"sky.wgsl", k_sky_stage + "const varneth_b = 1;\nconst varneth_a = 2;\n"}},
         {"sky.wgsl: `varneth_a`: names starting with varneth_ are Varneth's",
          "sky.wgsl: `varneth_b`: names starting with varneth_ are Varneth's"}},
        {"building a Frame", "[sky]\nfile = \"sky.wgsl\"\n",
         {{"sky.wgsl", k_sky_stage + "fn f() -> Frame { return Frame(); }\nfn g() -> SkyInput { return SkyInput(vec3<f32>(0.0), vec4<f32>(1.0)); }\n"}},
         {"sky.wgsl:3:29: constructs `SkyInput`: it is Varneth's and may gain fields; read it, don't construct it"}},
        {"an override against its option", "[sky]\nfile = \"sky.wgsl\"\n[[options]]\nid = \"quality\"\nname = \"Q\"\ntype = \"int\"\nmin = 0\nmax = 3\ndefault = 1\n",
         {{"sky.wgsl", k_sky_stage + "override quality: f32;\noverride loose: u32;\n"}},
         {"sky.wgsl: `override quality: f32`: option \"quality\" is a int, so its override is `i32`",
          "sky.wgsl: `override loose` has no default and no [[options]] entry"}},
        {"an option no stage declares", "[sky]\nfile = \"sky.wgsl\"\n[[options]]\nid = \"strength\"\nname = \"S\"\ntype = \"float\"\nmin = 0\nmax = 1\ndefault = 0.5\n",
         {{"sky.wgsl", k_sky_stage}}, {"varneth-shaders.toml: option \"strength\": no stage declares `override strength: f32`"}},
        {"discard under engine coverage", "[material]\nfile = \"m.wgsl\"\n",
         {{"m.wgsl", "fn cut(a: f32) { if a < 0.5 { discard; } }\n"
                     "fn material(input: MaterialInput) -> Surface { cut(input.albedo.a); return Surface(input.albedo); }\n"}},
         {"m.wgsl:1:31: `discard` reachable from `material`: under `[material] coverage = \"engine\"` (the default) "
          "Varneth's alpha test on the texture decides what is drawn; a pack that cuts its own holes sets "
          "`coverage = \"pack\"`"}},
        {"an unknown name", "[sky]\nfile = \"sky.wgsl\"\n",
         {{"sky.wgsl", "fn sky(input: SkyInput) -> vec4<f32> { return ray_light_count(); }\n"}},
         {"sky.wgsl:1:47: no definition in scope for identifier: `ray_light_count` (unknown identifier); the light "
          "sources are only in the post, compute, `[[before_world]]`, material and entity stages of a pack with "
          "`lights = true` under `[ray_tracing]`"}},
        {"motion without [motion]", "[[post]]\nfile = \"post.wgsl\"\n",
         {{"post.wgsl", "fn post(input: PostInput) -> vec4<f32> { let m = motion_at(vec2<i32>(0)); return input.color; }\n"}},
         {"post.wgsl:1:50: no definition in scope for identifier: `motion_at` (unknown identifier); the motion "
          "guide's names need `[motion]` in the manifest"}},
        {"sampling where invocations differ", "[[post]]\nfile = \"post.wgsl\"\n",
         {{"post.wgsl", "fn post(input: PostInput) -> vec4<f32> {\n"
                        "    if input.uv.x > 0.5 { return textureSample(previous, linear_sampler, input.uv); }\n"
                        "    return input.color;\n}\n"}},
         {"post.wgsl:2:34: `textureSample` needs uniform control flow, but the path to it depends on a value that "
          "differs between invocations"}},
        {"a type fault", "[sky]\nfile = \"sky.wgsl\"\n",
         {{"sky.wgsl", "fn sky(input: SkyInput) -> vec4<f32> { return input.direction; }\n"}},
         {"sky.wgsl:1:40: the function returns `vec4<f32>`, not `vec3<f32>`"}},
        {"an option at its minimum divides by zero", "[sky]\nfile = \"sky.wgsl\"\n[[options]]\nid = \"steps\"\nname = \"S\"\ntype = \"int\"\nmin = 0\nmax = 8\ndefault = 4\n",
         {{"sky.wgsl", "override steps: i32;\nfn sky(input: SkyInput) -> vec4<f32> { let d = 64 / steps; return input.color; }\n"}},
         {"sky.wgsl: with the options at their minimums, the override step refuses it: division by zero in a "
          "constant expression"}},
        {"a texture too large", "[sky]\nfile = \"sky.wgsl\"\n[[textures]]\nid = \"noise\"\nfile = \"noise.png\"\n",
         {{"sky.wgsl", k_sky_stage}, {"noise.png", ""}}, {"noise.png: unexpected end of PNG data"}},
    };
    for (auto const& c : cases) {
        // The cases share one expectation line, so this label is what tells which of them failed.
        SCOPED_TRACE(c.what);
        auto pack = make_pack(c.sections, c.files);
        // An expectation and not an assertion, so one failing case doesn't hide the ones after it.
        EXPECT_EQ(failure_texts(check_shader_pack(pack)), c.failures);
    }
}

// The section alone gives a pack the plain trace functions. The light sources and `trace_step`
// each need their own switch, and the cases on missing names rely on this variant leaving both
// off.
std::string const k_rt = "[ray_tracing]\n";
// Both switches on. A stage that then uses one of the step names must also define `RayState` and
// `ray_step`, as the case without a `RayState` shows.
std::string const k_rt_all = "[ray_tracing]\nlights = true\nstep = true\n";
std::string const k_post_file = "[[post]]\nfile = \"post.wgsl\"\n";
std::string const k_ray_step_ok =
    "struct RayState { hits: u32 }\n"
    "fn ray_step(c: RayCandidate, state: ptr<function, RayState>) -> u32 {\n"
    "    (*state).hits += 1u;\n"
    "    return select(RAY_PASS, RAY_STOP, candidate_stops(c));\n}\n";

// A pack that traces everywhere it may: shadows in the material, lights, a step
// callback, the hit's look and the entity layer in the post pass.
TEST(ShaderStageCheck, RayTracingPackPasses) {
    // The material only asks whether something is hit, with `trace_any`, while the post pass uses
    // the rest: `trace_step` with its state, `trace`, the light list and the look of a hit. The
    // two stages therefore need different ray code composed into them.
    auto pack = make_pack(
        k_rt_all + "[material]\nfile = \"m.wgsl\"\n" + k_post_file,
        {{"m.wgsl", "fn material(input: MaterialInput) -> Surface {\n"
                    "    let lit = select(1.0, 0.2, trace_any(input.position, frame.light_direction, 64.0));\n"
                    "    return Surface(input.albedo * lit); }\n"},
         {"post.wgsl", k_ray_step_ok +
                           "fn post(input: PostInput) -> vec4<f32> {\n"
                           "    var state: RayState;\n"
                           "    let p = view_position(input.uv, input.depth);\n"
                           "    let hit = trace_step(p, vec3<f32>(0.0, 1.0, 0.0), 32.0, RAY_SOLID | RAY_ENTITY, &state);\n"
                           "    let near = ray_lights_near(p);\n"
                           "    let light = ray_light(ray_light_at(near.x));\n"
                           "    let sky = trace(p, vec3<f32>(0.0, 1.0, 0.0), 16.0);\n"
                           "    return input.color * hit.tint * sky.shade + vec4<f32>(light.color, 0.0)\n"
                           "        + hit_normal_map(hit) * f32(ray_light_count());\n}\n"}});
    auto checked = check_shader_pack(pack);
    ASSERT_TRUE(checked) << check_failure_text(checked.error());
    ASSERT_EQ(checked->stages.size(), 2u);
    for (auto const& stage : checked->stages) {
        // WGSL wants `enable` directives ahead of all declarations, so it isn't enough for the
        // text to contain the line: it has to start with it.
        EXPECT_TRUE(stage.composed.source.starts_with("enable wgpu_ray_query;\n")) << stage.label;
    }
    // Index 1 is the post pass, after the material. The searches below look for text that belongs
    // to what this stage reads from a hit and to the layers it names.
    auto const& post = checked->stages[1].composed.source;
    EXPECT_NE(post.find("varneth_ray_looks"), std::string::npos);   // it reads the hit's tint
    EXPECT_NE(post.find("varneth_ray_entities"), std::string::npos);  // it names RAY_ENTITY
    EXPECT_NE(post.find("entity: bool"), std::string::npos);
}

// Like the table of stage rules, but some packs here are already refused when they are opened, and
// the loop accepts that as a result too.
TEST(ShaderStageCheck, RayTracingRules) {
    struct Case {
        std::string what;
        std::string sections;
        PackFiles files;
        std::vector<std::string> failures;
    };
    std::string const post_head = "fn post(input: PostInput) -> vec4<f32> {\n";
    std::vector<Case> const cases = {
        {"light sources without lights", k_rt + k_post_file,
         {{"post.wgsl", post_head + "    return input.color * f32(ray_light_count());\n}\n"}},
         {"post.wgsl:2:30: no definition in scope for identifier: `ray_light_count` (unknown identifier); the light "
          "sources are only in the post, compute, `[[before_world]]`, material and entity stages of a pack with "
          "`lights = true` under `[ray_tracing]`"}},
        {"a step name without step", k_rt + k_post_file,
         {{"post.wgsl", "fn f(c: RayCandidate) -> vec4<f32> { return candidate_tint(c); }\n" + post_head +
                            "    return input.color;\n}\n"}},
         {"post.wgsl:1:9: no definition in scope for identifier: `RayCandidate` (unknown identifier); `trace_step` "
          "and its names are only in the post, compute, `[[before_world]]`, material and entity stages of a pack "
          "with `step = true` under `[ray_tracing]`"}},
        {"the ray-query machinery, each word once", k_rt + k_post_file,
         {{"post.wgsl", "// RayDesc in a comment is no use\n" + post_head +
                            "    let a = RayDesc();\n    let b = RayDesc();\n    var q: ray_query;\n"
                            "    return input.color;\n}\n"}},
         {"post.wgsl:3:13: `RayDesc`: a pack traces rays with `trace` and `trace_layers`; ray queries and the scene "
          "are Varneth's",
          "post.wgsl:5:12: `ray_query`: a pack traces rays with `trace` and `trace_layers`; ray queries and the "
          "scene are Varneth's"}},
        {"ray_step with one parameter", k_rt_all + k_post_file,
         {{"post.wgsl", "struct RayState { a: u32 }\nfn ray_step(c: RayCandidate) -> u32 { return 0u; }\n" +
                            post_head + "    var s: RayState;\n"
                            "    return input.color * trace_step(vec3<f32>(0.0), vec3<f32>(1.0), 1.0, 1u, &s).distance;\n}\n"}},
         {"post.wgsl:2:1: `fn ray_step(RayCandidate) -> u32` should be `fn ray_step(c: RayCandidate, state: "
          "ptr<function, RayState>) -> u32`"}},
        {"ray_step without a result", k_rt_all + k_post_file,
         {{"post.wgsl", "struct RayState { a: u32 }\nfn ray_step(c: RayCandidate, state: ptr<function, RayState>) {}\n" +
                            post_head + "    return input.color * f32(RAY_STOP);\n}\n"}},
         {"post.wgsl:2:1: `fn ray_step(RayCandidate, ptr<function, RayState>) -> ()` should be `fn ray_step(c: "
          "RayCandidate, state: ptr<function, RayState>) -> u32`"}},
        {"ray_step that traces through a helper", k_rt_all + k_post_file,
         {{"post.wgsl", "struct RayState { a: u32 }\n"
                        "fn look(p: vec3<f32>) -> f32 { return trace(p, vec3<f32>(1.0), 4.0).distance; }\n"
                        "fn ray_step(c: RayCandidate, state: ptr<function, RayState>) -> u32 {\n"
                        "    return u32(look(vec3<f32>(c.distance)));\n}\n" +
                            post_head + "    return input.color * f32(RAY_STOP);\n}\n"}},
         {"post.wgsl:3:1: `ray_step` reaches `trace`: a step runs inside the ray query of `trace_step` and traces no "
          "ray of its own"}},
        {"no RayState", k_rt_all + k_post_file,
         {{"post.wgsl", post_head + "    return input.color * f32(RAY_STOP);\n}\n"}},
         {"post.wgsl: no definition in scope for identifier: `RayState` (unknown identifier); a stage that has "
          "`trace_step` defines `struct RayState` and `fn ray_step(c: RayCandidate, state: ptr<function, RayState>) "
          "-> u32`"}},
        {"a RayCandidate built", k_rt_all + k_post_file,
         {{"post.wgsl", k_ray_step_ok + post_head +
                            "    var c: RayCandidate;\n    let d = RayCandidate();\n"
                            "    return input.color * f32(candidate_stops(c)) * d.distance;\n}\n"}},
         {"post.wgsl:8:13: constructs `RayCandidate`: it is Varneth's and may gain fields; read it, don't construct "
          "it",
          "post.wgsl:7:5: constructs `RayCandidate`: it is Varneth's and may gain fields; read it, don't construct "
          "it"}},
        {"a builtin's name beside the light sources", k_rt_all + "[material]\nfile = \"m.wgsl\"\n",
         {{"m.wgsl", "fn saturate(x: f32) -> f32 { return clamp(x, 0.0, 1.0); }\n"
                     "fn material(input: MaterialInput) -> Surface {\n"
                     "    return Surface(input.albedo * saturate(f32(ray_light_count()))); }\n"}},
         {"m.wgsl:1:4: `fn saturate` takes the name of a WGSL builtin: a `[material]` stage that reads the light "
          "sources shares its module with Varneth's vertex code, which would call it in place of the builtin; name "
          "it otherwise"}},
        {"a builtin's name without the light sources", k_rt_all + "[material]\nfile = \"m.wgsl\"\n",
         {{"m.wgsl", "fn saturate(x: f32) -> f32 { return clamp(x, 0.0, 1.0); }\n"
                     "fn material(input: MaterialInput) -> Surface {\n"
                     "    return Surface(input.albedo * saturate(trace(input.position, input.normal, 8.0).distance)); }\n"}},
         {}},
        {"[ray_tracing] without a stage that traces", k_rt + "[sky]\nfile = \"sky.wgsl\"\n", {{"sky.wgsl", k_sky_stage}},
         {"varneth-shaders.toml: [ray_tracing] needs a [[post]] pass, a [[before_world]] pass, a [material] or an "
          "[entity] stage: `trace` is theirs"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto files = c.files;
        // The manifest is put together here because `make_pack` would count a refused pack as a
        // test failure, and the last case expects one.
        files["varneth-shaders.toml"] = k_head + c.sections;
        auto pack = open_pack_files(std::move(files));
        // Opening a pack gives a single error string, not a list of failures. It is wrapped in a
        // list of one so that both outcomes compare with the same field of the case.
        if (!pack) {
            EXPECT_EQ(std::vector<std::string>{pack.error()}, c.failures);
            continue;
        }
        EXPECT_EQ(failure_texts(check_shader_pack(*pack)), c.failures);
    }
}

// The material module carries the vertex stage's code, which runs in a vertex shader.
TEST(ShaderStageCheck, VertexCodeTracesNoRay) {
    // `vertex` doesn't trace itself: it calls `lift`, which calls `trace`. A check of the entry's
    // own body would miss this, so the rule has to follow calls. The material's own use of the
    // light sources is allowed and must add no failure.
    auto pack = make_pack(k_rt_all + "[material]\nfile = \"m.wgsl\"\n[vertex]\nfile = \"v.wgsl\"\n",
                          {{"m.wgsl", "fn material(input: MaterialInput) -> Surface {\n"
                                      "    return Surface(input.albedo * f32(ray_light_count())); }\n"},
                           {"v.wgsl", "fn lift(p: vec3<f32>) -> vec3<f32> { return p + trace(p, p, 1.0).normal; }\n"
                                      "fn vertex(input: VertexInput) -> vec3<f32> { return lift(input.position); }\n"}});
    // Checks the material alone, yet the failure names `v.wgsl`: positions in the combined module
    // are mapped back to the pack file the code came from.
    auto checked = check_stage(pack, StageKind::Material, "m.wgsl", false, 0);
    ASSERT_FALSE(checked);
    std::vector<std::string> texts;
    for (auto const& failure : checked.error()) texts.push_back(failure.text());
    EXPECT_EQ(texts, (std::vector<std::string>{"v.wgsl:2:4: `vertex` reaches a trace function: it runs in a vertex "
                                               "shader, and only `material` traces rays"}));
}

// A pack that keeps a texture and a counter from frame to frame: a before-world pass
// fills the texture, a compute post counts into the buffer, a raster pass writes an
// intermediate target at half size and the last pass draws the picture.
std::string const k_kept_sections =
    "[[resource]]\nname = \"glow\"\nformat = \"rgba16float\"\nsize = [64, 64]\nkeep = \"view\"\n"
    "[[resource]]\nname = \"counts\"\nbuffer = 64\nelement = \"atomic<u32>\"\nkeep = \"view\"\n"
    "[[resource]]\nname = \"depths\"\nformat = \"r32float\"\nsize = [8, 8]\nkeep = \"view\"\n"
    "[[before_world]]\nfile = \"fill.wgsl\"\ndispatch = [64, 64, 1]\nworkgroup = [8, 8, 1]\n"
    "writes = [\"glow\"]\nreads = [\"glow_previous\"]\n"
    "[material]\nfile = \"material.wgsl\"\nreads = [\"glow\"]\n"
    "[[post]]\nfile = \"count.wgsl\"\ncompute = true\ndispatch = \"pixels\"\nworkgroup = [8, 8, 1]\n"
    "writes = [\"counts\"]\n"
    "[[post]]\nfile = \"half.wgsl\"\noutput = \"half\"\nscale = 0.5\nreads = [\"counts\"]\n"
    "[[post]]\nfile = \"last.wgsl\"\nreads = [\"depths\"]\n";

// The stage files that go with `k_kept_sections`; their resource names and entry functions must
// agree with its entries. `count.wgsl` keeps its index in 0 to 15 with `% 16u`, so 17 becomes 1,
// and adds atomically, while `half.wgsl` reads `counts[0]` as a plain value. `last.wgsl` samples
// `half` but loads `depths`, since a 32-bit kept texture may not be sampled. Returned by value, so
// a case can replace one file without touching the others.
PackFiles kept_files() {
    return {{"fill.wgsl",
             "fn compute(input: ComputeInput) {\n"
             "    if !input.in_bounds { return; }\n"
             "    let old = textureLoad(glow_previous, vec2<i32>(input.cell.xy), 0);\n"
             "    textureStore(glow, vec2<i32>(input.cell.xy), old * 0.9);\n"
             "}\n"},
            {"material.wgsl", "fn material(input: MaterialInput) -> Surface {\n"
                              "    let g = textureLoad(glow, vec2<i32>(0, 0), 0);\n"
                              "    return Surface(input.albedo + g); }\n"},
            {"count.wgsl", "fn compute(input: ComputeInput) { atomicAdd(&counts[input.local % 16u], 1u); }\n"},
            {"half.wgsl", "fn post(input: PostInput) -> vec4<f32> { return input.color * f32(counts[0]); }\n"},
            {"last.wgsl", "fn post(input: PostInput) -> vec4<f32> {\n"
                          "    let h = textureSampleLevel(half, linear_sampler, input.uv, 0.0);\n"
                          "    return h + textureLoad(depths, vec2<i32>(0, 0), 0);\n}\n"}};
}

// First the whole pack must pass, then single stages are composed to look at the text the
// manifest's settings turn into.
TEST(ShaderStageCheck, ComputePassesAndKeptResources) {
    auto pack = make_pack(k_kept_sections, kept_files());
    auto checked = check_shader_pack(pack);
    ASSERT_TRUE(checked) << check_failure_text(checked.error());
    // The before-world pass, the material and the three post entries; the compute post counts as a
    // stage like the raster ones.
    EXPECT_EQ(checked->stages.size(), 5u);

    // The last argument is the place among the `[[post]]` entries, where compute and raster passes
    // share one numbering: `count.wgsl` is 0, `half.wgsl` 1 and `last.wgsl` 2. The before-world
    // passes count separately, so `fill.wgsl` is 0 again.
    auto compute = compose_stage(pack, StageKind::Compute, "count.wgsl", true, 0);
    EXPECT_NE(compute.source.find("@compute @workgroup_size(8, 8, 1)\n"), std::string::npos);
    // `dispatch = "pixels"` takes its size from the frame at run time, with a depth of 1. The fill
    // pass below has a fixed dispatch and gets its numbers as literals.
    EXPECT_NE(compute.source.find("let size = vec3<u32>(vec2<u32>(frame.resolution), 1u);"), std::string::npos);
    // The intermediate target is declared in this pass too, although the pass that writes it comes
    // later in the manifest.
    EXPECT_NE(compute.source.find("@group(3) @binding(32) var half: texture_2d<f32>;"), std::string::npos);
    auto fill = compose_stage(pack, StageKind::BeforeWorld, "fill.wgsl", true, 0);
    EXPECT_NE(fill.source.find("let size = vec3<u32>(64u, 64u, 1u);"), std::string::npos);
    // A pass that lists the texture under `writes` gets a write-only storage texture in the
    // manifest's format. That is why `fill.wgsl` reads last frame's content through
    // `glow_previous` and not through `glow`.
    EXPECT_NE(fill.source.find("@group(3) @binding(64) var glow: texture_storage_2d<rgba16float, write>;"),
              std::string::npos);
    auto half = compose_stage(pack, StageKind::Post, "half.wgsl", true, 1);
    // A pass with an `output` keeps its result whole, alpha included, so a later pass can read all
    // four channels.
    EXPECT_NE(half.source.find("return result;"), std::string::npos);
    auto last = compose_stage(pack, StageKind::Post, "last.wgsl", true, 2);
    // The pass that draws the picture has its alpha set to 1, whatever the pack's function
    // returned there.
    EXPECT_NE(last.source.find("return vec4<f32>(result.rgb, 1.0);"), std::string::npos);
}

// Each case starts from the pack that passes above and spoils one file, so a failure can only come
// from that change.
TEST(ShaderStageCheck, KeptResourceRules) {
    struct Case {
        std::string what;
        std::string file;
        std::string text;
        std::vector<std::string> failures;
        // Last and with a default, so only the case that needs another manifest section has to
        // give one.
        std::string extra_sections = "";
    };
    // Access is decided per pass: `glow` is in the manifest, but `half.wgsl` lists only `counts`.
    // A `_previous` copy has to be listed by its own name, as listing `glow` doesn't cover it.
    // `depths` is sampled in two functions and reported once, at 2:31. The vertex case gives two
    // failures, one for the name that is used and one for the entry that reaches it.
    std::vector<Case> const cases = {
        {"a resource a pass doesn't list", "half.wgsl",
         "fn post(input: PostInput) -> vec4<f32> { return input.color * f32(counts[0]) + textureLoad(glow, "
         "vec2<i32>(0), 0); }\n",
         {"half.wgsl:1:92: `glow` is a kept resource this pass doesn't list in `reads`/`writes`"}},
        {"a previous copy the material doesn't list", "material.wgsl",
         "fn material(input: MaterialInput) -> Surface { return Surface(textureLoad(glow_previous, vec2<i32>(0), 0)); "
         "}\n",
         {"material.wgsl:1:75: `glow_previous` is a kept resource the material doesn't list in `reads`"}},
        {"a 32-bit texture sampled", "last.wgsl",
         "fn post(input: PostInput) -> vec4<f32> {\n"
         "    return textureSampleLevel(depths, linear_sampler, input.uv, 0.0) + sample_again(input.uv); }\n"
         "fn sample_again(uv: vec2<f32>) -> vec4<f32> { return textureSampleLevel(depths, nearest_sampler, uv, 0.0); "
         "}\n",
         {"last.wgsl:2:31: `depths` is a 32-bit kept texture: read it with `textureLoad`, it isn't sampled or "
          "gathered"}},
        {"a compute entry that returns", "count.wgsl",
         "fn compute(input: ComputeInput) -> u32 { atomicAdd(&counts[0], 1u); return 0u; }\n",
         {"count.wgsl: `fn compute(ComputeInput) -> u32` should be `fn compute(input: ComputeInput)`"}},
        {"a kept resource in the vertex shader", "vertex.wgsl",
         "fn vertex(input: VertexInput) -> vec3<f32> { return input.position + textureLoad(glow, vec2<i32>(0), 0).xyz; "
         "}\n",
         {"vertex.wgsl:1:82: `glow` is a kept resource, which the vertex stage doesn't read: `material`, `entity`, "
          "`sky` and the passes do, as their `reads` list",
          "vertex.wgsl:1:4: `vertex` reaches a kept resource: it runs in a vertex shader, which reads none, and casts "
          "the shadow, which gets none"},
         "[vertex]\nfile = \"vertex.wgsl\"\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto files = kept_files();
        // Replaces the file of that name, or adds it in the case of `vertex.wgsl`, which the base
        // pack doesn't have.
        files[c.file] = c.text;
        // The extra section can simply follow the others, because a TOML table header ends the
        // `[[post]]` entry before it.
        auto pack = make_pack(k_kept_sections + c.extra_sections, files);
        EXPECT_EQ(failure_texts(check_shader_pack(pack)), c.failures);
    }
}

// Fixes the combined text that is shown for a failed pack: a heading line, then one line per
// failure in the given order, with no newline at the end.
TEST(ShaderStageCheck, FailureTextForTheMods) {
    // The first failure has a line and a column and is printed as `a.wgsl:1:2: one`. The second
    // has none, so its text goes straight from the file name to the message, with no `0:0` in
    // between.
    std::vector<CheckFailure> failures{{"a.wgsl", "one", 1, 2}, {"varneth-shaders.toml", "two"}};
    EXPECT_EQ(check_failure_text(failures), "the shader pack fails its check:\na.wgsl:1:2: one\nvarneth-shaders.toml: two");
}

}  // namespace
}  // namespace varneth::shader_api
