// Uniformity of a validated WGSL module: derivatives, implicit-LOD sampling and
// barriers only where every invocation of the group takes the same path.
//
// What counts as differing between invocations: the entry points' inputs other than
// `workgroup_id` and `num_workgroups`, loads of `private`, `workgroup` and read-write
// `storage` variables, atomic results, and whatever is computed from them or under a
// condition built from them. A function's parameters are followed to its call sites:
// a function that needs uniform control flow, or a parameter that steers it, passes
// the need on to its callers. A `return`, `break` or `continue` under a differing
// condition makes the rest of the function, or of the loop, differ too; after an
// `if`, `switch` or loop the paths meet again.
//
// `diagnostic(off, derivative_uniformity)` (or `warning`, `info`), as a directive or a
// function's attribute, lets derivatives and implicit-LOD sampling stand anywhere;
// barriers always need uniform control flow.
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "shader_api/wgsl/syntax.hpp"

namespace varneth::shader_api::wgsl {

// What the check learnt of each function of a module: what it asks of its callers.
// Its names are views into that module, which outlives it.
struct UniformityFacts;

// For a module that passed validation (names resolved, no recursion).
Result<void, Error> check_uniformity(Module const& module);

// check_uniformity for a module that begins with the declarations `head` was learnt
// from, and holds the parts each pair's facts were learnt from at its byte offset (as
// append_module puts them there), each declaration meaning there what it meant alone
// (the caller makes sure: the same nodes, and no other declaration named as an
// identifier they use): their functions are taken as known, their positions moved,
// rather than walked again. With `keep`, what was learnt is put there.
Result<void, Error> check_uniformity(Module const& module, UniformityFacts const* head,
                                     std::vector<std::pair<UniformityFacts const*, std::uint32_t>> const& parts,
                                     std::shared_ptr<UniformityFacts const>* keep);

}  // namespace varneth::shader_api::wgsl
