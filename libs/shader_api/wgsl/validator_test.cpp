#include "shader_api/wgsl/validator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_paths.hpp"

namespace varneth::shader_api::wgsl {
namespace {

namespace fs = std::filesystem;

std::string read_text(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<fs::path> fixtures(char const* folder) {
    std::vector<fs::path> paths;
    for (auto const& entry : fs::directory_iterator(testing::fixture_folder() / "wgsl" / folder)) {
        paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

Capabilities capabilities_for(std::string const& name) {
    if (name.starts_with("no_capability_")) return {};
    return {.ray_query = name.starts_with("ray_"), .multisampled_shading = true, .cube_array_textures = true};
}

// The failure as "{line}:{column}: {message}", from its first label.
std::string located(std::string const& source, Error const& error) {
    std::uint32_t offset = error.labels.empty() ? 0 : error.labels[0].span.start;
    std::size_t line = 1 + std::count(source.begin(), source.begin() + offset, '\n');
    auto line_start = source.rfind('\n', offset == 0 ? 0 : offset - 1);
    std::size_t column = offset - (line_start == std::string::npos || offset == 0 ? 0 : line_start + 1) + 1;
    return std::to_string(line) + ":" + std::to_string(column) + ": " + error.full_message();
}

Result<ModuleInfo, Error> check(std::string const& source, Capabilities capabilities) {
    auto module = parse_module(source);
    if (!module) return tl::unexpected(module.error());
    return validate_module(*module, capabilities);
}

TEST(WgslFixtures, ValidModulesParseAndValidate) {
    auto paths = fixtures("valid");
    ASSERT_FALSE(paths.empty());
    for (auto const& path : paths) {
        SCOPED_TRACE(path.filename().string());
        auto source = read_text(path);
        auto info = check(source, capabilities_for(path.filename().string()));
        EXPECT_TRUE(info) << located(source, info.error());
    }
}

TEST(WgslFixtures, InvalidModulesFailWithTheirMessageAndPosition) {
    auto paths = fixtures("invalid");
    ASSERT_FALSE(paths.empty());
    for (auto const& path : paths) {
        SCOPED_TRACE(path.filename().string());
        auto source = read_text(path);
        std::string const marker = "// expect: ";
        ASSERT_TRUE(source.starts_with(marker));
        auto expected = source.substr(marker.size(), source.find('\n') - marker.size());
        auto info = check(source, capabilities_for(path.filename().string()));
        ASSERT_FALSE(info);
        EXPECT_EQ(located(source, info.error()), expected);
    }
}

TEST(WgslModuleInfo, GlobalsPairsCallsDiscardAndCounts) {
    auto module = parse_module(R"(
@group(0) @binding(0) var t: texture_2d<f32>;
@group(0) @binding(1) var s: sampler;
var<private> seed: u32;
fn leaf(uv: vec2f) -> vec4f { if seed == 0u { discard; } return textureSample(t, s, uv); }
fn middle() -> vec4f { return leaf(vec2f(0.5)); }
fn alone() -> u32 { let seed = 1u; return seed; }
)");
    ASSERT_TRUE(module) << module.error().message;
    auto info = validate_module(*module, {});
    ASSERT_TRUE(info) << info.error().message;
    auto const* middle = info->function("middle");
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(middle->globals, (std::vector<std::string>{"s", "seed", "t"}));
    EXPECT_EQ(middle->sampling_pairs, (std::vector<std::pair<std::string, std::string>>{{"t", "s"}}));
    EXPECT_EQ(middle->calls, (std::vector<std::string>{"leaf"}));
    EXPECT_TRUE(middle->reaches_discard);
    auto const* leaf = info->function("leaf");
    EXPECT_EQ(leaf->texture_reads, 1u);
    // seed, 0u, ==, t, s, uv, the call: 7 nodes.
    EXPECT_EQ(leaf->expressions, 7u);
    auto const* alone = info->function("alone");
    EXPECT_TRUE(alone->globals.empty());  // the local `seed` hides the global
    EXPECT_FALSE(alone->reaches_discard);
}

TEST(WgslModuleInfo, ConstantsBuiltOfConstantsAreEvaluatedOnce) {
    auto chain = [](int levels) {
        std::string text = "const a0 = 1;\n";
        for (int i = 1; i <= levels; ++i) {
            text += "const a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " + a" + std::to_string(i - 1) + ";\n";
        }
        return text + "fn f() -> i32 { return i32(a" + std::to_string(levels) + " > 0); }\n";
    };
    EXPECT_TRUE(check(chain(62), {}));
    auto overflow = check(chain(63), {});
    ASSERT_FALSE(overflow);
    EXPECT_EQ(overflow.error().message, "the constant expression overflows abstract integer");
}

TEST(WgslModuleInfo, TypeNamesForMessages) {
    auto module = parse_module(R"(
struct RayState { a: u32 }
alias Colour = vec4f;
fn f(a: Colour, b: ptr<function, RayState>, c: array<vec3<f32>, 4>, d: mat3x3f) {}
)");
    ASSERT_TRUE(module);
    auto const& parameters = module->decls[2].parameters;
    EXPECT_EQ(wgsl_type_name(*module, parameters[0].type), "vec4<f32>");
    EXPECT_EQ(wgsl_type_name(*module, parameters[1].type), "ptr<function, RayState>");
    EXPECT_EQ(wgsl_type_name(*module, parameters[2].type), "array<vec3<f32>, 4>");
    EXPECT_EQ(wgsl_type_name(*module, parameters[3].type), "mat3x3<f32>");
}

}  // namespace
}  // namespace varneth::shader_api::wgsl
