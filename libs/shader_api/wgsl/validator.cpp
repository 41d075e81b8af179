// Sections: values of constant expressions; the walker over names and scopes;
// declarations' types; constant evaluation; bindings; entry points and stage rules;
// module information; validate_module; wgsl_type_name.
#include "shader_api/wgsl/validator.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "shader_api/wgsl/predeclared.hpp"
#include "shader_api/wgsl/uniformity.hpp"

namespace varneth::shader_api::wgsl {

namespace {

struct CheckFailure {
    Error error;
};

struct Layout {
    std::uint32_t size = 0;
    std::uint32_t alignment = 0;
};

// Size and alignment of a host-shareable type; nothing for others.
std::optional<Layout> type_layout(Module const& module, ExprId type, int depth = 0);

[[noreturn]] void fail_at(Span span, std::string message, std::string label = {}) {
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

// ---- the validator ----

struct Scope {
    std::map<std::string, Span, std::less<>> names;
};

class Validator {
public:
    Validator(Module const& module, Capabilities capabilities) : m_module(module), m_capabilities(capabilities) {}

    void resolve() {
        directives();
        module_names();
        for (std::size_t index = 0; index < m_module.decls.size(); ++index) {
            m_current = index;
            m_dependencies[index];
            walk_decl(m_module.decls[index]);
        }
        cycles();
    }

    ModuleInfo run() {
        directives();
        module_names();
        for (std::size_t index = 0; index < m_module.decls.size(); ++index) {
            m_current = index;
            m_dependencies[index];
            walk_decl(m_module.decls[index]);
        }
        cycles();
        for (std::size_t index = 0; index < m_module.decls.size(); ++index) {
            m_current = index;
            check_decl(m_module.decls[index]);
        }
        bindings();
        type_functions();
        ModuleInfo info = module_information();
        entry_points(info);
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
                throw CheckFailure{Error{fmt::format("redefinition of `{}`", decl.name),
                                    {Label{previous.name_span, "previous definition of `" + decl.name + "`"},
                                     Label{decl.name_span, "redefinition of `" + decl.name + "`"}},
                                    {}}};
            }
        }
    }

    bool is_local(std::string_view name) const {
        for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
            if (scope->names.count(name)) return true;
        }
        return false;
    }

    void declare_local(std::string const& name, Span span) {
        auto [at, fresh] = m_scopes.back().names.emplace(name, span);
        if (!fresh) {
            throw CheckFailure{Error{fmt::format("redefinition of `{}`", name),
                                {Label{at->second, "previous definition of `" + name + "`"},
                                 Label{span, "redefinition of `" + name + "`"}},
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
            case ExprKind::Call:
                walk_expr(expr.callee);
                for (ExprId argument : expr.operands) walk_expr(argument);
                break;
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
            walk_block(decl.body);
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

    // A declaration that depends on itself, directly or through others; a function
    // that calls itself is one too.
    void cycles() {
        std::vector<int> state(m_module.decls.size(), 0);  // 0 new, 1 on the path, 2 done
        std::vector<std::size_t> path;
        auto visit = [&](auto& self, std::size_t index) -> void {
            state[index] = 1;
            path.push_back(index);
            for (auto const& [dependency, span] : m_dependencies[index]) {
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
                if (state[dependency] == 0) self(self, dependency);
            }
            path.pop_back();
            state[index] = 2;
        };
        for (std::size_t index = 0; index < m_module.decls.size(); ++index) {
            if (state[index] == 0) visit(visit, index);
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
                                                        wgsl_type_name(m_module, id), of),
                    "invalid type");
        }
    }

    // A scalar type name after following aliases, or empty.
    std::string resolved_scalar(ExprId id) const {
        std::string name = wgsl_type_name(m_module, id);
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

    void access_mode(ExprId id) {
        auto mode = ident_text(id);
        if (mode != "read" && mode != "write" && mode != "read_write") {
            fail_at(m_module.expr(id).span, "expected an access mode (`read`, `write` or `read_write`)",
                    "not an access mode");
        }
    }

    // ---- constant evaluation ----

    // The value of an expression made only of literals, constants and operators on
    // them; nothing for anything else (a call, an override, a variable).
    std::optional<Value> constant(ExprId id, int depth = 0) {
        if (id == k_none || depth > 256) return std::nullopt;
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
                if (auto local = m_local_constants.find(expr.text); local != m_local_constants.end()) {
                    return constant(local->second, depth + 1);
                }
                if (is_local(expr.text)) return std::nullopt;
                Decl const* decl = global_decl(expr.text);
                if (decl == nullptr || decl->kind != DeclKind::Const) return std::nullopt;
                // Each constant is evaluated once: constants built of constants could
                // otherwise take exponential time.
                std::size_t index = static_cast<std::size_t>(decl - m_module.decls.data());
                if (auto known = m_constant_values.find(index); known != m_constant_values.end()) {
                    return known->second;
                }
                auto value = constant(decl->value, depth + 1);
                m_constant_values.emplace(index, value);
                return value;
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

    void evaluate_statements(StmtId id) {
        if (id == k_none) return;
        Stmt const& stmt = m_module.stmt(id);
        evaluate_all(stmt.value);
        evaluate_all(stmt.target);
        if (stmt.kind == StmtKind::Var) {
            check_type(stmt.type);
            // Function-scope constants, by name: enough for the constant expressions
            // that use them; a `let` or `var` of the same name ends the constant.
            if (stmt.word == "const") {
                m_local_constants[stmt.name] = stmt.value;
            } else {
                m_local_constants.erase(stmt.name);
            }
        }
        if (stmt.kind == StmtKind::ConstAssert) const_assert(stmt.value);
        for (StmtId child : stmt.body) evaluate_statements(child);
        evaluate_statements(stmt.otherwise);
        evaluate_statements(stmt.continuing);
        evaluate_statements(stmt.init);
        evaluate_statements(stmt.update);
        for (auto const& clause : stmt.clauses) evaluate_statements(clause.body);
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
                    auto type = wgsl_type_name(m_module, decl.type);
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
                                                            wgsl_type_name(m_module, member.type), natural->size),
                                    "too small");
                        }
                    }
                    if (auto const* align = find_attribute(member.attributes, "align")) {
                        auto value = attribute_integer(*align);
                        if (value && (*value == 0 || (*value & (*value - 1)) != 0)) {
                            fail_at(align->span, "`@align` must be a power of two");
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
                m_local_constants.clear();
                evaluate_statements(decl.body);
                m_local_constants.clear();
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
            std::string type = decl.type == k_none ? "" : wgsl_type_name(m_module, decl.type);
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

    // ---- module information ----

    struct Gathered {
        std::set<std::string> globals;
        std::set<std::pair<std::string, std::string>> pairs;
        std::vector<std::string> calls;
        std::set<std::string> builtins;
        std::optional<Span> discard;
        std::size_t expressions = 0;
        std::size_t texture_reads = 0;
        std::vector<std::pair<std::string, Span>> builtin_spans;
    };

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
                    out.builtins.insert(name);
                    out.builtin_spans.emplace_back(name, expr.span);
                    if (is_texture_read(name)) ++out.texture_reads;
                    if (takes_texture_and_sampler(name)) {
                        std::size_t first = 0;
                        if (name == "textureGather" && !expr.operands.empty() &&
                            m_module.expr(expr.operands[0]).kind != ExprKind::Ident) {
                            first = 1;
                        }
                        if (expr.operands.size() >= first + 2) {
                            auto texture = m_module.expr(expr.operands[first]);
                            auto sampler = m_module.expr(expr.operands[first + 1]);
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
                m_scopes.back().names.emplace(stmt.name, stmt.name_span);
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
        for (std::size_t index = 0; index < m_module.decls.size(); ++index) {
            auto const& decl = m_module.decls[index];
            if (decl.kind != DeclKind::Function) continue;
            Gathered gathered;
            m_scopes.emplace_back();
            for (auto const& parameter : decl.parameters) {
                m_scopes.back().names.emplace(parameter.name, parameter.name_span);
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
        for (auto& function : info.functions) {
            std::set<std::string> globals;
            std::set<std::pair<std::string, std::string>> pairs;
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
        std::string name = wgsl_type_name(m_module, type);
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
            stage_rules(function);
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
    // Every expression of every function gets a type; operators, calls, assignments,
    // conditions and returns are held to WGSL's rules. Abstract numbers convert to the
    // concrete type they meet. A few built-ins whose results are structures
    // (`frexp`, `modf`, `atomicCompareExchangeWeak`, the ray-query intersection) give
    // an open type that any use accepts.

    struct Type;
    using TypePtr = std::shared_ptr<Type const>;
    enum class TypeKind {
        Bool, AbstractInt, AbstractFloat, I32, U32, F32, Vector, Matrix, Array, Struct, Atomic, Pointer,
        Sampler, Texture, Handle, Void, Open,
    };
    struct Type {
        TypeKind kind = TypeKind::Open;
        int size = 0;           // vector size, matrix columns
        int rows = 0;           // matrix rows
        TypePtr element;        // vector/matrix scalar, array element, atomic scalar, pointer store type
        std::size_t decl = 0;   // struct declaration
        std::string name;       // texture or handle type name; for a texture its sample type is `element`
        std::string space;      // pointer address space
        bool writable = true;   // pointer access
    };
    // An expression's type; a reference is a memory location of `type`.
    struct Typed {
        TypePtr type;
        bool reference = false;
        std::string space = {};
        bool writable = true;
    };

    static TypePtr make(TypeKind kind) {
        auto type = std::make_shared<Type>();
        type->kind = kind;
        return type;
    }
    static TypePtr vector_of(int size, TypePtr scalar) {
        auto type = std::make_shared<Type>();
        type->kind = TypeKind::Vector;
        type->size = size;
        type->element = std::move(scalar);
        return type;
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
            case TypeKind::Struct: return m_module.decls[type->decl].name;
            case TypeKind::Atomic: return fmt::format("atomic<{}>", type_text(type->element));
            case TypeKind::Pointer: return fmt::format("ptr<{}, {}>", type->space, type_text(type->element));
            case TypeKind::Sampler:
            case TypeKind::Texture:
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
            case TypeKind::Struct: return from->decl == to->decl;
            case TypeKind::Pointer: return from->space == to->space && converts(from->element, to->element);
            case TypeKind::Sampler:
            case TypeKind::Texture:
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

    // The type a written type expression names.
    TypePtr resolve_type(ExprId id) {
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
            } else {
                type->element = expr.templates.empty() ? make(TypeKind::F32) : resolve_type(expr.templates[0]);
            }
            return type;
        }
        // The ray-query structs: their members are not followed.
        if (name == "RayIntersection" || name == "RayDesc") return make(TypeKind::Open);
        auto type = std::make_shared<Type>();
        type->kind = TypeKind::Handle;
        type->name = std::string(name);
        return type;
    }

    struct Local {
        Typed typed;
        bool is_var = false;
    };

    // ---- the walk over a function ----

    void type_functions() {
        for (auto const& decl : m_module.decls) {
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
            if (decl.kind != DeclKind::Function) continue;
            m_typed_function = static_cast<std::size_t>(&decl - m_module.decls.data());
            m_locals.clear();
            m_locals.emplace_back();
            for (auto const& parameter : decl.parameters) {
                m_locals.back()[parameter.name] = Local{Typed{resolve_type(parameter.type)}, false};
            }
            m_result = resolve_type(decl.type);
            type_block(decl.body);
            m_locals.clear();
        }
    }

    Local const* find_local(std::string const& name) const {
        for (auto scope = m_locals.rbegin(); scope != m_locals.rend(); ++scope) {
            if (auto at = scope->find(name); at != scope->end()) return &at->second;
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
                    type_block(clause.body);
                }
                if (defaults != 1) {
                    fail_at(stmt.span, "a `switch` has exactly one `default`", "default");
                }
                return;
            }
            case StmtKind::Loop: {
                m_locals.emplace_back();
                for (StmtId statement : stmt.body) type_stmt(statement);
                if (stmt.continuing != k_none) {
                    auto const& continuing = m_module.stmt(stmt.continuing);
                    m_locals.emplace_back();
                    for (StmtId statement : continuing.body) type_stmt(statement);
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
                type_block(stmt.body[0]);
                m_locals.pop_back();
                return;
            case StmtKind::While:
                expect_bool(stmt.value, "a `while` condition");
                type_block(stmt.body[0]);
                return;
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
                if (!declared) type = concretize(type);
                if (stmt.word == "var") {
                    if (!stmt.var_templates.empty() && ident_text(stmt.var_templates[0]) != "function") {
                        fail_at(stmt.span, "a variable in a function is in the `function` address space");
                    }
                    m_locals.back()[stmt.name] = Local{Typed{type, true, "function", true}, true};
                } else {
                    m_locals.back()[stmt.name] = Local{Typed{type}, false};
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
            case StmtKind::Call: (void)type_of(stmt.value); return;
            case StmtKind::ConstAssert: return;
            default: return;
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
        auto type = load(type_of(decl.value));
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
        if (type->kind == TypeKind::Struct) {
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

    TypePtr builtin_result(Expr const& call, Expr const& callee, std::vector<Typed> const& arguments) {
        std::string const& name = callee.text;
        auto argument = [&](std::size_t index) -> TypePtr {
            if (index >= arguments.size()) {
                fail_at(call.span, fmt::format("`{}` needs at least {} arguments", name, index + 1),
                        "missing argument");
            }
            return load(arguments[index]);
        };
        auto texture_argument = [&]() -> TypePtr {
            for (auto const& typed : arguments) {
                if (typed.type->kind == TypeKind::Texture) return typed.type;
            }
            return make(TypeKind::Open);
        };
        if (name == "bitcast") {
            if (callee.templates.size() != 1) fail_at(call.span, "`bitcast` takes one type in its template list");
            return resolve_type(callee.templates[0]);
        }
        static constexpr std::string_view same_as_first[] = {
            "abs", "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "clamp", "cos", "cosh",
            "countLeadingZeros", "countOneBits", "countTrailingZeros", "degrees", "dpdx", "dpdxCoarse", "dpdxFine",
            "dpdy", "dpdyCoarse", "dpdyFine", "exp", "exp2", "extractBits", "faceForward", "firstLeadingBit",
            "firstTrailingBit", "floor", "fma", "fract", "fwidth", "fwidthCoarse", "fwidthFine", "insertBits",
            "inverseSqrt", "ldexp", "log", "log2", "max", "min", "mix", "normalize", "pow", "quantizeToF16",
            "radians", "reflect", "refract", "reverseBits", "round", "saturate", "sign", "sin", "sinh",
            "smoothstep", "sqrt", "step", "tan", "tanh", "trunc"};
        if (std::find(std::begin(same_as_first), std::end(same_as_first), name) != std::end(same_as_first)) {
            TypePtr result = argument(0);
            for (std::size_t index = 1; index < arguments.size(); ++index) {
                if (name == "ldexp" || name == "extractBits" || name == "insertBits" || name == "refract") break;
                if (name == "mix" || name == "smoothstep" || name == "clamp" || name == "step") {
                    auto unified = unify(result, load(arguments[index]));
                    if (unified) result = *unified;
                    continue;
                }
                auto unified = unify(result, load(arguments[index]));
                if (!unified) {
                    fail_at(call.span, fmt::format("the arguments of `{}` differ: `{}` and `{}`", name,
                                                   type_text(result), type_text(load(arguments[index]))),
                            "mismatched arguments");
                }
                result = *unified;
            }
            auto scalar = scalar_of(result)->kind;
            if (scalar == TypeKind::Bool) {
                fail_at(call.span, fmt::format("`{}` does not take `{}`", name, type_text(result)), "invalid argument");
            }
            return result;
        }
        if (name == "length" || name == "distance" || name == "determinant") return scalar_of(argument(0));
        if (name == "dot") {
            auto unified = unify(argument(0), argument(1));
            if (!unified || (*unified)->kind != TypeKind::Vector) {
                fail_at(call.span, "`dot` takes two vectors of one type", "invalid arguments");
            }
            return (*unified)->element;
        }
        if (name == "cross") return argument(0);
        if (name == "transpose") {
            auto matrix = std::make_shared<Type>(*argument(0));
            std::swap(matrix->size, matrix->rows);
            return matrix;
        }
        if (name == "all" || name == "any") return make(TypeKind::Bool);
        if (name == "select") {
            auto unified = unify(argument(0), argument(1));
            if (!unified) fail_at(call.span, "`select` takes two values of one type", "mismatched arguments");
            return *unified;
        }
        if (name == "arrayLength") return make(TypeKind::U32);
        if (name.starts_with("atomic")) {
            auto pointer = argument(0);
            if (pointer->kind == TypeKind::Pointer && pointer->element->kind == TypeKind::Atomic) {
                if (name == "atomicStore") return make(TypeKind::Void);
                if (name == "atomicCompareExchangeWeak") return make(TypeKind::Open);
                return pointer->element->element;
            }
            if (pointer->kind != TypeKind::Open) {
                fail_at(call.span, fmt::format("`{}` takes a pointer to an atomic", name), "not an atomic pointer");
            }
            return make(TypeKind::Open);
        }
        if (name == "workgroupUniformLoad") {
            auto pointer = argument(0);
            return pointer->kind == TypeKind::Pointer ? pointer->element : make(TypeKind::Open);
        }
        if (is_barrier_function(name) || name == "textureStore") return make(TypeKind::Void);
        if (name.starts_with("pack")) return make(TypeKind::U32);
        if (name.starts_with("unpack")) {
            if (name == "unpack4xI8") return vector_of(4, make(TypeKind::I32));
            if (name == "unpack4xU8") return vector_of(4, make(TypeKind::U32));
            return vector_of(name.starts_with("unpack2x") ? 2 : 4, make(TypeKind::F32));
        }
        if (name == "dot4I8Packed") return make(TypeKind::I32);
        if (name == "dot4U8Packed") return make(TypeKind::U32);
        if (name == "frexp" || name == "modf") return make(TypeKind::Open);
        if (name == "textureDimensions") {
            auto texture = texture_argument();
            if (texture->kind == TypeKind::Open) return make(TypeKind::Open);
            if (texture->name.find("1d") != std::string::npos) return make(TypeKind::U32);
            if (texture->name.find("3d") != std::string::npos) return vector_of(3, make(TypeKind::U32));
            return vector_of(2, make(TypeKind::U32));
        }
        if (name == "textureNumLayers" || name == "textureNumLevels" || name == "textureNumSamples") {
            return make(TypeKind::U32);
        }
        if (name.starts_with("texture")) {
            auto texture = texture_argument();
            if (texture->kind == TypeKind::Open) return make(TypeKind::Open);
            bool depth = texture->name.starts_with("texture_depth");
            if (name.find("Compare") != std::string::npos && name.starts_with("textureSample")) {
                return make(TypeKind::F32);
            }
            if (depth && (name.starts_with("textureSample") || name == "textureLoad")) return make(TypeKind::F32);
            if (name.starts_with("textureGather")) return vector_of(4, depth ? make(TypeKind::F32) : texture->element);
            return vector_of(4, texture->element);
        }
        if (name == "rayQueryProceed") return make(TypeKind::Bool);
        if (name.starts_with("rayQueryGet")) return make(TypeKind::Open);
        if (name.starts_with("rayQuery")) return make(TypeKind::Void);
        return make(TypeKind::Open);
    }

    std::vector<std::map<std::string, Local, std::less<>>> m_locals;
    TypePtr m_result;
    std::set<std::string> m_typing_constants;
    std::map<std::size_t, TypePtr> m_initialiser_types;

    Module const& m_module;
    Capabilities m_capabilities;
    bool m_ray_query = false;
    // The function being typed, and the struct members each function reads.
    std::optional<std::size_t> m_typed_function;
    std::map<std::size_t, std::set<std::string>> m_member_reads;
    bool m_derivative_uniformity_off = false;
    std::unordered_map<std::string_view, std::size_t> m_globals;  // names live in the module
    std::map<std::size_t, std::vector<std::pair<std::size_t, Span>>> m_dependencies;
    std::vector<Scope> m_scopes;
    std::size_t m_current = 0;
    std::set<std::int64_t> m_override_ids;
    std::map<std::string, Gathered> m_gathered;
    std::map<std::string, ExprId, std::less<>> m_local_constants;
    std::map<std::size_t, std::optional<Value>> m_constant_values;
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
    std::string name = wgsl_type_name(module, type);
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

Result<void, Error> resolve_names(Module const& module, Capabilities capabilities) {
    try {
        Validator(module, capabilities).resolve();
        return {};
    } catch (CheckFailure& failure) {
        return tl::unexpected(std::move(failure.error));
    }
}

std::string wgsl_type_name(Module const& module, ExprId type) {
    if (type == k_none) return "()";
    Expr const& expr = module.expr(type);
    if (expr.kind != ExprKind::Ident) return "?";
    std::string_view name = expr.text;
    if (expr.templates.empty()) {
        for (auto const& decl : module.decls) {
            if (decl.kind == DeclKind::Alias && decl.name == name) {
                return wgsl_type_name(module, decl.type);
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
            text += wgsl_type_name(module, expr.templates[index]);
        }
    }
    return text + ">";
}

}  // namespace varneth::shader_api::wgsl
