/*
 * Checks the name and path rules with tables of texts and expected answers, then asks the engine
 * name check about packs with different features, and last compares the text form of a check
 * failure. Each table runs in a loop that puts the row's text in the trace, and a wrong row does
 * not stop the rows after it.
 */
#include "shader_api/names.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shader_api/check_failure.hpp"

namespace varneth::shader_api {
namespace {

struct NameCase {
    std::string text;
    bool expected;
};

TEST(ShaderNames, WgslIdentifier) {
    // The texts of 64 and 65 letters sit on either side of the length limit, and `varneth` passes
    // because it lacks the underscore that completes the engine's prefix.
    NameCase const cases[] = {{"Bloom_2", true},  {"2bloom", false},        {"bloom-2", false},
                              {std::string(65, 'a'), false}, {std::string(64, 'a'), true},
                              {"varneth_bloom", false}, {"varneth", true}, {"", false}, {"_x", false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_wgsl_identifier(c.text), c.expected);
    }
}

TEST(ShaderNames, PlainPath) {
    // `a/` and `a//b.wgsl` both fail on an empty segment, one at the end and one in the middle.
    NameCase const cases[] = {{"shaders/sky.wgsl", true}, {"", false},           {"/sky.wgsl", false},
                              {"a//b.wgsl", false},       {"a/../b.wgsl", false}, {".hidden/sky.wgsl", false},
                              {"a b.wgsl", false},        {"a/", false},          {"x-y_z.1.png", true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_plain_path(c.text), c.expected);
    }
}

TEST(ShaderNames, OutputName) {
    NameCase const cases[] = {{"bloom_half", true}, {"Bloom", false}, {"_bloom", false},
                              {std::string(33, 'b'), false}, {std::string(32, 'b'), true},
                              {"varneth_bloom", false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_output_name(c.text), c.expected);
    }
}

TEST(ShaderNames, EngineNamesFollowThePack) {
    // Both switches keep their defaults here, which must be off for the `ray_light` check on
    // `plain` to hold.
    RayTracing plain;
    RayTracing lights{.lights = true, .step = false};
    RayTracing step{.lights = false, .step = true};
    EXPECT_TRUE(is_engine_name("history", nullptr, false));
    // `loop` and `NULL` are in none of the engine's lists, so these two answers come from the WGSL
    // word check.
    EXPECT_TRUE(is_engine_name("loop", nullptr, false));
    EXPECT_TRUE(is_engine_name("NULL", nullptr, false));
    EXPECT_FALSE(is_engine_name("trace", nullptr, false));
    EXPECT_TRUE(is_engine_name("trace", &plain, false));
    EXPECT_FALSE(is_engine_name("ray_light", &plain, false));
    EXPECT_TRUE(is_engine_name("ray_light", &lights, false));
    EXPECT_FALSE(is_engine_name("RAY_STOP", &lights, false));
    EXPECT_TRUE(is_engine_name("RAY_STOP", &step, false));
    EXPECT_FALSE(is_engine_name("scene_motion", &step, false));
    EXPECT_TRUE(is_engine_name("scene_motion", nullptr, true));
    EXPECT_FALSE(is_engine_name("bloom", &lights, true));
}

TEST(ShaderNames, CheckFailureText) {
    CheckFailure without{"post/bloom.wgsl", "something is wrong"};
    EXPECT_EQ(without.text(), "post/bloom.wgsl: something is wrong");
    CheckFailure with{"post/bloom.wgsl", "something is wrong", 12, 5};
    EXPECT_EQ(with.text(), "post/bloom.wgsl:12:5: something is wrong");
}

}  // namespace
}  // namespace varneth::shader_api
