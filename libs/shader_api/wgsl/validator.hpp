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
// uniform control flow (uniformity.hpp). Also: every builtin's argument count and the
// types its overloads take (texture builtins against the texture's kind, abstract
// numbers that must fit the type they convert to); the entry points' builtin values
// (type, stage, direction) and locations (numeric, each once); the uniform address
// space's 16-byte rules and `@align` below a type's alignment; array counts from
// constants or overrides only, constant indices in bounds, runtime-sized arrays only
// last in a storage struct; and `break` and `continue` in their constructs, functions
// that return their value on every path, a scope shared by parameters and the body,
// no call of a name a declaration hides, no dropped must-use result, no address of a
// vector's component.
//
// What is learned (ModuleInfo): the type of every expression and of every type the
// module writes, which the SPIR-V writer reads rather than typing the module again;
// and for every function, the global variables it uses (through calls too), the
// (texture, sampler) pairs it samples with, the functions it calls, the struct
// members it reads, whether a `discard` is reachable, and two counts. The expression
// count is
// the number of expression nodes of the function's syntax tree (every literal, name,
// operator, call, index and member access counts once; type names written in
// declarations do not); the texture-read count is the number of calls of a
// `textureSample…`, `textureGather…` or `textureLoad` function.
// Thread rule: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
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

// ---- types ----
//
// A type as the validator knows it. Abstract numbers (`AbstractInt`, `AbstractFloat`)
// are the types of constant expressions written without a concrete type; they take
// the concrete type of what they meet. `Open` stands only where a module failed.

enum class TypeKind {
    Bool, AbstractInt, AbstractFloat, I32, U32, F32, Vector, Matrix, Array, Struct, Atomic, Pointer,
    Sampler, Texture, Handle, Void, Open,
};

struct Type;
using TypePtr = std::shared_ptr<Type const>;

// A member of a struct the language itself declares.
struct BuiltinMember {
    std::string name;
    TypePtr type;
};

// `Type::decl` of the structs the language declares: the results of `frexp`, `modf`
// and `atomicCompareExchangeWeak`, and the ray-query `RayDesc` and `RayIntersection`.
inline constexpr std::size_t k_builtin_struct = std::numeric_limits<std::size_t>::max();

struct Type {
    TypeKind kind = TypeKind::Open;
    // Vector size; matrix columns; array element count, 0 for a runtime-sized array
    // and -1 for a count that is no constant.
    int size = 0;
    int rows = 0;           // matrix rows
    TypePtr element;        // vector/matrix scalar, array element, atomic scalar, pointer store type,
                            // a texture's sample type
    std::size_t decl = 0;   // a struct: its declaration in Module::decls, or k_builtin_struct
    std::string name;       // a texture, sampler or handle type's name (`texture_2d_array`,
                            // `acceleration_structure`, `ray_query`); a builtin struct's name
    std::string space;      // a pointer's address space
    bool writable = true;   // a pointer's access
    std::string format;     // a storage texture's texel format
    std::string access;     // a storage texture's access mode
    std::vector<BuiltinMember> members;  // a builtin struct's members
};

// The type of an expression; a reference is a memory location of `type` in `space`.
struct ExpressionType {
    TypePtr type;
    bool reference = false;
    std::string space = {};
    bool writable = true;
};

struct FunctionInfo {
    std::string name;
    std::size_t decl = 0;  // index into Module::decls
    ShaderStage stage = ShaderStage::None;
    // Global variable names, sorted, each once: used here or in a function called.
    std::vector<std::string> globals;
    // (texture, sampler) global names, sorted, each once, through calls too.
    std::vector<std::pair<std::string, std::string>> sampling_pairs;
    // Struct members read as "{struct}.{member}" (the language's structs by their
    // names, such as "RayIntersection.t"), sorted, each once, through calls too.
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
    // By ExprId: every value expression of the module's functions and initialisers
    // (`type` null for expressions that are no values, such as type names), and every
    // type expression it resolved (null for the others).
    std::vector<ExpressionType> expression_types;
    std::vector<TypePtr> types;
    // By StmtId: the type a `var`, `let` or `const` statement declares or infers.
    std::vector<TypePtr> local_types;
    // By index of Module::decls: the type of a module-scope `var`, `const` or `override`.
    std::vector<TypePtr> declaration_types;

    FunctionInfo const* function(std::string_view name) const;
};

Result<ModuleInfo, Error> validate_module(Module const& module, Capabilities capabilities);

// The first declarations of several modules, validated once: a shader's stages begin
// with the same prelude and shared files.
struct ValidatedHead;

// `head` validated as a module of its own, kept with what the validation learnt;
// nothing when it does not validate.
std::shared_ptr<ValidatedHead const> validate_head(Module head, Capabilities capabilities);

// A part of several modules (a pack's shared file) validated alone, when it is made of
// functions that use only each other and the language's own names (no directive, no
// stage or diagnostic attribute): in a module that declares none of the names it
// writes, each means what it meant alone, wherever the part stands. Nothing for
// another part, or one that does not validate.
struct ValidatedPart;
std::shared_ptr<ValidatedPart const> validate_part(Module part, Capabilities capabilities);

// Where append_part put a validated part: its byte offset and its first declaration,
// expression and statement in the module.
struct PlacedPart {
    ValidatedPart const* part = nullptr;
    std::uint32_t offset = 0;
    std::size_t first_decl = 0;
    std::size_t first_expr = 0;
    std::size_t first_stmt = 0;
};

// append_module(module, the part's module, offset), saying where the part went.
PlacedPart append_part(Module& module, ValidatedPart const& part, std::uint32_t offset);

// The result of validate_module(module, capabilities), reusing the head's work when
// `module` begins with the head's nodes as append_module puts them at offset 0, under
// the same capabilities, with no directive of its own and no declaration named as an
// identifier the head writes (any other module is validated whole), and the work of
// the parts placed after the head, each where append_part put it in this very module
// (in order, not overlapping): those checked under other capabilities, beside a
// diagnostic directive or in a module with another declaration named as an
// identifier they write are validated as the rest is. And in `names`, where the
// validation settles it, what
// resolve_names(module, capabilities, head) gives: validating resolves the names
// first, by the same passes, so a module that gets past them resolves and one that
// fails in them fails with that very error. Left empty when the validation cannot
// tell: it took placed parts as validated (resolving walks them), or it found a chain
// of declarations too deep (which resolving does not look for) before it was done
// looking for cycles.
Result<ModuleInfo, Error> validate_module(Module const& module, Capabilities capabilities, ValidatedHead const* head,
                                          std::vector<PlacedPart> const& parts,
                                          std::optional<Result<void, Error>>& names);

// Only the directives and the names: what a parser that resolves names refuses
// ("no definition in scope for identifier: `{name}`", "declaration of `{name}` is
// cyclic", a name declared twice, an extension that is not allowed).
Result<void, Error> resolve_names(Module const& module, Capabilities capabilities);

// The same, with the head's names taken as resolved when the head applies to `module`
// as validate_module has it: a head that validated alone resolves alike in any module
// it applies to, so only the declarations after it are walked.
Result<void, Error> resolve_names(Module const& module, Capabilities capabilities, ValidatedHead const* head);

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
// (`vec4f` is "vec4<f32>"), user aliases followed to their type, structs by name, and a
// scalar other than `bool`, `i32`, `u32` and `f32` worded "another scalar".
std::string wgsl_type_name(Module const& module, ExprId type);

}  // namespace varneth::shader_api::wgsl
