// The WGSL validator's internals, shared by its source files: what it throws, the
// values of constant expressions, what a kept head or part holds, and the Validator
// class, whose passes are defined in validator.cpp (directives, names, declared types,
// declarations, bindings), validator_constants.cpp (constant evaluation),
// validator_entry_points.cpp (module information and entry points),
// validator_expressions.cpp (types of expressions and the walk over a function) and
// validator_builtins.cpp (builtin functions). Not part of the module's contract.
// Thread rule: one Validator per validation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "shader_api/wgsl/uniformity.hpp"
#include "shader_api/wgsl/validator.hpp"

namespace varneth::shader_api::wgsl {

// Named rather than anonymous, as a kept head holds them and the validator's source
// files share them.
namespace validation {

// The first alias of each name, to its aliased type: type names then look an alias
// up instead of walking every declaration of the module.
using AliasIndex = std::unordered_map<std::string_view, ExprId>;

struct CheckFailure {
    Error error;
};

[[noreturn]] inline void fail_at(Span span, std::string message, std::string label = {}) {
    throw CheckFailure{Error{std::move(message), {Label{span, std::move(label)}}, {}}};
}

// ---- values of constant expressions ----

enum class ValueKind { AbstractInt, I32, U32, AbstractFloat, F32, Bool };

struct Value {
    ValueKind kind;
    __int128 integer = 0;
    double real = 0;
    bool boolean = false;

    bool is_integer() const {
        return kind == ValueKind::AbstractInt || kind == ValueKind::I32 || kind == ValueKind::U32;
    }
};

// What the evaluation of a module-scope constant's initialiser found, in module scope:
// its value (nothing when it is no constant) and how many levels below the initialiser
// the evaluation went; or, when the depth limit cut it short, the depth of the
// initialiser from which it is known to be cut.
struct KnownConstant {
    std::optional<Value> value;
    int height = 0;
    bool complete = true;
    int cut_from = 0;
};

// What module information gathers of one function, before calls are followed.
// Names are views into the module, which outlives the validator; sets of views
// order as sets of the strings would.
struct Gathered {
    std::set<std::string_view> globals;
    std::set<std::pair<std::string_view, std::string_view>> pairs;
    std::vector<std::string> calls;
    std::optional<Span> discard;
    std::size_t expressions = 0;
    std::size_t texture_reads = 0;
    std::vector<std::pair<std::string, Span>> builtin_spans;
};


inline bool in_range(ValueKind kind, __int128 value) {
    switch (kind) {
        case ValueKind::I32: return value >= std::numeric_limits<std::int32_t>::min() &&
                                    value <= std::numeric_limits<std::int32_t>::max();
        case ValueKind::U32: return value >= 0 && value <= std::numeric_limits<std::uint32_t>::max();
        case ValueKind::AbstractInt: return value >= std::numeric_limits<std::int64_t>::min() &&
                                            value <= std::numeric_limits<std::int64_t>::max();
        default: return true;
    }
}

}  // namespace validation

// What the validator learnt of a head, kept for the modules that begin with it: the
// head itself (the views below point into it), its module information, and the
// records the validator builds declaration by declaration.
struct ValidatedHead {
    Module module;
    Capabilities capabilities;
    ModuleInfo info;
    std::map<std::size_t, std::vector<std::pair<std::size_t, Span>>> dependencies;
    std::set<std::int64_t> override_ids;
    std::map<std::size_t, validation::KnownConstant> constant_values;
    std::map<std::size_t, TypePtr> initialiser_types;
    std::map<std::size_t, std::set<std::string>> member_reads;
    std::map<std::string, validation::Gathered> gathered;
    std::shared_ptr<UniformityFacts const> uniformity;
    // Every identifier the head writes: a module that declares one of them may change
    // what the head's declarations mean.
    std::unordered_set<std::string_view> names;
};

// A part validated alone: functions only, using only each other and the language's
// own names, so that their records hold wherever the part is put (moved by where it
// stands).
struct ValidatedPart {
    Module module;
    Capabilities capabilities;
    ModuleInfo info;
    std::map<std::size_t, std::vector<std::pair<std::size_t, Span>>> dependencies;
    std::map<std::size_t, std::set<std::string>> member_reads;
    std::map<std::string, validation::Gathered> gathered;
    std::shared_ptr<UniformityFacts const> uniformity;
    std::unordered_set<std::string_view> names;
};

namespace validation {

// ---- the validator ----

// The names of one block. A block declares few, and they live in the module: a flat
// list of views searched by length and bytes is cheaper than a tree of copies.
struct Scope {
    std::vector<std::pair<std::string_view, Span>> names;

    bool has(std::string_view name) const {
        return std::any_of(names.begin(), names.end(), [&](auto const& entry) { return entry.first == name; });
    }
    // The name added, or the span it was declared at before (then it is not added).
    std::optional<Span> emplace(std::string_view name, Span span) {
        for (auto const& entry : names) {
            if (entry.first == name) return entry.second;
        }
        names.emplace_back(name, span);
        return std::nullopt;
    }
};

class Validator {
public:
    Validator(Module const& module, Capabilities capabilities)
        : m_expression_types(module.exprs.size()),
          m_types(module.exprs.size()),
          m_local_types(module.stmts.size()),
          m_declaration_types(module.decls.size()),
          m_module(module),
          m_capabilities(capabilities) {
        for (auto const& decl : module.decls) {
            if (decl.kind == DeclKind::Alias) m_aliases.emplace(decl.name, decl.type);
        }
    }

    // A module that begins with `head`'s nodes, declares none of the names the head
    // writes and is checked under the head's capabilities (head_applies). Its head
    // declarations then mean what they meant alone: every name they use finds the same
    // declaration or predeclared word, and each pass over the declarations does for
    // them what it did alone, so its records for them are taken as they were. The
    // passes that look across declarations (names twice, cycles, bindings, entry
    // points) still run over all of them.
    void take_head(ValidatedHead const& head);

    // Validated parts placed in the module after the head (part_applies): their records
    // are taken too, moved to where each part stands, and their declarations skipped
    // like the head's. Nothing outside a part names what it declares or uses, so no
    // pass over another declaration reaches into it but through the function calls it
    // answers, the same wherever it stands.
    void take_parts(std::vector<PlacedPart> const& parts);
    bool known(std::size_t index) const;

    // How far run() settles what resolve() gives: while run() is in the passes they
    // share, a failure is resolve()'s very failure; once past them, resolve() passes.
    // Not settled when run() skips placed parts, which resolve() walks, nor after a
    // chain too deep, which resolve() does not look for, cut its search for cycles.
    enum class Names { Resolving, Resolved, Unsettled };
    Names names() const;

    // run() for a head, its records moved into `head`. The constants it evaluated hold
    // in a longer module too, whichever of its passes evaluated them first there: a
    // module-scope initialiser is evaluated in module scope, and what is kept of it
    // holds at any depth.
    void run_head(ValidatedHead& head);
    void run_part(ValidatedPart& part);
    std::string type_name(ExprId type) const;
    void resolve();
    ModuleInfo run();
private:
    // ---- directives (validator.cpp) ----

    void directives();
    void diagnostic_arguments(std::vector<std::string> const& names, Span span);

    // ---- names (validator.cpp) ----

    void module_names();
    bool is_local(std::string_view name) const;
    void declare_local(std::string const& name, Span span);

    // Resolves one written name: a local, a module-scope declaration (a dependency of
    // the declaration being walked), or a predeclared word.
    void resolve(std::string const& name, Span span, bool in_template);
    void walk_expr(ExprId id, bool in_template = false);
    void walk_attributes(std::vector<Attribute> const& attributes);
    void walk_decl(Decl const& decl);
    void walk_block(StmtId id);
    void walk_stmt(StmtId id);

    // The most declarations one may be built on, one on another (a constant on a
    // constant, a function on the function it calls...): the walks that type an
    // initialiser or follow an alias go down such a chain one call deeper each step,
    // and a longer one would run out of stack.
    static constexpr std::size_t k_chain_limit = 1024;

    // A declaration that depends on itself, directly or through others (a function
    // that calls itself is one too), and with `chains`, one that stands on too long a
    // chain of declarations. Walked with a stack of its own, as the chains may be as
    // long as the module.
    void cycles(bool chains);

    // ---- types written in declarations (validator.cpp) ----

    Decl const* global_decl(std::string_view name) const;
    std::string_view ident_text(ExprId id) const;
    void expect_template_count(Expr const& type, std::size_t low, std::size_t high);
    void check_scalar(ExprId id, std::initializer_list<std::string_view> allowed, std::string_view of);

    // A scalar type name after following aliases, or empty.
    std::string resolved_scalar(ExprId id) const;
    void check_type(ExprId id);

    // The first name in an expression that is no constant or override: a `let`, a
    // variable, a parameter; k_none when there is none.
    ExprId runtime_name(ExprId id) const;
    void access_mode(ExprId id);

    // ---- constant evaluation (validator_constants.cpp) ----

    // What a function-scope name stands for where the walk is: a `const`'s initialiser,
    // or k_none for a parameter, a `let` or a `var`; nothing when no local has the name.
    // The checks of a function's statements keep its names in m_local_names, its typing
    // in m_locals.
    std::optional<ExprId> local_name(std::string_view name) const;

    // Past this depth an evaluation gives up, and what it was evaluating is no constant:
    // chains of constants otherwise nest without end.
    static constexpr int k_depth_limit = 256;

    // The value of an expression made only of literals, constants and operators on
    // them; nothing for anything else (a call, an override, a variable).
    std::optional<Value> constant(ExprId id, int depth = 0);

    // A module-scope constant's value, its initialiser standing at `depth`. The
    // initialiser is evaluated in module scope, whichever function's expression reached
    // it first, and once: constants built of constants could otherwise take exponential
    // time. What is kept holds wherever the constant is used next: a use too deep for
    // the levels the evaluation went below it is cut short as evaluating it there would
    // be, and an evaluation the limit cut short is done again from higher up only.
    std::optional<Value> module_constant(std::size_t index, int depth);
    Value integer_literal(Expr const& expr);
    Value unary(Expr const& expr, Value operand);
    Value binary(Expr const& expr, Value left, Value right);

    // Every constant sub-expression of a function is evaluated, so that its overflow,
    // division by zero or oversized shift is found before the shader runs.
    void evaluate_all(ExprId id);

    // A function's statements in the order their names come into scope: a declaration
    // is seen by what follows it in its block, a `for`'s by the rest of the `for`, a
    // loop body's by its `continuing` block, and what a statement declares within ends
    // with it.
    void evaluate_statements(StmtId id);
    void const_assert(ExprId condition);

    // ---- declarations (validator.cpp) ----

    std::optional<std::int64_t> attribute_integer(Attribute const& attribute);
    Attribute const* find_attribute(std::vector<Attribute> const& attributes, std::string_view name);
    void known_attributes(std::vector<Attribute> const& attributes,
                          std::initializer_list<std::string_view> allowed);

    void check_decl(Decl const& decl);

    // `@location`, `@builtin` and `@interpolate` on a parameter, result or member.
    void io_attributes(std::vector<Attribute> const& attributes);

    // ---- bindings (validator.cpp) ----

    std::string address_space(Decl const& decl) const;
    void bindings();

    // The uniform address space's layout rules: a struct or array starts on 16
    // bytes, a member after a struct starts 16-aligned past that struct's end, and an
    // array's stride is a multiple of 16.
    void uniform_layout(ExprId type, Span where, int depth);

    // ---- module information (validator_entry_points.cpp) ----


    bool is_global_variable(std::string const& name) const;
    void gather_expr(ExprId id, Gathered& out);
    void gather_block(StmtId id, Gathered& out);
    void gather_stmt(StmtId id, Gathered& out);
    ModuleInfo module_information();

    // ---- entry points (validator_entry_points.cpp) ----

    bool has_io(std::vector<Attribute> const& attributes);
    Decl const* struct_of(ExprId type) const;
    bool has_position(std::vector<Attribute> const& attributes);

    // Every input or output of an entry point carries `@location` or `@builtin`,
    // itself or on every member of its struct.
    void entry_io(std::vector<Attribute> const& attributes, ExprId type, Span span, char const* what);
    void entry_points(ModuleInfo const& info);

    // The inputs and outputs of an entry point: each builtin value with its type, in a
    // stage and direction that have it; `@location` only on numeric scalars and
    // vectors, each location once among the inputs and once among the outputs.
    void interface_values(ShaderStage stage, Decl const& decl);
    void builtin_value(Attribute const& attribute, TypePtr const& type, ShaderStage stage, bool output,
                       char const* stage_name);

    // What a stage may call: `discard`, derivatives and implicit-LOD sampling belong to
    // fragment shaders, barriers to compute shaders.
    void stage_rules(FunctionInfo const& entry);

    // ---- types of expressions (validator_expressions.cpp) ----
    //
    // Every expression of every function gets a type, recorded for ModuleInfo;
    // operators, calls, assignments, conditions and returns are held to WGSL's rules.
    // Abstract numbers convert to the concrete type they meet.

    using Typed = ExpressionType;

    // A type that is its kind alone. Nothing changes a type once made, so each kind's
    // is made once and shared: once per thread, since the pack check validates its
    // stages on several at once, and threads that share the counts of these few types
    // spend their time passing them between processors.
    static TypePtr make(TypeKind kind);
    static TypePtr vector_of(int size, TypePtr scalar);
    static TypePtr builtin_struct(std::string name, std::vector<BuiltinMember> members);
    static TypePtr matrix_of(int columns, int rows, TypePtr scalar);
    // The ray-query extension's structs, with the members of its definition.
    static TypePtr ray_desc_type();
    static TypePtr ray_intersection_type();
    static bool is_scalar(TypeKind kind);
    static bool is_integer_kind(TypeKind kind);
    static bool is_float_kind(TypeKind kind);
    // The scalar of a scalar or vector.
    static TypePtr scalar_of(TypePtr const& type);
    std::string type_text(TypePtr const& type) const;

    // Whether a value of `from` may stand where `to` is expected (same type, or an
    // abstract number that converts).
    bool converts(TypePtr const& from, TypePtr const& to) const;

    // The concrete type two operands share, after abstract conversion; nothing when
    // they have none.
    std::optional<TypePtr> unify(TypePtr const& a, TypePtr const& b) const;

    // The type a written type expression names, recorded for ModuleInfo.
    TypePtr resolve_type(ExprId id);
    TypePtr resolve_type_expression(ExprId id);

    struct Local {
        Typed typed;
        bool is_var = false;
        ExprId constant = k_none;  // a `const`'s initialiser
    };

    // ---- the walk over a function (validator_expressions.cpp) ----

    void type_functions();
    Local const* find_local(std::string_view name) const;
    void type_block(StmtId id);
    void expect_bool(ExprId id, char const* what);
    TypePtr load(Typed const& typed) const;
    void type_stmt(StmtId id);

    // A runtime-sized array, or a struct that ends in one.
    bool holds_runtime_array(TypePtr const& type) const;

    // Whether a statement list never runs past its end: it returns on every path, or
    // loops without a `break` that leaves the loop. (`discard` goes on: the invocation
    // becomes a helper and runs to its end.)
    bool ends(std::vector<StmtId> const& list) const;
    bool ends(StmtId id) const;

    // Whether a statement holds a `break` that leaves the loop around it.
    bool breaks_out(StmtId id) const;

    // An abstract number given to a `let` or `var` without a type takes its default.
    TypePtr concretize(TypePtr const& type) const;
    TypePtr arithmetic(std::string const& op, TypePtr left, TypePtr right, Span span);
    Typed value(TypePtr type);
    Typed type_of(ExprId id);
    Typed type_of_expression(ExprId id);
    static int swizzle_size(std::string const& text, int size);

    // The type of a module-scope initialiser, worked out once per declaration: names
    // built of names could otherwise take exponential time.
    TypePtr initialiser_type(Decl const& decl);
    Typed type_of_name(Expr const& expr);
    bool names_type(Expr const& callee) const;
    TypePtr type_of_call(Expr const& call);
    TypePtr construct(Expr const& call, Expr const& callee, std::vector<Typed> const& arguments);

    // ---- builtin functions: their overloads (validator_builtins.cpp) ----
    //
    // Every builtin is held to its argument count and to the types its overloads take;
    // an abstract number converts where a concrete type is expected. The texture
    // builtins also hold to the kind of texture they are given.

    // The argument counts of the builtins whose count does not depend on a texture.
    static std::pair<int, int> builtin_arity(std::string_view name);

    // `what` names the builtin as the message begins: "`pow`", "`textureLoad` of a `texture_2d<f32>`".
    [[noreturn]] void wrong_argument(Expr const& call, std::size_t index, std::string_view name,
                                     std::string_view wanted, TypePtr const& given);

    // An abstract integer constant given where a concrete integer type is taken must
    // fit in it.
    void abstract_fits(ExprId argument, TypePtr const& abstract_type, TypePtr const& target);
    TypePtr builtin_result(Expr const& call, Expr const& callee, std::vector<Typed> const& arguments);

    // The texture builtins: the texture's kind decides the arguments that follow it.
    TypePtr texture_result(Expr const& call, std::string_view name, std::vector<Typed> const& arguments);

    // The typed locals of one block: few, and named by the module, so a flat list of
    // views (as Scope is) rather than a tree of copied names.
    struct LocalScope {
        std::vector<std::pair<std::string_view, Local>> names;

        Local const* find(std::string_view name) const {
            for (auto const& entry : names) {
                if (entry.first == name) return &entry.second;
            }
            return nullptr;
        }
        // A name given again in the same block takes the new local's place.
        void set(std::string_view name, Local local) {
            for (auto& entry : names) {
                if (entry.first == name) {
                    entry.second = std::move(local);
                    return;
                }
            }
            names.emplace_back(name, std::move(local));
        }
    };
    std::vector<LocalScope> m_locals;
    // The loops ('l'), switches ('s') and continuing blocks ('c') around the statement
    // being typed.
    std::vector<char> m_constructs;
    std::vector<ExpressionType> m_expression_types;
    std::vector<TypePtr> m_types;
    std::vector<TypePtr> m_local_types;
    std::vector<TypePtr> m_declaration_types;
    TypePtr m_result;
    std::set<std::string> m_typing_constants;
    std::map<std::size_t, TypePtr> m_initialiser_types;

    Module const& m_module;
    Capabilities m_capabilities;
    // The head taken as validated, and the first declaration after it.
    ValidatedHead const* m_head = nullptr;
    std::size_t m_first = 0;
    // By declaration: the placed part it belongs to; empty without parts.
    std::vector<PlacedPart const*> m_part_of;
    Names m_names = Names::Resolving;
    bool m_ray_query = false;
    // The function being typed, and the struct members each function reads.
    std::optional<std::size_t> m_typed_function;
    std::map<std::size_t, std::set<std::string>> m_member_reads;
    bool m_derivative_uniformity_off = false;
    std::unordered_map<std::string_view, std::size_t> m_globals;  // names live in the module
    AliasIndex m_aliases;
    std::map<std::size_t, std::vector<std::pair<std::size_t, Span>>> m_dependencies;
    std::vector<Scope> m_scopes;
    std::size_t m_current = 0;
    std::set<std::int64_t> m_override_ids;
    std::map<std::string, Gathered> m_gathered;
    std::vector<std::pair<std::string_view, ExprId>> m_local_names;
    std::map<std::size_t, validation::KnownConstant> m_constant_values;
    // The deepest level the constant evaluation under way reached, and whether the
    // depth limit cut it short.
    int m_deepest = 0;
    bool m_cut = false;

    // What a module-scope initialiser must not see of the function whose expression
    // reached it: the function's constants, its names and typed locals, and the function
    // that member reads are counted for. Set aside while the initialiser is evaluated or
    // typed, put back after.
    class ModuleScope {
    public:
        explicit ModuleScope(Validator& validator)
            : m_validator(validator),
              m_names(std::exchange(validator.m_local_names, {})),
              m_scopes(std::exchange(validator.m_scopes, {})),
              m_locals(std::exchange(validator.m_locals, {})),
              m_function(std::exchange(validator.m_typed_function, std::nullopt)) {}
        ModuleScope(ModuleScope const&) = delete;
        ModuleScope& operator=(ModuleScope const&) = delete;
        ~ModuleScope() {
            m_validator.m_local_names = std::move(m_names);
            m_validator.m_scopes = std::move(m_scopes);
            m_validator.m_locals = std::move(m_locals);
            m_validator.m_typed_function = m_function;
        }

    private:
        Validator& m_validator;
        std::vector<std::pair<std::string_view, ExprId>> m_names;
        std::vector<Scope> m_scopes;
        std::vector<LocalScope> m_locals;
        std::optional<std::size_t> m_function;
    };
};

}  // namespace validation
}  // namespace varneth::shader_api::wgsl
