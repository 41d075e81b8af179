// Writes one entry point of a validated WGSL module as a SPIR-V module for Vulkan:
// SPIR-V 1.3 for Vulkan 1.1, or, for a module that enables `wgpu_ray_query`, SPIR-V
// 1.4 with SPV_KHR_ray_query for Vulkan 1.2. It is the first half of the shader
// checks' translations: the Vulkan trial validates what it writes, and the Metal and
// HLSL trials hand the validated words to SPIRV-Cross.
//
// Only what the entry point reaches is written: its functions, the globals they use
// and the types those need. Overrides must already be constants (the override step
// of the trials makes them so). The types come from the validator's ModuleInfo of
// that very module; nothing is typed again.
//
// Guarantees: a module the validator accepted is either written whole or refused with
// one sentence saying what has no SPIR-V form here; the writer never recurses deeper
// than the parser's nesting limits allow (plus a bounded chain of constants), and it
// refuses a module that would need more ids than SPIR-V's universal limit rather than
// wrap the id bound.
// Thread rule: pure functions; every call has its own state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "shader_api/wgsl/validator.hpp"

namespace varneth::shader_api::spirv {

struct SpirvModule {
    std::vector<std::uint32_t> words;
    // SPIR-V 1.4 with ray queries, for Vulkan 1.2; otherwise SPIR-V 1.3 for Vulkan 1.1.
    bool ray_query = false;
};

// `info` is what validate_module gave for `module`; `entry_point` names one of its
// entry points.
Result<SpirvModule, std::string> write_spirv(wgsl::Module const& module, wgsl::ModuleInfo const& info,
                                             std::string_view entry_point);

// The most ids a module may use (SPIR-V's universal limit on the id bound).
inline constexpr std::uint32_t k_id_limit = 4194303;

}  // namespace varneth::shader_api::spirv
