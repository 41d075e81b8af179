// The SPIR-V writer's internals, shared by its source files: the instruction streams,
// the writer's state and the parts that write types, constants, expressions, builtin
// calls, statements and the entry point. Not part of the module's contract.
// Thread rule: one Writer per call.
#pragma once

#include <spirv/unified1/spirv.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shader_api/spirv/writer.hpp"
#include "shader_api/wgsl/validator.hpp"

namespace varneth::shader_api::spirv::detail {

using Id = std::uint32_t;
using wgsl::ExprId;
using wgsl::StmtId;
using wgsl::TypeKind;
using wgsl::TypePtr;

// What the writer cannot translate: the sentence of the refusal.
struct Refusal {
    std::string message;
};
[[noreturn]] void refuse(std::string message);

// A stream of instructions.
struct Words {
    std::vector<std::uint32_t> words;
    void op(spv::Op opcode, std::vector<std::uint32_t> const& operands);
    void append(Words const& other) { words.insert(words.end(), other.words.begin(), other.words.end()); }
};

// A string as the words of a literal operand.
std::vector<std::uint32_t> literal(std::string_view text);

// A constant scalar as the constant evaluator holds it: integers wide enough for any
// abstract integer, reals as doubles.
struct Scalar {
    TypeKind kind = TypeKind::AbstractInt;
    __int128 integer = 0;
    double real = 0;
    bool boolean = false;
};

// A constant scalar (size 0) or vector (size 2 to 4).
struct ConstValue {
    int size = 0;
    std::vector<Scalar> components;
};

struct Layout {
    std::uint32_t size = 0;
    std::uint32_t alignment = 0;
};

// A name in a function's scope.
struct Local {
    enum class Kind { Value, Variable, Constant };
    Kind kind = Kind::Value;
    Id id = 0;                 // a value, a variable's pointer, or a constant's emitted value
    TypePtr type;              // the value's type, or the variable's store type
    std::optional<ConstValue> constant;
};

// Where `break` and `continue` go.
struct Construct {
    bool loop = false;
    Id merge = 0;
    Id continuing = 0;
};

struct FunctionState {
    Words variables;   // the first block's OpVariables
    Words prologue;    // constants computed once, after the variables
    Words body;
    Id label = 0;      // the block being written
    bool terminated = false;
    TypePtr result;
    std::vector<std::map<std::string, Local, std::less<>>> scopes;
    std::vector<Construct> constructs;
    // Values of module-scope constants already computed, by (declaration, type).
    std::map<std::pair<std::size_t, Id>, Id> constants;
};

struct GlobalVariable {
    Id id = 0;
    bool wrapped = false;      // a buffer whose type is not a struct sits in a Block struct
    TypePtr type;
    std::string space;
};

// A texture type's parts, as OpTypeImage wants them.
struct TextureShape {
    spv::Dim dim = spv::Dim2D;
    bool arrayed = false;
    bool depth = false;
    bool multisampled = false;
    bool storage = false;
    int coordinates = 2;       // components of a coordinate, without the array index
};

// A struct as SPIR-V has it: its members, padding included, and where each of the
// WGSL struct's members went.
struct StructShape {
    Id id = 0;
    std::vector<Id> members;
    std::vector<std::uint32_t> index;  // by WGSL member
};

class Writer {
public:
    Writer(wgsl::Module const& module, wgsl::ModuleInfo const& info);
    SpirvModule write(std::string_view entry_point);

    // ---- ids, sections, types, constants (module.cpp) ----
    Id fresh();
    void capability(spv::Capability capability) { m_capabilities.insert(capability); }
    void extension(std::string name) { m_extensions.insert(std::move(name)); }
    Id glsl();
    void name(Id id, std::string_view text);
    void decorate(Id id, spv::Decoration decoration, std::vector<std::uint32_t> operands = {});
    void decorate_member(Id id, std::uint32_t member, spv::Decoration decoration,
                         std::vector<std::uint32_t> operands = {});

    Id type(TypePtr const& type);
    Id pointer_type(spv::StorageClass storage, Id pointee);
    Id function_type(Id result, std::vector<Id> const& parameters);
    Id void_type();
    Id bool_type();
    Id u32_type();
    Id i32_type();
    Id f32_type();
    Id vector_type(Id scalar, int size);
    StructShape const& struct_shape(TypePtr const& structure);
    std::uint32_t member_index(TypePtr const& structure, std::string_view member);
    Id sampled_image_type(Id image);
    std::optional<Layout> layout(TypePtr const& type, int depth = 0);
    TextureShape texture_shape(wgsl::Type const& texture) const;

    Id constant_instruction(spv::Op op, Id type_id, std::vector<std::uint32_t> const& operands);
    Id constant_u32(std::uint32_t value);
    Id constant_i32(std::int32_t value);
    Id constant_f32(float value);
    Id constant_bool(bool value);
    Id null(Id type);
    Id constant_composite(Id type, std::vector<Id> const& parts);
    // A constant of the evaluator in a concrete scalar or vector type.
    Id constant(ConstValue const& value, TypePtr const& type);

    spv::StorageClass storage_class(std::string_view space) const;
    GlobalVariable const& global(std::size_t decl);

    // ---- types of expressions (expressions.cpp) ----
    wgsl::ExpressionType const& typed(ExprId id) const;
    // The concrete type an expression's value takes where `want` is expected: its own
    // type when that is concrete, else its abstract numbers in `want`'s scalar (or
    // their defaults, i32 and f32).
    TypePtr concrete(TypePtr const& type, TypePtr const& want) const;
    TypePtr value_type(ExprId id, TypePtr const& want = nullptr) const;

    // ---- the constant evaluator (expressions.cpp) ----
    std::optional<ConstValue> evaluate(ExprId id);
    std::optional<std::int64_t> evaluate_integer(ExprId id);

    // ---- expressions (expressions.cpp) ----
    Id value(ExprId id, TypePtr const& want = nullptr);
    Id address(ExprId id);
    Id load(Id pointer, TypePtr const& type);
    void store(Id pointer, Id value);
    Id convert(Id value, TypePtr const& from, TypePtr const& to);
    Id splat(Id scalar, TypePtr const& vector);
    Id binary(std::string_view op, Id left, TypePtr const& left_type, Id right, TypePtr const& right_type,
              TypePtr const& result);
    Id temporary(TypePtr const& type);
    Id call(ExprId id, TypePtr const& want);

    // ---- builtin functions (builtins.cpp) ----
    Id builtin(ExprId call, std::string const& name, TypePtr const& result);

    // ---- functions and statements (statements.cpp) ----
    Id function(std::size_t decl);
    void write_function(std::size_t decl, Id id);
    void block(StmtId id);
    void statements(std::vector<StmtId> const& list);
    void statement(StmtId id);
    void start_block(Id label);
    void branch(Id label);
    void emit(spv::Op opcode, std::vector<std::uint32_t> const& operands);
    Local const* find_local(std::string_view name) const;

    // ---- the entry point (module.cpp) ----
    Id entry_wrapper(std::size_t decl, wgsl::ShaderStage stage);

    wgsl::Module const& m_module;
    wgsl::ModuleInfo const& m_info;
    bool m_ray_query = false;
    // The ray-query intersection's members the module reads, as "RayIntersection.t".
    std::set<std::string> m_ray_reads;
    std::uint32_t m_next = 1;
    // The expression recursion's depth: the syntax tree's depth plus chained constants.
    int m_depth = 0;

    std::set<spv::Capability> m_capabilities;
    std::set<std::string> m_extensions;
    Id m_glsl = 0;
    Words m_names;
    Words m_decorations;
    Words m_globals;     // types, constants and global variables, in order of use
    Words m_functions;
    Words m_modes;

    std::map<std::string, Id> m_types;
    std::map<std::string, StructShape> m_struct_shapes;
    std::map<std::vector<std::uint32_t>, Id> m_constants;
    std::set<std::size_t> m_block_structs;
    std::map<std::size_t, GlobalVariable> m_globals_by_decl;
    std::vector<Id> m_interface;
    std::map<std::size_t, Id> m_functions_by_decl;
    std::vector<std::size_t> m_function_queue;
    std::map<std::size_t, std::optional<ConstValue>> m_module_constants;
    std::set<std::size_t> m_evaluating;
    FunctionState* m_function = nullptr;
    Words* m_code = nullptr;  // where instructions go: the body, or the prologue
};

// Increments the writer's recursion depth for its lifetime; refuses past the limit.
class DepthGuard {
public:
    explicit DepthGuard(Writer& writer);
    ~DepthGuard() { --m_writer.m_depth; }
    DepthGuard(DepthGuard const&) = delete;
    DepthGuard& operator=(DepthGuard const&) = delete;

private:
    Writer& m_writer;
};

// Small helpers over validator types.
TypePtr scalar_type(TypeKind kind);
TypePtr vector_of(int size, TypePtr const& scalar);
TypePtr scalar_of(TypePtr const& type);  // of a scalar, vector, matrix or atomic
bool is_abstract(TypePtr const& type);
bool is_integer(TypeKind kind);
bool is_float(TypeKind kind);
bool same_type(TypePtr const& a, TypePtr const& b);
std::string type_text(wgsl::Module const& module, TypePtr const& type);

}  // namespace varneth::shader_api::spirv::detail
