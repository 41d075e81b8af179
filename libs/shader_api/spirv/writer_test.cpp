#include "shader_api/spirv/writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shader_api/spirv/testing/oracles.hpp"
#include "shader_api/wgsl/validator.hpp"
#include "support/test_paths.hpp"

namespace varneth::shader_api::spirv {
namespace {

namespace fs = std::filesystem;

std::string read_text(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every valid front-end fixture: each of its entry points is written, and the SPIR-V
// passes spirv-val and the round trip through SPIRV-Cross and glslang.
TEST(SpirvWriter, EveryValidFixtureTranslatesAndPassesTheOracles) {
    std::vector<fs::path> paths;
    for (auto const& entry : fs::directory_iterator(varneth::testing::fixture_folder() / "wgsl" / "valid")) {
        paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    ASSERT_FALSE(paths.empty());
    for (auto const& path : paths) {
        SCOPED_TRACE(path.filename().string());
        auto source = read_text(path);
        bool ray = path.filename().string().starts_with("ray_");
        auto module = wgsl::parse_module(source);
        ASSERT_TRUE(module) << module.error().message;
        auto info = wgsl::validate_module(
            *module, {.ray_query = ray, .multisampled_shading = true, .cube_array_textures = true});
        ASSERT_TRUE(info) << info.error().full_message();
        bool any = false;
        for (auto const& function : info->functions) {
            if (function.stage == wgsl::ShaderStage::None) continue;
            any = true;
            SCOPED_TRACE(function.name);
            auto spirv = write_spirv(*module, *info, function.name);
            ASSERT_TRUE(spirv) << spirv.error();
            EXPECT_EQ(spirv->ray_query, ray);
            EXPECT_EQ(testing::oracle_failures(spirv->words, spirv->ray_query, function.stage), "");
        }
        EXPECT_TRUE(any) << "a fixture without an entry point translates nothing";
    }
}

}  // namespace
}  // namespace varneth::shader_api::spirv
