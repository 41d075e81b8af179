// The stage check's internals, shared by its source files: the composition of a stage's
// module (stage_compose.cpp), the rules of stages that trace rays or read the light
// sources (stage_ray_rules.cpp), and the few helpers of stage_check.cpp those rules use.
// Not part of the module's contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shader_api/check_failure.hpp"
#include "shader_api/composition.hpp"
#include "shader_api/source_scans.hpp"
#include "shader_api/stage_check.hpp"
#include "shader_api/wgsl/syntax.hpp"
#include "shader_api/wgsl/validator.hpp"

namespace varneth::shader_api::detail {

// ---- composition (stage_compose.cpp) ----

// The look choice of a stage's real ray queries, from its stubbed module's information.
bool hit_look_read(wgsl::ModuleInfo const& info, bool step_names);

// `stubbed` is the validated module of the stage's stubbed composition, when the caller
// has it: the look choice is read from it rather than composed and validated again.
// With `look`, the look choice is that one, whatever the stage reads.
ComposedStage compose(ShaderPack const& pack, PackWords const& words, StageKind kind, std::string const& file,
                      bool by_index, std::size_t index, bool queries, wgsl::ModuleInfo const* stubbed,
                      std::optional<bool> look = std::nullopt);

// ---- rules of ray tracing and the light sources (stage_ray_rules.cpp) ----

inline std::string const k_ray_step_signature = "fn ray_step(c: RayCandidate, state: ptr<function, RayState>) -> u32";

// With the step names in use, a `RayCandidate` is only handed to a pack: zero values
// and declarations without a value that hold one are constructions too.
void ray_candidate_failures(ComposedStage const& stage, wgsl::Module const& module, std::size_t entries_start,
                            std::vector<CheckFailure>& out);

// The pack's `ray_step`, which the prelude's `trace_step` calls for every candidate.
void ray_step_failures(ComposedStage const& stage, wgsl::Module const& module, std::string const& stage_file,
                       std::vector<CheckFailure>& out);

// The ray-query words in the pack's own files, each once, at its first use.
std::vector<CheckFailure> ray_machinery_failures(ComposedStage const& stage);

// A stage that reads the light sources shares its module with the engine's vertex
// code: a function named as a builtin would be called in its place.
std::vector<CheckFailure> builtin_name_failures(ComposedStage const& stage, std::string_view phrase);

// The (group, binding) of a global variable, when both are integer literals.
std::optional<std::pair<std::uint32_t, std::uint32_t>> global_binding(wgsl::Module const& module,
                                                                        std::string_view name);

bool declares_light_sources(wgsl::Module const& module);

// ---- helpers of the stage rules (stage_check.cpp) ----

wgsl::Decl const* find_function(wgsl::Module const& module, std::string_view name);

std::string parameter_types(wgsl::Module const& module, wgsl::Decl const& function);

}  // namespace varneth::shader_api::detail
