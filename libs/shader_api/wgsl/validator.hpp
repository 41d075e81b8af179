// Checks a parsed WGSL module and learns what the shader checks need of it.
//
// What is checked: directives (only `enable wgpu_ray_query;`, and only under the
// ray-query capability; the ray-query words exist only with it), names (a name twice
// in one scope; "no definition in scope for identifier: `{name}`"; "declaration of
// `{name}` is cyclic", which also covers recursion), types written in declarations
// (known types, template arguments, capabilities for multisampled and cube-array
// textures), constant integer arithmetic (overflow, division by zero and oversized
// shifts are refused), resource bindings (each (group, binding) once, resources only
// in the handle, uniform and storage address spaces), and entry points (one stage
// attribute, `@workgroup_size` on compute, a vertex stage returns the position,
// inputs and outputs carry `@location` or `@builtin`, no `discard` outside fragment,
// no derivative or implicit-LOD sampling outside fragment, no barrier outside
// compute), and uniformity: derivatives, implicit-LOD sampling and barriers only in
// uniform control flow (uniformity.hpp).
//
// What is learned (ModuleInfo): for every function, the global variables it uses
// (through calls too), the (texture, sampler) pairs it samples with, the functions it
// calls, the struct members it reads, whether a `discard` is reachable, and two
// counts. The expression count is
// the number of expression nodes of the function's syntax tree (every literal, name,
// operator, call, index and member access counts once; type names written in
// declarations do not); the texture-read count is the number of calls of a
// `textureSample…`, `textureGather…` or `textureLoad` function.
// Thread rule: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "shader_api/wgsl/syntax.hpp"

namespace varneth::shader_api::wgsl {

struct Capabilities {
    bool ray_query = false;
    bool multisampled_shading = false;
    bool cube_array_textures = false;
};

enum class ShaderStage { None, Vertex, Fragment, Compute };

struct FunctionInfo {
    std::string name;
    std::size_t decl = 0;  // index into Module::decls
    ShaderStage stage = ShaderStage::None;
    // Global variable names, sorted, each once: used here or in a function called.
    std::vector<std::string> globals;
    // (texture, sampler) global names, sorted, each once, through calls too.
    std::vector<std::pair<std::string, std::string>> sampling_pairs;
    // Struct members read as "{struct}.{member}", sorted, each once, through calls too.
    std::vector<std::string> member_reads;
    // User functions called directly, in order of first call.
    std::vector<std::string> calls;
    // A `discard` here or in a function called, and where the first one is.
    bool reaches_discard = false;
    Span discard_span;
    std::size_t expressions = 0;
    std::size_t texture_reads = 0;
};

struct ModuleInfo {
    // In declaration order.
    std::vector<FunctionInfo> functions;
    FunctionInfo const* function(std::string_view name) const;
};

Result<ModuleInfo, Error> validate_module(Module const& module, Capabilities capabilities);

// Only the directives and the names: what a parser that resolves names refuses
// ("no definition in scope for identifier: `{name}`", "declaration of `{name}` is
// cyclic", a name declared twice, an extension that is not allowed).
Result<void, Error> resolve_names(Module const& module, Capabilities capabilities);

struct MemberLayout {
    std::string name;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t alignment = 0;
};

// The host-shareable layout of a struct the module declares, `@size` and `@align`
// applied; nothing when there is no such struct or a member's type has no layout
// (a `bool`, a handle, a runtime-sized array before the last member).
std::optional<std::vector<MemberLayout>> struct_layout(Module const& module, std::string_view name);

// The WGSL text of a type expression for messages: predeclared aliases spelled out
// (`vec4f` is "vec4<f32>"), user aliases followed to their type, structs by name.
std::string wgsl_type_name(Module const& module, ExprId type);

}  // namespace varneth::shader_api::wgsl
