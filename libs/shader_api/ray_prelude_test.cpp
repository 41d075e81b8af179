/*
 * Checks the ray-tracing prelude at two levels. Marker filtering is compared with exact strings,
 * then `build_prelude` is run for 9 stage kinds, 3 ray modes and 7 switch patterns, 189 preludes
 * in all. Each prelude gets the code its stage would add, then goes through the WGSL parser and,
 * once parsed, the validator. Any failure ends the sweep, with the combination printed beside it.
 */
#include "shader_api/ray_prelude.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shader_api/stage_check.hpp"
#include "shader_api/wgsl/validator.hpp"

namespace varneth::shader_api {
namespace {

// Stands in for the pack's step callback. It does not declare `RayCandidate`, so it validates only
// after a prelude that does.
constexpr std::string_view k_ray_step =
    "struct RayState { a: u32 }\n"
    "fn ray_step(c: RayCandidate, state: ptr<function, RayState>) -> u32 { return 0u; }\n";

TEST(RayPrelude, MarkedLinesKeepOneChoice) {
    // The `+|` line matches neither marker in the first two calls, so it must come through with
    // its marker intact.
    std::string text = "a\n?|b\n!|c\n+|d\n";
    EXPECT_EQ(filter_marked(text, "?|", "!|"), "a\nb\n+|d\n");
    EXPECT_EQ(filter_marked(text, "!|", "?|"), "a\nc\n+|d\n");
    // The dropped last line has no newline; the one before it keeps its own.
    EXPECT_EQ(filter_marked("x\n-|y", "+|", "-|"), "x\n");
}

// Every kind, ray mode and switch composes a prelude that parses and validates (with
// what the stage adds around it: the material's block-sampling stubs, a pack's
// `RayState` and `ray_step`).
TEST(RayPrelude, EveryKindModeAndSwitchValidates) {
    StageKind const kinds[] = {StageKind::Sky,    StageKind::Material, StageKind::Vertex,
                               StageKind::Weather, StageKind::Post,     StageKind::Tonemap,
                               StageKind::Entity,  StageKind::Compute,  StageKind::BeforeWorld};
    for (auto kind : kinds) {
        for (auto mode : {RayMode::None, RayMode::Stubbed, RayMode::Queries}) {
            // None, each switch alone, and all of them.
            for (unsigned flags : {0u, 1u, 2u, 4u, 8u, 16u, 31u}) {
                PreludeInputs in;
                in.kind = kind;
                in.ray_mode = mode;
                // Only these kinds trace; the others get no ray section.
                in.traces = mode != RayMode::None && (kind == StageKind::Material || kind == StageKind::Entity || kind == StageKind::Post ||
                            kind == StageKind::Compute || kind == StageKind::BeforeWorld);
                in.ray_entity = (flags & 1) != 0;
                in.look = (flags & 2) != 0;
                in.light_names = (flags & 4) != 0;
                in.step_names = (flags & 8) != 0;
                in.shaded_tint = (flags & 16) != 0;
                std::string text = build_prelude(in);
                if (kind == StageKind::Material) text += block_sampling_stubs();
                // Without step names or tracing the callback's parameter type may be absent, so it
                // is left out.
                if (in.traces && in.step_names) text += k_ray_step;
                SCOPED_TRACE(::testing::Message() << "kind " << int(kind) << " mode " << int(mode) << " flags " << flags);
                auto module = wgsl::parse_module(text);
                // An assertion, not an expectation, because the next step dereferences `module`.
                ASSERT_TRUE(module) << module.error().full_message();
                auto info = wgsl::validate_module(*module, wgsl::Capabilities{.ray_query = true,
                                                                               .multisampled_shading = true,
                                                                               .cube_array_textures = true});
                ASSERT_TRUE(info) << info.error().full_message();
                // WGSL wants `enable` directives ahead of declarations, so the line must come
                // first; stubbed tracing must not ask for it.
                EXPECT_EQ(text.starts_with("enable wgpu_ray_query;\n"), in.traces && mode == RayMode::Queries);
            }
        }
    }
}

}  // namespace
}  // namespace varneth::shader_api
