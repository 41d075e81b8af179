/*
 * Tests for the text-building and scanning helpers behind the stage checks. The cases build small
 * stages and packs in memory and compare exact strings, offsets and positions, so no file or
 * graphics device is needed. The position test depends on the order of its push_part calls, since
 * each part starts where the one before ends. The last test runs the WGSL parser and validator
 * first, because the lookup it checks works on validated module info.
 */
#include "shader_api/composition.hpp"

#include <gtest/gtest.h>

#include "shader_api/source_scans.hpp"

namespace varneth::shader_api {
namespace {

TEST(ShaderComposition, EntrySignatures) {
    EXPECT_EQ(entry_signature(StageKind::Sky), "fn sky(input: SkyInput) -> vec4<f32>");
    EXPECT_EQ(entry_signature(StageKind::Material), "fn material(input: MaterialInput) -> Surface");
    EXPECT_EQ(entry_signature(StageKind::Tonemap), "fn tonemap(input: TonemapInput) -> vec3<f32>");
    // BeforeWorld shares the name `compute` with the Compute kind, and its signature has no
    // result.
    EXPECT_EQ(entry_signature(StageKind::BeforeWorld), "fn compute(input: ComputeInput)");
}

TEST(ShaderComposition, PositionsAndFailures) {
    ComposedStage stage;
    push_part(stage, "<prelude>", "struct A { x: u32 }\n");
    push_part(stage, "post/bloom.wgsl", "fn post() {}\nfn other() {}");
    push_part(stage, "<entries>", "");
    ASSERT_EQ(stage.parts.size(), 3u);
    EXPECT_EQ(stage.parts[1].start, stage.parts[0].end);
    EXPECT_EQ(stage.source.back(), '\n');
    auto first = part_position(stage, stage.parts[1].start);
    EXPECT_EQ(first.name, "post/bloom.wgsl");
    EXPECT_EQ(first.line, 1u);
    EXPECT_EQ(first.column, 1u);
    auto second_line = part_position(stage, stage.parts[1].start + 16);
    EXPECT_EQ(second_line.line, 2u);
    EXPECT_EQ(second_line.column, 4u);
    // Part ranges are half-open: the end of one part already belongs to the next.
    EXPECT_EQ(part_position(stage, stage.parts[1].end).name, "<entries>");
    auto past = part_position(stage, 10'000);
    EXPECT_EQ(past.name, "<entries>");
    EXPECT_EQ(past.line, 2u);
    EXPECT_EQ(failure_at(stage, false, 0, "m").text(), "post/bloom.wgsl: m");
    EXPECT_EQ(failure_at(stage, true, stage.parts[2].start, "m").text(), "<entries>:1:1: m");
    EXPECT_FALSE(prelude_has_trace_step(stage));
}

TEST(ShaderComposition, SourceScans) {
    // The comments nest, so the second `trace` is still inside one and yields no word.
    auto words = wgsl_words("let x = 2u; // trace\n/* a /* nested */ trace */ ray_light ü_b");
    std::vector<std::string_view> texts;
    for (auto const& [offset, word] : words) texts.push_back(word);
    EXPECT_EQ(texts, (std::vector<std::string_view>{"let", "x", "2u", "ray_light", "_b"}));
    EXPECT_EQ(words[3].first, 48u);

    PackFiles pack{{"a.wgsl", "fn f() { let l = RayLight(); }"}, {"bad.wgsl", "\xff trace"}};
    PackWords pack_words(pack);
    // A missing path and a file that isn't UTF-8 add no match and raise no failure. RayLight in
    // a.wgsl counts once the first flag is true.
    EXPECT_FALSE(uses_ray_names({"a.wgsl", "missing.wgsl", "bad.wgsl"}, pack_words, false, false));
    EXPECT_TRUE(uses_ray_names({"a.wgsl"}, pack_words, true, false));
    EXPECT_TRUE(uses_light_names({"a.wgsl"}, pack_words));
    EXPECT_FALSE(uses_step_names({"a.wgsl"}, pack_words));

    EXPECT_EQ(texture_bindings({"a", "b"}, 2), "@group(3) @binding(34) var a: texture_2d<f32>;\n"
                                               "@group(3) @binding(35) var b: texture_2d<f32>;\n");
    EXPECT_EQ(texture_bindings({}, 0), "");
    Stage stage;
    stage.file = "main.wgsl";
    stage.files = {"x.wgsl", "main.wgsl", "shared.wgsl", "x.wgsl"};
    // The stage's own file and the shared ones drop out, while the repeated x.wgsl stays.
    EXPECT_EQ(extra_files(stage, "main.wgsl", {"shared.wgsl"}), (std::vector<std::string>{"x.wgsl", "x.wgsl"}));
}

TEST(ShaderComposition, FirstNamedGlobal) {
    auto module = wgsl::parse_module("@group(0) @binding(0) var a: texture_2d<f32>;\n"
                                     "@group(0) @binding(1) var b_previous: texture_2d<f32>;\n"
                                     "@group(0) @binding(2) var c: texture_2d<f32>;\n"
                                     "fn first() -> vec4<f32> { return textureLoad(a, vec2<i32>(0), 0); }\n"
                                     "fn second() -> vec4<f32> { return textureLoad(c, vec2<i32>(0), 0) + "
                                     "textureLoad(b_previous, vec2<i32>(0), 0); }\n");
    ASSERT_TRUE(module);
    auto info = wgsl::validate_module(*module, {});
    ASSERT_TRUE(info) << info.error().message;
    struct Case {
        std::function<bool(std::string_view)> predicate;
        std::optional<std::string> expected;
    };
    Case const cases[] = {
        {[](std::string_view name) { return name != "a"; }, "b_previous"},  // the second function's, by name
        {[](std::string_view name) { return name == "a" || name == "c"; }, "a"},
        {[](std::string_view) { return false; }, std::nullopt},
    };
    // In `second` the text reads c before b_previous, yet the first case expects b_previous, so
    // the order of reads doesn't decide.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected.value_or("none"));
        EXPECT_EQ(first_named_global(*info, c.predicate), c.expected);
    }
}

}  // namespace
}  // namespace varneth::shader_api
