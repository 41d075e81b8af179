// The last step of the stage check: a validated stage module tried with the pack's
// options at their defaults, minimums and maximums, and translated for the graphics
// back ends at each (shader_api/trials does the work). Every failure names the stage's
// file and has no position.
// Thread rule: pure functions.
#pragma once

#include <string>
#include <vector>

#include "shader_api/check_failure.hpp"
#include "shader_api/manifest.hpp"
#include "shader_api/trials/trials.hpp"
#include "shader_api/wgsl/validator.hpp"

namespace varneth::shader_api {

// The three trials of a pack's options, in their order.
std::vector<trials::Trial> option_trials(std::vector<PackOption> const& options);

// `add_check_override` is set for the material, vertex and entity stages;
// `metal_minor` is 2 for a stage with stubbed ray tracing and 4 for one with real ray
// queries. Empty when the module passes.
std::vector<CheckFailure> check_overrides_and_targets(wgsl::Module const& module, wgsl::ModuleInfo const& info,
                                                      bool add_check_override, std::vector<PackOption> const& options,
                                                      std::string const& file, int metal_minor);

// The same with the back ends given.
std::vector<CheckFailure> check_overrides_and_targets(wgsl::Module const& module, wgsl::ModuleInfo const& info,
                                                      bool add_check_override, std::vector<PackOption> const& options,
                                                      std::string const& file, wgsl::Capabilities capabilities,
                                                      std::vector<trials::BackEnd> const& back_ends);

}  // namespace varneth::shader_api
