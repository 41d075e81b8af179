// The WGSL validator: its passes over directives, names, the types written in
// declarations, the declarations and the bindings; the layouts of host-shareable
// types; validate_module, and the heads and parts it reuses; resolve_names;
// wgsl_type_name. The Validator class and what its source files share are in
// validator_detail.hpp, which names the files of its other passes.
#include "shader_api/wgsl/validator.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shader_api/wgsl/predeclared.hpp"
#include "shader_api/wgsl/uniformity.hpp"
#include "shader_api/wgsl/validator_detail.hpp"

namespace varneth::shader_api::wgsl {

namespace {

using validation::AliasIndex;
using validation::CheckFailure;
using validation::Validator;

// Checks a parsed WGSL module and gives what it learnt, or the first failure as an Error.
// Validator::run goes through directives, names and dependency cycles before it checks
// declarations, bindings and functions, since each pass relies on the ones before. Any check may
// throw CheckFailure, which the free functions near the end turn into a Result before or instead
// of the uniformity check. A head or a part validated alone leaves records that take_head and
// take_parts copy in ahead of the run, which then skips those declarations. Layouts and type names
// are worked out by free functions that both sides share.
std::string type_name_with(Module const& module, ExprId type, AliasIndex const* aliases);

// Both are in bytes. For a runtime-sized array `size` holds the stride of one element.
struct Layout {
    std::uint32_t size = 0;
    std::uint32_t alignment = 0;
};

// Size and alignment of a host-shareable type; nothing for others.
std::optional<Layout> type_layout(Module const& module, ExprId type, int depth = 0);
// Declared ahead because the Validator's checks of `@size`, `@align` and uniform buffers come
// before the definitions. `depth` counts nested types and stops the recursion past 64.
std::optional<std::vector<MemberLayout>> members_layout(Module const& module, Decl const& decl, int depth);
std::uint32_t round_up(std::uint32_t value, std::uint32_t alignment);

}  // namespace

namespace validation {

// Puts the head's results where a run over its declarations would have left them. The module must
// begin with the head's very nodes, as head_applies tests, because ids and indices are used
// unchanged. The head is kept by pointer and must outlive the validator.
void Validator::take_head(ValidatedHead const& head) {
    m_head = &head;
    // The passes start at this index: with a head of 10 declarations, the first one walked is
    // number 10.
    m_first = head.module.decls.size();
    // These copies overwrite the front of tables that must already be long enough for the whole
    // module; std::copy adds no room.
    std::copy(head.info.expression_types.begin(), head.info.expression_types.end(), m_expression_types.begin());
    std::copy(head.info.types.begin(), head.info.types.end(), m_types.begin());
    std::copy(head.info.local_types.begin(), head.info.local_types.end(), m_local_types.begin());
    std::copy(head.info.declaration_types.begin(), head.info.declaration_types.end(), m_declaration_types.begin());
    // Assignment replaces the whole table. So take_head must come before take_parts, which adds
    // entries of its own and would lose them here.
    m_dependencies = head.dependencies;
    m_override_ids = head.override_ids;
    m_constant_values = head.constant_values;
    m_initialiser_types = head.initialiser_types;
    m_member_reads = head.member_reads;
}

// Copies each part's results in, moved to where its nodes now start. Override ids, constants and
// declaration types are not taken over, since validate_part lets only functions through.
void Validator::take_parts(std::vector<PlacedPart> const& parts) {
    m_part_of.assign(m_module.decls.size(), nullptr);
    for (auto const& placed : parts) {
        auto const& part = *placed.part;
        auto const dd = placed.first_decl;
        auto shift = [&](Span span) {
            return span.empty() ? span : Span{span.start + placed.offset, span.end + placed.offset};
        };
        // The pointers lead into `parts` itself, so that vector must stay alive and unmoved during
        // the run. A part of 3 declarations placed at 10 fills entries 10, 11 and 12.
        for (std::size_t i = 0; i < part.module.decls.size(); ++i) m_part_of[dd + i] = &placed;
        std::copy(part.info.expression_types.begin(), part.info.expression_types.end(),
                  m_expression_types.begin() + static_cast<std::ptrdiff_t>(placed.first_expr));
        std::copy(part.info.types.begin(), part.info.types.end(),
                  m_types.begin() + static_cast<std::ptrdiff_t>(placed.first_expr));
        std::copy(part.info.local_types.begin(), part.info.local_types.end(),
                  m_local_types.begin() + static_cast<std::ptrdiff_t>(placed.first_stmt));
        // Both ends of a dependency count from the part's own start, so both move: 2 using 0
        // becomes 12 using 10 for a part placed at 10. The span moves by the text offset instead.
        for (auto const& [index, list] : part.dependencies) {
            auto& moved = m_dependencies[dd + index];
            for (auto const& [dependency, span] : list) moved.emplace_back(dd + dependency, shift(span));
        }
        for (auto const& [index, reads] : part.member_reads) m_member_reads[dd + index] = reads;
    }
}

// `m_part_of` is filled only by take_parts, so its emptiness has to be tested before it is
// indexed.
bool Validator::known(std::size_t index) const {
    return index < m_first || (!m_part_of.empty() && m_part_of[index]);
}

// Tells how far the names were settled. settled_names reads it after a run, also after one that
// threw.
Validator::Names Validator::names() const { return m_names; }

void Validator::run_head(ValidatedHead& head) {
    // The run must come first: the tables moved out below are filled and read by its passes.
    // Afterwards the validator is spent.
    head.info = run();
    head.dependencies = std::move(m_dependencies);
    head.override_ids = std::move(m_override_ids);
    head.constant_values = std::move(m_constant_values);
    head.initialiser_types = std::move(m_initialiser_types);
    head.member_reads = std::move(m_member_reads);
    head.gathered = std::move(m_gathered);
}

// As run_head, without override ids, constants and initialiser types, which a part of functions
// alone does not declare.
void Validator::run_part(ValidatedPart& part) {
    part.info = run();
    part.dependencies = std::move(m_dependencies);
    part.member_reads = std::move(m_member_reads);
    part.gathered = std::move(m_gathered);
}

// Looks aliases up in the prepared index, where the free functions without one scan the
// declarations.
std::string Validator::type_name(ExprId type) const { return type_name_with(m_module, type, &m_aliases); }

// The name passes of run without the type checks. The chain limit is off here, so a module that is
// only built too deep still resolves.
void Validator::resolve() {
    directives();
    module_names();
    for (std::size_t index = m_first; index < m_module.decls.size(); ++index) {
        m_current = index;
        // The bare subscript gives the declaration an entry even when it depends on nothing.
        m_dependencies[index];
        walk_decl(m_module.decls[index]);
    }
    cycles(false);
}

ModuleInfo Validator::run() {
    // Known parts are not walked, so this run cannot tell what a full name resolution would say,
    // and settled_names will give nothing.
    if (!m_part_of.empty()) m_names = Names::Unsettled;
    // Comes before names are resolved, because `enable wgpu_ray_query` decides whether the
    // ray-query names exist. The module's names are gathered next, as a declaration may use one
    // that stands after it.
    directives();
    module_names();
    for (std::size_t index = m_first; index < m_module.decls.size(); ++index) {
        if (known(index)) continue;
        m_current = index;
        m_dependencies[index];
        walk_decl(m_module.decls[index]);
    }
    // Has to pass before any type is checked: type_name follows aliases without a limit of its
    // own, and a cyclic alias would recurse without end.
    cycles(true);
    // From here on a failure is about something other than names, so settled_names reports success
    // for them even if the module is refused.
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
    // Moved out last, once the function and entry-point passes have run.
    info.expression_types = std::move(m_expression_types);
    info.types = std::move(m_types);
    info.local_types = std::move(m_local_types);
    info.declaration_types = std::move(m_declaration_types);
    return info;
}

// ---- directives ----

void Validator::directives() {
    for (auto const& directive : m_module.directives) {
        if (directive.word == "enable") {
            for (auto const& name : directive.names) {
                // The capability alone is not enough: a module has to ask for the extension before
                // resolve and check_type accept its names.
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

// Serves both the directive and the function attribute. The severity is checked for any rule, but
// only `derivative_uniformity` is remembered; a filter for another rule passes without effect.
void Validator::diagnostic_arguments(std::vector<std::string> const& names, Span span) {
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

void Validator::module_names() {
    // Starts at 0 even with a head, because take_head does not bring the head's names along. A
    // later declaration that repeats one of them is therefore caught here.
    for (std::size_t index = 0; index < m_module.decls.size(); ++index) {
        auto const& decl = m_module.decls[index];
        // A `const_assert` declares no name, so several may stand in a module.
        if (decl.kind == DeclKind::ConstAssert) continue;
        // emplace leaves an existing entry alone, so on a clash `at` still leads to the earlier
        // declaration for the second label.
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

bool Validator::is_local(std::string_view name) const {
    for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
        if (scope->has(name)) return true;
    }
    return false;
}

void Validator::declare_local(std::string const& name, Span span) {
    // Only the innermost scope is asked. An inner block may thus hide an outer name, while a
    // second declaration in the same block fails.
    auto previous = m_scopes.back().emplace(name, span);
    if (previous) {
        throw CheckFailure{Error{fmt::format("redefinition of `{}`", name),
                            {Label{span, "redefinition of `" + name + "`"},
                             Label{*previous, "previous definition of `" + name + "`"}},
                            {}}};
    }
}

// The order is the hiding order: locals, then the module's declarations, then what the language
// predeclares. A use of a module declaration also becomes a dependency of the current one; a local
// of the same name stops that.
void Validator::resolve(std::string const& name, Span span, bool in_template) {
    if (is_local(name)) return;
    if (auto global = m_globals.find(name); global != m_globals.end()) {
        auto& dependencies = m_dependencies[m_current];
        // One entry for each dependency, with the span of its first use, which cycles shows in its
        // message.
        if (std::none_of(dependencies.begin(), dependencies.end(),
                         [&](auto const& d) { return d.first == global->second; })) {
            dependencies.emplace_back(global->second, span);
        }
        return;
    }
    if (is_predeclared_type(name) || is_builtin_function(name)) return;
    // Words such as `read_write` or `storage` mean something only in a template list; elsewhere
    // they are unknown identifiers.
    if (in_template && is_enumerant(name)) return;
    if (m_ray_query && is_ray_query_name(name)) return;
    fail_at(span, fmt::format("no definition in scope for identifier: `{}`", name), "unknown identifier");
}

void Validator::walk_expr(ExprId id, bool in_template) {
    if (id == k_none) return;
    Expr const& expr = m_module.expr(id);
    switch (expr.kind) {
        case ExprKind::Ident:
            resolve(expr.text, expr.span, in_template);
            // Template arguments are walked as such, so `array<f32, N>` makes a dependency on `N`
            // and `texture_storage_2d<rgba8unorm, write>` finds its enumerants.
            for (ExprId argument : expr.templates) walk_expr(argument, true);
            break;
        case ExprKind::Call: {
            auto const& callee = m_module.expr(expr.callee);
            // Tested before the callee is resolved, because resolve would accept the local. After
            // `let min = 1;`, a call `min(a, b)` fails here although a built-in has that name.
            if (is_local(callee.text)) {
                fail_at(callee.span, fmt::format("`{}` is not a function: a declaration in scope hides it", callee.text),
                        "not a function");
            }
            walk_expr(expr.callee);
            for (ExprId argument : expr.operands) walk_expr(argument);
            break;
        }
        default:
            // The operands of an index expression lose the template setting, so an enumerant is
            // refused there even inside a template list.
            for (ExprId operand : expr.operands) walk_expr(operand, in_template && expr.kind != ExprKind::Index);
            break;
    }
}

void Validator::walk_attributes(std::vector<Attribute> const& attributes) {
    for (auto const& attribute : attributes) {
        // These take words of their own, not names of the module.
        if (attribute.name == "builtin" || attribute.name == "interpolate" || attribute.name == "diagnostic") {
            continue;
        }
        // The other attributes take expressions, which may name constants: `@workgroup_size(N)`
        // makes the function depend on `N`.
        for (ExprId argument : attribute.arguments) walk_expr(argument);
    }
}

// Walks all that a declaration writes, so that resolve notes each use of a module name under
// `m_current`, which the caller must have set.
void Validator::walk_decl(Decl const& decl) {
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
            // The type is resolved before the parameter's own name is declared, so a parameter may
            // be named like its type.
            walk_expr(parameter.type);
            declare_local(parameter.name, parameter.name_span);
        }
        // A function's parameters and the declarations of its body share one scope.
        for (StmtId statement : m_module.stmt(decl.body).body) walk_stmt(statement);
        m_scopes.pop_back();
    }
}

// Expects a real block: unlike walk_stmt it does not test for k_none.
void Validator::walk_block(StmtId id) {
    m_scopes.emplace_back();
    for (StmtId statement : m_module.stmt(id).body) walk_stmt(statement);
    m_scopes.pop_back();
}

void Validator::walk_stmt(StmtId id) {
    if (id == k_none) return;
    Stmt const& stmt = m_module.stmt(id);
    switch (stmt.kind) {
        case StmtKind::Block: walk_block(id); break;
        case StmtKind::If:
            walk_expr(stmt.value);
            walk_block(stmt.body[0]);
            // Covers no `else`, an `else` block and an `else if`, as walk_stmt accepts k_none and
            // any kind of statement.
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
            // Holds the loop's own variable, which the condition, the update and the body all see.
            // The body opens a further scope, so it may declare the same name again.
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
            // Declared last, so the initial value cannot see the new name: in `let x = x;` the
            // right side is an outer `x`, or an unknown identifier if there is none.
            declare_local(stmt.name, stmt.name_span);
            break;
        default:
            walk_expr(stmt.target);
            walk_expr(stmt.value);
            break;
    }
}

// Goes depth first through the dependencies with a stack of its own, so a long chain of
// declarations does not use up the call stack. With `chains` it also limits how deep declarations
// build on one another.
void Validator::cycles(bool chains) {
    std::size_t const count = m_module.decls.size();
    std::vector<int> state(count, 0);  // 0 new, 1 on the path, 2 done
    std::vector<std::size_t> height(count, 0);  // the longest chain from each, itself counted
    std::vector<std::size_t> path;
    // Grows and shrinks together with `path`: the last entry of each belongs to the same
    // declaration.
    std::vector<std::size_t> next;  // for each declaration on the path, its next dependency
    // Known declarations are gone through as well, since a chain may run from a new declaration on
    // into a head's.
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
                // A dependency that is still on the path closes a cycle. With `a` using `b` and
                // `b` using `a`, the path is a, b when `a` turns up again: both declarations are
                // labelled, then the use that closes the circle.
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
                // Back to the top with whatever is last on the path now: the new dependency, or
                // the same declaration with its next one.
                continue;
            }
            std::size_t chain = 1;
            // All dependencies are done by now, so their heights are final. For `a` using `b`
            // using `c` the heights are 1 for `c`, 2 for `b` and 3 for `a`.
            for (auto const& entry : dependencies) chain = std::max(chain, height[entry.first] + 1);
            if (chains && chain > k_chain_limit) {
                auto const& decl = m_module.decls[index];
                // resolve does not apply this limit, so the failure must not be passed off as the
                // result of resolve_names.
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

Decl const* Validator::global_decl(std::string_view name) const {
    // Null when the module declares no such name, which callers use to tell its own types from
    // predeclared ones. The pointer leads into the module's list.
    auto at = m_globals.find(name);
    return at == m_globals.end() ? nullptr : &m_module.decls[at->second];
}

// Empty for a missing expression, for anything but an identifier and for one with template
// arguments. Callers compare the text with lists of words, so all of these fail there with the
// caller's own message.
std::string_view Validator::ident_text(ExprId id) const {
    if (id == k_none) return {};
    Expr const& expr = m_module.expr(id);
    return expr.kind == ExprKind::Ident && expr.templates.empty() ? std::string_view(expr.text)
                                                                   : std::string_view();
}

// Must run before the arguments are read by position: check_type takes `templates[0]` right after
// it without another test.
void Validator::expect_template_count(Expr const& type, std::size_t low, std::size_t high) {
    if (type.templates.size() < low || type.templates.size() > high) {
        fail_at(type.span, fmt::format("`{}` takes {} template arguments, not {}", type.text,
                                       low == high ? std::to_string(low) : fmt::format("{} to {}", low, high),
                                       type.templates.size()),
                "wrong template list");
    }
}

void Validator::check_scalar(ExprId id, std::initializer_list<std::string_view> allowed, std::string_view of) {
    // The comparison is made on the name with aliases followed, so `vec3<Real>` passes where
    // `Real` is an alias of `f32`.
    auto name = resolved_scalar(id);
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
        fail_at(m_module.expr(id).span, fmt::format("`{}` is not a valid component type of `{}`",
                                                    type_name(id), of),
                "invalid type");
    }
}

std::string Validator::resolved_scalar(ExprId id) const {
    std::string name = type_name(id);
    return name;
}

// Checks a type as it is written, down through its template arguments. A missing type passes,
// because callers hand over optional ones such as a function's result.
void Validator::check_type(ExprId id) {
    if (id == k_none) return;
    Expr const& type = m_module.expr(id);
    if (type.kind != ExprKind::Ident) {
        fail_at(type.span, "expected a type", "not a type");
    }
    std::string_view name = type.text;
    // The module's declarations come first, as they hide predeclared types of the same name. What
    // the struct or alias is made of is not followed here: check_decl checks it at its own
    // declaration.
    if (Decl const* decl = global_decl(name)) {
        if (decl->kind != DeclKind::Struct && decl->kind != DeclKind::Alias) {
            fail_at(type.span, fmt::format("`{}` is not a type", name), "not a type");
        }
        if (type.has_template_list) fail_at(type.span, fmt::format("`{}` takes no template list", name));
        return;
    }
    // Catches the short forms too, such as `vec3h` and `mat2x2h`. It must stand before the
    // predeclared test so that the message names the real cause.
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
    // The types that need a template list. `mat4x4` has 6 letters while `mat4x4f` has 7 and is
    // complete as it stands; `vec3f` is likewise not in the list.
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
        // The count is optional: `array<f32>` is a runtime-sized array.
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
            // Gives nothing for a count that rests on an override, whose value is not known yet;
            // such a count passes without the range test.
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
        // What remains are the sampled and multisampled textures, such as `texture_2d<f32>`, whose
        // one argument is the type a sample has.
        expect_template_count(type, 1, 1);
        check_type(type.templates[0]);
        check_scalar(type.templates[0], {"f32", "i32", "u32"}, name);
        if (name == "texture_cube_array" && !m_capabilities.cube_array_textures) {
            fail_at(type.span, "cube array textures need the cube-array capability", "not allowed here");
        }
    }
}

// Finds the first name in an expression whose value exists only at run time, or k_none. Callers
// use the id for the place and the text of the message. A called function is not an operand, so
// `max(N, 2)` is judged by `N` alone.
ExprId Validator::runtime_name(ExprId id) const {
    if (id == k_none) return k_none;
    Expr const& expr = m_module.expr(id);
    if (expr.kind == ExprKind::Ident) {
        // A local stored with k_none holds a run-time value, as check_decl enters the parameters;
        // a local with an expression of its own counts as constant here. Locals are asked first
        // because they hide module names.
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

void Validator::access_mode(ExprId id) {
    auto mode = ident_text(id);
    if (mode != "read" && mode != "write" && mode != "read_write") {
        fail_at(m_module.expr(id).span, "expected an access mode (`read`, `write` or `read_write`)",
                "not an access mode");
    }
}

// ---- declarations ----

std::optional<std::int64_t> Validator::attribute_integer(Attribute const& attribute) {
    // Gives a value from 0 to 4294967295, fails for any other, and returns nothing when it is not
    // known yet. Callers must therefore test the result before they compare it.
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

// Null when the attribute is missing. A repeat is noticed only for the name asked for, so each
// attribute that may stand once has to be looked up through here.
Attribute const* Validator::find_attribute(std::vector<Attribute> const& attributes, std::string_view name) {
    Attribute const* found = nullptr;
    for (auto const& attribute : attributes) {
        if (attribute.name == name) {
            if (found) fail_at(attribute.span, fmt::format("`@{}` is given twice", name), "repeated");
            found = &attribute;
        }
    }
    return found;
}

// An empty list allows none at all, which is how a `const` is checked.
void Validator::known_attributes(std::vector<Attribute> const& attributes,
                      std::initializer_list<std::string_view> allowed) {
    for (auto const& attribute : attributes) {
        if (std::find(allowed.begin(), allowed.end(), attribute.name) == allowed.end()) {
            fail_at(attribute.span, fmt::format("`@{}` is not allowed here", attribute.name),
                    "unexpected attribute");
        }
    }
}

// Checks one declaration by itself. Address spaces and clashing bindings wait for bindings, which
// runs over all the variables afterwards.
void Validator::check_decl(Decl const& decl) {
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
            // With neither type nor value there is nothing to tell what the override is; one of
            // the two is enough.
            if (decl.type == k_none && decl.value == k_none) {
                fail_at(decl.name_span, "an `override` needs a type or a value");
            }
            if (decl.type != k_none) {
                // Compared with aliases followed, so an alias of `u32` is accepted.
                auto type = type_name(decl.type);
                if (type != "bool" && type != "i32" && type != "u32" && type != "f32") {
                    fail_at(m_module.expr(decl.type).span, "an override's type is a scalar: bool, i32, u32 or f32",
                            "not a scalar");
                }
            }
            if (auto const* id = find_attribute(decl.attributes, "id")) {
                auto value = attribute_integer(*id);
                if (value && *value > 65535) fail_at(id->span, "an override's id is at most 65535");
                // The set spans the module, and take_head brings in the head's ids, so a clash
                // with one of those is found as well.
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
                    // Nothing for a type without a layout, such as `bool`, and then only the plain
                    // range test applies. For a `vec3f`, which takes 12 bytes, `@size(8)` is
                    // refused and `@size(16)` passes.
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
                    // A power of two has one bit set, so clearing the lowest set bit leaves 0: 16
                    // & 15 is 0, while 24 & 23 is 16. Zero would pass that test and is named
                    // apart.
                    if (value && (*value == 0 || (*value & (*value - 1)) != 0)) {
                        fail_at(align->span, "`@align` must be a power of two");
                    }
                    auto natural = type_layout(m_module, member.type);
                    // `@align(8)` on a `vec3f` fails, as the type itself asks for 16; the
                    // attribute may only raise the alignment.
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
                        // Taken as bare words: `off` and `derivative_uniformity` are no names of
                        // the module and would not resolve as expressions.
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
            // k_none marks a run-time value, so runtime_name refuses a parameter as an array's
            // element count. The names must be there before the body is evaluated, and are cleared
            // after it so that the next declaration does not see them.
            for (auto const& parameter : decl.parameters) m_local_names.emplace_back(parameter.name, k_none);
            evaluate_statements(decl.body);
            m_local_names.clear();
            break;
        }
        case DeclKind::ConstAssert: const_assert(decl.value); break;
    }
}

// Shared by struct members, parameters and results. It checks each attribute by itself; how inputs
// and outputs fit together is not looked at here.
void Validator::io_attributes(std::vector<Attribute> const& attributes) {
    for (auto const& attribute : attributes) {
        if (attribute.name == "location") {
            (void)attribute_integer(attribute);
        } else if (attribute.name == "builtin") {
            static constexpr std::string_view builtins[] = {
                "position", "vertex_index", "instance_index", "front_facing", "frag_depth", "sample_index",
                "sample_mask", "local_invocation_id", "local_invocation_index", "global_invocation_id",
                "workgroup_id", "num_workgroups", "primitive_index"};
            // A wrong number of arguments gives an empty name, which is not in the list and so
            // fails with the same message as an unknown built-in.
            std::string_view name = attribute.arguments.size() == 1 ? ident_text(attribute.arguments[0]) : "";
            if (std::find(std::begin(builtins), std::end(builtins), name) == std::end(builtins)) {
                fail_at(attribute.span, "unknown built-in value", "not a built-in value");
            }
            if (name == "sample_index" && !m_capabilities.multisampled_shading) {
                fail_at(attribute.span, "`sample_index` needs the multisampled-shading capability");
            }
        } else if (attribute.name == "interpolate") {
            // Must come before the arguments are read by position below.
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

std::string Validator::address_space(Decl const& decl) const {
    // Textures and samplers are written `var` with no template list, and `handle` stands for that.
    // A first argument that is not a plain word gives empty text, which bindings refuses.
    if (decl.var_templates.empty()) return "handle";
    return std::string(ident_text(decl.var_templates[0]));
}

// Checks the address space, initial value and binding of each module variable, and that no two
// take the same group and binding. It relies on check_decl having passed their types and
// attributes.
void Validator::bindings() {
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
        // Aliases are followed, so a variable declared with an alias of `texture_2d<f32>` is known
        // as a handle. A variable without a type gets empty text and is none.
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
        // These three are supplied from outside through a binding; `private` and `workgroup`
        // variables belong to the shader itself.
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
        // Only uniform buffers have the stricter 16-byte rules; a `storage` variable of the same
        // type passes.
        if (space == "uniform" && decl.type != k_none) uniform_layout(decl.type, decl.span, 0);
        if (resource) {
            // Both pointers are set here, as a resource without either attribute has failed above.
            auto g = attribute_integer(*group);
            auto b = attribute_integer(*binding);
            if (g && b) {
                // Keyed by group and number together, so number 0 may be used once in each group.
                // On a clash the entry keeps the first variable's span for the second label.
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

// Applies the uniform address space's rules to a type and then to the types inside it. `where` is
// the place to blame for an array, which has no member of its own to point at. A type whose layout
// cannot be worked out is left alone.
void Validator::uniform_layout(ExprId type, Span where, int depth) {
    if (type == k_none || depth > 64) return;
    Expr const& expr = m_module.expr(type);
    if (expr.kind != ExprKind::Ident) return;
    std::string name = type_name(type);
    if (Decl const* decl = global_decl(name); decl && decl->kind == DeclKind::Struct) {
        auto members = members_layout(m_module, *decl, depth);
        if (!members) return;
        // The layouts stand in the order of the members, so one index serves both lists.
        for (std::size_t i = 0; i < members->size(); ++i) {
            auto const& member = decl->members[i];
            std::string member_type = type_name(member.type);
            Decl const* member_struct = global_decl(member_type);
            bool aggregate = member_type.starts_with("array<") || (member_struct && member_struct->kind == DeclKind::Struct);
            std::uint32_t offset = (*members)[i].offset;
            // `struct Inner { x: f32 }` has an alignment of 4, so after an `f32` it starts at byte
            // 4 and is refused; with `@align(16)` it starts at 16 and passes. Scalars and vectors
            // need no such test.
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
                    // A struct takes whole blocks of 16 here: after one of 12 bytes at byte 0 the
                    // next member may start at 0 + 16 = 16, so an `f32` placed at 12 is too close.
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
            // The member's own span goes along, so a bad array inside is reported at the member
            // that holds it.
            uniform_layout(member.type, member.name_span, depth + 1);
        }
        return;
    }
    if (expr.text == "array" && !expr.templates.empty()) {
        if (auto element = type_layout(m_module, expr.templates[0])) {
            // `array<f32, 4>` has a stride of 4 and is refused. In `array<vec3f, 4>` the 12 bytes
            // round up to the alignment of 16, which passes.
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

}  // namespace validation

namespace {

std::uint32_t round_up(std::uint32_t value, std::uint32_t alignment) {
    // Integer division drops the remainder: 20 with 16 gives 35 / 16 = 2, so 32, and 32 stays 32.
    // `alignment` must not be 0.
    return (value + alignment - 1) / alignment * alignment;
}

// Places the members one after another. For an `f32`, a `vec3f` and an `f32` the offsets are 0, 16
// and 28: the vector is moved up to its alignment, and the last member fits right behind its 12
// bytes. One member without a layout leaves the whole struct without one.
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
            // Base 0 lets strtoul read hexadecimal literals such as `0x10` as well as decimal
            // ones.
            auto value = static_cast<std::uint32_t>(std::strtoul(argument->text.c_str(), nullptr, 0));
            // A zero is passed over, as round_up would divide by it.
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
    // The name comes with aliases followed and short forms spelled out, so `vec3f` is handled
    // below as `vec3<f32>`.
    std::string name = type_name_with(module, type, nullptr);
    if (name == "f32" || name == "i32" || name == "u32" || name == "atomic<u32>" || name == "atomic<i32>") {
        return Layout{4, 4};
    }
    for (auto const& decl : module.decls) {
        if (decl.kind == DeclKind::Struct && decl.name == name) {
            auto members = members_layout(module, decl, depth);
            // Emptiness is tested before the last member is read.
            if (!members || members->empty()) return std::nullopt;
            // A struct is aligned as its strictest member, and its size is rounded up to that so
            // that elements of an array stay aligned: a lone `vec3f` member makes 12 bytes into
            // 16.
            std::uint32_t alignment = 1;
            for (auto const& member : *members) alignment = std::max(alignment, member.alignment);
            return Layout{round_up(members->back().offset + members->back().size, alignment), alignment};
        }
    }
    // Leaves out vectors of `bool`, which have no layout in memory shared with the host.
    auto scalar_ok = [](std::string_view text) { return text.ends_with("<f32>") || text.ends_with("<i32>") ||
                                                        text.ends_with("<u32>"); };
    if (name.starts_with("vec") && name.size() > 3 && scalar_ok(name)) {
        // The digit stands at a fixed place: `vec3<f32>` gives 3, so 12 bytes aligned to 16, while
        // `vec2<f32>` gives 8 bytes aligned to 8.
        int count = name[3] - '0';
        return Layout{static_cast<std::uint32_t>(count * 4), count == 2 ? 8u : 16u};
    }
    if (name.starts_with("mat") && name.size() > 5 && scalar_ok(name)) {
        // A matrix is laid out as an array of its columns. `mat3x3<f32>` has columns of 12 bytes
        // padded to 16, so 48 bytes in all; `mat4x2<f32>` has four columns of 8, so 32.
        std::uint32_t columns = static_cast<std::uint32_t>(name[3] - '0');
        std::uint32_t rows = static_cast<std::uint32_t>(name[5] - '0');
        std::uint32_t alignment = rows == 2 ? 8 : 16;
        return Layout{columns * round_up(rows * 4, alignment), alignment};
    }
    if (expr.text == "array" && !expr.templates.empty()) {
        auto element = type_layout(module, expr.templates[0], depth + 1);
        if (!element) return std::nullopt;
        // Elements lie a full stride apart: `array<vec3f, 4>` takes 4 * 16 = 64 bytes, not 48.
        std::uint32_t stride = round_up(element->size, element->alignment);
        if (expr.templates.size() < 2) return Layout{stride, element->alignment};  // runtime-sized: one element
        Expr const& count = module.expr(expr.templates[1]);
        if (count.kind != ExprKind::IntLiteral) return std::nullopt;
        auto value = std::strtoull(count.text.c_str(), nullptr, 0);
        // A count of 0 or above 16777216 gives no layout, so the checks that need one are passed
        // over.
        if (value == 0 || value > (1u << 24)) return std::nullopt;
        return Layout{static_cast<std::uint32_t>(stride * value), element->alignment};
    }
    return std::nullopt;
}

}  // namespace

// Nothing when the module has no struct of that name, and also when one of its members has no
// layout.
std::optional<std::vector<MemberLayout>> struct_layout(Module const& module, std::string_view name) {
    for (auto const& decl : module.decls) {
        if (decl.kind == DeclKind::Struct && decl.name == name) return members_layout(module, decl, 0);
    }
    return std::nullopt;
}

// Null for an unknown name. The pointer leads into `functions` and lasts as long as that list is
// unchanged.
FunctionInfo const* ModuleInfo::function(std::string_view name) const {
    for (auto const& function : functions) {
        if (function.name == name) return &function;
    }
    return nullptr;
}

Result<ModuleInfo, Error> validate_module(Module const& module, Capabilities capabilities) {
    try {
        auto info = Validator(module, capabilities).run();
        // Comes after the run, because check_uniformity relies on resolved names and on there
        // being no recursion.
        if (auto uniform = check_uniformity(module); !uniform) return tl::unexpected(std::move(uniform.error()));
        return info;
    } catch (CheckFailure& failure) {
        return tl::unexpected(std::move(failure.error));
    }
}

namespace {

// Compares field by field. A capability added later has to be added here too, or records learnt
// under one setting would be used under another.
bool same_capabilities(Capabilities a, Capabilities b) {
    return a.ray_query == b.ray_query && a.multisampled_shading == b.multisampled_shading &&
           a.cube_array_textures == b.cube_array_textures;
}

// Whether `module` is one the head's records stand for: it begins with the head's
// nodes, has no directive of its own, is checked under the same capabilities and
// declares no name the head writes.
bool head_applies(Module const& module, Capabilities capabilities, ValidatedHead const& head) {
    auto const& first = head.module;
    // The cheap tests go first. The size tests are also needed for the comparisons below, which
    // read as many of the module's nodes as the head has and do not look for its end.
    if (!same_capabilities(capabilities, head.capabilities) || module.directives != first.directives ||
        module.decls.size() < first.decls.size() || module.exprs.size() < first.exprs.size() ||
        module.stmts.size() < first.stmts.size()) {
        return false;
    }
    for (std::size_t index = first.decls.size(); index < module.decls.size(); ++index) {
        // A new declaration can change what the head's text means: if the head calls the built-in
        // `max` and the module goes on to declare its own `max`, the head's call would now lead
        // there.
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
    // The module is moved to its final place before anything is learnt from it, because the
    // uniformity facts hold views into its names. It shares its lifetime with them from then on.
    auto validated = std::make_shared<Validated>();
    validated->module = std::move(module);
    validated->capabilities = capabilities;
    try {
        (Validator(validated->module, capabilities).*pass)(*validated);
    } catch (CheckFailure&) {
        return nullptr;
    }
    // The error is dropped, as a null result only says that there is nothing to reuse.
    if (!check_uniformity(validated->module, nullptr, {}, &validated->uniformity)) return nullptr;
    for (auto const& expr : validated->module.exprs) {
        // Predeclared names are noted too, not just the module's own: a later declaration could
        // hide any of them.
        if (expr.kind == ExprKind::Ident) validated->names.insert(expr.text);
    }
    return validated;
}

}  // namespace

std::shared_ptr<ValidatedHead const> validate_head(Module head, Capabilities capabilities) {
    return validate_alone<ValidatedHead>(std::move(head), capabilities, &Validator::run_head);
}

std::shared_ptr<ValidatedPart const> validate_part(Module part, Capabilities capabilities) {
    // The limits here are what take_parts and part_applies count on. With functions alone there
    // are no bindings, constants or override ids to carry over, and without directives the part
    // brings no setting of its own for the rest of the module.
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
    // The sizes are read before the part is appended, so they are the indices its first nodes are
    // about to get. The result points at `part`, which must outlive it.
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
    // The bounds keep take_parts from writing past the tables. That the nodes there really are the
    // part's is not compared; whoever placed it answers for that.
    if (!same_capabilities(capabilities, part.capabilities) ||
        placed.first_decl + part.module.decls.size() > module.decls.size() ||
        placed.first_expr + part.module.exprs.size() > module.exprs.size() ||
        placed.first_stmt + part.module.stmts.size() > module.stmts.size()) {
        return false;
    }
    for (auto const& directive : module.directives) {
        if (directive.word == "diagnostic") return false;
    }
    // Only declarations outside the part's own range count, as the part's functions naturally bear
    // names that it writes itself.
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
    // Resolved means success even if the run failed later, for that failure was not about names.
    // In Resolving a failure is the very one resolve_names would give. It is copied, since the
    // caller still moves the original out.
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
    // A head that does not fit is dropped, not reported: the module is then walked from its first
    // declaration and gets the same checks.
    if (head && !head_applies(module, capabilities, *head)) head = nullptr;
    std::size_t const first = head ? head->module.decls.size() : 0;
    std::vector<PlacedPart> placed;
    for (auto const& part : parts) {
        // Parts must come in ascending order, after the head and without overlap. With a head of
        // 10 declarations a part at 8 is left out, and so is one at 14 after a part that fills 12
        // to 15. A part left out is simply walked in full.
        bool after = part.first_decl >= first &&
                     (placed.empty() || part.first_decl >= placed.back().first_decl +
                                                               placed.back().part->module.decls.size());
        if (part.part && after && part_applies(module, capabilities, part)) placed.push_back(part);
    }
    if (!head && placed.empty() && names == nullptr) return validate_module(module, capabilities);
    Validator validator(module, capabilities);
    try {
        // The head goes first, because take_head replaces tables to which take_parts adds.
        if (head) validator.take_head(*head);
        if (!placed.empty()) validator.take_parts(placed);
        auto info = validator.run();
        // Set before the uniformity check, so that a failure there leaves the answer about names
        // as it is.
        if (names) *names = settled_names(validator, nullptr);
        std::vector<std::pair<UniformityFacts const*, std::uint32_t>> facts;
        for (auto const& part : placed) facts.emplace_back(part.part->uniformity.get(), part.offset);
        auto uniform = !head && placed.empty()
                           ? check_uniformity(module)
                           : check_uniformity(module, head ? head->uniformity.get() : nullptr, facts, nullptr);
        if (!uniform) return tl::unexpected(std::move(uniform.error()));
        return info;
    } catch (CheckFailure& failure) {
        // Must stand before the next line, which moves the error away.
        if (names) *names = settled_names(validator, &failure.error);
        return tl::unexpected(std::move(failure.error));
    }
}

}  // namespace

Result<ModuleInfo, Error> validate_module(Module const& module, Capabilities capabilities, ValidatedHead const* head,
                                          std::vector<PlacedPart> const& parts,
                                          std::optional<Result<void, Error>>& names) {
    // Clears what an earlier call may have left, so that an empty value afterwards means this run
    // did not settle the names.
    names.reset();
    return validate_with(module, capabilities, head, parts, &names);
}

// Tests names and dependency cycles only; a module with wrong types passes.
Result<void, Error> resolve_names(Module const& module, Capabilities capabilities) {
    try {
        Validator(module, capabilities).resolve();
        return {};
    } catch (CheckFailure& failure) {
        return tl::unexpected(std::move(failure.error));
    }
}

Result<void, Error> resolve_names(Module const& module, Capabilities capabilities, ValidatedHead const* head) {
    // Without a fitting head the whole module is resolved, with the same outcome and more work.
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

// Gives one spelling for each way to write a type, so that the checks can compare text: with
// `alias V = vec3f;`, both `V` and `vec3f` become `vec3<f32>`. A missing type gives `()`, and an
// expression that is no identifier `?`. Aliases must not be cyclic, as nothing here ends such a
// recursion.
std::string type_name_with(Module const& module, ExprId type, AliasIndex const* aliases) {
    if (type == k_none) return "()";
    Expr const& expr = module.expr(type);
    if (expr.kind != ExprKind::Ident) return "?";
    std::string_view name = expr.text;
    if (expr.templates.empty()) {
        // Aliases are looked at before the short forms, since a declaration of the module hides a
        // predeclared name. The two branches differ only in how they find the alias.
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
            // The last letter names the component and the rest is the base: `vec4f` splits into
            // `vec4` and `f`. Another last letter leaves the name as it is.
            char last = name.back();
            char const* scalar = last == 'f' ? "f32" : last == 'i' ? "i32" : last == 'u' ? "u32"
                                                                   : last == 'h' ? "f16" : nullptr;
            if (scalar) return fmt::format("{}<{}>", name.substr(0, name.size() - 1), scalar);
        }
        return std::string(name);
    }
    std::string text = std::string(name) + "<";
    for (std::size_t index = 0; index < expr.templates.size(); ++index) {
        // The blank after the comma is relied on: message_type_name looks for `ptr<function, ` in
        // just this form.
        if (index > 0) text += ", ";
        Expr const& argument = module.expr(expr.templates[index]);
        if (argument.kind == ExprKind::IntLiteral) {
            // The suffix is kept apart from the literal's text and added back, so `array<f32, 4u>`
            // comes out as it was written.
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
        // The rest must be `f16>` exactly, so a vector of any other component is left alone.
        if (text.starts_with(vector) && text.substr(vector.size()) == "f16>") {
            return std::string(vector) + "another scalar>";
        }
    }
    constexpr std::string_view function_pointer = "ptr<function, ";
    if (text.starts_with(function_pointer) && text.ends_with('>')) {
        // Cuts off the 14 letters of the prefix and the closing bracket: `ptr<function,
        // vec2<f16>>` has 24, which leaves the 9 of `vec2<f16>`. That is reworded in turn and put
        // back between the two.
        std::string base = text.substr(function_pointer.size(), text.size() - function_pointer.size() - 1);
        return std::string(function_pointer) + message_type_name(std::move(base)) + ">";
    }
    return text;
}

}  // namespace

std::string wgsl_type_name(Module const& module, ExprId type) {
    // Passes no alias index, so aliases are found by going through the module's declarations.
    return message_type_name(type_name_with(module, type, nullptr));
}

}  // namespace varneth::shader_api::wgsl
