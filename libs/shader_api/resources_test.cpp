/*
 * Runs the pack checks on hand-built manifests and compares each answer, word for word, with one
 * expected sentence or with "passes". Small builders fill in usable defaults, and a table case
 * then changes one thing, so that the first failure is the one under test. The early tables go
 * through check_resources as a whole; the later tests take the plan it returns and hand its
 * resources to the checks of access, reads, outputs and declarations. Sentences are compared in
 * full, so rewording one in a check means rewording it here too.
 */
#include "shader_api/resources.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varneth::shader_api {
namespace {

using Cells = std::array<std::uint32_t, 3>;

// Sets only what every kind shares. With neither a buffer size nor a format it is not yet a valid
// declaration, so the three builders below each add their own kind's keys.
RawResource resource(std::string name) {
    RawResource raw;
    raw.name = std::move(name);
    raw.keep = "view";
    return raw;
}

// The byte count must be a whole number of elements: 16 fits four u32s or one vec4<f32>, while 20
// fits five u32s but no whole number of vec4<f32>s.
RawResource buffer(std::string name, std::uint64_t bytes, std::string element = "u32") {
    RawResource raw = resource(std::move(name));
    raw.buffer = bytes;
    raw.element = std::move(element);
    return raw;
}

// Gives a texture that follows the render size, at full scale. Such a texture can't be kept with
// the world, which asks for a fixed size.
RawResource texture(std::string name, std::string format = "rgba16float") {
    RawResource raw = resource(std::move(name));
    raw.format = std::move(format);
    raw.scale = 1.0f;
    return raw;
}

// Sets size and leaves scale empty, because a texture may have just one of the two. Setting scale
// on the result, or resetting its size, makes an invalid one.
RawResource fixed(std::string name, std::uint32_t width, std::uint32_t height, std::string format = "rgba16float") {
    RawResource raw = resource(std::move(name));
    raw.format = std::move(format);
    raw.size = std::array{width, height};
    return raw;
}

// Lives at namespace scope because the inputs keep a pointer to the post list; a default built
// inside the call would be gone before the check reads it.
std::vector<Stage> const k_no_post;

ResourceInputs inputs(std::vector<RawResource> resources, std::vector<Stage> const& post = k_no_post,
                      std::vector<Stage> before_world = {}) {
    ResourceInputs in;
    in.resources = std::move(resources);
    // Only the address is stored, so the caller's list has to outlive the check. Passing a
    // temporary here would leave the pointer dangling once the full expression ends.
    in.post = &post;
    in.before_world = std::move(before_world);
    return in;
}

// The dispatch counts cells, not workgroups: the default 64×64×1 cells in 8×8×1 groups make 64
// groups and 4096 invocations. The compute flag is left alone, since a before_world entry that
// sets it is refused.
Stage pass(std::string file, std::optional<StageDispatch> dispatch = Cells{64, 64, 1},
           std::optional<Cells> workgroup = Cells{8, 8, 1}) {
    Stage stage;
    stage.file = std::move(file);
    stage.dispatch = dispatch;
    stage.workgroup = workgroup;
    return stage;
}

// A post entry draws unless its compute flag is set, so the flag is what separates this from a
// raster pass with stray dispatch keys.
Stage compute_post(std::string file, StageDispatch dispatch = Cells{64, 64, 1}, Cells workgroup = Cells{8, 8, 1}) {
    Stage stage = pass(std::move(file), dispatch, workgroup);
    stage.compute = true;
    return stage;
}

// Leaves dispatch, workgroup and writes empty, as an ordinary pass must. With no output given, it
// can also stand as the last pass, the one that draws the picture.
Stage raster(std::string file, std::optional<std::string> output = std::nullopt, std::optional<float> scale = {}) {
    Stage stage;
    stage.file = std::move(file);
    stage.output = std::move(output);
    stage.scale = scale;
    return stage;
}

// Folds success and failure into one string so that a table needs a single expected column. The
// value of a passing result is dropped; tests that need it look at the plan directly.
template <class T>
std::string outcome(Result<T> const& result) {
    return result ? "passes" : result.error();
}

TEST(ShaderResources, Declarations) {
    // The kept table comes last with a default, so the cases that have nothing to do with reach
    // can leave it out.
    struct Case {
        std::vector<RawResource> resources;
        std::string expected;
        std::optional<RawKept> kept = std::nullopt;
    };
    // Used three times below, with a reach of 3, with no kept table and with a reach of 0, so only
    // the reach decides the outcome.
    RawResource world = fixed("w", 4, 4);
    world.keep = "world";
    RawResource world_scaled = texture("w");
    world_scaled.keep = "world";
    RawResource both = fixed("t", 4, 4);
    both.scale = 0.5f;
    RawResource neither = fixed("t", 4, 4);
    neither.size.reset();
    RawResource element_on_texture = texture("t");
    element_on_texture.element = "u32";
    RawResource scaled_buffer = buffer("b", 16);
    scaled_buffer.scale = 1.0f;
    RawResource no_element = buffer("b", 16);
    no_element.element.reset();
    RawResource capital_keep = texture("t");
    capital_keep.keep = "World";
    RawResource odd_scale = texture("t");
    odd_scale.scale = 0.3f;
    RawResource nan_scale = texture("t");
    // NaN equals nothing, itself included, so it can't match an allowed scale. The case also fixes
    // how the sentence spells it.
    nan_scale.scale = std::nanf("");
    RawResource buffer_and_format = buffer("b", 16);
    buffer_and_format.format = "r32float";
    // Limits are tried on both sides. A 2048×2048 rgba32float texture takes 16 bytes a texel in
    // two versions, 134217728 bytes, while 1024×1024 takes exactly the 33554432 allowed. Buffers
    // of 33554428 and 4 bytes fill their own limit, and 8 instead of 4 breaks it. UINT64_MAX - 3
    // plus 8 would wrap round to 4, so the sum has to notice the overflow. Nine equal names give
    // the count sentence, which shows that the count is checked before duplicates. A 24-letter
    // name passes although its _previous form has 33 letters.
    Case const cases[] = {
        {std::vector<RawResource>(9, texture("t")), "9 [[resource]] entries; a pack may declare 8"},
        {{texture("compute")}, "resource \"compute\": the name is the compute function's"},
        {{texture("frame")},
         "resource \"frame\" is not a free WGSL name ([a-z][a-z0-9_]*, at most 32, and \"frame_previous\" free too)"},
        {{texture("scene_color")}, "resource \"scene_color\" is not a free WGSL name ([a-z][a-z0-9_]*, at most 32, "
                                   "and \"scene_color_previous\" free too)"},
        {{texture("texture_2d")}, "resource \"texture_2d\" is not a free WGSL name ([a-z][a-z0-9_]*, at most 32, and "
                                  "\"texture_2d_previous\" free too)"},
        {{texture("atomicAdd")}, "resource \"atomicAdd\" is not a free WGSL name ([a-z][a-z0-9_]*, at most 32, and "
                                 "\"atomicAdd_previous\" free too)"},
        {{texture("dpdx")},
         "resource \"dpdx\" is not a free WGSL name ([a-z][a-z0-9_]*, at most 32, and \"dpdx_previous\" free too)"},
        {{texture("2d")},
         "resource \"2d\" is not a free WGSL name ([a-z][a-z0-9_]*, at most 32, and \"2d_previous\" free too)"},
        {{texture(std::string(24, 'a'))}, "passes"},
        {{capital_keep}, "resource \"t\": keep \"World\": view or world"},
        {{buffer_and_format}, "resource \"b\": needs either `buffer` (bytes) or `format`"},
        {{scaled_buffer}, "resource \"b\": a buffer has no `size` or `scale`"},
        {{no_element}, "resource \"b\": needs an `element`"},
        {{buffer("b", 16, "vec3<f32>")}, "resource \"b\": element \"vec3<f32>\": u32, atomic<u32>, f32, vec4<u32> or vec4<f32>"},
        {{buffer("b", 20, "vec4<f32>")}, "resource \"b\": buffer = 20: a whole number of vec4<f32>s, at least one"},
        {{buffer("b", 32, "vec4<f32>")}, "passes"},
        {{buffer("b", 0)}, "resource \"b\": buffer = 0: a whole number of u32s, at least one"},
        {{element_on_texture}, "resource \"t\": `element` is a buffer's"},
        {{texture("t", "rgba8unorm")},
         "resource \"t\": format \"rgba8unorm\": rgba16float, r32float, rgba32float, rgba32uint or r32uint"},
        {{fixed("t", 0, 16)}, "resource \"t\": size [0, 16]: at least 1 texel a side"},
        {{both}, "resource \"t\": a texture has a `size` or a `scale`"},
        {{neither}, "resource \"t\": a texture has a `size` or a `scale`"},
        {{odd_scale}, "resource \"t\": scale 0.3 is not one of [1.0, 0.5, 0.25]"},
        {{nan_scale}, "resource \"t\": scale NaN is not one of [1.0, 0.5, 0.25]"},
        {{world_scaled},
         "resource \"w\": keep = \"world\" with `scale`: a world resource has a fixed `size`, since it has nothing to "
         "do with the window",
         RawKept{3}},
        {{world}, "passes", RawKept{3}},
        {{world}, "a keep = \"world\" resource needs [kept] reach: how far a teleport clears it"},
        {{world}, "[kept] reach is at least 1 block", RawKept{0}},
        {{texture("t")}, "[kept] reach = 3: no keep = \"world\" resource for it to clear", RawKept{3}},
        {{texture("a"), texture("a_previous")}, "resource \"a_previous\" is declared twice, or as another's _previous"},
        {{texture("a_previous"), texture("a")}, "resource \"a\" is declared twice, or as another's _previous"},
        {{texture("a"), buffer("a", 4)}, "resource \"a\" is declared twice, or as another's _previous"},
        {{fixed("t", 2048, 2048, "rgba32float")},
         "fixed-size [[resource]] textures take 134217728 bytes with both versions; a pack may keep 33554432"},
        {{fixed("t", 1024, 1024, "rgba32float")}, "passes"},
        {{buffer("a", 33554428), buffer("b", 4)}, "passes"},
        {{buffer("a", 33554428), buffer("b", 8)}, "[[resource]] buffers take 33554436 bytes; a pack may keep 33554432"},
        {{buffer("a", UINT64_MAX - 3), buffer("b", 8)}, "[[resource]] buffers take over 2^64 bytes; a pack may keep 33554432"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        // Copies the case's resources, as the table is const and the check takes its inputs by
        // value.
        auto in = inputs(c.resources);
        in.kept = c.kept;
        EXPECT_EQ(outcome(check_resources(std::move(in))), c.expected);
    }
}

TEST(ShaderResources, PlanKeepsKindsResetsAndReach) {
    RawResource world = fixed("w", 16, 8, "r32uint");
    world.keep = "world";
    // One resource of each kind, in an order the index checks below depend on. The texture called
    // "half" has the builder's scale of 1.0; its name plays no part.
    auto in = inputs({buffer("b", 64, "atomic<u32>"), world, texture("half")}, k_no_post, {pass("b.wgsl")});
    in.kept = RawKept{4};
    // The text becomes a flag in the plan, "world" true and "view" false, in the same order as
    // given.
    in.resets = {{"seed", "world"}, {"mode", "view"}};
    auto plan = check_resources(std::move(in));
    // Stops here on failure, since the lines below read through the plan, and a failed result
    // holds only an error.
    ASSERT_TRUE(plan) << plan.error();
    ASSERT_EQ(plan->resources.size(), 3u);
    EXPECT_EQ(std::get<ResourceBuffer>(plan->resources[0].kind).element, BufferElement::AtomicU32);
    EXPECT_TRUE(plan->resources[1].keep_world);
    EXPECT_EQ(std::get<FixedTexture>(plan->resources[1].kind).format, TexelFormat::R32uint);
    EXPECT_EQ(plan->world_reach, 4u);
    ASSERT_EQ(plan->before_world.size(), 1u);
    ASSERT_EQ(plan->resets.size(), 2u);
    EXPECT_TRUE(plan->resets[0].world);
    EXPECT_FALSE(plan->resets[1].world);

    // The reset text is wrong from the start, yet the first answer is about having no resource at
    // all. Once a texture is added, the same text is reached and refused, which fixes the order of
    // the two rules.
    auto bare = inputs({});
    bare.resets = {{"seed", "sideways"}};
    // Passed as a copy, not moved, because the same inputs are changed and checked again below.
    EXPECT_EQ(outcome(check_resources(bare)), "option \"seed\": resets, with no [[resource]] to clear");
    bare.resources = {texture("t")};
    EXPECT_EQ(outcome(check_resources(bare)), "option resets \"sideways\": view or world");
}

TEST(ShaderResources, ComputeGrids) {
    struct Case {
        std::vector<Stage> before_world;
        std::vector<Stage> post;
        std::string expected;
    };
    // A before_world entry is a compute pass by its place in the manifest, so giving it the
    // compute flag as well is an error.
    Stage computing = pass("bw.wgsl");
    computing.compute = true;
    Stage compute_last = compute_post("c.wgsl");
    // As the only post entry this one is also last, but its sentence is about the scale: that rule
    // is tested before the one on the last entry.
    Stage scaled_compute = compute_post("c.wgsl");
    scaled_compute.scale = 1.0f;
    // It is followed by another raster pass in its case, so the failure comes from the writes list
    // and not from its position.
    Stage raster_writes = raster("r.wgsl");
    raster_writes.writes = {"x"};
    // Grids are rounded up to whole workgroups. With groups 8 wide, 524280 cells make exactly
    // 65535 groups and pass, while 524281 make 65536 and fail. A 16×16×1 workgroup has the full
    // 256 invocations; a depth of 2 doubles that. A "pixels" dispatch counts 3840×2160 = 8294400,
    // so five of them run 41472000 a frame and pass, and nine run 74649600, over the 67108864
    // allowed, though each alone is under the limit for one dispatch.
    Case const cases[] = {
        {std::vector<Stage>(5, pass("bw.wgsl")), {}, "5 [[before_world]] entries; a pack may have 4"},
        {{computing}, {}, "bw.wgsl: a [[before_world]] entry computes: no `compute` key"},
        {{pass("bw.wgsl")}, {}, "passes"},
        {{}, std::vector<Stage>(9, compute_post("c.wgsl")), "9 compute [[post]] entries; a pack may have 8"},
        {{}, {compute_last}, "c.wgsl: a compute pass can't be the last [[post]] entry: that one draws the picture"},
        {{}, {scaled_compute}, "c.wgsl: a compute pass has no `output` or `scale`"},
        {{}, {raster_writes, raster("last.wgsl")},
         "r.wgsl: `dispatch`, `workgroup` and `writes` are a compute pass's: an ordinary pass writes its `output`"},
        {{pass("bw.wgsl", std::nullopt)}, {}, "bw.wgsl: a compute pass needs `dispatch` and `workgroup`"},
        {{pass("bw.wgsl", Cells{1, 1, 1}, std::nullopt)}, {}, "bw.wgsl: a compute pass needs `dispatch` and `workgroup`"},
        {{pass("bw.wgsl", Cells{64, 64, 1}, Cells{16, 16, 1})}, {}, "passes"},
        {{pass("bw.wgsl", Cells{64, 64, 2}, Cells{16, 16, 2})}, {},
         "bw.wgsl: workgroup [16, 16, 2]: 1 to [256, 256, 64] a side, at most 256 invocations"},
        {{pass("bw.wgsl", Cells{1, 1, 1}, Cells{257, 1, 1})}, {},
         "bw.wgsl: workgroup [257, 1, 1]: 1 to [256, 256, 64] a side, at most 256 invocations"},
        {{pass("bw.wgsl", Cells{1, 1, 1}, Cells{1, 1, 65})}, {},
         "bw.wgsl: workgroup [1, 1, 65]: 1 to [256, 256, 64] a side, at most 256 invocations"},
        {{pass("bw.wgsl", Cells{1, 1, 1}, Cells{0, 8, 1})}, {},
         "bw.wgsl: workgroup [0, 8, 1]: 1 to [256, 256, 64] a side, at most 256 invocations"},
        {{pass("bw.wgsl", Cells{0, 4, 1})}, {},
         "bw.wgsl: dispatch [0, 4, 1]: at least 1 cell a side, at most 65535 workgroups a side"},
        {{pass("bw.wgsl", Cells{524280, 1, 1}, Cells{8, 1, 1})}, {}, "passes"},
        {{pass("bw.wgsl", Cells{524281, 1, 1}, Cells{8, 1, 1})}, {},
         "bw.wgsl: dispatch [524281, 1, 1]: at least 1 cell a side, at most 65535 workgroups a side"},
        {{pass("bw.wgsl", Cells{8192, 8192, 1})}, {},
         "bw.wgsl: 67108864 invocations (whole workgroups, \"pixels\" counted at 3840\u00d72160); a dispatch may run "
         "33554432"},
        {std::vector<Stage>(4, pass("bw.wgsl", DispatchPixels{})), {compute_post("c.wgsl", DispatchPixels{}), raster("l.wgsl")},
         "passes"},
        {std::vector<Stage>(4, pass("bw.wgsl", DispatchPixels{})),
         {compute_post("c.wgsl", DispatchPixels{}), compute_post("d.wgsl", DispatchPixels{}),
          compute_post("e.wgsl", DispatchPixels{}), compute_post("f.wgsl", DispatchPixels{}),
          compute_post("g.wgsl", DispatchPixels{}), raster("l.wgsl")},
         "the compute passes run 74649600 invocations a frame (whole workgroups, \"pixels\" counted at "
         "3840\u00d72160); a pack may run 67108864"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        // Goes through check_resources with no resources, so the pass rules are met in the order a
        // real manifest meets them.
        EXPECT_EQ(outcome(check_resources(inputs({}, c.post, c.before_world))), c.expected);
    }
    // One cell still costs a whole 8×8×1 workgroup, hence 64 and not 1.
    EXPECT_EQ(compute_invocations({pass("a.wgsl", Cells{1, 1, 1})}, {}), 64u);
    // The raster pass adds nothing to the sum. The 8×8 groups divide 3840×2160 evenly, so no
    // rounding shows in the result.
    EXPECT_EQ(compute_invocations({pass("a.wgsl", DispatchPixels{})}, {raster("r.wgsl")}), 8294400u);
}

TEST(ShaderResources, PassAccess) {
    struct Case {
        std::vector<std::string> reads, writes;
        std::optional<std::string> output;
        std::string expected;
        // When false, the stage is checked against an empty list, so a name that is otherwise
        // valid becomes unknown.
        bool with_resources = true;
    };
    // A texture has two versions, so a pass may read t_previous while it writes t, but may not
    // read t itself. A buffer has no previous version, which is why "b_previous" is unknown and
    // why reading and writing b in one pass is allowed. An output counts as a write, so reading
    // that texture in the same pass fails as well.
    Case const cases[] = {
        {{"t_previous", "b"}, {"t", "b"}, {}, "passes"},
        {{"b_previous"}, {}, {}, "p.wgsl: reads \"b_previous\", no [[resource]] or texture's _previous"},
        {{"nothing"}, {}, {}, "p.wgsl: reads \"nothing\", no [[resource]] or texture's _previous"},
        {{"t"}, {}, {}, "p.wgsl: reads \"t\", no [[resource]] or texture's _previous", false},
        {{"t", "t"}, {}, {}, "p.wgsl: reads \"t\" twice"},
        {{}, {"t_previous"}, {}, "p.wgsl: writes \"t_previous\", no [[resource]]"},
        {{}, {"t", "t"}, {}, "p.wgsl: writes \"t\" twice: one writer a pass"},
        {{"t"}, {"t"}, {}, "p.wgsl: writes \"t\" and reads it back: read t_previous, or a buffer"},
        {{"b"}, {"b"}, {}, "passes"},
        {{"t"}, {}, "t", "p.wgsl: \"t\" is its output: a pass's attachment is no texture it reads, and the output is "
                         "its write"},
        {{}, {}, "t", "passes"},
    };
    auto plan = check_resources(inputs({texture("t"), buffer("b", 16)}));
    ASSERT_TRUE(plan);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        // A raster stage serves even for the cases with writes, because this check looks at the
        // names only; whether a pass may have such a list is tested with the grids.
        Stage stage = raster("p.wgsl", c.output);
        stage.reads = c.reads;
        stage.writes = c.writes;
        // One arm is a temporary, so the expression yields a new vector either way, and binding it
        // to a const reference keeps it alive until the end of the loop body.
        auto const& resources = c.with_resources ? plan->resources : std::vector<PackResource>{};
        EXPECT_EQ(outcome(check_pass_access(stage, resources)), c.expected);
    }
}

TEST(ShaderResources, StageReads) {
    // Makes "written" the one texture whose current version is filled before the drawing stages;
    // "t" has no such writer.
    Stage writer = pass("bw.wgsl");
    writer.writes = {"written"};
    auto plan = check_resources(inputs({texture("t"), texture("written"), buffer("b", 16)}, k_no_post, {writer}));
    ASSERT_TRUE(plan) << plan.error();
    struct Case {
        std::vector<std::string> reads;
        std::string expected;
    };
    // Without a before_world writer, this frame's t isn't ready when the terrain draws, so only
    // t_previous may be read. The buffer b has no writer either and still passes, so the rule is
    // for textures.
    Case const cases[] = {
        {{"t"}, "m.wgsl: reads \"t\", this frame's, which no [[before_world]] pass writes before the terrain draws: "
                "read t_previous"},
        {{"t_previous", "written", "b"}, "passes"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        Stage stage = raster("m.wgsl");
        stage.reads = c.reads;
        // The phrase goes into the sentence as it stands, so the expected text above must hold the
        // same words.
        EXPECT_EQ(outcome(check_stage_reads(stage, *plan, "the terrain draws")), c.expected);
    }
}

TEST(ShaderResources, PostOutputs) {
    // Each resource meets a different output rule: a render-relative texture, a buffer, an integer
    // texture and a fixed float texture. Only "kept" weighs on the target budget, with 2 × 1² × 8
    // / 8 = 2.
    auto resources =
        check_resources(inputs({texture("kept"), buffer("b", 16), fixed("ints", 4, 4, "r32uint"), fixed("plain", 4, 4)}));
    ASSERT_TRUE(resources);
    struct Case {
        std::vector<Stage> post;
        std::string expected;
        // These two switches reserve a name each, "trace" with ray tracing and "scene_motion" with
        // motion; without them both are free for outputs.
        bool ray_tracing = false;
        bool motion = false;
    };
    // Makes count outputs with distinct names and then a last pass without one, so the number of
    // outputs is count and the number of passes is count + 1.
    auto outputs = [](int count, float scale) {
        std::vector<Stage> post;
        for (int i = 0; i < count; ++i) post.push_back(raster("p.wgsl", "o" + std::to_string(i), scale));
        post.push_back(raster("last.wgsl"));
        return post;
    };
    Stage const last = raster("last.wgsl");
    // An output without a scale counts as 1.0, so "a" at 0.5 and then unscaled is written at two
    // scales. "kept" already costs 2, so four full-size outputs reach the budget of 6 and a fifth
    // makes 7. Seventeen outputs at 0.25 cost only 17 / 16 together, well inside the budget, so
    // that case can fail on the count alone.
    Case const cases[] = {
        {{raster("post/blur.wgsl", "a", 0.3f), last}, "post/blur.wgsl: scale 0.3 is not one of [1.0, 0.5, 0.25]"},
        {{raster("last.wgsl", std::nullopt, 1.0f)}, "passes"},
        {{raster("last.wgsl", "plain")}, "last.wgsl: the last [[post]] pass draws the picture: no `output` or `scale`"},
        {{raster("a.wgsl", "a", 0.5f), raster("b.wgsl", "a", 0.5f), last}, "passes"},
        {{raster("a.wgsl", "a", 0.5f), raster("b.wgsl", "a"), last}, "b.wgsl: output \"a\" is written at two scales"},
        {{raster("a.wgsl", "Blur"), last},
         "a.wgsl: output \"Blur\" is not a free WGSL name ([a-z][a-z0-9_]*, at most 32)"},
        {{raster("a.wgsl", "1blur"), last},
         "a.wgsl: output \"1blur\" is not a free WGSL name ([a-z][a-z0-9_]*, at most 32)"},
        {{raster("a.wgsl", std::string(33, 'a')), last},
         "a.wgsl: output \"" + std::string(33, 'a') + "\" is not a free WGSL name ([a-z][a-z0-9_]*, at most 32)"},
        {{raster("a.wgsl", "varneth_x"), last},
         "a.wgsl: output \"varneth_x\" is not a free WGSL name ([a-z][a-z0-9_]*, at most 32)"},
        {{raster("a.wgsl", "history"), last},
         "a.wgsl: output \"history\" is not a free WGSL name ([a-z][a-z0-9_]*, at most 32)"},
        {{raster("a.wgsl", "trace"), last}, "passes"},
        {{raster("a.wgsl", "trace"), last}, "a.wgsl: output \"trace\" is not a free WGSL name ([a-z][a-z0-9_]*, at most 32)",
         true},
        {{raster("a.wgsl", "scene_motion"), last}, "passes"},
        {{raster("a.wgsl", "scene_motion"), last},
         "a.wgsl: output \"scene_motion\" is not a free WGSL name ([a-z][a-z0-9_]*, at most 32)", false, true},
        {{raster("a.wgsl", std::nullopt, 0.5f), last}, "a.wgsl: a scaled pass writes an `output`"},
        {{raster("a.wgsl", "b"), last}, "a.wgsl: output \"b\" is a kept buffer: an `output` writes a texture, at its "
                                        "size, with no `scale`"},
        {{raster("a.wgsl", "kept", 1.0f), last},
         "a.wgsl: output \"kept\" is a kept texture: an `output` writes a texture, at its size, with no `scale`"},
        {{raster("a.wgsl", "ints"), last},
         "a.wgsl: output \"ints\" is an r32uint texture: a pass draws floats, so only a compute pass writes one"},
        {{raster("a.wgsl", "kept_previous"), last}, "a.wgsl: output \"kept_previous\" is last frame's: nothing writes it"},
        {{raster("a.wgsl", "plain"), last}, "passes"},
        {outputs(4, 1.0f), "passes"},
        {outputs(5, 1.0f),
         "post targets take 7 render-size rgba16float textures (an `output` its scale\u00b2, an R-relative [[resource]] "
         "texture 2 \u00d7 scale\u00b2 \u00d7 bytes a texel / 8); a pack may use 6; largest: kept 2, o0 1, o1 1"},
        {outputs(17, 0.25f), "17 [[post]] outputs; a pack may write 16"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        RayTracing ray_tracing;
        // A non-null pointer is enough to reserve the name; the default-built settings need no
        // values.
        EXPECT_EQ(outcome(check_post_outputs(c.post, c.ray_tracing ? &ray_tracing : nullptr, c.motion, resources->resources)),
                  c.expected);
    }
    // Without resources: six full-size outputs are the whole budget.
    std::vector<PackResource> const none;
    EXPECT_EQ(outcome(check_post_outputs(outputs(6, 1.0f), nullptr, false, none)), "passes");
    // All seven cost the same, so the three listed as largest also show that ties keep the order
    // of the passes.
    EXPECT_EQ(outcome(check_post_outputs(outputs(7, 1.0f), nullptr, false, none)),
              "post targets take 7 render-size rgba16float textures (an `output` its scale\u00b2, an R-relative "
              "[[resource]] texture 2 \u00d7 scale\u00b2 \u00d7 bytes a texel / 8); a pack may use 6; largest: o0 1, "
              "o1 1, o2 1");

    // "a" is written twice but gives one target, "kept" is a resource and is left out, and the
    // last pass has no output, which leaves two.
    auto targets = post_targets({raster("1.wgsl", "a", 0.5f), raster("2.wgsl", "bloom"), raster("3.wgsl", "a", 0.5f),
                                 raster("4.wgsl", "kept"), last},
                                resources->resources);
    // Must stop the test on a wrong count, because the lines below index the list.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].name, "a");
    EXPECT_EQ(targets[0].scale, 0.5f);
    EXPECT_EQ(targets[1].name, "bloom");
    EXPECT_EQ(targets[1].scale, 1.0f);
}

TEST(ShaderResources, StageDeclarations) {
    auto plan = check_resources(inputs({buffer("counts", 64, "atomic<u32>"), texture("t", "r32uint"), fixed("h", 8, 8)}));
    ASSERT_TRUE(plan);
    struct Case {
        std::vector<std::string> reads, writes;
        std::string expected;
    };
    // A resource at index i takes binding 64 + 2i for its current version and 65 + 2i for the
    // previous one, so t at index 1 has 66 and 67. Numbers don't move when a stage uses fewer
    // resources. The atomic buffer is declared as plain u32 when only read, since WGSL allows
    // atomics in storage only with read_write access. The lines follow the bindings, not the order
    // of the two lists.
    Case const cases[] = {
        {{"counts", "t_previous", "h", "h_previous"}, {},
         "@group(3) @binding(64) var<storage, read> counts: array<u32>;\n"
         "@group(3) @binding(67) var t_previous: texture_2d<u32>;\n"
         "@group(3) @binding(68) var h: texture_2d<f32>;\n"
         "@group(3) @binding(69) var h_previous: texture_2d<f32>;\n"},
        {{"t_previous"}, {"counts", "t"},
         "@group(3) @binding(64) var<storage, read_write> counts: array<atomic<u32>>;\n"
         "@group(3) @binding(66) var t: texture_storage_2d<r32uint, write>;\n"
         "@group(3) @binding(67) var t_previous: texture_2d<u32>;\n"},
        {{}, {}, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        Stage stage = raster("p.wgsl");
        stage.reads = c.reads;
        stage.writes = c.writes;
        EXPECT_EQ(declare_stage_resources(plan->resources, stage), c.expected);
    }
}

}  // namespace
}  // namespace varneth::shader_api
