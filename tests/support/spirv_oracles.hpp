// The Debian tools that judge the SPIR-V writer in tests, found on PATH (a missing
// tool fails the test): spirv-val in the module's Vulkan environment, and a round
// trip through an independent front end (SPIRV-Cross writes GLSL, glslang compiles
// it to SPIR-V again, spirv-val checks that too).
// Thread rule: any thread; each call works in a temporary folder of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shader_api/wgsl/validator.hpp"

namespace varneth::shader_api::spirv::testing {

// Empty when every tool accepts the module; else what the first refusing tool said. The
// same module asked about again is answered from the first run of the tools.
std::string oracle_failures(std::vector<std::uint32_t> const& words, bool ray_query, wgsl::ShaderStage stage);

// spirv-val alone.
std::string spirv_val_failures(std::vector<std::uint32_t> const& words, bool ray_query);

}  // namespace varneth::shader_api::spirv::testing
