/*
 * Checks the struct texts at two levels. The `Frame` text is parsed and validated, so the offsets
 * that WGSL's layout rules give can be compared with the table from `frame_fields`. The other
 * tests compare exact pieces of text: `@size` values, the order of appended fields, and which
 * struct takes which optional field. The last test shows that the validator refuses a `@size` that
 * is too small.
 */
#include "shader_api/stage_inputs.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shader_api/wgsl/validator.hpp"

namespace varneth::shader_api {
namespace {

// The offsets the validator computes for the composed `Frame` text.
std::vector<wgsl::MemberLayout> frame_layout(FrameFields fields) {
    auto module = wgsl::parse_module(frame_struct_text(fields));
    EXPECT_TRUE(module) << module.error().message;
    // `EXPECT_TRUE` records a failure and goes on, and `ASSERT_TRUE` cannot be used in a function
    // that returns a value, so this return keeps the null module from being dereferenced.
    if (!module) return {};
    auto info = wgsl::validate_module(*module, {});
    EXPECT_TRUE(info) << info.error().message;
    return wgsl::struct_layout(*module, "Frame").value_or(std::vector<wgsl::MemberLayout>{});
}

TEST(ShaderStageInputs, FrameKeepsItsOffsetsWhateverFieldsAreLeftOut) {
    // Nothing, everything, and two mixtures, so that gaps open at different places in the struct.
    FrameFields const variants[] = {
        {},
        {true, true, true, true, true},
        {.ray_tracing = false, .has_resources = false, .moon_phase = false, .full_lightmap = false, .jitter = true},
        {.ray_tracing = true, .has_resources = false, .moon_phase = true, .full_lightmap = false, .jitter = false},
    };
    for (auto const& fields : variants) {
        auto expected = frame_fields(fields);
        auto layout = frame_layout(fields);
        // Stops the test on a mismatch, because the loop uses one index for both lists.
        ASSERT_EQ(layout.size(), expected.size());
        for (std::size_t index = 0; index < layout.size(); ++index) {
            SCOPED_TRACE(std::string(expected[index].name));
            EXPECT_EQ(layout[index].name, expected[index].name);
            EXPECT_EQ(layout[index].offset, expected[index].offset);
        }
    }
}

TEST(ShaderStageInputs, FrameSizeAttributes) {
    auto all = frame_struct_text({true, true, true, true, true});
    EXPECT_NE(all.find("    @size(16) eye_light: vec2<f32>,\n"), std::string::npos);
    // `@size` stands before the name it applies to, so a search starting inside `eye_light` skips
    // that field's own attribute and sees only later ones.
    EXPECT_EQ(all.find("@size", all.find("eye_light") + 1), std::string::npos);  // eye_light's only
    auto none = frame_struct_text({});
    EXPECT_NE(none.find("    @size(16) eye_light: vec2<f32>,\n"), std::string::npos);
    // A `vec3<f32>` takes 12 bytes, so `@size(24)` adds 12 bytes in place of the fields left out
    // after it. In the same way `@size(32)` on a `vec2<f32>` below adds 24 to its 8.
    EXPECT_NE(none.find("    @size(24) luminance: vec3<f32>,\n"), std::string::npos);
    EXPECT_EQ(none.find("has_ray_tracing"), std::string::npos);
    EXPECT_EQ(none.find("view_epoch"), std::string::npos);
    auto jitter = frame_struct_text({.jitter = true});
    EXPECT_NE(jitter.find("    @size(32) fog_render: vec2<f32>,\n"), std::string::npos);
    EXPECT_TRUE(jitter.ends_with("    previous_jitter: vec2<f32>,\n}\n"));
}

TEST(ShaderStageInputs, OptionalInputFields) {
    auto const& material = *interface_struct("MaterialInput");
    auto const& entity = *interface_struct("EntityInput");
    auto const& vertex = *interface_struct("VertexInput");
    auto plain = input_struct_text(material, false, false, false);
    EXPECT_EQ(plain.find("light_source"), std::string::npos);
    auto lit = input_struct_text(material, true, true, true);
    EXPECT_TRUE(lit.ends_with("    displaced: f32,\n    light_source_tier: u32,\n    light_source_whole: bool,\n"
                              "    light_source_threshold: f32,\n    lit_tint: vec3<f32>,\n"
                              "    shaded_tint: vec4<f32>,\n}\n"));
    auto entity_text = input_struct_text(entity, true, true, false);
    // `lit_tint` is asked for here too, but the text must end at the tier: only `MaterialInput`
    // takes that field.
    EXPECT_TRUE(entity_text.ends_with("    screen: vec2<f32>,\n    light_source_tier: u32,\n}\n"));
    EXPECT_EQ(input_struct_text(vertex, true, true, false).find("lit_tint"), std::string::npos);
    EXPECT_EQ(struct_text(*interface_struct("PostInput")),
              "struct PostInput {\n    uv: vec2<f32>,\n    pixel: vec2<f32>,\n    color: vec4<f32>,\n"
              "    depth: f32,\n}\n");
    EXPECT_EQ(ray_hit_description(false).fields.size(), 17u);
    EXPECT_EQ(ray_hit_description(true).fields.size(), 18u);
    EXPECT_EQ(interface_struct("Frame"), nullptr);
}

TEST(ShaderStageInputs, ATooSmallSizeIsRefused) {
    // The text parses, since the size is a matter for validation: 8 is less than the 12 bytes of a
    // `vec3<f32>`.
    auto module = wgsl::parse_module("struct Frame { @size(8) camera: vec3<f32>, time: f32 }");
    ASSERT_TRUE(module);
    auto info = wgsl::validate_module(*module, {});
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().message,
              "`@size(8)` of `camera` is smaller than its type `vec3<f32>`, which takes 12 bytes");
}

}  // namespace
}  // namespace varneth::shader_api
