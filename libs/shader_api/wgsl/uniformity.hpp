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

#include "shader_api/wgsl/syntax.hpp"

namespace varneth::shader_api::wgsl {

// For a module that passed validation (names resolved, no recursion).
Result<void, Error> check_uniformity(Module const& module);

}  // namespace varneth::shader_api::wgsl
