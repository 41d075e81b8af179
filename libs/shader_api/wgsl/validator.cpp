// Sections: values of constant expressions; what a kept head or part holds; the
// walker over names and scopes; declarations' types; constant evaluation; bindings;
// entry points and stage rules; module information; validate_module, and the heads and
// parts it reuses; wgsl_type_name.
#include "shader_api/wgsl/validator.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "shader_api/wgsl/predeclared.hpp"
#include "shader_api/wgsl/uniformity.hpp"

namespace varneth::shader_api::wgsl {

namespace {

// The first alias of each name, to its aliased type: type names then look an alias
// up instead of walking every declaration of the module.
using AliasIndex = std::unordered_map<std::string_view, ExprId>;

std::string type_name_with(Module const& module, ExprId type, AliasIndex const* aliases);

struct CheckFailure {
    Error error;
};

struct Layout {
    std::uint32_t size = 0;
    std::uint32_t alignment = 0;
};

// Size and alignment of a host-shareable type; nothing for others.
std::optional<Layout> type_layout(Module const& module, ExprId type, int depth = 0);
std::optional<std::vector<MemberLayout>> members_layout(Module const& module, Decl const& decl, int depth);
std::uint32_t round_up(std::uint32_t value, std::uint32_t alignment);

[[noreturn]] void fail_at(Span span, std::string message, std::string label = {}) {
    throw CheckFailure{Error{std::move(message), {Label{span, std::move(label)}}, {}}};
}

}  // namespace

// Named rather than anonymous, as a kept head holds them.
namespace validation {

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

}  // namespace validation

namespace {

using validation::Gathered;
using validation::Value;
using validation::ValueKind;

bool in_range(ValueKind kind, __int128 value) {
    switch (kind) {
        case ValueKind::I32: return value >= std::numeric_limits<std::int32_t>::min() &&
                                    value <= std::numeric_limits<std::int32_t>::max();
        case ValueKind::U32: return value >= 0 && value <= std::numeric_limits<std::uint32_t>::max();
        case ValueKind::AbstractInt: return value >= std::numeric_limits<std::int64_t>::min() &&
                                            value <= std::numeric_limits<std::int64_t>::max();
        default: return true;
    }
}

char const* kind_name(ValueKind kind) {
    switch (kind) {
        case ValueKind::AbstractInt: return "abstract integer";
        case ValueKind::I32: return "i32";
        case ValueKind::U32: return "u32";
        case ValueKind::AbstractFloat: return "abstract float";
        case ValueKind::F32: return "f32";
        case ValueKind::Bool: return "bool";
    }
    return "value";
}

}  // namespace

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

namespace {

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
    void take_head(ValidatedHead const& head) {
        m_head = &head;
        m_first = head.module.decls.size();
        std::copy(head.info.expression_types.begin(), head.info.expression_types.end(), m_expression_types.begin());
        std::copy(head.info.types.begin(), head.info.types.end(), m_types.begin());
        std::copy(head.info.local_types.begin(), head.info.local_types.end(), m_local_types.begin());
        std::copy(head.info.declaration_types.begin(), head.info.declaration_types.end(), m_declaration_types.begin());
        m_dependencies = head.dependencies;
        m_override_ids = head.override_ids;
        m_constant_values = head.constant_values;
        m_initialiser_types = head.initialiser_types;
        m_member_reads = head.member_reads;
    }

    // Validated parts placed in the module after the head (part_applies): their records
    // are taken too, moved to where each part stands, and their declarations skipped
    // like the head's. Nothing outside a part names what it declares or uses, so no
    // pass over another declaration reaches into it but through the function calls it
    // answers, the same wherever it stands.
    void take_parts(std::vector<PlacedPart> const& parts) {
        m_part_of.assign(m_module.decls.size(), nullptr);
        for (auto const& placed : parts) {
            auto const& part = *placed.part;
            auto const dd = placed.first_decl;
            auto shift = [&](Span span) {
                return span.empty() ? span : Span{span.start + placed.offset, span.end + placed.offset};
            };
            for (std::size_t i = 0; i < part.module.decls.size(); ++i) m_part_of[dd + i] = &placed;
            std::copy(part.info.expression_types.begin(), part.info.expression_types.end(),
                      m_expression_types.begin() + static_cast<std::ptrdiff_t>(placed.first_expr));
            std::copy(part.info.types.begin(), part.info.types.end(),
                      m_types.begin() + static_cast<std::ptrdiff_t>(placed.first_expr));
            std::copy(part.info.local_types.begin(), part.info.local_types.end(),
                      m_local_types.begin() + static_cast<std::ptrdiff_t>(placed.first_stmt));
            for (auto const& [index, list] : part.dependencies) {
                auto& moved = m_dependencies[dd + index];
                for (auto const& [dependency, span] : list) moved.emplace_back(dd + dependency, shift(span));
            }
            for (auto const& [index, reads] : part.member_reads) m_member_reads[dd + index] = reads;
        }
    }

    bool known(std::size_t index) const {
        return index < m_first || (!m_part_of.empty() && m_part_of[index]);
    }

    // How far run() settles what resolve() gives: while run() is in the passes they
    // share, a failure is resolve()'s very failure; once past them, resolve() passes.
    // Not settled when run() skips placed parts, which resolve() walks, nor after a
    // chain too deep, which resolve() does not look for, cut its search for cycles.
    enum class Names { Resolving, Resolved, Unsettled };
    Names names() const { return m_names; }

    // run() for a head, its records moved into `head`. The constants it evaluated hold
    // in a longer module too, whichever of its passes evaluated them first there: a
    // module-scope initialiser is evaluated in module scope, and what is kept of it
    // holds at any depth.
    void run_head(ValidatedHead& head) {
        head.info = run();
        head.dependencies = std::move(m_dependencies);
        head.override_ids = std::move(m_override_ids);
        head.constant_values = std::move(m_constant_values);
        head.initialiser_types = std::move(m_initialiser_types);
        head.member_reads = std::move(m_member_reads);
        head.gathered = std::move(m_gathered);
    }

    void run_part(ValidatedPart& part) {
        part.info = run();
        part.dependencies = std::move(m_dependencies);
        part.member_reads = std::move(m_member_reads);
        part.gathered = std::move(m_gathered);
    }

    std::string type_name(ExprId type) const { return type_name_with(m_module, type, &m_aliases); }

    void resolve() {
        directives();
        module_names();
        for (std::size_t index = m_first; index < m_module.decls.size(); ++index) {
            m_current = index;
            m_dependencies[index];
            walk_decl(m_module.decls[index]);
        }
        cycles(false);
    }

    ModuleInfo run() {
        if (!m_part_of.empty()) m_names = Names::Unsettled;
        directives();
        module_names();
        for (std::size_t index = m_first; index < m_module.decls.size(); ++index) {
            if (known(index)) continue;
            m_current = index;
            m_dependencies[index];
            walk_decl(m_module.decls[index]);
        }
        cycles(true);
        if (m_names == Names::Resolving) m_names = Names::Resolved;
        for (std::size_t index = m_first; index < m_module.decls.size(); ++index) {
            if (known(index)) continue;
            m_current = index;
            check_decl(m_module.decls[index]);
        }
        bindings();
        type_functions();
        ModuleInfo info = module_information();
        entry_points(info);
        info.expression_types = std::move(m_expression_types);
        info.types = std::move(m_types);
        info.local_types = std::move(m_local_types);
        info.declaration_types = std::move(m_declaration_types);
        return info;
    }

private:
    // ---- directives ----

    void directives() {
        for (auto const& directive : m_module.directives) {
            if (directive.word == "enable") {
                for (auto const& name : directive.names) {
                    if (name == "wgpu_ray_query" && m_capabilities.ray_query) {
                        m_ray_query = true;
                    } else if (name == "wgpu_ray_query") {
                        fail_at(directive.span, "the extension `wgpu_ray_query` needs the ray-query capability",
                                "not allowed here");
                    } else {
                        fail_at(directive.span, fmt::format("the extension `{}` is not supported", name),
                                "unsupported extension");
                    }
                }
            } else if (directive.word == "requires") {
                for (auto const& name : directive.names) {
                    static constexpr std::string_view known[] = {"readonly_and_readwrite_storage_textures",
                                                                 "packed_4x8_integer_dot_product",
                                                                 "unrestricted_pointer_parameters",
                                                                 "pointer_composite_access"};
                    if (std::find(std::begin(known), std::end(known), name) == std::end(known)) {
                        fail_at(directive.span, fmt::format("the language feature `{}` is not supported", name),
                                "unsupported feature");
                    }
                }
            } else if (directive.word == "diagnostic") {
                diagnostic_arguments(directive.names, directive.span);
            }
        }
    }

    void diagnostic_arguments(std::vector<std::string> const& names, Span span) {
        static constexpr std::string_view severities[] = {"error", "warning", "info", "off"};
        if (names.size() != 2 ||
            std::find(std::begin(severities), std::end(severities), names[0]) == std::end(severities)) {
            fail_at(span, "a diagnostic filter is `(severity, rule)`", "malformed filter");
        }
        if (names[1] == "derivative_uniformity") {
            m_derivative_uniformity_off = names[0] == "off";
        }
    }

    // ---- names ----

    void module_names() {
        for (std::size_t index = 0; index < m_module.decls.size(); ++index) {
            auto const& decl = m_module.decls[index];
            if (decl.kind == DeclKind::ConstAssert) continue;
            auto [at, fresh] = m_globals.emplace(decl.name, index);
            if (!fresh) {
                auto const& previous = m_module.decls[at->second];
                // The second declaration breaks the rule, so it leads: its place is the error's.
                throw CheckFailure{Error{fmt::format("redefinition of `{}`", decl.name),
                                    {Label{decl.name_span, "redefinition of `" + decl.name + "`"},
                                     Label{previous.name_span, "previous definition of `" + decl.name + "`"}},
                                    {}}};
            }
        }
    }

    bool is_local(std::string_view name) const {
        for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
            if (scope->has(name)) return true;
        }
        return false;
    }

    void declare_local(std::string const& name, Span span) {
        auto previous = m_scopes.back().emplace(name, span);
        if (previous) {
            throw CheckFailure{Error{fmt::format("redefinition of `{}`", name),
                                {Label{span, "redefinition of `" + name + "`"},
                                 Label{*previous, "previous definition of `" + name + "`"}},
                                {}}};
        }
    }

    // Resolves one written name: a local, a module-scope declaration (a dependency of
    // the declaration being walked), or a predeclared word.
    void resolve(std::string const& name, Span span, bool in_template) {
        if (is_local(name)) return;
        if (auto global = m_globals.find(name); global != m_globals.end()) {
            auto& dependencies = m_dependencies[m_current];
            if (std::none_of(dependencies.begin(), dependencies.end(),
                             [&](auto const& d) { return d.first == global->second; })) {
                dependencies.emplace_back(global->second, span);
            }
            return;
        }
        if (is_predeclared_type(name) || is_builtin_function(name)) return;
        if (in_template && is_enumerant(name)) return;
        if (m_ray_query && is_ray_query_name(name)) return;
        fail_at(span, fmt::format("no definition in scope for identifier: `{}`", name), "unknown identifier");
    }

    void walk_expr(ExprId id, bool in_template = false) {
        if (id == k_none) return;
        Expr const& expr = m_module.expr(id);
        switch (expr.kind) {
            case ExprKind::Ident:
                resolve(expr.text, expr.span, in_template);
                for (ExprId argument : expr.templates) walk_expr(argument, true);
                break;
            case ExprKind::Call: {
                auto const& callee = m_module.expr(expr.callee);
                if (is_local(callee.text)) {
                    fail_at(callee.span, fmt::format("`{}` is not a function: a declaration in scope hides it", callee.text),
                            "not a function");
                }
                walk_expr(expr.callee);
                for (ExprId argument : expr.operands) walk_expr(argument);
                break;
            }
            default:
                for (ExprId operand : expr.operands) walk_expr(operand, in_template && expr.kind != ExprKind::Index);
                break;
        }
    }

    void walk_attributes(std::vector<Attribute> const& attributes) {
        for (auto const& attribute : attributes) {
            // These take words of their own, not names of the module.
            if (attribute.name == "builtin" || attribute.name == "interpolate" || attribute.name == "diagnostic") {
                continue;
            }
            for (ExprId argument : attribute.arguments) walk_expr(argument);
        }
    }

    void walk_decl(Decl const& decl) {
        walk_attributes(decl.attributes);
        for (ExprId argument : decl.var_templates) walk_expr(argument, true);
        walk_expr(decl.type);
        walk_expr(decl.value);
        walk_attributes(decl.result_attributes);
        for (auto const& member : decl.members) {
            walk_attributes(member.attributes);
            walk_expr(member.type);
        }
        if (decl.kind == DeclKind::Function) {
            m_scopes.emplace_back();
            for (auto const& parameter : decl.parameters) {
                walk_attributes(parameter.attributes);
                walk_expr(parameter.type);
                declare_local(parameter.name, parameter.name_span);
            }
            // A function's parameters and the declarations of its body share one scope.
            for (StmtId statement : m_module.stmt(decl.body).body) walk_stmt(statement);
            m_scopes.pop_back();
        }
    }

    void walk_block(StmtId id) {
        m_scopes.emplace_back();
        for (StmtId statement : m_module.stmt(id).body) walk_stmt(statement);
        m_scopes.pop_back();
    }

    void walk_stmt(StmtId id) {
        if (id == k_none) return;
        Stmt const& stmt = m_module.stmt(id);
        switch (stmt.kind) {
            case StmtKind::Block: walk_block(id); break;
            case StmtKind::If:
                walk_expr(stmt.value);
                walk_block(stmt.body[0]);
                walk_stmt(stmt.otherwise);
                break;
            case StmtKind::Switch:
                walk_expr(stmt.value);
                for (auto const& clause : stmt.clauses) {
                    for (ExprId selector : clause.selectors) walk_expr(selector);
                    walk_block(clause.body);
                }
                break;
            case StmtKind::Loop:
                // The continuing block sees the loop body's declarations.
                m_scopes.emplace_back();
                for (StmtId statement : stmt.body) walk_stmt(statement);
                if (stmt.continuing != k_none) {
                    auto const& continuing = m_module.stmt(stmt.continuing);
                    m_scopes.emplace_back();
                    for (StmtId statement : continuing.body) walk_stmt(statement);
                    walk_expr(continuing.value);
                    m_scopes.pop_back();
                }
                m_scopes.pop_back();
                break;
            case StmtKind::For:
                m_scopes.emplace_back();
                walk_stmt(stmt.init);
                walk_expr(stmt.value);
                walk_stmt(stmt.update);
                walk_block(stmt.body[0]);
                m_scopes.pop_back();
                break;
            case StmtKind::While:
                walk_expr(stmt.value);
                walk_block(stmt.body[0]);
                break;
            case StmtKind::Var:
                for (ExprId argument : stmt.var_templates) walk_expr(argument, true);
                walk_expr(stmt.type);
                walk_expr(stmt.value);
                declare_local(stmt.name, stmt.name_span);
                break;
            default:
                walk_expr(stmt.target);
                walk_expr(stmt.value);
                break;
        }
    }

    // The most declarations one may be built on, one on another (a constant on a
    // constant, a function on the function it calls...): the walks that type an
    // initialiser or follow an alias go down such a chain one call deeper each step,
    // and a longer one would run out of stack.
    static constexpr std::size_t k_chain_limit = 1024;

    // A declaration that depends on itself, directly or through others (a function
    // that calls itself is one too), and with `chains`, one that stands on too long a
    // chain of declarations. Walked with a stack of its own, as the chains may be as
    // long as the module.
    void cycles(bool chains) {
        std::size_t const count = m_module.decls.size();
        std::vector<int> state(count, 0);  // 0 new, 1 on the path, 2 done
        std::vector<std::size_t> height(count, 0);  // the longest chain from each, itself counted
        std::vector<std::size_t> path;
        std::vector<std::size_t> next;  // for each declaration on the path, its next dependency
        for (std::size_t root = 0; root < count; ++root) {
            if (state[root] != 0) continue;
            state[root] = 1;
            path.push_back(root);
            next.push_back(0);
            while (!path.empty()) {
                std::size_t const index = path.back();
                auto const& dependencies = m_dependencies[index];
                if (next.back() < dependencies.size()) {
                    auto const& [dependency, span] = dependencies[next.back()++];
                    if (state[dependency] == 1) {
                        auto const& decl = m_module.decls[dependency];
                        Error error{fmt::format("declaration of `{}` is cyclic", decl.name), {}, {}};
                        auto start = std::find(path.begin(), path.end(), dependency);
                        for (auto at = start; at != path.end(); ++at) {
                            auto const& step = m_module.decls[*at];
                            error.labels.push_back(Label{step.name_span, "declaration of `" + step.name + "`"});
                        }
                        error.labels.push_back(Label{span, "uses `" + decl.name + "`"});
                        throw CheckFailure{std::move(error)};
                    }
                    if (state[dependency] == 0) {
                        state[dependency] = 1;
                        path.push_back(dependency);
                        next.push_back(0);
                    }
                    continue;
                }
                std::size_t chain = 1;
                for (auto const& entry : dependencies) chain = std::max(chain, height[entry.first] + 1);
                if (chains && chain > k_chain_limit) {
                    auto const& decl = m_module.decls[index];
                    m_names = Names::Unsettled;
                    fail_at(decl.name_span,
                            fmt::format("`{}` is built on more than {} declarations, one on another", decl.name,
                                        k_chain_limit),
                            "built too deep");
                }
                height[index] = chain;
                state[index] = 2;
                path.pop_back();
                next.pop_back();
            }
        }
    }

    // ---- types written in declarations ----

    Decl const* global_decl(std::string_view name) const {
        auto at = m_globals.find(name);
        return at == m_globals.end() ? nullptr : &m_module.decls[at->second];
    }

    std::string_view ident_text(ExprId id) const {
        if (id == k_none) return {};
        Expr const& expr = m_module.expr(id);
        return expr.kind == ExprKind::Ident && expr.templates.empty() ? std::string_view(expr.text)
                                                                       : std::string_view();
    }

    void expect_template_count(Expr const& type, std::size_t low, std::size_t high) {
        if (type.templates.size() < low || type.templates.size() > high) {
            fail_at(type.span, fmt::format("`{}` takes {} template arguments, not {}", type.text,
                                           low == high ? std::to_string(low) : fmt::format("{} to {}", low, high),
                                           type.templates.size()),
                    "wrong template list");
        }
    }

    void check_scalar(ExprId id, std::initializer_list<std::string_view> allowed, std::string_view of) {
        auto name = resolved_scalar(id);
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            fail_at(m_module.expr(id).span, fmt::format("`{}` is not a valid component type of `{}`",
                                                        type_name(id), of),
                    "invalid type");
        }
    }

    // A scalar type name after following aliases, or empty.
    std::string resolved_scalar(ExprId id) const {
        std::string name = type_name(id);
        return name;
    }

    void check_type(ExprId id) {
        if (id == k_none) return;
        Expr const& type = m_module.expr(id);
        if (type.kind != ExprKind::Ident) {
            fail_at(type.span, "expected a type", "not a type");
        }
        std::string_view name = type.text;
        if (Decl const* decl = global_decl(name)) {
            if (decl->kind != DeclKind::Struct && decl->kind != DeclKind::Alias) {
                fail_at(type.span, fmt::format("`{}` is not a type", name), "not a type");
            }
            if (type.has_template_list) fail_at(type.span, fmt::format("`{}` takes no template list", name));
            return;
        }
        if (name == "f16" || (name.size() > 1 && name.back() == 'h' &&
                              (name.starts_with("vec") || name.starts_with("mat")))) {
            fail_at(type.span, "the type `f16` needs `enable f16;`, which shaders here may not use", "f16");
        }
        if (m_ray_query && (name == "acceleration_structure" || name == "ray_query" || name == "RayDesc" ||
                            name == "RayIntersection")) {
            return;
        }
        if (!is_predeclared_type(name)) {
            fail_at(type.span, fmt::format("`{}` is not a type", name), "not a type");
        }
        bool generic = name == "vec2" || name == "vec3" || name == "vec4" || name == "array" || name == "atomic" ||
                       name == "ptr" || name == "binding_array" ||
                       (name.starts_with("mat") && name.size() == 6) ||
                       (name.starts_with("texture_") && name != "texture_external" &&
                        !name.starts_with("texture_depth"));
        if (!generic) {
            if (type.has_template_list) fail_at(type.span, fmt::format("`{}` takes no template list", name));
            if ((name == "texture_depth_cube_array") && !m_capabilities.cube_array_textures) {
                fail_at(type.span, "cube array textures need the cube-array capability", "not allowed here");
            }
            return;
        }
        if (name.starts_with("vec")) {
            expect_template_count(type, 1, 1);
            check_type(type.templates[0]);
            check_scalar(type.templates[0], {"bool", "i32", "u32", "f32"}, name);
        } else if (name.starts_with("mat")) {
            expect_template_count(type, 1, 1);
            check_type(type.templates[0]);
            check_scalar(type.templates[0], {"f32"}, name);
        } else if (name == "atomic") {
            expect_template_count(type, 1, 1);
            check_type(type.templates[0]);
            check_scalar(type.templates[0], {"i32", "u32"}, name);
        } else if (name == "array" || name == "binding_array") {
            expect_template_count(type, 1, 2);
            check_type(type.templates[0]);
            if (type.templates.size() == 2) {
                if (ExprId runtime = runtime_name(type.templates[1]); runtime != k_none) {
                    fail_at(m_module.expr(runtime).span,
                            fmt::format("an array's element count is a constant or an override expression, and `{}` is "
                                        "neither",
                                        m_module.expr(runtime).text),
                            "not a constant");
                }
                auto count = constant(type.templates[1]);
                if (count && (!count->is_integer() || count->integer <= 0)) {
                    fail_at(m_module.expr(type.templates[1]).span, "an array's element count must be above 0",
                            "invalid count");
                }
            }
        } else if (name == "ptr") {
            expect_template_count(type, 2, 3);
            auto space = ident_text(type.templates[0]);
            static constexpr std::string_view spaces[] = {"function", "private", "workgroup", "uniform", "storage"};
            if (std::find(std::begin(spaces), std::end(spaces), space) == std::end(spaces)) {
                fail_at(m_module.expr(type.templates[0]).span, "expected an address space", "not an address space");
            }
            check_type(type.templates[1]);
            if (type.templates.size() == 3) access_mode(type.templates[2]);
        } else if (name.starts_with("texture_storage")) {
            expect_template_count(type, 2, 2);
            if (!is_enumerant(ident_text(type.templates[0]))) {
                fail_at(m_module.expr(type.templates[0]).span, "expected a texel format", "not a texel format");
            }
            access_mode(type.templates[1]);
        } else {
            expect_template_count(type, 1, 1);
            check_type(type.templates[0]);
            check_scalar(type.templates[0], {"f32", "i32", "u32"}, name);
            if (name == "texture_cube_array" && !m_capabilities.cube_array_textures) {
                fail_at(type.span, "cube array textures need the cube-array capability", "not allowed here");
            }
        }
    }

    // The first name in an expression that is no constant or override: a `let`, a
    // variable, a parameter; k_none when there is none.
    ExprId runtime_name(ExprId id) const {
        if (id == k_none) return k_none;
        Expr const& expr = m_module.expr(id);
        if (expr.kind == ExprKind::Ident) {
            if (auto local = local_name(expr.text)) return *local == k_none ? id : k_none;
            Decl const* decl = global_decl(expr.text);
            bool constant_name = decl && (decl->kind == DeclKind::Const || decl->kind == DeclKind::Override);
            return constant_name || is_enumerant(expr.text) ? k_none : id;
        }
        for (ExprId operand : expr.operands) {
            if (ExprId found = runtime_name(operand); found != k_none) return found;
        }
        return k_none;
    }

    void access_mode(ExprId id) {
        auto mode = ident_text(id);
        if (mode != "read" && mode != "write" && mode != "read_write") {
            fail_at(m_module.expr(id).span, "expected an access mode (`read`, `write` or `read_write`)",
                    "not an access mode");
        }
    }

    // ---- constant evaluation ----

    // What a function-scope name stands for where the walk is: a `const`'s initialiser,
    // or k_none for a parameter, a `let` or a `var`; nothing when no local has the name.
    // The checks of a function's statements keep its names in m_local_names, its typing
    // in m_locals.
    std::optional<ExprId> local_name(std::string_view name) const {
        for (auto at = m_local_names.rbegin(); at != m_local_names.rend(); ++at) {
            if (at->first == name) return at->second;
        }
        if (Local const* local = find_local(name)) return local->constant;
        return std::nullopt;
    }

    // Past this depth an evaluation gives up, and what it was evaluating is no constant:
    // chains of constants otherwise nest without end.
    static constexpr int k_depth_limit = 256;

    // The value of an expression made only of literals, constants and operators on
    // them; nothing for anything else (a call, an override, a variable).
    std::optional<Value> constant(ExprId id, int depth = 0) {
        if (id == k_none) return std::nullopt;
        if (depth > k_depth_limit) {
            m_cut = true;
            return std::nullopt;
        }
        m_deepest = std::max(m_deepest, depth);
        Expr const& expr = m_module.expr(id);
        switch (expr.kind) {
            case ExprKind::IntLiteral: return integer_literal(expr);
            case ExprKind::FloatLiteral: {
                Value value{expr.suffix == 'f' ? ValueKind::F32 : ValueKind::AbstractFloat};
                value.real = std::strtod(expr.text.c_str(), nullptr);
                if (expr.suffix == 'f' && std::abs(value.real) > std::numeric_limits<float>::max()) {
                    fail_at(expr.span, fmt::format("the literal `{}f` is out of range for f32", expr.text));
                }
                return value;
            }
            case ExprKind::BoolLiteral: {
                Value value{ValueKind::Bool};
                value.boolean = expr.text == "true";
                return value;
            }
            case ExprKind::Ident: {
                if (auto local = local_name(expr.text)) {
                    return *local == k_none ? std::nullopt : constant(*local, depth + 1);
                }
                if (is_local(expr.text)) return std::nullopt;
                Decl const* decl = global_decl(expr.text);
                if (decl == nullptr || decl->kind != DeclKind::Const) return std::nullopt;
                return module_constant(static_cast<std::size_t>(decl - m_module.decls.data()), depth + 1);
            }
            case ExprKind::Unary: {
                auto operand = constant(expr.operands[0], depth + 1);
                if (!operand) return std::nullopt;
                return unary(expr, *operand);
            }
            case ExprKind::Binary: {
                auto left = constant(expr.operands[0], depth + 1);
                auto right = constant(expr.operands[1], depth + 1);
                if (!left || !right) return std::nullopt;
                return binary(expr, *left, *right);
            }
            default: return std::nullopt;
        }
    }

    // A module-scope constant's value, its initialiser standing at `depth`. The
    // initialiser is evaluated in module scope, whichever function's expression reached
    // it first, and once: constants built of constants could otherwise take exponential
    // time. What is kept holds wherever the constant is used next: a use too deep for
    // the levels the evaluation went below it is cut short as evaluating it there would
    // be, and an evaluation the limit cut short is done again from higher up only.
    std::optional<Value> module_constant(std::size_t index, int depth) {
        if (auto known = m_constant_values.find(index); known != m_constant_values.end()) {
            auto const& found = known->second;
            if (found.complete && depth + found.height <= k_depth_limit) {
                m_deepest = std::max(m_deepest, depth + found.height);
                return found.value;
            }
            if (found.complete || depth >= found.cut_from) {
                m_cut = true;
                return std::nullopt;
            }
        }
        int const deepest = std::exchange(m_deepest, depth);
        bool const cut = std::exchange(m_cut, false);
        std::optional<Value> value;
        {
            ModuleScope scope(*this);
            value = constant(m_module.decls[index].value, depth);
        }
        m_constant_values.insert_or_assign(index, validation::KnownConstant{value, m_deepest - depth, !m_cut, depth});
        m_deepest = std::max(deepest, m_deepest);
        m_cut = cut || m_cut;
        return value;
    }

    Value integer_literal(Expr const& expr) {
        bool hex = expr.text.size() > 1 && (expr.text[1] == 'x' || expr.text[1] == 'X');
        __int128 value = 0;
        for (char c : std::string_view(expr.text).substr(hex ? 2 : 0)) {
            int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            value = value * (hex ? 16 : 10) + digit;
            if (value > (__int128(1) << 64)) break;
        }
        ValueKind kind = expr.suffix == 'i' ? ValueKind::I32 : expr.suffix == 'u' ? ValueKind::U32
                                                                                    : ValueKind::AbstractInt;
        if (!in_range(kind, value)) {
            fail_at(expr.span, fmt::format("the literal `{}{}` is out of range for {}", expr.text,
                                           expr.suffix ? std::string(1, expr.suffix) : "", kind_name(kind)),
                    "out of range");
        }
        Value result{kind};
        result.integer = value;
        return result;
    }

    Value unary(Expr const& expr, Value operand) {
        if (expr.op == "-") {
            if (operand.is_integer()) {
                if (operand.kind == ValueKind::U32) {
                    fail_at(expr.span, "`-` does not apply to u32", "invalid operand");
                }
                operand.integer = -operand.integer;
                if (!in_range(operand.kind, operand.integer)) {
                    fail_at(expr.span, fmt::format("the constant expression overflows {}", kind_name(operand.kind)),
                            "overflow");
                }
            } else {
                operand.real = -operand.real;
            }
        } else if (expr.op == "!") {
            operand.boolean = !operand.boolean;
        } else if (expr.op == "~" && operand.is_integer()) {
            operand.integer = operand.kind == ValueKind::U32 ? (~operand.integer) & 0xffffffff : ~operand.integer;
        }
        return operand;
    }

    Value binary(Expr const& expr, Value left, Value right) {
        // An abstract operand takes the other's concrete kind.
        if (left.is_integer() && right.is_integer()) {
            ValueKind kind = left.kind == ValueKind::AbstractInt ? right.kind : left.kind;
            bool shift = expr.op == "<<" || expr.op == ">>";
            if (!shift && left.kind != right.kind && left.kind != ValueKind::AbstractInt &&
                right.kind != ValueKind::AbstractInt) {
                fail_at(expr.span, fmt::format("`{}` takes two operands of one type, not {} and {}", expr.op,
                                               kind_name(left.kind), kind_name(right.kind)),
                        "mismatched operands");
            }
            if (shift) kind = left.kind;
            Value result{kind};
            __int128 a = left.integer, b = right.integer;
            auto checked = [&](__int128 value) {
                if (!in_range(kind, value)) {
                    fail_at(expr.span, fmt::format("the constant expression overflows {}", kind_name(kind)),
                            "overflow");
                }
                return value;
            };
            if (expr.op == "+") result.integer = checked(a + b);
            else if (expr.op == "-") result.integer = checked(a - b);
            else if (expr.op == "*") result.integer = checked(a * b);
            else if (expr.op == "/" || expr.op == "%") {
                if (b == 0) fail_at(expr.span, "division by zero in a constant expression", "divisor is zero");
                result.integer = checked(expr.op == "/" ? a / b : a % b);
            } else if (shift) {
                int width = kind == ValueKind::AbstractInt ? 64 : 32;
                if (b < 0 || b >= width) {
                    fail_at(expr.span, fmt::format("shift by {} is too large for a {}-bit value",
                                                   static_cast<long long>(b), width),
                            "oversized shift");
                }
                if (expr.op == "<<") {
                    __int128 shifted = a << static_cast<int>(b);
                    if (kind == ValueKind::U32) shifted &= 0xffffffff;
                    result.integer = kind == ValueKind::U32 ? shifted : checked(shifted);
                } else {
                    result.integer = a >> static_cast<int>(b);
                }
            } else if (expr.op == "&") result.integer = a & b;
            else if (expr.op == "|") result.integer = a | b;
            else if (expr.op == "^") result.integer = a ^ b;
            else {
                Value truth{ValueKind::Bool};
                if (expr.op == "==") truth.boolean = a == b;
                else if (expr.op == "!=") truth.boolean = a != b;
                else if (expr.op == "<") truth.boolean = a < b;
                else if (expr.op == "<=") truth.boolean = a <= b;
                else if (expr.op == ">") truth.boolean = a > b;
                else if (expr.op == ">=") truth.boolean = a >= b;
                return truth;
            }
            return result;
        }
        if (left.kind == ValueKind::Bool && right.kind == ValueKind::Bool) {
            Value truth{ValueKind::Bool};
            if (expr.op == "&&" || expr.op == "&") truth.boolean = left.boolean && right.boolean;
            else if (expr.op == "||" || expr.op == "|") truth.boolean = left.boolean || right.boolean;
            else if (expr.op == "==") truth.boolean = left.boolean == right.boolean;
            else if (expr.op == "!=") truth.boolean = left.boolean != right.boolean;
            return truth;
        }
        double a = left.is_integer() ? static_cast<double>(left.integer) : left.real;
        double b = right.is_integer() ? static_cast<double>(right.integer) : right.real;
        Value result{left.kind == ValueKind::F32 || right.kind == ValueKind::F32 ? ValueKind::F32
                                                                                  : ValueKind::AbstractFloat};
        if (expr.op == "+") result.real = a + b;
        else if (expr.op == "-") result.real = a - b;
        else if (expr.op == "*") result.real = a * b;
        else if (expr.op == "/") {
            if (b == 0) fail_at(expr.span, "division by zero in a constant expression", "divisor is zero");
            result.real = a / b;
        } else {
            Value truth{ValueKind::Bool};
            if (expr.op == "==") truth.boolean = a == b;
            else if (expr.op == "!=") truth.boolean = a != b;
            else if (expr.op == "<") truth.boolean = a < b;
            else if (expr.op == "<=") truth.boolean = a <= b;
            else if (expr.op == ">") truth.boolean = a > b;
            else if (expr.op == ">=") truth.boolean = a >= b;
            return truth;
        }
        if (result.kind == ValueKind::F32 && std::abs(result.real) > std::numeric_limits<float>::max()) {
            fail_at(expr.span, "the constant expression overflows f32", "overflow");
        }
        return result;
    }

    // Every constant sub-expression of a function is evaluated, so that its overflow,
    // division by zero or oversized shift is found before the shader runs.
    void evaluate_all(ExprId id) {
        if (id == k_none) return;
        Expr const& expr = m_module.expr(id);
        if (expr.kind == ExprKind::Binary || expr.kind == ExprKind::Unary || expr.kind == ExprKind::IntLiteral ||
            expr.kind == ExprKind::FloatLiteral) {
            (void)constant(id);
        }
        for (ExprId operand : expr.operands) evaluate_all(operand);
    }

    // A function's statements in the order their names come into scope: a declaration
    // is seen by what follows it in its block, a `for`'s by the rest of the `for`, a
    // loop body's by its `continuing` block, and what a statement declares within ends
    // with it.
    void evaluate_statements(StmtId id) {
        if (id == k_none) return;
        Stmt const& stmt = m_module.stmt(id);
        std::size_t const open = m_local_names.size();
        evaluate_statements(stmt.init);
        if (stmt.kind != StmtKind::Continuing) evaluate_all(stmt.value);
        evaluate_all(stmt.target);
        if (stmt.kind == StmtKind::Var) {
            check_type(stmt.type);
            m_local_names.emplace_back(stmt.name, stmt.word == "const" ? stmt.value : k_none);
            return;
        }
        if (stmt.kind == StmtKind::ConstAssert) const_assert(stmt.value);
        for (StmtId child : stmt.body) evaluate_statements(child);
        evaluate_statements(stmt.otherwise);
        evaluate_statements(stmt.continuing);
        evaluate_statements(stmt.update);
        for (auto const& clause : stmt.clauses) evaluate_statements(clause.body);
        if (stmt.kind == StmtKind::Continuing) evaluate_all(stmt.value);
        m_local_names.resize(open);
    }

    void const_assert(ExprId condition) {
        auto value = constant(condition);
        if (!value || value->kind != ValueKind::Bool) {
            fail_at(m_module.expr(condition).span, "`const_assert` needs a constant boolean expression",
                    "not a constant boolean");
        }
        if (!value->boolean) {
            fail_at(m_module.expr(condition).span, "`const_assert` failure", "this is false");
        }
    }

    // ---- declarations ----

    std::optional<std::int64_t> attribute_integer(Attribute const& attribute) {
        if (attribute.arguments.size() != 1) {
            fail_at(attribute.span, fmt::format("`@{}` takes one argument", attribute.name), "wrong arguments");
        }
        auto value = constant(attribute.arguments[0]);
        if (!value) return std::nullopt;  // an override's value, known only at pipeline creation
        if (!value->is_integer() || value->integer < 0 || value->integer > 0xffffffff) {
            fail_at(attribute.span, fmt::format("`@{}` takes a non-negative integer", attribute.name),
                    "invalid argument");
        }
        return static_cast<std::int64_t>(value->integer);
    }

    Attribute const* find_attribute(std::vector<Attribute> const& attributes, std::string_view name) {
        Attribute const* found = nullptr;
        for (auto const& attribute : attributes) {
            if (attribute.name == name) {
                if (found) fail_at(attribute.span, fmt::format("`@{}` is given twice", name), "repeated");
                found = &attribute;
            }
        }
        return found;
    }

    void known_attributes(std::vector<Attribute> const& attributes,
                          std::initializer_list<std::string_view> allowed) {
        for (auto const& attribute : attributes) {
            if (std::find(allowed.begin(), allowed.end(), attribute.name) == allowed.end()) {
                fail_at(attribute.span, fmt::format("`@{}` is not allowed here", attribute.name),
                        "unexpected attribute");
            }
        }
    }

    void check_decl(Decl const& decl) {
        switch (decl.kind) {
            case DeclKind::Var: {
                known_attributes(decl.attributes, {"group", "binding"});
                if (decl.type == k_none) {
                    if (decl.value == k_none) fail_at(decl.name_span, "a `var` needs a type or a value");
                } else {
                    check_type(decl.type);
                }
                evaluate_all(decl.value);
                break;
            }
            case DeclKind::Const:
                known_attributes(decl.attributes, {});
                check_type(decl.type);
                if (!constant(decl.value)) {
                    // Constructors and built-ins of constants are constant too; only
                    // plain names of runtime values are refused here.
                    evaluate_all(decl.value);
                }
                break;
            case DeclKind::Override: {
                known_attributes(decl.attributes, {"id"});
                check_type(decl.type);
                if (decl.type == k_none && decl.value == k_none) {
                    fail_at(decl.name_span, "an `override` needs a type or a value");
                }
                if (decl.type != k_none) {
                    auto type = type_name(decl.type);
                    if (type != "bool" && type != "i32" && type != "u32" && type != "f32") {
                        fail_at(m_module.expr(decl.type).span, "an override's type is a scalar: bool, i32, u32 or f32",
                                "not a scalar");
                    }
                }
                if (auto const* id = find_attribute(decl.attributes, "id")) {
                    auto value = attribute_integer(*id);
                    if (value && *value > 65535) fail_at(id->span, "an override's id is at most 65535");
                    if (value && !m_override_ids.emplace(*value).second) {
                        fail_at(id->span, fmt::format("the override id {} is used twice", *value), "repeated id");
                    }
                }
                evaluate_all(decl.value);
                break;
            }
            case DeclKind::Alias: check_type(decl.type); break;
            case DeclKind::Struct: {
                if (decl.members.empty()) fail_at(decl.name_span, "a struct needs at least one member");
                std::set<std::string> names;
                for (auto const& member : decl.members) {
                    known_attributes(member.attributes,
                                     {"size", "align", "location", "builtin", "interpolate", "invariant"});
                    if (!names.insert(member.name).second) {
                        fail_at(member.name_span, fmt::format("the member `{}` is declared twice", member.name));
                    }
                    check_type(member.type);
                    if (auto const* size = find_attribute(member.attributes, "size")) {
                        auto value = attribute_integer(*size);
                        if (value && *value == 0) fail_at(size->span, "`@size` must be at least 1");
                        auto natural = type_layout(m_module, member.type);
                        if (value && natural && *value < natural->size) {
                            fail_at(size->span, fmt::format("`@size({})` of `{}` is smaller than its type `{}`, "
                                                            "which takes {} bytes",
                                                            *value, member.name,
                                                            type_name(member.type), natural->size),
                                    "too small");
                        }
                    }
                    if (auto const* align = find_attribute(member.attributes, "align")) {
                        auto value = attribute_integer(*align);
                        if (value && (*value == 0 || (*value & (*value - 1)) != 0)) {
                            fail_at(align->span, "`@align` must be a power of two");
                        }
                        auto natural = type_layout(m_module, member.type);
                        if (value && natural && *value < natural->alignment) {
                            fail_at(align->span, fmt::format("`@align({})` of `{}` is smaller than the alignment of its "
                                                             "type `{}`, {}",
                                                             *value, member.name, type_name(member.type),
                                                             natural->alignment),
                                    "too small");
                        }
                    }
                    io_attributes(member.attributes);
                }
                break;
            }
            case DeclKind::Function: {
                known_attributes(decl.attributes,
                                 {"vertex", "fragment", "compute", "workgroup_size", "must_use", "diagnostic"});
                for (auto const& attribute : decl.attributes) {
                    if (attribute.name == "diagnostic") {
                        std::vector<std::string> names;
                        for (ExprId argument : attribute.arguments) {
                            names.push_back(m_module.expr(argument).text);
                        }
                        diagnostic_arguments(names, attribute.span);
                    }
                }
                for (auto const& parameter : decl.parameters) {
                    check_type(parameter.type);
                    io_attributes(parameter.attributes);
                }
                check_type(decl.type);
                io_attributes(decl.result_attributes);
                m_local_names.clear();
                for (auto const& parameter : decl.parameters) m_local_names.emplace_back(parameter.name, k_none);
                evaluate_statements(decl.body);
                m_local_names.clear();
                break;
            }
            case DeclKind::ConstAssert: const_assert(decl.value); break;
        }
    }

    // `@location`, `@builtin` and `@interpolate` on a parameter, result or member.
    void io_attributes(std::vector<Attribute> const& attributes) {
        for (auto const& attribute : attributes) {
            if (attribute.name == "location") {
                (void)attribute_integer(attribute);
            } else if (attribute.name == "builtin") {
                static constexpr std::string_view builtins[] = {
                    "position", "vertex_index", "instance_index", "front_facing", "frag_depth", "sample_index",
                    "sample_mask", "local_invocation_id", "local_invocation_index", "global_invocation_id",
                    "workgroup_id", "num_workgroups", "primitive_index"};
                std::string_view name = attribute.arguments.size() == 1 ? ident_text(attribute.arguments[0]) : "";
                if (std::find(std::begin(builtins), std::end(builtins), name) == std::end(builtins)) {
                    fail_at(attribute.span, "unknown built-in value", "not a built-in value");
                }
                if (name == "sample_index" && !m_capabilities.multisampled_shading) {
                    fail_at(attribute.span, "`sample_index` needs the multisampled-shading capability");
                }
            } else if (attribute.name == "interpolate") {
                if (attribute.arguments.empty() || attribute.arguments.size() > 2) {
                    fail_at(attribute.span, "`@interpolate` takes a type and an optional sampling");
                }
                auto kind = ident_text(attribute.arguments[0]);
                if (kind != "perspective" && kind != "linear" && kind != "flat") {
                    fail_at(attribute.span, "the interpolation type is `perspective`, `linear` or `flat`");
                }
                if (attribute.arguments.size() == 2) {
                    auto sampling = ident_text(attribute.arguments[1]);
                    if (sampling != "center" && sampling != "centroid" && sampling != "sample" &&
                        sampling != "first" && sampling != "either") {
                        fail_at(attribute.span, "unknown interpolation sampling");
                    }
                    if (sampling == "sample" && !m_capabilities.multisampled_shading) {
                        fail_at(attribute.span, "`sample` interpolation needs the multisampled-shading capability");
                    }
                }
            }
        }
    }

    // ---- bindings ----

    std::string address_space(Decl const& decl) const {
        if (decl.var_templates.empty()) return "handle";
        return std::string(ident_text(decl.var_templates[0]));
    }

    void bindings() {
        std::map<std::pair<std::int64_t, std::int64_t>, Span> used;
        for (auto const& decl : m_module.decls) {
            if (decl.kind != DeclKind::Var) continue;
            // A head's variable passed these checks alone and means the same here: only
            // the binding it takes is needed, for those after it.
            if (static_cast<std::size_t>(&decl - m_module.decls.data()) < m_first) {
                auto const* group = find_attribute(decl.attributes, "group");
                auto const* binding = find_attribute(decl.attributes, "binding");
                if (group && binding) {
                    auto g = attribute_integer(*group);
                    auto b = attribute_integer(*binding);
                    if (g && b) used.emplace(std::pair{*g, *b}, decl.span);
                }
                continue;
            }
            std::string space = address_space(decl);
            static constexpr std::string_view spaces[] = {"handle", "private", "workgroup", "uniform", "storage"};
            if (std::find(std::begin(spaces), std::end(spaces), space) == std::end(spaces)) {
                fail_at(decl.span, fmt::format("`{}` is not an address space of a module-scope variable", space),
                        "invalid address space");
            }
            if (decl.var_templates.size() > 1) {
                if (space != "storage") fail_at(decl.span, "only `storage` variables take an access mode");
                access_mode(decl.var_templates[1]);
            }
            std::string type = decl.type == k_none ? "" : type_name(decl.type);
            bool handle = type.starts_with("texture") || type.starts_with("sampler") ||
                          type.starts_with("binding_array") || type == "acceleration_structure";
            if (space == "handle" && !handle) {
                fail_at(decl.span, fmt::format("the variable `{}` needs an address space: `var<private>`, "
                                               "`var<workgroup>`, `var<uniform>` or `var<storage>`",
                                               decl.name),
                        "no address space");
            }
            if (space != "handle" && handle) {
                fail_at(decl.span, fmt::format("the handle `{}` takes no address space", decl.name));
            }
            bool resource = space == "handle" || space == "uniform" || space == "storage";
            auto const* group = find_attribute(decl.attributes, "group");
            auto const* binding = find_attribute(decl.attributes, "binding");
            if (resource && (!group || !binding)) {
                fail_at(decl.name_span, fmt::format("the resource `{}` needs `@group` and `@binding`", decl.name),
                        "no binding");
            }
            if (!resource && (group || binding)) {
                fail_at(decl.name_span, fmt::format("`{}` is no resource and takes no binding", decl.name));
            }
            if ((space == "workgroup" || space == "uniform" || space == "storage") && decl.value != k_none) {
                fail_at(decl.span, fmt::format("a `var<{}>` takes no initial value", space));
            }
            if (space == "uniform" && decl.type != k_none) uniform_layout(decl.type, decl.span, 0);
            if (resource) {
                auto g = attribute_integer(*group);
                auto b = attribute_integer(*binding);
                if (g && b) {
                    auto [at, fresh] = used.emplace(std::pair{*g, *b}, decl.span);
                    if (!fresh) {
                        throw CheckFailure{Error{fmt::format("the binding @group({}) @binding({}) is used twice", *g, *b),
                                            {Label{decl.span, "second use"}, Label{at->second, "first use"}},
                                            {}}};
                    }
                }
            }
        }
    }

    // The uniform address space's layout rules: a struct or array starts on 16
    // bytes, a member after a struct starts 16-aligned past that struct's end, and an
    // array's stride is a multiple of 16.
    void uniform_layout(ExprId type, Span where, int depth) {
        if (type == k_none || depth > 64) return;
        Expr const& expr = m_module.expr(type);
        if (expr.kind != ExprKind::Ident) return;
        std::string name = type_name(type);
        if (Decl const* decl = global_decl(name); decl && decl->kind == DeclKind::Struct) {
            auto members = members_layout(m_module, *decl, depth);
            if (!members) return;
            for (std::size_t i = 0; i < members->size(); ++i) {
                auto const& member = decl->members[i];
                std::string member_type = type_name(member.type);
                Decl const* member_struct = global_decl(member_type);
                bool aggregate = member_type.starts_with("array<") || (member_struct && member_struct->kind == DeclKind::Struct);
                std::uint32_t offset = (*members)[i].offset;
                if (aggregate && offset % 16 != 0) {
                    fail_at(member.name_span, fmt::format("`{}` of `{}` starts at byte {}: in the uniform address space "
                                                          "a struct or array starts on a multiple of 16",
                                                          member.name, decl->name, offset),
                            "not 16-aligned");
                }
                if (i > 0) {
                    auto const& previous = decl->members[i - 1];
                    Decl const* previous_struct = global_decl(type_name(previous.type));
                    if (previous_struct && previous_struct->kind == DeclKind::Struct) {
                        auto const& before = (*members)[i - 1];
                        std::uint32_t least = before.offset + round_up(before.size, 16);
                        if (offset < least) {
                            fail_at(member.name_span,
                                    fmt::format("`{}` of `{}` starts at byte {}: in the uniform address space a member "
                                                "after the struct `{}` starts at byte {} or later",
                                                member.name, decl->name, offset, previous.name, least),
                                    "too close");
                        }
                    }
                }
                uniform_layout(member.type, member.name_span, depth + 1);
            }
            return;
        }
        if (expr.text == "array" && !expr.templates.empty()) {
            if (auto element = type_layout(m_module, expr.templates[0])) {
                std::uint32_t stride = round_up(element->size, element->alignment);
                if (stride % 16 != 0) {
                    fail_at(where, fmt::format("`{}` has a stride of {} bytes: in the uniform address space an array's "
                                               "stride is a multiple of 16",
                                               name, stride),
                            "stride");
                }
            }
            uniform_layout(expr.templates[0], where, depth + 1);
        }
    }

    // ---- module information ----


    bool is_global_variable(std::string const& name) const {
        Decl const* decl = global_decl(name);
        return decl && decl->kind == DeclKind::Var;
    }

    void gather_expr(ExprId id, Gathered& out) {
        if (id == k_none) return;
        Expr const& expr = m_module.expr(id);
        ++out.expressions;
        if (expr.kind == ExprKind::Ident) {
            if (!is_local(expr.text) && is_global_variable(expr.text)) out.globals.insert(expr.text);
            return;
        }
        if (expr.kind == ExprKind::Call) {
            Expr const& callee = m_module.expr(expr.callee);
            std::string const& name = callee.text;
            if (!is_local(name)) {
                if (Decl const* decl = global_decl(name); decl && decl->kind == DeclKind::Function) {
                    if (std::find(out.calls.begin(), out.calls.end(), name) == out.calls.end()) {
                        out.calls.push_back(name);
                    }
                } else if (is_builtin_function(name) || is_ray_query_name(name)) {
                    out.builtin_spans.emplace_back(name, expr.span);
                    if (is_texture_read(name)) ++out.texture_reads;
                    if (takes_texture_and_sampler(name)) {
                        std::size_t first = 0;
                        if (name == "textureGather" && !expr.operands.empty() &&
                            m_module.expr(expr.operands[0]).kind != ExprKind::Ident) {
                            first = 1;
                        }
                        if (expr.operands.size() >= first + 2) {
                            auto const& texture = m_module.expr(expr.operands[first]);
                            auto const& sampler = m_module.expr(expr.operands[first + 1]);
                            if (texture.kind == ExprKind::Ident && sampler.kind == ExprKind::Ident &&
                                is_global_variable(texture.text) && is_global_variable(sampler.text)) {
                                out.pairs.emplace(texture.text, sampler.text);
                            }
                        }
                    }
                }
            }
            for (ExprId argument : expr.operands) gather_expr(argument, out);
            return;
        }
        for (ExprId operand : expr.operands) gather_expr(operand, out);
    }

    void gather_block(StmtId id, Gathered& out) {
        m_scopes.emplace_back();
        for (StmtId statement : m_module.stmt(id).body) gather_stmt(statement, out);
        m_scopes.pop_back();
    }

    void gather_stmt(StmtId id, Gathered& out) {
        if (id == k_none) return;
        Stmt const& stmt = m_module.stmt(id);
        switch (stmt.kind) {
            case StmtKind::Block: gather_block(id, out); return;
            case StmtKind::Discard:
                if (!out.discard) out.discard = stmt.span;
                return;
            case StmtKind::If:
                gather_expr(stmt.value, out);
                gather_block(stmt.body[0], out);
                gather_stmt(stmt.otherwise, out);
                return;
            case StmtKind::Switch:
                gather_expr(stmt.value, out);
                for (auto const& clause : stmt.clauses) {
                    for (ExprId selector : clause.selectors) gather_expr(selector, out);
                    gather_block(clause.body, out);
                }
                return;
            case StmtKind::Loop:
                m_scopes.emplace_back();
                for (StmtId statement : stmt.body) gather_stmt(statement, out);
                if (stmt.continuing != k_none) {
                    auto const& continuing = m_module.stmt(stmt.continuing);
                    m_scopes.emplace_back();
                    for (StmtId statement : continuing.body) gather_stmt(statement, out);
                    gather_expr(continuing.value, out);
                    m_scopes.pop_back();
                }
                m_scopes.pop_back();
                return;
            case StmtKind::For:
                m_scopes.emplace_back();
                gather_stmt(stmt.init, out);
                gather_expr(stmt.value, out);
                gather_stmt(stmt.update, out);
                gather_block(stmt.body[0], out);
                m_scopes.pop_back();
                return;
            case StmtKind::While:
                gather_expr(stmt.value, out);
                gather_block(stmt.body[0], out);
                return;
            case StmtKind::Var:
                gather_expr(stmt.value, out);
                m_scopes.back().emplace(stmt.name, stmt.name_span);
                return;
            default:
                gather_expr(stmt.target, out);
                gather_expr(stmt.value, out);
                return;
        }
    }

    ModuleInfo module_information() {
        ModuleInfo info;
        std::map<std::string, Gathered> own;
        if (m_head) {
            own = m_head->gathered;
            info.functions = m_head->info.functions;
        }
        std::size_t const from_head = info.functions.size();
        std::vector<bool> placed(from_head, true);
        for (std::size_t index = m_first; index < m_module.decls.size(); ++index) {
            auto const& decl = m_module.decls[index];
            if (decl.kind != DeclKind::Function) continue;
            if (known(index)) {
                // A placed part's function, as it was alone but where it stands now.
                auto const& where = *m_part_of[index];
                auto shift = [&](Span span) {
                    return span.empty() ? span : Span{span.start + where.offset, span.end + where.offset};
                };
                auto const& part = *where.part;
                FunctionInfo function = part.info.functions[index - where.first_decl];
                function.decl = index;
                function.discard_span = shift(function.discard_span);
                Gathered gathered = part.gathered.at(function.name);
                if (gathered.discard) gathered.discard = shift(*gathered.discard);
                for (auto& [name, span] : gathered.builtin_spans) span = shift(span);
                own.emplace(decl.name, std::move(gathered));
                info.functions.push_back(std::move(function));
                placed.push_back(true);
                continue;
            }
            placed.push_back(false);
            Gathered gathered;
            m_scopes.emplace_back();
            for (auto const& parameter : decl.parameters) {
                m_scopes.back().emplace(parameter.name, parameter.name_span);
            }
            gather_block(decl.body, gathered);
            m_scopes.pop_back();
            FunctionInfo function;
            function.name = decl.name;
            function.decl = index;
            function.stage = find_attribute(decl.attributes, "vertex")     ? ShaderStage::Vertex
                             : find_attribute(decl.attributes, "fragment") ? ShaderStage::Fragment
                             : find_attribute(decl.attributes, "compute")  ? ShaderStage::Compute
                                                                           : ShaderStage::None;
            function.calls = gathered.calls;
            function.expressions = gathered.expressions;
            function.texture_reads = gathered.texture_reads;
            own.emplace(decl.name, std::move(gathered));
            info.functions.push_back(std::move(function));
        }
        // Through calls: the module has no recursion (refused above), so a walk over
        // each function's callees ends.
        for (std::size_t at = 0; at < info.functions.size(); ++at) {
            if (placed[at]) continue;
            auto& function = info.functions[at];
            std::set<std::string_view> globals;
            std::set<std::pair<std::string_view, std::string_view>> pairs;
            std::set<std::string> members;
            std::set<std::string> seen{function.name};
            std::vector<std::string> work{function.name};
            while (!work.empty()) {
                std::string name = work.back();
                work.pop_back();
                auto const& gathered = own.at(name);
                globals.insert(gathered.globals.begin(), gathered.globals.end());
                pairs.insert(gathered.pairs.begin(), gathered.pairs.end());
                if (auto const* decl = global_decl(name)) {
                    auto reads = m_member_reads.find(static_cast<std::size_t>(decl - m_module.decls.data()));
                    if (reads != m_member_reads.end()) members.insert(reads->second.begin(), reads->second.end());
                }
                if (gathered.discard && !function.reaches_discard) {
                    function.reaches_discard = true;
                    function.discard_span = *gathered.discard;
                }
                for (auto const& callee : gathered.calls) {
                    if (seen.insert(callee).second) work.push_back(callee);
                }
            }
            function.globals.assign(globals.begin(), globals.end());
            function.sampling_pairs.assign(pairs.begin(), pairs.end());
            function.member_reads.assign(members.begin(), members.end());
        }
        m_gathered = std::move(own);
        return info;
    }

    // ---- entry points ----

    bool has_io(std::vector<Attribute> const& attributes) {
        return find_attribute(attributes, "location") || find_attribute(attributes, "builtin");
    }

    Decl const* struct_of(ExprId type) const {
        std::string name = type_name(type);
        Decl const* decl = global_decl(name);
        return decl && decl->kind == DeclKind::Struct ? decl : nullptr;
    }

    bool has_position(std::vector<Attribute> const& attributes) {
        auto const* builtin = find_attribute(attributes, "builtin");
        return builtin && builtin->arguments.size() == 1 && ident_text(builtin->arguments[0]) == "position";
    }

    // Every input or output of an entry point carries `@location` or `@builtin`,
    // itself or on every member of its struct.
    void entry_io(std::vector<Attribute> const& attributes, ExprId type, Span span, char const* what) {
        if (has_io(attributes)) return;
        if (Decl const* decl = struct_of(type)) {
            for (auto const& member : decl->members) {
                if (!has_io(member.attributes)) {
                    fail_at(member.name_span,
                            fmt::format("the member `{}` of an entry point's {} needs `@location` or `@builtin`",
                                        member.name, what),
                            "no binding");
                }
            }
            return;
        }
        fail_at(span, fmt::format("an entry point's {} needs `@location` or `@builtin`", what), "no binding");
    }

    void entry_points(ModuleInfo const& info) {
        for (auto const& function : info.functions) {
            auto const& decl = m_module.decls[function.decl];
            int stages = 0;
            for (char const* stage : {"vertex", "fragment", "compute"}) {
                if (find_attribute(decl.attributes, stage)) ++stages;
            }
            auto const* workgroup = find_attribute(decl.attributes, "workgroup_size");
            if (stages > 1) fail_at(decl.name_span, "an entry point has one stage attribute");
            if (function.stage == ShaderStage::None) {
                if (workgroup) fail_at(workgroup->span, "`@workgroup_size` belongs to `@compute` functions");
                for (auto const& parameter : decl.parameters) {
                    if (!parameter.attributes.empty()) {
                        fail_at(parameter.attributes[0].span, "only entry points take input attributes");
                    }
                }
                continue;
            }
            for (auto const& parameter : decl.parameters) {
                entry_io(parameter.attributes, parameter.type, parameter.name_span, "input");
            }
            if (function.stage == ShaderStage::Compute) {
                if (!workgroup) fail_at(decl.name_span, "a `@compute` function needs `@workgroup_size`");
                if (workgroup->arguments.empty() || workgroup->arguments.size() > 3) {
                    fail_at(workgroup->span, "`@workgroup_size` takes one to three sizes");
                }
                for (ExprId size : workgroup->arguments) {
                    auto value = constant(size);
                    if (value && (!value->is_integer() || value->integer < 1)) {
                        fail_at(m_module.expr(size).span, "a workgroup size is at least 1");
                    }
                }
                if (decl.type != k_none) fail_at(decl.name_span, "a `@compute` function returns nothing");
            } else {
                if (workgroup) fail_at(workgroup->span, "`@workgroup_size` belongs to `@compute` functions");
                if (decl.type != k_none) {
                    entry_io(decl.result_attributes, decl.type, decl.name_span, "result");
                }
                if (function.stage == ShaderStage::Vertex) {
                    bool position = has_position(decl.result_attributes);
                    if (Decl const* output = decl.type == k_none ? nullptr : struct_of(decl.type)) {
                        for (auto const& member : output->members) position = position || has_position(member.attributes);
                    }
                    if (!position) {
                        fail_at(decl.name_span, "a `@vertex` function returns `@builtin(position)`",
                                "no position output");
                    }
                }
            }
            interface_values(function.stage, decl);
            stage_rules(function);
        }
    }

    // The inputs and outputs of an entry point: each builtin value with its type, in a
    // stage and direction that have it; `@location` only on numeric scalars and
    // vectors, each location once among the inputs and once among the outputs.
    void interface_values(ShaderStage stage, Decl const& decl) {
        struct Value {
            std::vector<Attribute> const* attributes;
            TypePtr type;
        };
        auto flatten = [&](std::vector<Attribute> const& attributes, ExprId type_expr, std::vector<Value>& out) {
            TypePtr type = type_expr == k_none ? nullptr : m_types[type_expr];
            if (!type) return;
            if (!has_io(attributes) && type->kind == TypeKind::Struct && type->decl != k_builtin_struct) {
                for (auto const& member : m_module.decls[type->decl].members) {
                    if (m_types[member.type]) out.push_back(Value{&member.attributes, m_types[member.type]});
                }
                return;
            }
            out.push_back(Value{&attributes, type});
        };
        std::vector<Value> inputs, outputs;
        for (auto const& parameter : decl.parameters) flatten(parameter.attributes, parameter.type, inputs);
        if (decl.type != k_none) flatten(decl.result_attributes, decl.type, outputs);
        char const* stage_name = stage == ShaderStage::Vertex ? "vertex" : stage == ShaderStage::Fragment ? "fragment"
                                                                                                          : "compute";
        for (bool output : {false, true}) {
            std::set<std::int64_t> locations;
            for (auto const& value : output ? outputs : inputs) {
                if (auto const* builtin = find_attribute(*value.attributes, "builtin")) {
                    builtin_value(*builtin, value.type, stage, output, stage_name);
                }
                if (auto const* location = find_attribute(*value.attributes, "location")) {
                    TypePtr scalar = scalar_of(value.type);
                    bool numeric = (value.type->kind == TypeKind::Vector || is_scalar(value.type->kind)) &&
                                   (scalar->kind == TypeKind::F32 || scalar->kind == TypeKind::I32 ||
                                    scalar->kind == TypeKind::U32);
                    if (!numeric) {
                        fail_at(location->span, fmt::format("`@location` takes a numeric scalar or vector, not `{}`",
                                                            type_text(value.type)),
                                "not numeric");
                    }
                    auto number = attribute_integer(*location);
                    if (number && !locations.insert(*number).second) {
                        fail_at(location->span, fmt::format("the entry point's {} use `@location({})` twice",
                                                            output ? "outputs" : "inputs", *number),
                                "repeated location");
                    }
                }
            }
        }
    }

    void builtin_value(Attribute const& attribute, TypePtr const& type, ShaderStage stage, bool output,
                       char const* stage_name) {
        struct Rule {
            std::string_view name;
            std::string_view type;
            ShaderStage input;   // the stage that reads it, or None
            ShaderStage output;  // the stage that writes it, or None
        };
        static constexpr Rule rules[] = {
            {"position", "vec4<f32>", ShaderStage::Fragment, ShaderStage::Vertex},
            {"vertex_index", "u32", ShaderStage::Vertex, ShaderStage::None},
            {"instance_index", "u32", ShaderStage::Vertex, ShaderStage::None},
            {"front_facing", "bool", ShaderStage::Fragment, ShaderStage::None},
            {"frag_depth", "f32", ShaderStage::None, ShaderStage::Fragment},
            {"sample_index", "u32", ShaderStage::Fragment, ShaderStage::None},
            {"sample_mask", "u32", ShaderStage::Fragment, ShaderStage::Fragment},
            {"primitive_index", "u32", ShaderStage::Fragment, ShaderStage::None},
            {"local_invocation_id", "vec3<u32>", ShaderStage::Compute, ShaderStage::None},
            {"local_invocation_index", "u32", ShaderStage::Compute, ShaderStage::None},
            {"global_invocation_id", "vec3<u32>", ShaderStage::Compute, ShaderStage::None},
            {"workgroup_id", "vec3<u32>", ShaderStage::Compute, ShaderStage::None},
            {"num_workgroups", "vec3<u32>", ShaderStage::Compute, ShaderStage::None},
        };
        std::string_view name = attribute.arguments.size() == 1 ? ident_text(attribute.arguments[0]) : "";
        auto rule = std::find_if(std::begin(rules), std::end(rules), [&](Rule const& r) { return r.name == name; });
        if (rule == std::end(rules)) return;  // unknown builtins are refused with the attribute
        if ((output ? rule->output : rule->input) != stage) {
            fail_at(attribute.span, fmt::format("`@builtin({})` is no {} of a {} shader", name,
                                                output ? "output" : "input", stage_name),
                    "wrong stage");
        }
        if (type_text(type) != rule->type) {
            fail_at(attribute.span, fmt::format("`@builtin({})` is a `{}`, not `{}`", name, rule->type, type_text(type)),
                    "wrong type");
        }
    }

    // What a stage may call: `discard`, derivatives and implicit-LOD sampling belong to
    // fragment shaders, barriers to compute shaders.
    void stage_rules(FunctionInfo const& entry) {
        std::set<std::string> seen{entry.name};
        std::vector<std::string> work{entry.name};
        while (!work.empty()) {
            auto const& gathered = m_gathered.at(work.back());
            work.pop_back();
            if (gathered.discard && entry.stage != ShaderStage::Fragment) {
                fail_at(*gathered.discard, fmt::format("`discard` is reachable from the entry point `{}`, which is "
                                                       "not a fragment shader",
                                                       entry.name),
                        "only in fragment shaders");
            }
            for (auto const& [name, span] : gathered.builtin_spans) {
                bool fragment_only = is_derivative_function(name) || is_implicit_lod_sampling(name);
                if (fragment_only && entry.stage != ShaderStage::Fragment) {
                    fail_at(span, fmt::format("`{}` is reachable from the entry point `{}`, which is not a fragment "
                                              "shader: it needs derivatives",
                                              name, entry.name),
                            "only in fragment shaders");
                }
                if (is_barrier_function(name) && entry.stage != ShaderStage::Compute) {
                    fail_at(span, fmt::format("`{}` is reachable from the entry point `{}`, which is not a compute "
                                              "shader",
                                              name, entry.name),
                            "only in compute shaders");
                }
            }
            for (auto const& callee : gathered.calls) {
                if (seen.insert(callee).second) work.push_back(callee);
            }
        }
    }

    // ---- types of expressions ----
    //
    // Every expression of every function gets a type, recorded for ModuleInfo;
    // operators, calls, assignments, conditions and returns are held to WGSL's rules.
    // Abstract numbers convert to the concrete type they meet.

    using Typed = ExpressionType;

    // A type that is its kind alone. Nothing changes a type once made, so each kind's
    // is made once and shared: once per thread, since the pack check validates its
    // stages on several at once, and threads that share the counts of these few types
    // spend their time passing them between processors.
    static TypePtr make(TypeKind kind) {
        static thread_local auto const kinds = [] {
            std::array<TypePtr, static_cast<std::size_t>(TypeKind::Open) + 1> all;
            for (std::size_t index = 0; index < all.size(); ++index) {
                auto type = std::make_shared<Type>();
                type->kind = static_cast<TypeKind>(index);
                all[index] = std::move(type);
            }
            return all;
        }();
        return kinds[static_cast<std::size_t>(kind)];
    }
    static TypePtr vector_of(int size, TypePtr scalar) {
        // Vectors of the shared plain kinds are shared too: expressions ask for them by
        // the thousand, and types are compared by what they hold, never by address.
        static thread_local auto const vectors = [] {
            std::array<std::array<TypePtr, 3>, static_cast<std::size_t>(TypeKind::Open) + 1> all;
            for (std::size_t index = 0; index < all.size(); ++index) {
                for (int length = 2; length <= 4; ++length) {
                    auto type = std::make_shared<Type>();
                    type->kind = TypeKind::Vector;
                    type->size = length;
                    type->element = make(static_cast<TypeKind>(index));
                    all[index][static_cast<std::size_t>(length - 2)] = std::move(type);
                }
            }
            return all;
        }();
        if (scalar && size >= 2 && size <= 4 && scalar == make(scalar->kind)) {
            return vectors[static_cast<std::size_t>(scalar->kind)][static_cast<std::size_t>(size - 2)];
        }
        auto type = std::make_shared<Type>();
        type->kind = TypeKind::Vector;
        type->size = size;
        type->element = std::move(scalar);
        return type;
    }
    static TypePtr builtin_struct(std::string name, std::vector<BuiltinMember> members) {
        auto type = std::make_shared<Type>();
        type->kind = TypeKind::Struct;
        type->decl = k_builtin_struct;
        type->name = std::move(name);
        type->members = std::move(members);
        return type;
    }
    static TypePtr matrix_of(int columns, int rows, TypePtr scalar) {
        auto type = std::make_shared<Type>();
        type->kind = TypeKind::Matrix;
        type->size = columns;
        type->rows = rows;
        type->element = std::move(scalar);
        return type;
    }
    // The ray-query extension's structs, with the members of its definition.
    static TypePtr ray_desc_type() {
        return builtin_struct("RayDesc", {{"flags", make(TypeKind::U32)},
                                          {"cull_mask", make(TypeKind::U32)},
                                          {"tmin", make(TypeKind::F32)},
                                          {"tmax", make(TypeKind::F32)},
                                          {"origin", vector_of(3, make(TypeKind::F32))},
                                          {"dir", vector_of(3, make(TypeKind::F32))}});
    }
    static TypePtr ray_intersection_type() {
        return builtin_struct("RayIntersection", {{"kind", make(TypeKind::U32)},
                                                  {"t", make(TypeKind::F32)},
                                                  {"instance_custom_index", make(TypeKind::U32)},
                                                  {"instance_id", make(TypeKind::U32)},
                                                  {"sbt_record_offset", make(TypeKind::U32)},
                                                  {"geometry_index", make(TypeKind::U32)},
                                                  {"primitive_index", make(TypeKind::U32)},
                                                  {"barycentrics", vector_of(2, make(TypeKind::F32))},
                                                  {"front_face", make(TypeKind::Bool)},
                                                  {"object_to_world", matrix_of(4, 3, make(TypeKind::F32))},
                                                  {"world_to_object", matrix_of(4, 3, make(TypeKind::F32))}});
    }
    static bool is_scalar(TypeKind kind) {
        return kind == TypeKind::Bool || kind == TypeKind::AbstractInt || kind == TypeKind::AbstractFloat ||
               kind == TypeKind::I32 || kind == TypeKind::U32 || kind == TypeKind::F32;
    }
    static bool is_integer_kind(TypeKind kind) {
        return kind == TypeKind::AbstractInt || kind == TypeKind::I32 || kind == TypeKind::U32;
    }
    static bool is_float_kind(TypeKind kind) {
        return kind == TypeKind::AbstractFloat || kind == TypeKind::F32;
    }
    // The scalar of a scalar or vector.
    static TypePtr scalar_of(TypePtr const& type) {
        return type->kind == TypeKind::Vector || type->kind == TypeKind::Matrix ? type->element : type;
    }

    std::string type_text(TypePtr const& type) const {
        switch (type->kind) {
            case TypeKind::Bool: return "bool";
            case TypeKind::AbstractInt: return "{AbstractInt}";
            case TypeKind::AbstractFloat: return "{AbstractFloat}";
            case TypeKind::I32: return "i32";
            case TypeKind::U32: return "u32";
            case TypeKind::F32: return "f32";
            case TypeKind::Vector: return fmt::format("vec{}<{}>", type->size, type_text(type->element));
            case TypeKind::Matrix: return fmt::format("mat{}x{}<{}>", type->size, type->rows, type_text(type->element));
            case TypeKind::Array:
                return type->size > 0 ? fmt::format("array<{}, {}>", type_text(type->element), type->size)
                                      : fmt::format("array<{}>", type_text(type->element));
            case TypeKind::Struct: return type->decl == k_builtin_struct ? type->name : m_module.decls[type->decl].name;
            case TypeKind::Atomic: return fmt::format("atomic<{}>", type_text(type->element));
            case TypeKind::Pointer: return fmt::format("ptr<{}, {}>", type->space, type_text(type->element));
            case TypeKind::Texture:
                if (!type->format.empty()) return fmt::format("{}<{}, {}>", type->name, type->format, type->access);
                if (type->name.starts_with("texture_depth") || type->name == "texture_external") return type->name;
                return fmt::format("{}<{}>", type->name, type_text(type->element));
            case TypeKind::Sampler:
            case TypeKind::Handle: return type->name;
            case TypeKind::Void: return "()";
            case TypeKind::Open: return "?";
        }
        return "?";
    }

    // Whether a value of `from` may stand where `to` is expected (same type, or an
    // abstract number that converts).
    bool converts(TypePtr const& from, TypePtr const& to) const {
        if (from->kind == TypeKind::Open || to->kind == TypeKind::Open) return true;
        if (from->kind == TypeKind::AbstractInt) {
            return is_integer_kind(to->kind) || is_float_kind(to->kind);
        }
        if (from->kind == TypeKind::AbstractFloat) return is_float_kind(to->kind);
        if (from->kind != to->kind) return false;
        switch (from->kind) {
            case TypeKind::Vector:
            case TypeKind::Matrix:
                return from->size == to->size && from->rows == to->rows && converts(from->element, to->element);
            case TypeKind::Array:
                return (from->size == to->size || to->size == 0 || from->size == 0) &&
                       converts(from->element, to->element);
            case TypeKind::Atomic: return converts(from->element, to->element);
            case TypeKind::Struct: return from->decl == to->decl && from->name == to->name;
            case TypeKind::Pointer: return from->space == to->space && converts(from->element, to->element);
            case TypeKind::Texture:
                return from->name == to->name && from->format == to->format && from->access == to->access &&
                       from->element->kind == to->element->kind;
            case TypeKind::Sampler:
            case TypeKind::Handle: return from->name == to->name;
            default: return true;
        }
    }

    // The concrete type two operands share, after abstract conversion; nothing when
    // they have none.
    std::optional<TypePtr> unify(TypePtr const& a, TypePtr const& b) const {
        if (a->kind == TypeKind::Open) return b;
        if (b->kind == TypeKind::Open) return a;
        if (converts(a, b) && (a->kind == TypeKind::AbstractInt || a->kind == TypeKind::AbstractFloat ||
                               scalar_of(a)->kind == TypeKind::AbstractInt ||
                               scalar_of(a)->kind == TypeKind::AbstractFloat)) {
            return b;
        }
        if (converts(b, a)) return a;
        if (converts(a, b)) return b;
        // Abstract vectors meet concrete ones component by component.
        if (a->kind == TypeKind::Vector && b->kind == TypeKind::Vector && a->size == b->size) {
            auto scalar = unify(a->element, b->element);
            if (scalar) return vector_of(a->size, *scalar);
        }
        return std::nullopt;
    }

    // The type a written type expression names, recorded for ModuleInfo.
    TypePtr resolve_type(ExprId id) {
        TypePtr type = resolve_type_expression(id);
        if (id != k_none) m_types[id] = type;
        return type;
    }

    TypePtr resolve_type_expression(ExprId id) {
        if (id == k_none) return make(TypeKind::Void);
        Expr const& expr = m_module.expr(id);
        if (expr.kind != ExprKind::Ident) return make(TypeKind::Open);
        std::string_view name = expr.text;
        if (Decl const* decl = global_decl(name)) {
            if (decl->kind == DeclKind::Alias) return resolve_type(decl->type);
            if (decl->kind == DeclKind::Struct) {
                auto type = std::make_shared<Type>();
                type->kind = TypeKind::Struct;
                type->decl = static_cast<std::size_t>(decl - m_module.decls.data());
                return type;
            }
            return make(TypeKind::Open);
        }
        if (name == "bool") return make(TypeKind::Bool);
        if (name == "i32") return make(TypeKind::I32);
        if (name == "u32") return make(TypeKind::U32);
        if (name == "f32") return make(TypeKind::F32);
        auto scalar_suffix = [&](char last) -> TypePtr {
            return last == 'f' ? make(TypeKind::F32) : last == 'i' ? make(TypeKind::I32)
                                                      : last == 'u' ? make(TypeKind::U32) : make(TypeKind::Open);
        };
        if (name.starts_with("vec") && name.size() >= 4 && name[3] >= '2' && name[3] <= '4') {
            TypePtr scalar = name.size() == 5 ? scalar_suffix(name[4])
                             : expr.templates.empty() ? make(TypeKind::Open) : resolve_type(expr.templates[0]);
            return vector_of(name[3] - '0', scalar);
        }
        if (name.starts_with("mat") && name.size() >= 6) {
            auto type = std::make_shared<Type>();
            type->kind = TypeKind::Matrix;
            type->size = name[3] - '0';
            type->rows = name[5] - '0';
            type->element = name.size() == 7 ? scalar_suffix(name[6])
                            : expr.templates.empty() ? make(TypeKind::Open) : resolve_type(expr.templates[0]);
            return type;
        }
        if (name == "array" || name == "binding_array") {
            auto type = std::make_shared<Type>();
            type->kind = TypeKind::Array;
            type->element = expr.templates.empty() ? make(TypeKind::Open) : resolve_type(expr.templates[0]);
            if (expr.templates.size() == 2) {
                auto count = constant(expr.templates[1]);
                type->size = count && count->is_integer() ? static_cast<int>(count->integer) : -1;
            }
            if (name == "binding_array") type->name = "binding_array";
            return type;
        }
        if (name == "atomic") {
            auto type = std::make_shared<Type>();
            type->kind = TypeKind::Atomic;
            type->element = expr.templates.empty() ? make(TypeKind::Open) : resolve_type(expr.templates[0]);
            return type;
        }
        if (name == "ptr") {
            auto type = std::make_shared<Type>();
            type->kind = TypeKind::Pointer;
            type->space = expr.templates.empty() ? "" : std::string(ident_text(expr.templates[0]));
            type->element = expr.templates.size() < 2 ? make(TypeKind::Open) : resolve_type(expr.templates[1]);
            type->writable = type->space != "uniform" &&
                             !(type->space == "storage" &&
                               (expr.templates.size() < 3 || ident_text(expr.templates[2]) == "read"));
            return type;
        }
        if (name == "sampler" || name == "sampler_comparison") {
            auto type = std::make_shared<Type>();
            type->kind = TypeKind::Sampler;
            type->name = std::string(name);
            return type;
        }
        if (name.starts_with("texture_")) {
            auto type = std::make_shared<Type>();
            type->kind = TypeKind::Texture;
            type->name = std::string(name);
            if (name.starts_with("texture_depth")) {
                type->element = make(TypeKind::F32);
            } else if (name.starts_with("texture_storage")) {
                auto format = expr.templates.empty() ? std::string_view() : ident_text(expr.templates[0]);
                type->element = format.ends_with("uint") ? make(TypeKind::U32)
                                : format.ends_with("sint") ? make(TypeKind::I32) : make(TypeKind::F32);
                type->format = std::string(format);
                type->access = expr.templates.size() < 2 ? "" : std::string(ident_text(expr.templates[1]));
            } else {
                type->element = expr.templates.empty() ? make(TypeKind::F32) : resolve_type(expr.templates[0]);
            }
            return type;
        }
        if (name == "RayIntersection") return ray_intersection_type();
        if (name == "RayDesc") return ray_desc_type();
        auto type = std::make_shared<Type>();
        type->kind = TypeKind::Handle;
        type->name = std::string(name);
        return type;
    }

    struct Local {
        Typed typed;
        bool is_var = false;
        ExprId constant = k_none;  // a `const`'s initialiser
    };

    // ---- the walk over a function ----

    void type_functions() {
        for (std::size_t index = m_first; index < m_module.decls.size(); ++index) {
            if (known(index)) continue;
            auto const& decl = m_module.decls[index];
            // Member reads count for the function being typed, never for what follows it.
            m_typed_function.reset();
            bool initialised = decl.kind == DeclKind::Var || decl.kind == DeclKind::Const ||
                               decl.kind == DeclKind::Override;
            if (initialised && decl.value != k_none) {
                auto value = load(type_of(decl.value));
                if (decl.type != k_none && !converts(value, resolve_type(decl.type))) {
                    fail_at(m_module.expr(decl.value).span,
                            fmt::format("`{}` is declared `{}` but given a `{}`", decl.name,
                                        type_text(resolve_type(decl.type)), type_text(value)),
                            "wrong type");
                }
            }
            if (initialised) {
                m_declaration_types[index] =
                    decl.type != k_none           ? resolve_type(decl.type)
                    : decl.kind == DeclKind::Const ? initialiser_type(decl)
                                                   : concretize(initialiser_type(decl));
            }
            if (decl.kind == DeclKind::Struct) {
                for (std::size_t i = 0; i < decl.members.size(); ++i) {
                    auto member = resolve_type(decl.members[i].type);
                    if (holds_runtime_array(member) && i + 1 < decl.members.size()) {
                        fail_at(decl.members[i].name_span,
                                "a runtime-sized array is only the last member of a struct in the storage address space",
                                "not last");
                    }
                    if (member->kind == TypeKind::Struct && holds_runtime_array(member)) {
                        fail_at(decl.members[i].name_span,
                                "a struct that ends in a runtime-sized array cannot be a member of another",
                                "nested runtime-sized array");
                    }
                }
            }
            if (decl.kind == DeclKind::Var && m_declaration_types[index] &&
                holds_runtime_array(m_declaration_types[index]) && address_space(decl) != "storage") {
                fail_at(decl.name_span, "a runtime-sized array lives only in the storage address space",
                        "not in storage");
            }
            if (decl.kind == DeclKind::Alias) (void)resolve_type(decl.type);
            if (decl.kind != DeclKind::Function) continue;
            m_typed_function = static_cast<std::size_t>(&decl - m_module.decls.data());
            m_locals.clear();
            m_locals.emplace_back();
            for (auto const& parameter : decl.parameters) {
                m_locals.back().set(parameter.name, Local{Typed{resolve_type(parameter.type)}, false});
            }
            m_result = resolve_type(decl.type);
            type_block(decl.body);
            m_locals.clear();
            if (m_result->kind != TypeKind::Void && !ends(m_module.stmt(decl.body).body)) {
                // Where the body ends, at its closing brace: that is where a value is missing.
                auto body = m_module.stmt(decl.body).span;
                Span closing{body.end > body.start ? body.end - 1 : body.start, body.end};
                fail_at(closing, fmt::format("the function `{}` can end without returning a value", decl.name),
                        "missing return");
            }
        }
    }

    Local const* find_local(std::string_view name) const {
        for (auto scope = m_locals.rbegin(); scope != m_locals.rend(); ++scope) {
            if (Local const* local = scope->find(name)) return local;
        }
        return nullptr;
    }

    void type_block(StmtId id) {
        m_locals.emplace_back();
        for (StmtId statement : m_module.stmt(id).body) type_stmt(statement);
        m_locals.pop_back();
    }

    void expect_bool(ExprId id, char const* what) {
        auto typed = load(type_of(id));
        if (typed->kind != TypeKind::Bool && typed->kind != TypeKind::Open) {
            fail_at(m_module.expr(id).span, fmt::format("{} must be a `bool`, not `{}`", what, type_text(typed)),
                    "not a bool");
        }
    }

    TypePtr load(Typed const& typed) const {
        return typed.type;
    }

    void type_stmt(StmtId id) {
        if (id == k_none) return;
        Stmt const& stmt = m_module.stmt(id);
        switch (stmt.kind) {
            case StmtKind::Block: type_block(id); return;
            case StmtKind::Return: {
                TypePtr value = stmt.value == k_none ? make(TypeKind::Void) : load(type_of(stmt.value));
                bool fits = stmt.value == k_none ? m_result->kind == TypeKind::Void
                                                 : m_result->kind != TypeKind::Void && converts(value, m_result);
                if (!fits) {
                    fail_at(stmt.span, fmt::format("the function returns `{}`, not `{}`", type_text(m_result),
                                                   type_text(value)),
                            "wrong return type");
                }
                return;
            }
            case StmtKind::If:
                expect_bool(stmt.value, "an `if` condition");
                type_block(stmt.body[0]);
                type_stmt(stmt.otherwise);
                return;
            case StmtKind::Switch: {
                auto selector = load(type_of(stmt.value));
                if (selector->kind != TypeKind::I32 && selector->kind != TypeKind::U32 &&
                    selector->kind != TypeKind::AbstractInt && selector->kind != TypeKind::Open) {
                    fail_at(m_module.expr(stmt.value).span,
                            fmt::format("a `switch` selector is `i32` or `u32`, not `{}`", type_text(selector)),
                            "not an integer");
                }
                int defaults = 0;
                std::set<long long> seen;
                for (auto const& clause : stmt.clauses) {
                    for (ExprId case_value : clause.selectors) {
                        if (case_value == k_none) {
                            ++defaults;
                            continue;
                        }
                        auto value = constant(case_value);
                        auto type = load(type_of(case_value));
                        if (!value || !value->is_integer() || !converts(type, selector)) {
                            fail_at(m_module.expr(case_value).span,
                                    fmt::format("a case selector is a constant `{}`", type_text(selector)),
                                    "invalid case");
                        }
                        if (!seen.insert(static_cast<long long>(value->integer)).second) {
                            fail_at(m_module.expr(case_value).span, "this case value is given twice", "repeated");
                        }
                    }
                    m_constructs.push_back('s');
                    type_block(clause.body);
                    m_constructs.pop_back();
                }
                if (defaults != 1) {
                    fail_at(stmt.span, "a `switch` has exactly one `default`", "default");
                }
                return;
            }
            case StmtKind::Loop: {
                m_locals.emplace_back();
                m_constructs.push_back('l');
                for (StmtId statement : stmt.body) type_stmt(statement);
                m_constructs.pop_back();
                if (stmt.continuing != k_none) {
                    auto const& continuing = m_module.stmt(stmt.continuing);
                    m_locals.emplace_back();
                    m_constructs.push_back('c');
                    for (StmtId statement : continuing.body) type_stmt(statement);
                    m_constructs.pop_back();
                    if (continuing.value != k_none) expect_bool(continuing.value, "a `break if` condition");
                    m_locals.pop_back();
                }
                m_locals.pop_back();
                return;
            }
            case StmtKind::For:
                m_locals.emplace_back();
                type_stmt(stmt.init);
                if (stmt.value != k_none) expect_bool(stmt.value, "a `for` condition");
                type_stmt(stmt.update);
                m_constructs.push_back('l');
                type_block(stmt.body[0]);
                m_constructs.pop_back();
                m_locals.pop_back();
                return;
            case StmtKind::While:
                expect_bool(stmt.value, "a `while` condition");
                m_constructs.push_back('l');
                type_block(stmt.body[0]);
                m_constructs.pop_back();
                return;
            case StmtKind::Break:
                // A `break` leaves the innermost loop or `switch`; a `continuing` block
                // is left only by its `break if`.
                if (m_constructs.empty()) fail_at(stmt.span, "`break` stands outside a loop or `switch`", "no loop");
                if (m_constructs.back() == 'c') {
                    fail_at(stmt.span, "`break` cannot leave a `continuing` block: use `break if`", "in continuing");
                }
                return;
            case StmtKind::Continue: {
                auto loop = std::find_if(m_constructs.rbegin(), m_constructs.rend(), [](char c) { return c != 's'; });
                if (loop == m_constructs.rend()) fail_at(stmt.span, "`continue` stands outside a loop", "no loop");
                if (*loop == 'c') fail_at(stmt.span, "`continue` cannot stand in a `continuing` block", "in continuing");
                return;
            }
            case StmtKind::Var: {
                TypePtr declared = stmt.type == k_none ? nullptr : resolve_type(stmt.type);
                TypePtr value = stmt.value == k_none ? nullptr : load(type_of(stmt.value));
                if (declared && value && !converts(value, declared)) {
                    fail_at(m_module.expr(stmt.value).span,
                            fmt::format("`{}` is declared `{}` but given a `{}`", stmt.name, type_text(declared),
                                        type_text(value)),
                            "wrong type");
                }
                TypePtr type = declared ? declared : value;
                if (!type) fail_at(stmt.name_span, fmt::format("`{}` needs a type or a value", stmt.name));
                if (holds_runtime_array(type)) {
                    fail_at(stmt.name_span, "a runtime-sized array lives only in the storage address space",
                            "not in storage");
                }
                // A `const` keeps its abstract type; a `let` or `var` takes the default.
                if (!declared && stmt.word != "const") type = concretize(type);
                m_local_types[id] = type;
                if (stmt.word == "var") {
                    if (!stmt.var_templates.empty() && ident_text(stmt.var_templates[0]) != "function") {
                        fail_at(stmt.span, "a variable in a function is in the `function` address space");
                    }
                    m_locals.back().set(stmt.name, Local{Typed{type, true, "function", true}, true});
                } else {
                    m_locals.back().set(stmt.name,
                                        Local{Typed{type}, false, stmt.word == "const" ? stmt.value : k_none});
                }
                return;
            }
            case StmtKind::Assign: {
                if (stmt.target == k_none) {
                    (void)type_of(stmt.value);
                    return;
                }
                auto target = type_of(stmt.target);
                Span span = m_module.expr(stmt.target).span;
                if (!target.reference) fail_at(span, "this expression cannot be assigned to", "not a variable");
                if (!target.writable) {
                    fail_at(span, fmt::format("the `{}` address space is read-only here", target.space), "read-only");
                }
                auto value = load(type_of(stmt.value));
                TypePtr result = value;
                if (stmt.op != "=") {
                    result = arithmetic(stmt.op.substr(0, stmt.op.size() - 1), target.type, value, stmt.span);
                }
                if (!converts(result, target.type)) {
                    fail_at(m_module.expr(stmt.value).span,
                            fmt::format("cannot store a `{}` in a `{}`", type_text(result), type_text(target.type)),
                            "wrong type");
                }
                return;
            }
            case StmtKind::Increment:
            case StmtKind::Decrement: {
                auto target = type_of(stmt.target);
                Span span = m_module.expr(stmt.target).span;
                if (!target.reference || !target.writable) {
                    fail_at(span, "this expression cannot be incremented", "not a writable variable");
                }
                if (target.type->kind != TypeKind::I32 && target.type->kind != TypeKind::U32 &&
                    target.type->kind != TypeKind::Open) {
                    fail_at(span, fmt::format("`++` and `--` take an `i32` or `u32`, not `{}`",
                                              type_text(target.type)),
                            "not an integer");
                }
                return;
            }
            case StmtKind::Call: {
                auto result = load(type_of(stmt.value));
                auto const& callee = m_module.expr(m_module.expr(stmt.value).callee);
                Decl const* function = global_decl(callee.text);
                bool must_use = function ? function->kind == DeclKind::Function && find_attribute(function->attributes, "must_use")
                                         : result->kind != TypeKind::Void && is_builtin_function(callee.text) &&
                                               !callee.text.starts_with("atomic");
                if (must_use) {
                    fail_at(m_module.expr(stmt.value).span,
                            fmt::format("the result of `{}` is dropped: a call that is a statement cannot drop the "
                                        "value of `{}`",
                                        callee.text, callee.text),
                            "unused result");
                }
                return;
            }
            case StmtKind::ConstAssert: return;
            default: return;
        }
    }

    // A runtime-sized array, or a struct that ends in one.
    bool holds_runtime_array(TypePtr const& type) const {
        if (type->kind == TypeKind::Array) {
            return type->name != "binding_array" && (type->size == 0 || holds_runtime_array(type->element));
        }
        if (type->kind == TypeKind::Struct && type->decl != k_builtin_struct) {
            auto const& members = m_module.decls[type->decl].members;
            return !members.empty() && m_types[members.back().type] && holds_runtime_array(m_types[members.back().type]);
        }
        return false;
    }

    // Whether a statement list never runs past its end: it returns on every path, or
    // loops without a `break` that leaves the loop. (`discard` goes on: the invocation
    // becomes a helper and runs to its end.)
    bool ends(std::vector<StmtId> const& list) const {
        return std::any_of(list.begin(), list.end(), [&](StmtId id) { return ends(id); });
    }

    bool ends(StmtId id) const {
        if (id == k_none) return false;
        Stmt const& stmt = m_module.stmt(id);
        switch (stmt.kind) {
            case StmtKind::Return: return true;
            case StmtKind::Block: return ends(stmt.body);
            case StmtKind::If:
                return stmt.otherwise != k_none && ends(m_module.stmt(stmt.body[0]).body) && ends(stmt.otherwise);
            case StmtKind::Switch:
                return std::all_of(stmt.clauses.begin(), stmt.clauses.end(), [&](SwitchClause const& clause) {
                    return ends(m_module.stmt(clause.body).body);
                });
            case StmtKind::Loop: {
                if (stmt.continuing != k_none && m_module.stmt(stmt.continuing).value != k_none) return false;
                return std::none_of(stmt.body.begin(), stmt.body.end(), [&](StmtId s) { return breaks_out(s); });
            }
            default: return false;
        }
    }

    // Whether a statement holds a `break` that leaves the loop around it.
    bool breaks_out(StmtId id) const {
        if (id == k_none) return false;
        Stmt const& stmt = m_module.stmt(id);
        switch (stmt.kind) {
            case StmtKind::Break: return true;
            case StmtKind::Block:
                return std::any_of(stmt.body.begin(), stmt.body.end(), [&](StmtId s) { return breaks_out(s); });
            case StmtKind::If: return breaks_out(stmt.body[0]) || breaks_out(stmt.otherwise);
            default: return false;  // loops and switches take their own breaks
        }
    }

    // An abstract number given to a `let` or `var` without a type takes its default.
    TypePtr concretize(TypePtr const& type) const {
        if (type->kind == TypeKind::AbstractInt) return make(TypeKind::I32);
        if (type->kind == TypeKind::AbstractFloat) return make(TypeKind::F32);
        if (type->kind == TypeKind::Vector) return vector_of(type->size, concretize(type->element));
        if (type->kind == TypeKind::Matrix) {
            auto matrix = std::make_shared<Type>(*type);
            matrix->element = concretize(type->element);
            return matrix;
        }
        if (type->kind == TypeKind::Array) {
            auto array = std::make_shared<Type>(*type);
            array->element = concretize(type->element);
            return array;
        }
        return type;
    }

    TypePtr arithmetic(std::string const& op, TypePtr left, TypePtr right, Span span) {
        if (left->kind == TypeKind::Open || right->kind == TypeKind::Open) return make(TypeKind::Open);
        auto mismatch = [&]() -> TypePtr {
            fail_at(span, fmt::format("`{}` does not apply to `{}` and `{}`", op, type_text(left), type_text(right)),
                    "invalid operands");
        };
        if (op == "<<" || op == ">>") {
            if (!is_integer_kind(scalar_of(left)->kind) || !is_integer_kind(scalar_of(right)->kind) ||
                scalar_of(right)->kind == TypeKind::I32) {
                return mismatch();
            }
            return left;
        }
        if (op == "&" || op == "|" || op == "^") {
            auto shared = unify(left, right);
            if (!shared) return mismatch();
            auto scalar = scalar_of(*shared)->kind;
            if (!is_integer_kind(scalar) && scalar != TypeKind::Bool) return mismatch();
            return *shared;
        }
        if (op == "*" && (left->kind == TypeKind::Matrix || right->kind == TypeKind::Matrix)) {
            if (left->kind == TypeKind::Matrix && right->kind == TypeKind::Vector) {
                if (left->size != right->size) return mismatch();
                return vector_of(left->rows, left->element);
            }
            if (left->kind == TypeKind::Vector && right->kind == TypeKind::Matrix) {
                if (left->size != right->rows) return mismatch();
                return vector_of(right->size, right->element);
            }
            if (left->kind == TypeKind::Matrix && right->kind == TypeKind::Matrix) {
                if (left->size != right->rows) return mismatch();
                auto product = std::make_shared<Type>(*left);
                product->size = right->size;
                return product;
            }
            return left->kind == TypeKind::Matrix ? left : right;  // matrix times scalar
        }
        if (op == "+" || op == "-" || op == "*" || op == "/" || op == "%") {
            if (left->kind == TypeKind::Matrix && right->kind == TypeKind::Matrix && (op == "+" || op == "-")) {
                if (left->size != right->size || left->rows != right->rows) return mismatch();
                return left;
            }
            auto numeric = [](TypePtr const& type) {
                auto kind = scalar_of(type)->kind;
                return (type->kind == TypeKind::Vector || is_scalar(type->kind)) && kind != TypeKind::Bool;
            };
            if (!numeric(left) || !numeric(right)) return mismatch();
            if (left->kind == TypeKind::Vector && is_scalar(right->kind)) {
                auto scalar = unify(left->element, right);
                if (!scalar) return mismatch();
                return vector_of(left->size, *scalar);
            }
            if (right->kind == TypeKind::Vector && is_scalar(left->kind)) {
                auto scalar = unify(left, right->element);
                if (!scalar) return mismatch();
                return vector_of(right->size, *scalar);
            }
            auto shared = unify(left, right);
            if (!shared) return mismatch();
            return *shared;
        }
        return mismatch();
    }

    Typed value(TypePtr type) { return Typed{std::move(type)}; }

    Typed type_of(ExprId id) {
        Typed typed = type_of_expression(id);
        m_expression_types[id] = typed;
        return typed;
    }

    Typed type_of_expression(ExprId id) {
        Expr const& expr = m_module.expr(id);
        switch (expr.kind) {
            case ExprKind::IntLiteral:
                return value(make(expr.suffix == 'i' ? TypeKind::I32 : expr.suffix == 'u' ? TypeKind::U32
                                                                                          : TypeKind::AbstractInt));
            case ExprKind::FloatLiteral:
                if (expr.suffix == 'h') {
                    fail_at(expr.span, "the type `f16` needs `enable f16;`, which shaders here may not use", "f16");
                }
                return value(make(expr.suffix == 'f' ? TypeKind::F32 : TypeKind::AbstractFloat));
            case ExprKind::BoolLiteral: return value(make(TypeKind::Bool));
            case ExprKind::Ident: return type_of_name(expr);
            case ExprKind::Call: return value(type_of_call(expr));
            case ExprKind::Index: {
                auto base = type_of(expr.operands[0]);
                auto index = load(type_of(expr.operands[1]));
                if (!is_integer_kind(index->kind) && index->kind != TypeKind::Open) {
                    fail_at(m_module.expr(expr.operands[1]).span,
                            fmt::format("an index is `i32` or `u32`, not `{}`", type_text(index)), "not an integer");
                }
                // A constant index is held to the bounds it knows.
                int count = base.type->kind == TypeKind::Array && base.type->size > 0 ? base.type->size
                            : base.type->kind == TypeKind::Vector || base.type->kind == TypeKind::Matrix
                                ? base.type->size
                                : 0;
                if (count > 0) {
                    auto at = constant(expr.operands[1]);
                    if (at && at->is_integer() && (at->integer < 0 || at->integer >= count)) {
                        fail_at(m_module.expr(expr.operands[1]).span,
                                fmt::format("the index {} is out of bounds of `{}`", static_cast<long long>(at->integer),
                                            type_text(base.type)),
                                "out of bounds");
                    }
                }
                TypePtr element;
                switch (base.type->kind) {
                    case TypeKind::Array:
                    case TypeKind::Vector: element = base.type->element; break;
                    case TypeKind::Matrix: element = vector_of(base.type->rows, base.type->element); break;
                    case TypeKind::Open: element = make(TypeKind::Open); break;
                    default:
                        fail_at(expr.span, fmt::format("a `{}` cannot be indexed", type_text(base.type)),
                                "not indexable");
                }
                base.type = element;
                return base;
            }
            case ExprKind::Member: {
                auto base = type_of(expr.operands[0]);
                if (base.type->kind == TypeKind::Pointer) {
                    // Pointers to structures and vectors reach their members directly.
                    base = Typed{base.type->element, true, base.type->space, base.type->writable};
                }
                if (base.type->kind == TypeKind::Struct && base.type->decl == k_builtin_struct) {
                    for (auto const& member : base.type->members) {
                        if (member.name == expr.text) {
                            if (m_typed_function) {
                                m_member_reads[*m_typed_function].insert(base.type->name + "." + expr.text);
                            }
                            base.type = member.type;
                            return base;
                        }
                    }
                    fail_at(expr.span, fmt::format("`{}` has no member `{}`", type_text(base.type), expr.text),
                            "unknown member");
                }
                if (base.type->kind == TypeKind::Struct) {
                    for (auto const& member : m_module.decls[base.type->decl].members) {
                        if (member.name == expr.text) {
                            if (m_typed_function) {
                                m_member_reads[*m_typed_function].insert(m_module.decls[base.type->decl].name + "." +
                                                                         expr.text);
                            }
                            base.type = resolve_type(member.type);
                            return base;
                        }
                    }
                    fail_at(expr.span, fmt::format("`{}` has no member `{}`", type_text(base.type), expr.text),
                            "unknown member");
                }
                if (base.type->kind == TypeKind::Vector) {
                    auto size = swizzle_size(expr.text, base.type->size);
                    if (size == 0) {
                        fail_at(expr.span, fmt::format("`{}` is not a swizzle of `{}`", expr.text,
                                                       type_text(base.type)),
                                "invalid swizzle");
                    }
                    if (size == 1) {
                        base.type = base.type->element;
                        return base;
                    }
                    return value(vector_of(size, base.type->element));
                }
                if (base.type->kind == TypeKind::Open) return value(make(TypeKind::Open));
                fail_at(expr.span, fmt::format("a `{}` has no members", type_text(base.type)), "no members");
            }
            case ExprKind::Unary: {
                auto operand = type_of(expr.operands[0]);
                if (expr.op == "&") {
                    if (!operand.reference) fail_at(expr.span, "`&` takes a variable", "not a variable");
                    auto const& target = m_module.expr(expr.operands[0]);
                    bool component = false;
                    if (target.kind == ExprKind::Member || target.kind == ExprKind::Index) {
                        TypePtr base = m_expression_types[target.operands[0]].type;
                        if (base && base->kind == TypeKind::Pointer) base = base->element;
                        component = base && base->kind == TypeKind::Vector;
                    }
                    if (component) {
                        fail_at(expr.span, "`&` cannot take the address of a vector's component", "vector component");
                    }
                    auto pointer = std::make_shared<Type>();
                    pointer->kind = TypeKind::Pointer;
                    pointer->element = operand.type;
                    pointer->space = operand.space;
                    pointer->writable = operand.writable;
                    return value(pointer);
                }
                if (expr.op == "*") {
                    if (operand.type->kind == TypeKind::Open) return operand;
                    if (operand.type->kind != TypeKind::Pointer) {
                        fail_at(expr.span, fmt::format("`*` takes a pointer, not `{}`", type_text(operand.type)),
                                "not a pointer");
                    }
                    return Typed{operand.type->element, true, operand.type->space, operand.type->writable};
                }
                auto type = operand.type;
                auto scalar = scalar_of(type)->kind;
                bool fits = type->kind == TypeKind::Open ||
                            (expr.op == "!" && scalar == TypeKind::Bool) ||
                            (expr.op == "~" && is_integer_kind(scalar)) ||
                            (expr.op == "-" && (scalar == TypeKind::I32 || scalar == TypeKind::AbstractInt ||
                                                is_float_kind(scalar)));
                if (!fits) {
                    fail_at(expr.span, fmt::format("`{}` does not apply to `{}`", expr.op, type_text(type)),
                            "invalid operand");
                }
                return value(type);
            }
            case ExprKind::Binary: {
                auto left = load(type_of(expr.operands[0]));
                auto right = load(type_of(expr.operands[1]));
                if (expr.op == "&&" || expr.op == "||") {
                    if ((left->kind != TypeKind::Bool && left->kind != TypeKind::Open) ||
                        (right->kind != TypeKind::Bool && right->kind != TypeKind::Open)) {
                        fail_at(expr.span, fmt::format("`{}` takes two `bool` values", expr.op), "not bool");
                    }
                    return value(make(TypeKind::Bool));
                }
                if (expr.op == "==" || expr.op == "!=" || expr.op == "<" || expr.op == ">" || expr.op == "<=" ||
                    expr.op == ">=") {
                    auto shared = unify(left, right);
                    if (!shared || (*shared)->kind == TypeKind::Struct || (*shared)->kind == TypeKind::Array ||
                        (*shared)->kind == TypeKind::Matrix) {
                        fail_at(expr.span, fmt::format("`{}` cannot compare `{}` and `{}`", expr.op, type_text(left),
                                                       type_text(right)),
                                "invalid operands");
                    }
                    if ((*shared)->kind == TypeKind::Vector) return value(vector_of((*shared)->size, make(TypeKind::Bool)));
                    return value(make((*shared)->kind == TypeKind::Open ? TypeKind::Open : TypeKind::Bool));
                }
                return value(arithmetic(expr.op, left, right, expr.span));
            }
        }
        return value(make(TypeKind::Open));
    }

    static int swizzle_size(std::string const& text, int size) {
        if (text.empty() || text.size() > 4) return 0;
        static constexpr std::string_view sets[] = {"xyzw", "rgba"};
        for (auto set : sets) {
            bool all = std::all_of(text.begin(), text.end(), [&](char c) {
                auto at = set.find(c);
                return at != std::string_view::npos && static_cast<int>(at) < size;
            });
            if (all) return static_cast<int>(text.size());
        }
        return 0;
    }

    // The type of a module-scope initialiser, worked out once per declaration: names
    // built of names could otherwise take exponential time.
    TypePtr initialiser_type(Decl const& decl) {
        std::size_t index = static_cast<std::size_t>(&decl - m_module.decls.data());
        if (auto known = m_initialiser_types.find(index); known != m_initialiser_types.end()) return known->second;
        if (decl.value == k_none || !m_typing_constants.insert(decl.name).second) return make(TypeKind::Open);
        TypePtr type;
        {
            ModuleScope scope(*this);
            type = load(type_of(decl.value));
        }
        m_typing_constants.erase(decl.name);
        m_initialiser_types.emplace(index, type);
        return type;
    }

    Typed type_of_name(Expr const& expr) {
        if (Local const* local = find_local(expr.text)) return local->typed;
        if (Decl const* decl = global_decl(expr.text)) {
            switch (decl->kind) {
                case DeclKind::Var: {
                    std::string space = address_space(*decl);
                    bool writable = space != "uniform" && space != "handle" &&
                                    !(space == "storage" &&
                                      (decl->var_templates.size() < 2 || ident_text(decl->var_templates[1]) == "read"));
                    TypePtr type = decl->type != k_none ? resolve_type(decl->type)
                                                        : concretize(initialiser_type(*decl));
                    if (space == "handle") return value(type);
                    return Typed{type, true, space, writable};
                }
                case DeclKind::Const:
                case DeclKind::Override:
                    if (decl->type != k_none) return value(resolve_type(decl->type));
                    return value(decl->kind == DeclKind::Override ? concretize(initialiser_type(*decl))
                                                                  : initialiser_type(*decl));
                default:
                    fail_at(expr.span, fmt::format("`{}` is not a value", expr.text), "not a value");
            }
        }
        // Predeclared values: the ray-query constants.
        if (expr.text.starts_with("RAY_")) return value(make(TypeKind::U32));
        fail_at(expr.span, fmt::format("`{}` is not a value", expr.text), "not a value");
    }

    bool names_type(Expr const& callee) const {
        if (find_local(callee.text)) return false;
        if (Decl const* decl = global_decl(callee.text)) {
            return decl->kind == DeclKind::Struct || decl->kind == DeclKind::Alias;
        }
        return is_predeclared_type(callee.text) || callee.text == "RayDesc";
    }

    TypePtr type_of_call(Expr const& call) {
        Expr const& callee = m_module.expr(call.callee);
        std::vector<Typed> arguments;
        for (ExprId argument : call.operands) arguments.push_back(type_of(argument));
        if (names_type(callee)) {
            return construct(call, callee, arguments);
        }
        if (Decl const* decl = global_decl(callee.text); decl && decl->kind == DeclKind::Function) {
            if (arguments.size() != decl->parameters.size()) {
                fail_at(call.span, fmt::format("`{}` takes {} arguments, not {}", callee.text, decl->parameters.size(),
                                               arguments.size()),
                        "wrong argument count");
            }
            for (std::size_t index = 0; index < arguments.size(); ++index) {
                auto expected = resolve_type(decl->parameters[index].type);
                if (!converts(load(arguments[index]), expected)) {
                    fail_at(m_module.expr(call.operands[index]).span,
                            fmt::format("argument {} of `{}` takes a `{}`, not a `{}`", index + 1, callee.text,
                                        type_text(expected), type_text(load(arguments[index]))),
                            "wrong argument type");
                }
            }
            return resolve_type(decl->type);
        }
        if (Decl const* decl = global_decl(callee.text)) {
            fail_at(callee.span, fmt::format("`{}` is not a function", decl->name), "not a function");
        }
        return builtin_result(call, callee, arguments);
    }

    TypePtr construct(Expr const& call, Expr const& callee, std::vector<Typed> const& arguments) {
        TypePtr type = resolve_type(call.callee);
        if (type->kind == TypeKind::Vector && (!callee.has_template_list && callee.text.size() == 4)) {
            // `vec3(...)` takes its component type from its arguments.
            TypePtr scalar = make(TypeKind::AbstractInt);
            for (auto const& argument : arguments) {
                auto unified = unify(scalar, scalar_of(load(argument)));
                scalar = unified ? *unified : scalar_of(load(argument));
            }
            type = vector_of(type->size, arguments.empty() ? make(TypeKind::AbstractInt) : scalar);
        }
        if (type->kind == TypeKind::Array && callee.templates.empty()) {
            auto array = std::make_shared<Type>();
            array->kind = TypeKind::Array;
            array->size = static_cast<int>(arguments.size());
            array->element = arguments.empty() ? make(TypeKind::Open) : concretize(load(arguments[0]));
            type = array;
        }
        if (type->kind == TypeKind::Struct && type->decl == k_builtin_struct) {
            auto const& members = type->members;
            if (!arguments.empty() && arguments.size() != members.size()) {
                fail_at(call.span, fmt::format("`{}` has {} members, not {}", type_text(type), members.size(),
                                               arguments.size()),
                        "wrong member count");
            }
            for (std::size_t index = 0; index < arguments.size(); ++index) {
                if (!converts(load(arguments[index]), members[index].type)) {
                    fail_at(m_module.expr(call.operands[index]).span,
                            fmt::format("the member `{}` of `{}` takes a `{}`, not a `{}`", members[index].name,
                                        type_text(type), type_text(members[index].type),
                                        type_text(load(arguments[index]))),
                            "wrong member type");
                }
            }
        } else if (type->kind == TypeKind::Struct) {
            auto const& members = m_module.decls[type->decl].members;
            if (!arguments.empty() && arguments.size() != members.size()) {
                fail_at(call.span, fmt::format("`{}` has {} members, not {}", type_text(type), members.size(),
                                               arguments.size()),
                        "wrong member count");
            }
            for (std::size_t index = 0; index < arguments.size(); ++index) {
                auto expected = resolve_type(members[index].type);
                if (!converts(load(arguments[index]), expected)) {
                    fail_at(m_module.expr(call.operands[index]).span,
                            fmt::format("the member `{}` of `{}` takes a `{}`, not a `{}`", members[index].name,
                                        type_text(type), type_text(expected), type_text(load(arguments[index]))),
                            "wrong member type");
                }
            }
        }
        if (is_scalar(type->kind) && arguments.size() > 1) {
            fail_at(call.span, fmt::format("`{}` takes one value", type_text(type)), "too many values");
        }
        return type;
    }

    // ---- builtin functions: their overloads ----
    //
    // Every builtin is held to its argument count and to the types its overloads take;
    // an abstract number converts where a concrete type is expected. The texture
    // builtins also hold to the kind of texture they are given.

    // The argument counts of the builtins whose count does not depend on a texture.
    static std::pair<int, int> builtin_arity(std::string_view name) {
        static constexpr std::pair<std::string_view, int> counts[] = {
            {"abs", 1}, {"acos", 1}, {"acosh", 1}, {"all", 1}, {"any", 1}, {"arrayLength", 1}, {"asin", 1},
            {"asinh", 1}, {"atan", 1}, {"atan2", 2}, {"atanh", 1}, {"atomicAdd", 2}, {"atomicAnd", 2},
            {"atomicCompareExchangeWeak", 3}, {"atomicExchange", 2}, {"atomicLoad", 1}, {"atomicMax", 2},
            {"atomicMin", 2}, {"atomicOr", 2}, {"atomicStore", 2}, {"atomicSub", 2}, {"atomicXor", 2},
            {"bitcast", 1}, {"ceil", 1}, {"clamp", 3}, {"cos", 1}, {"cosh", 1}, {"countLeadingZeros", 1},
            {"countOneBits", 1}, {"countTrailingZeros", 1}, {"cross", 2}, {"degrees", 1}, {"determinant", 1},
            {"distance", 2}, {"dot", 2}, {"dot4I8Packed", 2}, {"dot4U8Packed", 2}, {"dpdx", 1}, {"dpdxCoarse", 1},
            {"dpdxFine", 1}, {"dpdy", 1}, {"dpdyCoarse", 1}, {"dpdyFine", 1}, {"exp", 1}, {"exp2", 1},
            {"extractBits", 3}, {"faceForward", 3}, {"firstLeadingBit", 1}, {"firstTrailingBit", 1}, {"floor", 1},
            {"fma", 3}, {"fract", 1}, {"frexp", 1}, {"fwidth", 1}, {"fwidthCoarse", 1}, {"fwidthFine", 1},
            {"insertBits", 4}, {"inverseSqrt", 1}, {"ldexp", 2}, {"length", 1}, {"log", 1}, {"log2", 1},
            {"max", 2}, {"min", 2}, {"mix", 3}, {"modf", 1}, {"normalize", 1}, {"pack2x16float", 1},
            {"pack2x16snorm", 1}, {"pack2x16unorm", 1}, {"pack4x8snorm", 1}, {"pack4x8unorm", 1},
            {"pack4xI8", 1}, {"pack4xI8Clamp", 1}, {"pack4xU8", 1}, {"pack4xU8Clamp", 1}, {"pow", 2},
            {"quantizeToF16", 1}, {"radians", 1}, {"reflect", 2}, {"refract", 3}, {"reverseBits", 1},
            {"round", 1}, {"saturate", 1}, {"select", 3}, {"sign", 1}, {"sin", 1}, {"sinh", 1},
            {"smoothstep", 3}, {"sqrt", 1}, {"step", 2}, {"storageBarrier", 0}, {"tan", 1}, {"tanh", 1},
            {"textureBarrier", 0}, {"transpose", 1}, {"trunc", 1}, {"unpack2x16float", 1},
            {"unpack2x16snorm", 1}, {"unpack2x16unorm", 1}, {"unpack4x8snorm", 1}, {"unpack4x8unorm", 1},
            {"unpack4xI8", 1}, {"unpack4xU8", 1}, {"workgroupBarrier", 0}, {"workgroupUniformLoad", 1},
            {"rayQueryInitialize", 3}, {"rayQueryProceed", 1}, {"rayQueryConfirmIntersection", 1},
            {"rayQueryTerminate", 1}, {"rayQueryGenerateIntersection", 2},
            {"rayQueryGetCandidateIntersection", 1}, {"rayQueryGetCommittedIntersection", 1},
        };
        for (auto const& [builtin, count] : counts) {
            if (builtin == name) return {count, count};
        }
        return {-1, -1};
    }

    // `what` names the builtin as the message begins: "`pow`", "`textureLoad` of a `texture_2d<f32>`".
    [[noreturn]] void wrong_argument(Expr const& call, std::size_t index, std::string_view name,
                                     std::string_view wanted, TypePtr const& given) {
        Span span = index < call.operands.size() ? m_module.expr(call.operands[index]).span : call.span;
        std::string what = name.starts_with("`") ? std::string(name) : fmt::format("`{}`", name);
        fail_at(span, fmt::format("{} takes {}, not `{}`", what, wanted, type_text(given)), "wrong argument");
    }

    // An abstract integer constant given where a concrete integer type is taken must
    // fit in it.
    void abstract_fits(ExprId argument, TypePtr const& abstract_type, TypePtr const& target) {
        if (scalar_of(abstract_type)->kind != TypeKind::AbstractInt) return;
        TypeKind kind = scalar_of(target)->kind;
        if (kind != TypeKind::U32 && kind != TypeKind::I32) return;
        auto value = constant(argument);
        if (!value || !value->is_integer() || in_range(kind == TypeKind::U32 ? ValueKind::U32 : ValueKind::I32, value->integer)) {
            return;
        }
        fail_at(m_module.expr(argument).span, fmt::format("the abstract integer {} does not fit in `{}`",
                                                          static_cast<long long>(value->integer), type_text(target)),
                "out of range");
    }

    TypePtr builtin_result(Expr const& call, Expr const& callee, std::vector<Typed> const& arguments) {
        // A view: the name is compared with dozens of literals, each then a length test
        // and a compare of known size rather than a measure of the literal first.
        std::string_view const name = callee.text;
        auto [least, most] = builtin_arity(name);
        int given = static_cast<int>(arguments.size());
        if (least >= 0 && (given < least || given > most)) {
            fail_at(call.span, fmt::format("`{}` takes {} argument{}, not {}", name, least, least == 1 ? "" : "s", given),
                    "wrong argument count");
        }
        auto argument = [&](std::size_t index) -> TypePtr {
            if (index >= arguments.size()) {
                fail_at(call.span, fmt::format("`{}` needs at least {} arguments", name, index + 1),
                        "missing argument");
            }
            return load(arguments[index]);
        };
        auto float_kind = [](TypePtr const& type) { return is_float_kind(scalar_of(type)->kind); };
        auto scalar_or_vector = [](TypePtr const& type) {
            return type->kind == TypeKind::Vector || is_scalar(type->kind);
        };
        // An abstract integer where floats are taken is an abstract float.
        auto as_float = [&](TypePtr const& type) -> TypePtr {
            if (scalar_of(type)->kind != TypeKind::AbstractInt) return type;
            return type->kind == TypeKind::Vector ? vector_of(type->size, make(TypeKind::AbstractFloat))
                                                  : make(TypeKind::AbstractFloat);
        };
        // The type several arguments share, or the arguments differ.
        auto shared = [&](std::initializer_list<std::size_t> indices) {
            TypePtr result;
            for (std::size_t index : indices) {
                TypePtr next = argument(index);
                if (!result) {
                    result = next;
                    continue;
                }
                auto unified = unify(result, next);
                if (!unified) {
                    fail_at(call.span, fmt::format("the arguments of `{}` differ: `{}` and `{}`", name,
                                                   type_text(result), type_text(next)),
                            "mismatched arguments");
                }
                result = *unified;
            }
            for (std::size_t index : indices) abstract_fits(call.operands[index], argument(index), result);
            return result;
        };
        // That an argument converts to a type.
        auto expect = [&](std::size_t index, TypePtr const& wanted) {
            TypePtr type = argument(index);
            if (!converts(type, wanted)) wrong_argument(call, index, name, "`" + type_text(wanted) + "`", type);
            abstract_fits(call.operands[index], type, wanted);
        };
        if (name == "bitcast") {
            if (callee.templates.size() != 1) fail_at(call.span, "`bitcast` takes one type in its template list");
            TypePtr to = resolve_type(callee.templates[0]);
            TypePtr from = argument(0);
            auto width = [&](TypePtr const& type) {
                return type->kind == TypeKind::Vector ? type->size : is_scalar(type->kind) ? 1 : 0;
            };
            bool numeric = scalar_or_vector(from) && scalar_of(from)->kind != TypeKind::Bool &&
                           scalar_or_vector(to) && scalar_of(to)->kind != TypeKind::Bool;
            if (from->kind != TypeKind::Open && (!numeric || width(from) != width(to))) {
                wrong_argument(call, 0, name, fmt::format("a value as wide as `{}`", type_text(to)), from);
            }
            return to;
        }
        static constexpr std::string_view floating[] = {
            "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "cos", "cosh", "degrees", "exp",
            "exp2", "floor", "fract", "inverseSqrt", "log", "log2", "pow", "radians", "round", "sin", "sinh",
            "sqrt", "tan", "tanh", "trunc", "fma", "mix", "smoothstep", "step", "saturate", "quantizeToF16",
            "dpdx", "dpdxCoarse", "dpdxFine", "dpdy", "dpdyCoarse", "dpdyFine", "fwidth", "fwidthCoarse",
            "fwidthFine", "normalize", "reflect", "faceForward", "cross"};
        static constexpr std::string_view integral[] = {"countLeadingZeros", "countOneBits", "countTrailingZeros",
                                                        "firstLeadingBit", "firstTrailingBit", "reverseBits"};
        bool is_floating = std::find(std::begin(floating), std::end(floating), name) != std::end(floating);
        bool is_integral = std::find(std::begin(integral), std::end(integral), name) != std::end(integral);
        if (is_floating || is_integral || name == "abs" || name == "max" || name == "min" || name == "clamp" ||
            name == "sign") {
            std::size_t count = static_cast<std::size_t>(builtin_arity(name).first);
            TypePtr result = argument(0);
            if (name == "mix" && argument(2)->kind != TypeKind::Vector && result->kind == TypeKind::Vector) {
                result = shared({0, 1});
                expect(2, scalar_of(as_float(result)));
            } else {
                result = count == 1 ? result : count == 2 ? shared({0, 1}) : shared({0, 1, 2});
            }
            if (result->kind == TypeKind::Open) return result;
            TypeKind scalar = scalar_of(result)->kind;
            bool fits = scalar_or_vector(result) && scalar != TypeKind::Bool;
            if (is_floating) fits = fits && (is_float_kind(scalar) || scalar == TypeKind::AbstractInt);
            if (is_integral) fits = fits && is_integer_kind(scalar);
            if (name == "sign") fits = fits && scalar != TypeKind::U32;
            if ((name == "normalize" || name == "reflect" || name == "faceForward") && result->kind != TypeKind::Vector) {
                fits = false;
            }
            if (name == "cross" && (result->kind != TypeKind::Vector || result->size != 3)) fits = false;
            if (name == "quantizeToF16" && scalar == TypeKind::AbstractFloat) fits = true;
            if (!fits) {
                wrong_argument(call, 0, name,
                               is_integral ? "an integer scalar or vector"
                               : is_floating ? (name == "cross" ? "a `vec3` of floats" : "a float scalar or vector")
                                             : "a numeric scalar or vector",
                               result);
            }
            return is_floating ? as_float(result) : result;
        }
        if (name == "ldexp") {
            TypePtr value = as_float(argument(0));
            if (!scalar_or_vector(value) || !float_kind(value)) wrong_argument(call, 0, name, "a float scalar or vector", value);
            TypePtr exponent = argument(1);
            bool fits = scalar_or_vector(exponent) && (scalar_of(exponent)->kind == TypeKind::I32 ||
                                                      scalar_of(exponent)->kind == TypeKind::AbstractInt) &&
                        (exponent->kind == TypeKind::Vector ? exponent->size : 1) ==
                            (value->kind == TypeKind::Vector ? value->size : 1);
            if (!fits) wrong_argument(call, 1, name, "an `i32` exponent of the value's shape", exponent);
            return value;
        }
        if (name == "extractBits" || name == "insertBits") {
            TypePtr value = name == "insertBits" ? shared({0, 1}) : argument(0);
            if (!scalar_or_vector(value) || !is_integer_kind(scalar_of(value)->kind)) {
                wrong_argument(call, 0, name, "an integer scalar or vector", value);
            }
            std::size_t first = name == "insertBits" ? 2 : 1;
            expect(first, make(TypeKind::U32));
            expect(first + 1, make(TypeKind::U32));
            return value;
        }
        if (name == "refract") {
            TypePtr value = as_float(shared({0, 1}));
            if (value->kind != TypeKind::Vector || !float_kind(value)) {
                wrong_argument(call, 0, name, "a vector of floats", value);
            }
            expect(2, scalar_of(value));
            return value;
        }
        if (name == "length" || name == "distance") {
            TypePtr value = as_float(name == "distance" ? shared({0, 1}) : argument(0));
            if (!scalar_or_vector(value) || !float_kind(value)) wrong_argument(call, 0, name, "a float scalar or vector", value);
            return scalar_of(value);
        }
        if (name == "determinant" || name == "transpose") {
            TypePtr matrix = argument(0);
            bool fits = matrix->kind == TypeKind::Matrix && (name == "transpose" || matrix->size == matrix->rows);
            if (!fits && matrix->kind != TypeKind::Open) {
                wrong_argument(call, 0, name, name == "determinant" ? "a square matrix" : "a matrix", matrix);
            }
            if (name == "determinant") return matrix->kind == TypeKind::Matrix ? matrix->element : make(TypeKind::Open);
            auto transposed = std::make_shared<Type>(*matrix);
            std::swap(transposed->size, transposed->rows);
            return transposed;
        }
        if (name == "dot") {
            auto unified = shared({0, 1});
            if (unified->kind != TypeKind::Vector || scalar_of(unified)->kind == TypeKind::Bool) {
                wrong_argument(call, 0, name, "two numeric vectors of one type", unified);
            }
            return unified->element;
        }
        if (name == "all" || name == "any") {
            TypePtr value = argument(0);
            if (!scalar_or_vector(value) || scalar_of(value)->kind != TypeKind::Bool) {
                wrong_argument(call, 0, name, "a `bool` or a vector of `bool`", value);
            }
            return make(TypeKind::Bool);
        }
        if (name == "select") {
            TypePtr value = shared({0, 1});
            if (!scalar_or_vector(value) && value->kind != TypeKind::Open) {
                wrong_argument(call, 0, name, "scalars or vectors", value);
            }
            TypePtr condition = argument(2);
            bool fits = condition->kind == TypeKind::Bool ||
                        (condition->kind == TypeKind::Vector && condition->element->kind == TypeKind::Bool &&
                         value->kind == TypeKind::Vector && condition->size == value->size);
            if (!fits && condition->kind != TypeKind::Open) {
                wrong_argument(call, 2, name, "a `bool` condition, or a vector of them as wide as the values", condition);
            }
            return value;
        }
        if (name == "arrayLength") {
            TypePtr pointer = argument(0);
            bool fits = pointer->kind == TypeKind::Pointer && pointer->element->kind == TypeKind::Array &&
                        pointer->element->size == 0;
            if (!fits && pointer->kind != TypeKind::Open) {
                wrong_argument(call, 0, name, "a pointer to a runtime-sized array", pointer);
            }
            return make(TypeKind::U32);
        }
        if (name.starts_with("atomic")) {
            auto pointer = argument(0);
            if (pointer->kind == TypeKind::Pointer && pointer->element->kind == TypeKind::Atomic) {
                TypePtr scalar = pointer->element->element;
                std::size_t values = static_cast<std::size_t>(builtin_arity(name).first);
                for (std::size_t i = 1; i < values; ++i) expect(i, scalar);
                if (name == "atomicStore") return make(TypeKind::Void);
                if (name == "atomicCompareExchangeWeak") {
                    return builtin_struct("__atomic_compare_exchange_result_" + type_text(scalar),
                                          {{"old_value", scalar}, {"exchanged", make(TypeKind::Bool)}});
                }
                return scalar;
            }
            if (pointer->kind != TypeKind::Open) {
                fail_at(call.span, fmt::format("`{}` takes a pointer to an atomic", name), "not an atomic pointer");
            }
            return make(TypeKind::Open);
        }
        if (name == "workgroupUniformLoad") {
            auto pointer = argument(0);
            if (pointer->kind != TypeKind::Pointer || pointer->space != "workgroup") {
                if (pointer->kind != TypeKind::Open) wrong_argument(call, 0, name, "a pointer into `workgroup` memory", pointer);
                return make(TypeKind::Open);
            }
            return pointer->element;
        }
        if (is_barrier_function(name)) return make(TypeKind::Void);
        if (name.starts_with("pack") || name.starts_with("unpack") || name.starts_with("dot4")) {
            TypePtr f32 = make(TypeKind::F32), u32 = make(TypeKind::U32), i32 = make(TypeKind::I32);
            if (name.starts_with("unpack")) {
                expect(0, u32);
                if (name == "unpack4xI8") return vector_of(4, i32);
                if (name == "unpack4xU8") return vector_of(4, u32);
                return vector_of(name.starts_with("unpack2x") ? 2 : 4, f32);
            }
            if (name.starts_with("dot4")) {
                expect(0, u32);
                expect(1, u32);
                return name == "dot4I8Packed" ? i32 : u32;
            }
            TypePtr operand = name.starts_with("pack4xI8") ? vector_of(4, i32)
                              : name.starts_with("pack4xU8") ? vector_of(4, u32)
                              : vector_of(name.starts_with("pack2x") ? 2 : 4, f32);
            expect(0, operand);
            return u32;
        }
        if (name == "frexp" || name == "modf") {
            auto value = as_float(argument(0));
            auto scalar = scalar_of(value)->kind;
            if (!is_float_kind(scalar) || !scalar_or_vector(value)) {
                fail_at(call.span, fmt::format("`{}` takes a floating-point scalar or vector, not `{}`", name,
                                               type_text(value)),
                        "invalid argument");
            }
            std::string shape = value->kind == TypeKind::Vector ? fmt::format("vec{}_", value->size) : "";
            std::string suffix = scalar == TypeKind::F32 ? "f32" : "abstract";
            if (name == "modf") {
                return builtin_struct("__modf_result_" + shape + suffix, {{"fract", value}, {"whole", value}});
            }
            TypePtr exponent = make(scalar == TypeKind::F32 ? TypeKind::I32 : TypeKind::AbstractInt);
            if (value->kind == TypeKind::Vector) exponent = vector_of(value->size, exponent);
            return builtin_struct("__frexp_result_" + shape + suffix, {{"fract", value}, {"exp", exponent}});
        }
        if (name.starts_with("texture")) return texture_result(call, name, arguments);
        if (name.starts_with("rayQuery")) {
            TypePtr query = argument(0);
            bool fits = query->kind == TypeKind::Pointer && query->element->kind == TypeKind::Handle &&
                        query->element->name == "ray_query";
            if (!fits && query->kind != TypeKind::Open) wrong_argument(call, 0, name, "a pointer to a `ray_query`", query);
            if (name == "rayQueryInitialize") {
                TypePtr structure = argument(1);
                if (structure->kind != TypeKind::Handle || structure->name != "acceleration_structure") {
                    wrong_argument(call, 1, name, "an `acceleration_structure`", structure);
                }
                expect(2, ray_desc_type());
            }
            if (name == "rayQueryGenerateIntersection") expect(1, make(TypeKind::F32));
            if (name == "rayQueryProceed") return make(TypeKind::Bool);
            if (name == "rayQueryGetCandidateIntersection" || name == "rayQueryGetCommittedIntersection") {
                return ray_intersection_type();
            }
            return make(TypeKind::Void);
        }
        return make(TypeKind::Open);
    }

    // The texture builtins: the texture's kind decides the arguments that follow it.
    TypePtr texture_result(Expr const& call, std::string_view name, std::vector<Typed> const& arguments) {
        auto argument = [&](std::size_t index) { return load(arguments[index]); };
        std::size_t at = 0;
        // textureGather's component comes first for textures that are not depth textures.
        bool component = name == "textureGather" && !arguments.empty() && argument(0)->kind != TypeKind::Texture;
        if (component) {
            TypePtr kind = argument(0);
            if (!is_integer_kind(kind->kind)) wrong_argument(call, 0, name, "a component index (`i32` or `u32`)", kind);
            auto value = constant(call.operands[0]);
            if (!value || !value->is_integer() || value->integer < 0 || value->integer > 3) {
                fail_at(m_module.expr(call.operands[0]).span, "`textureGather`'s component is a constant from 0 to 3",
                        "not a component");
            }
            at = 1;
        }
        if (arguments.size() <= at) {
            fail_at(call.span, fmt::format("`{}` takes a texture", name), "missing texture");
        }
        TypePtr texture = argument(at);
        if (texture->kind != TypeKind::Texture) {
            if (texture->kind == TypeKind::Open) return texture;
            wrong_argument(call, at, name, "a texture", texture);
        }
        std::string_view kind = texture->name;
        bool storage = kind.starts_with("texture_storage");
        bool depth = kind.starts_with("texture_depth");
        bool multisampled = kind.find("multisampled") != std::string_view::npos;
        bool external = kind == "texture_external";
        bool arrayed = kind.ends_with("_array");
        bool cube = kind.find("cube") != std::string_view::npos;
        int dimensions = kind.find("1d") != std::string_view::npos                    ? 1
                         : kind.find("3d") != std::string_view::npos || cube ? 3
                                                                             : 2;
        bool sampled = !storage && !multisampled && !external;
        ++at;
        TypePtr f32 = make(TypeKind::F32), i32 = make(TypeKind::I32), u32 = make(TypeKind::U32);
        auto shape = [&](TypePtr const& scalar) { return dimensions == 1 ? scalar : vector_of(dimensions, scalar); };
        // The arguments from `at` on: each checked against what this kind of texture takes.
        std::vector<std::pair<std::string, std::function<bool(TypePtr const&)>>> wanted;
        auto take = [&](std::string what, std::function<bool(TypePtr const&)> fits) {
            wanted.emplace_back(std::move(what), std::move(fits));
        };
        auto exactly = [&](TypePtr type) {
            return [this, type](TypePtr const& given) { return converts(given, type); };
        };
        auto integer_of = [&](int size) {
            return [size](TypePtr const& given) {
                TypeKind scalar = scalar_of(given)->kind;
                int width = given->kind == TypeKind::Vector ? given->size : is_scalar(given->kind) ? 1 : 0;
                return width == size && is_integer_kind(scalar);
            };
        };
        auto sampler = [&](char const* type_name) {
            take(fmt::format("a `{}`", type_name), [type_name](TypePtr const& given) {
                return given->kind == TypeKind::Sampler && given->name == type_name;
            });
        };
        auto coordinates = [&]() { take(fmt::format("`{}` coordinates", type_text(shape(f32))), exactly(shape(f32))); };
        auto layer = [&]() {
            if (arrayed) take("an array index (`i32` or `u32`)", integer_of(1));
        };
        auto refuse_kind = [&](std::string_view wants) { wrong_argument(call, at - 1, name, wants, texture); };
        bool offset_allowed = !cube && dimensions >= 2;
        std::size_t optional_offset = 0;
        if (name == "textureSample" || name == "textureSampleBias" || name == "textureSampleGrad" ||
            name == "textureSampleLevel") {
            bool depth_allowed = name == "textureSample" || name == "textureSampleLevel";
            if (!sampled || (depth && !depth_allowed) || (!depth && scalar_of(texture->element)->kind != TypeKind::F32) ||
                (depth && dimensions == 1)) {
                refuse_kind(depth_allowed ? "a sampled texture of floats or a depth texture" : "a sampled texture of floats");
            }
            sampler("sampler");
            coordinates();
            layer();
            if (name == "textureSampleBias") take("an `f32` bias", exactly(f32));
            if (name == "textureSampleGrad") {
                take(fmt::format("`{}` derivatives", type_text(shape(f32))), exactly(shape(f32)));
                take(fmt::format("`{}` derivatives", type_text(shape(f32))), exactly(shape(f32)));
            }
            if (name == "textureSampleLevel") {
                if (depth) take("an integer level", integer_of(1));
                else take("an `f32` level", exactly(f32));
            }
            if (offset_allowed) optional_offset = 1;
        } else if (name == "textureSampleCompare" || name == "textureSampleCompareLevel" ||
                   name == "textureGatherCompare") {
            if (!depth || multisampled || (name == "textureGatherCompare" && dimensions == 3 && !cube)) {
                refuse_kind("a depth texture");
            }
            sampler("sampler_comparison");
            coordinates();
            layer();
            take("an `f32` depth reference", exactly(f32));
            if (offset_allowed) optional_offset = 1;
        } else if (name == "textureGather") {
            if (!sampled || dimensions != (cube ? 3 : 2) || (!depth && !component)) {
                refuse_kind(component || depth ? "a 2D or cube texture" : "a component and then a texture");
            }
            if (depth && component) {
                fail_at(m_module.expr(call.operands[0]).span, "`textureGather` of a depth texture takes no component",
                        "component");
            }
            sampler("sampler");
            coordinates();
            layer();
            if (offset_allowed) optional_offset = 1;
        } else if (name == "textureSampleBaseClampToEdge") {
            if (!(external || kind == "texture_2d") || (!external && scalar_of(texture->element)->kind != TypeKind::F32)) {
                refuse_kind("a `texture_2d<f32>` or `texture_external`");
            }
            sampler("sampler");
            take("`vec2<f32>` coordinates", exactly(vector_of(2, f32)));
        } else if (name == "textureLoad") {
            if (storage && texture->access == "write") refuse_kind("a texture it may read");
            take(fmt::format("integer coordinates of {} component{}", dimensions, dimensions == 1 ? "" : "s"),
                 integer_of(dimensions));
            layer();
            if (multisampled) take("an integer sample index", integer_of(1));
            else if (sampled) take("an integer level", integer_of(1));
        } else if (name == "textureStore") {
            if (!storage || texture->access == "read") refuse_kind("a storage texture with write access");
            take(fmt::format("integer coordinates of {} component{}", dimensions, dimensions == 1 ? "" : "s"),
                 integer_of(dimensions));
            layer();
            take(fmt::format("a `{}` texel", type_text(vector_of(4, texture->element))),
                 exactly(vector_of(4, texture->element)));
        } else if (name == "textureDimensions") {
            if (sampled) {
                optional_offset = 1;  // an optional level
                take("an integer level", integer_of(1));
            }
        } else if (name == "textureNumLayers") {
            if (!arrayed) refuse_kind("an array texture");
        } else if (name == "textureNumLevels") {
            if (!sampled) refuse_kind("a sampled or depth texture");
        } else if (name == "textureNumSamples") {
            if (!multisampled) refuse_kind("a multisampled texture");
        }
        if (name != "textureDimensions" && optional_offset) {
            TypePtr offset = shape(i32);
            take(fmt::format("a constant `{}` offset", type_text(offset)), exactly(offset));
        }
        std::size_t most = at + wanted.size();
        std::size_t least = most - optional_offset;
        if (arguments.size() < least || arguments.size() > most) {
            std::string count = least == most ? std::to_string(least) : fmt::format("{} to {}", least, most);
            fail_at(call.span, fmt::format("`{}` of a `{}` takes {} arguments, not {}", name, type_text(texture), count,
                                           arguments.size()),
                    "wrong argument count");
        }
        for (std::size_t i = at; i < arguments.size(); ++i) {
            auto const& [what, fits] = wanted[i - at];
            TypePtr given = argument(i);
            if (given->kind != TypeKind::Open && !fits(given)) {
                wrong_argument(call, i, fmt::format("`{}` of a `{}`", name, type_text(texture)), what, given);
            }
        }
        if (optional_offset && name != "textureDimensions" && arguments.size() == most) {
            ExprId offset = call.operands[most - 1];
            if (runtime_name(offset) != k_none) {
                fail_at(m_module.expr(offset).span, fmt::format("`{}`'s offset is a constant expression", name),
                        "not constant");
            }
        }
        if (name == "textureDimensions") {
            return dimensions == 1 ? u32 : vector_of(cube ? 2 : dimensions, u32);
        }
        if (name == "textureNumLayers" || name == "textureNumLevels" || name == "textureNumSamples") return u32;
        if (name == "textureStore") return make(TypeKind::Void);
        if (name.find("Compare") != std::string::npos && name.starts_with("textureSample")) return f32;
        if (name.starts_with("textureGather")) return vector_of(4, depth ? f32 : texture->element);
        if (depth) return f32;
        return vector_of(4, external ? f32 : texture->element);
    }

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

std::uint32_t round_up(std::uint32_t value, std::uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

std::optional<std::vector<MemberLayout>> members_layout(Module const& module, Decl const& decl, int depth) {
    std::vector<MemberLayout> members;
    std::uint32_t offset = 0;
    for (auto const& member : decl.members) {
        auto layout = type_layout(module, member.type, depth + 1);
        if (!layout) return std::nullopt;
        std::uint32_t alignment = layout->alignment;
        std::uint32_t size = layout->size;
        for (auto const& attribute : member.attributes) {
            auto const& argument = attribute.arguments.empty() ? nullptr : &module.expr(attribute.arguments[0]);
            if (argument == nullptr || argument->kind != ExprKind::IntLiteral) continue;
            auto value = static_cast<std::uint32_t>(std::strtoul(argument->text.c_str(), nullptr, 0));
            if (attribute.name == "align" && value > 0) alignment = value;
            if (attribute.name == "size") size = value;
        }
        offset = round_up(offset, alignment);
        members.push_back(MemberLayout{member.name, offset, size, alignment});
        offset += size;
    }
    return members;
}

std::optional<Layout> type_layout(Module const& module, ExprId type, int depth) {
    if (type == k_none || depth > 64) return std::nullopt;
    Expr const& expr = module.expr(type);
    if (expr.kind != ExprKind::Ident) return std::nullopt;
    std::string name = type_name_with(module, type, nullptr);
    if (name == "f32" || name == "i32" || name == "u32" || name == "atomic<u32>" || name == "atomic<i32>") {
        return Layout{4, 4};
    }
    for (auto const& decl : module.decls) {
        if (decl.kind == DeclKind::Struct && decl.name == name) {
            auto members = members_layout(module, decl, depth);
            if (!members || members->empty()) return std::nullopt;
            std::uint32_t alignment = 1;
            for (auto const& member : *members) alignment = std::max(alignment, member.alignment);
            return Layout{round_up(members->back().offset + members->back().size, alignment), alignment};
        }
    }
    auto scalar_ok = [](std::string_view text) { return text.ends_with("<f32>") || text.ends_with("<i32>") ||
                                                        text.ends_with("<u32>"); };
    if (name.starts_with("vec") && name.size() > 3 && scalar_ok(name)) {
        int count = name[3] - '0';
        return Layout{static_cast<std::uint32_t>(count * 4), count == 2 ? 8u : 16u};
    }
    if (name.starts_with("mat") && name.size() > 5 && scalar_ok(name)) {
        std::uint32_t columns = static_cast<std::uint32_t>(name[3] - '0');
        std::uint32_t rows = static_cast<std::uint32_t>(name[5] - '0');
        std::uint32_t alignment = rows == 2 ? 8 : 16;
        return Layout{columns * round_up(rows * 4, alignment), alignment};
    }
    if (expr.text == "array" && !expr.templates.empty()) {
        auto element = type_layout(module, expr.templates[0], depth + 1);
        if (!element) return std::nullopt;
        std::uint32_t stride = round_up(element->size, element->alignment);
        if (expr.templates.size() < 2) return Layout{stride, element->alignment};  // runtime-sized: one element
        Expr const& count = module.expr(expr.templates[1]);
        if (count.kind != ExprKind::IntLiteral) return std::nullopt;
        auto value = std::strtoull(count.text.c_str(), nullptr, 0);
        if (value == 0 || value > (1u << 24)) return std::nullopt;
        return Layout{static_cast<std::uint32_t>(stride * value), element->alignment};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<MemberLayout>> struct_layout(Module const& module, std::string_view name) {
    for (auto const& decl : module.decls) {
        if (decl.kind == DeclKind::Struct && decl.name == name) return members_layout(module, decl, 0);
    }
    return std::nullopt;
}

FunctionInfo const* ModuleInfo::function(std::string_view name) const {
    for (auto const& function : functions) {
        if (function.name == name) return &function;
    }
    return nullptr;
}

Result<ModuleInfo, Error> validate_module(Module const& module, Capabilities capabilities) {
    try {
        auto info = Validator(module, capabilities).run();
        if (auto uniform = check_uniformity(module); !uniform) return tl::unexpected(std::move(uniform.error()));
        return info;
    } catch (CheckFailure& failure) {
        return tl::unexpected(std::move(failure.error));
    }
}

namespace {

bool same_capabilities(Capabilities a, Capabilities b) {
    return a.ray_query == b.ray_query && a.multisampled_shading == b.multisampled_shading &&
           a.cube_array_textures == b.cube_array_textures;
}

// Whether `module` is one the head's records stand for: it begins with the head's
// nodes, has no directive of its own, is checked under the same capabilities and
// declares no name the head writes.
bool head_applies(Module const& module, Capabilities capabilities, ValidatedHead const& head) {
    auto const& first = head.module;
    if (!same_capabilities(capabilities, head.capabilities) || module.directives != first.directives ||
        module.decls.size() < first.decls.size() || module.exprs.size() < first.exprs.size() ||
        module.stmts.size() < first.stmts.size()) {
        return false;
    }
    for (std::size_t index = first.decls.size(); index < module.decls.size(); ++index) {
        if (head.names.count(module.decls[index].name)) return false;
    }
    return std::equal(first.decls.begin(), first.decls.end(), module.decls.begin()) &&
           std::equal(first.exprs.begin(), first.exprs.end(), module.exprs.begin()) &&
           std::equal(first.stmts.begin(), first.stmts.end(), module.stmts.begin());
}

// A head or a part validated on its own by the validator's pass for it, then its
// uniformity, with every identifier it uses noted; none when any of that fails.
template <class Validated, class Pass>
std::shared_ptr<Validated const> validate_alone(Module module, Capabilities capabilities, Pass pass) {
    auto validated = std::make_shared<Validated>();
    validated->module = std::move(module);
    validated->capabilities = capabilities;
    try {
        (Validator(validated->module, capabilities).*pass)(*validated);
    } catch (CheckFailure&) {
        return nullptr;
    }
    if (!check_uniformity(validated->module, nullptr, {}, &validated->uniformity)) return nullptr;
    for (auto const& expr : validated->module.exprs) {
        if (expr.kind == ExprKind::Ident) validated->names.insert(expr.text);
    }
    return validated;
}

}  // namespace

std::shared_ptr<ValidatedHead const> validate_head(Module head, Capabilities capabilities) {
    return validate_alone<ValidatedHead>(std::move(head), capabilities, &Validator::run_head);
}

Result<ModuleInfo, Error> validate_module(Module const& module, Capabilities capabilities,
                                          ValidatedHead const* head) {
    return validate_module(module, capabilities, head, {});
}

std::shared_ptr<ValidatedPart const> validate_part(Module part, Capabilities capabilities) {
    if (!part.directives.empty()) return nullptr;
    for (auto const& decl : part.decls) {
        if (decl.kind != DeclKind::Function) return nullptr;
        for (auto const& attribute : decl.attributes) {
            if (attribute.name == "vertex" || attribute.name == "fragment" || attribute.name == "compute" ||
                attribute.name == "diagnostic") {
                return nullptr;
            }
        }
    }
    return validate_alone<ValidatedPart>(std::move(part), capabilities, &Validator::run_part);
}

PlacedPart append_part(Module& module, ValidatedPart const& part, std::uint32_t offset) {
    PlacedPart placed{&part, offset, module.decls.size(), module.exprs.size(), module.stmts.size()};
    append_module(module, part.module, offset);
    return placed;
}

namespace {

// Whether the placed part's records stand in `module`: the same capabilities, no
// diagnostic directive (the part's uniformity was learnt without one), and no
// declaration outside the part named as an identifier the part writes.
bool part_applies(Module const& module, Capabilities capabilities, PlacedPart const& placed) {
    auto const& part = *placed.part;
    if (!same_capabilities(capabilities, part.capabilities) ||
        placed.first_decl + part.module.decls.size() > module.decls.size() ||
        placed.first_expr + part.module.exprs.size() > module.exprs.size() ||
        placed.first_stmt + part.module.stmts.size() > module.stmts.size()) {
        return false;
    }
    for (auto const& directive : module.directives) {
        if (directive.word == "diagnostic") return false;
    }
    for (std::size_t index = 0; index < module.decls.size(); ++index) {
        bool inside = index >= placed.first_decl && index < placed.first_decl + part.module.decls.size();
        if (!inside && part.names.count(module.decls[index].name)) return false;
    }
    return true;
}

}  // namespace

namespace {

// What resolve_names gives, as the validator's run settled it, or nothing.
std::optional<Result<void, Error>> settled_names(Validator const& validator, Error const* failure) {
    switch (validator.names()) {
        case Validator::Names::Resolved: return Result<void, Error>{};
        case Validator::Names::Resolving:
            if (failure) return Result<void, Error>(tl::unexpected(*failure));
            return std::nullopt;
        case Validator::Names::Unsettled: return std::nullopt;
    }
    return std::nullopt;
}

Result<ModuleInfo, Error> validate_with(Module const& module, Capabilities capabilities, ValidatedHead const* head,
                                        std::vector<PlacedPart> const& parts,
                                        std::optional<Result<void, Error>>* names) {
    if (head && !head_applies(module, capabilities, *head)) head = nullptr;
    std::size_t const first = head ? head->module.decls.size() : 0;
    std::vector<PlacedPart> placed;
    for (auto const& part : parts) {
        bool after = part.first_decl >= first &&
                     (placed.empty() || part.first_decl >= placed.back().first_decl +
                                                               placed.back().part->module.decls.size());
        if (part.part && after && part_applies(module, capabilities, part)) placed.push_back(part);
    }
    if (!head && placed.empty() && names == nullptr) return validate_module(module, capabilities);
    Validator validator(module, capabilities);
    try {
        if (head) validator.take_head(*head);
        if (!placed.empty()) validator.take_parts(placed);
        auto info = validator.run();
        if (names) *names = settled_names(validator, nullptr);
        std::vector<std::pair<UniformityFacts const*, std::uint32_t>> facts;
        for (auto const& part : placed) facts.emplace_back(part.part->uniformity.get(), part.offset);
        auto uniform = !head && placed.empty()
                           ? check_uniformity(module)
                           : check_uniformity(module, head ? head->uniformity.get() : nullptr, facts, nullptr);
        if (!uniform) return tl::unexpected(std::move(uniform.error()));
        return info;
    } catch (CheckFailure& failure) {
        if (names) *names = settled_names(validator, &failure.error);
        return tl::unexpected(std::move(failure.error));
    }
}

}  // namespace

Result<ModuleInfo, Error> validate_module(Module const& module, Capabilities capabilities, ValidatedHead const* head,
                                          std::vector<PlacedPart> const& parts) {
    return validate_with(module, capabilities, head, parts, nullptr);
}

Result<ModuleInfo, Error> validate_module(Module const& module, Capabilities capabilities, ValidatedHead const* head,
                                          std::vector<PlacedPart> const& parts,
                                          std::optional<Result<void, Error>>& names) {
    names.reset();
    return validate_with(module, capabilities, head, parts, &names);
}

Result<void, Error> resolve_names(Module const& module, Capabilities capabilities) {
    try {
        Validator(module, capabilities).resolve();
        return {};
    } catch (CheckFailure& failure) {
        return tl::unexpected(std::move(failure.error));
    }
}

Result<void, Error> resolve_names(Module const& module, Capabilities capabilities, ValidatedHead const* head) {
    if (head == nullptr || !head_applies(module, capabilities, *head)) return resolve_names(module, capabilities);
    try {
        Validator validator(module, capabilities);
        validator.take_head(*head);
        validator.resolve();
        return {};
    } catch (CheckFailure& failure) {
        return tl::unexpected(std::move(failure.error));
    }
}

namespace {

std::string type_name_with(Module const& module, ExprId type, AliasIndex const* aliases) {
    if (type == k_none) return "()";
    Expr const& expr = module.expr(type);
    if (expr.kind != ExprKind::Ident) return "?";
    std::string_view name = expr.text;
    if (expr.templates.empty()) {
        if (aliases) {
            if (auto alias = aliases->find(name); alias != aliases->end()) {
                return type_name_with(module, alias->second, aliases);
            }
        } else {
            for (auto const& decl : module.decls) {
                if (decl.kind == DeclKind::Alias && decl.name == name) {
                    return type_name_with(module, decl.type, nullptr);
                }
            }
        }
        // The predeclared aliases: vec4f is vec4<f32>, mat3x3f is mat3x3<f32>.
        if ((name.starts_with("vec") && name.size() == 5) || (name.starts_with("mat") && name.size() == 7)) {
            char last = name.back();
            char const* scalar = last == 'f' ? "f32" : last == 'i' ? "i32" : last == 'u' ? "u32"
                                                                   : last == 'h' ? "f16" : nullptr;
            if (scalar) return fmt::format("{}<{}>", name.substr(0, name.size() - 1), scalar);
        }
        return std::string(name);
    }
    std::string text = std::string(name) + "<";
    for (std::size_t index = 0; index < expr.templates.size(); ++index) {
        if (index > 0) text += ", ";
        Expr const& argument = module.expr(expr.templates[index]);
        if (argument.kind == ExprKind::IntLiteral) {
            text += argument.text + (argument.suffix ? std::string(1, argument.suffix) : "");
        } else {
            text += type_name_with(module, expr.templates[index], aliases);
        }
    }
    return text + ">";
}

}  // namespace

namespace {

// The stage check's wording of a type: a scalar that is neither 32-bit nor `bool` (the
// `f16` a stage may not enable) is "another scalar", also inside a vector and behind a
// function pointer; every other type keeps the validator's text.
std::string message_type_name(std::string text) {
    if (text == "f16") return "another scalar";
    for (std::string_view vector : {"vec2<", "vec3<", "vec4<"}) {
        if (text.starts_with(vector) && text.substr(vector.size()) == "f16>") {
            return std::string(vector) + "another scalar>";
        }
    }
    constexpr std::string_view function_pointer = "ptr<function, ";
    if (text.starts_with(function_pointer) && text.ends_with('>')) {
        std::string base = text.substr(function_pointer.size(), text.size() - function_pointer.size() - 1);
        return std::string(function_pointer) + message_type_name(std::move(base)) + ">";
    }
    return text;
}

}  // namespace

std::string wgsl_type_name(Module const& module, ExprId type) {
    return message_type_name(type_name_with(module, type, nullptr));
}

}  // namespace varneth::shader_api::wgsl
