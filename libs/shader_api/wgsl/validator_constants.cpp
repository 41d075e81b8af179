// The WGSL validator's constant evaluation: literals, names of constants, unary and
// binary operators on abstract and concrete numbers within their ranges, module-scope
// constants evaluated once with a depth limit, and const_assert.
#include <fmt/core.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "shader_api/wgsl/validator_detail.hpp"

namespace varneth::shader_api::wgsl::validation {

namespace {

// Folds WGSL expression trees to values and reports those that break a rule through fail_at.
// evaluate_statements walks a function's statements, keeping the stack of local names in step with
// block scope, and hands expressions to evaluate_all and const_assert. Both call constant, which
// recurses over the tree, resolves identifiers first to locals and then to module constants, and
// passes computed operands to unary and binary. An empty optional means no constant value was
// obtained, which is not an error in itself. The depth, m_deepest and m_cut work together so that
// module_constant can cache results without letting evaluation order change them.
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

// ---- constant evaluation ----

std::optional<ExprId> Validator::local_name(std::string_view name) const {
    // Searching from the back finds the innermost declaration first, so a shadowing name wins. An
    // empty result means no such local; k_none means a local exists but has no constant value.
    // constant relies on that difference to avoid falling through to a module constant of the same
    // name.
    for (auto at = m_local_names.rbegin(); at != m_local_names.rend(); ++at) {
        if (at->first == name) return at->second;
    }
    if (Local const* local = find_local(name)) return local->constant;
    return std::nullopt;
}

std::optional<Value> Validator::constant(ExprId id, int depth) {
    if (id == k_none) return std::nullopt;
    // Recursion ends here, also for constants that refer to themselves. m_cut tells
    // module_constant that the empty result came from the limit and not from a non-constant
    // expression.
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
            // The range applies to the f suffix alone: 1e39f is rejected, while 1e39 remains an
            // abstract float.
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
            // A local without a known value still hides a module constant of its name, so the
            // lookup must stop before global_decl.
            if (is_local(expr.text)) return std::nullopt;
            Decl const* decl = global_decl(expr.text);
            if (decl == nullptr || decl->kind != DeclKind::Const) return std::nullopt;
            // The index into decls is the cache key, which requires global_decl to return a
            // pointer into that same array.
            return module_constant(static_cast<std::size_t>(decl - m_module.decls.data()), depth + 1);
        }
        case ExprKind::Unary: {
            auto operand = constant(expr.operands[0], depth + 1);
            if (!operand) return std::nullopt;
            return unary(expr, *operand);
        }
        case ExprKind::Binary: {
            auto left = constant(expr.operands[0], depth + 1);
            // Both sides are evaluated before either is tested, so an error in the right operand
            // is reported even when the left is not constant, as in `x + 1 / 0` with a runtime x.
            auto right = constant(expr.operands[1], depth + 1);
            if (!left || !right) return std::nullopt;
            return binary(expr, *left, *right);
        }
        default: return std::nullopt;
    }
}

// Evaluates the initializer of one module declaration at the given depth and remembers the
// outcome, including a settled "not constant". The entry also records how many levels the
// evaluation needed, so a later use at another depth can tell whether a fresh evaluation would
// have fitted.
std::optional<Value> Validator::module_constant(std::size_t index, int depth) {
    if (auto known = m_constant_values.find(index); known != m_constant_values.end()) {
        auto const& found = known->second;
        // A stored value counts only if its full height still fits below this depth. With height
        // 5, a use three levels short of the limit is refused although the value is known, just as
        // it would be without the cache.
        if (found.complete && depth + found.height <= k_depth_limit) {
            // A hit must still report the levels it stands for: height 4 found at depth 10 counts
            // as 14, so the enclosing constant records its true height.
            m_deepest = std::max(m_deepest, depth + found.height);
            return found.value;
        }
        // An evaluation cut at some depth would be cut again at the same depth or deeper, so it is
        // not repeated. This keeps `const a = a + a;` from doubling its work at every level. A
        // shallower use has more room and falls through to a new attempt.
        if (found.complete || depth >= found.cut_from) {
            m_cut = true;
            return std::nullopt;
        }
    }
    // Both trackers restart here so that height and completeness describe this constant alone, not
    // siblings evaluated earlier. The saved values are merged back below.
    int const deepest = std::exchange(m_deepest, depth);
    bool const cut = std::exchange(m_cut, false);
    std::optional<Value> value;
    {
        ModuleScope scope(*this);
        value = constant(m_module.decls[index].value, depth);
    }
    // For `1 + 2` entered at depth 5, the literals sit at depth 6 and the height is 1. Assigning
    // over an old entry matters when a retry from a shallower depth replaces a cut result.
    m_constant_values.insert_or_assign(index, validation::KnownConstant{value, m_deepest - depth, !m_cut, depth});
    m_deepest = std::max(deepest, m_deepest);
    // A cut inside this constant also makes whatever uses it incomplete, so the flag is combined
    // and not simply restored.
    m_cut = cut || m_cut;
    return value;
}

Value Validator::integer_literal(Expr const& expr) {
    bool hex = expr.text.size() > 1 && (expr.text[1] == 'x' || expr.text[1] == 'X');
    __int128 value = 0;
    for (char c : std::string_view(expr.text).substr(hex ? 2 : 0)) {
        // Setting bit 0x20 lowers a letter's case, so F and f both give 15, and 0x1F becomes 1 *
        // 16 + 15 = 31.
        int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * (hex ? 16 : 10) + digit;
        // Stopping just past 2^64 keeps a very long literal from overflowing the 128-bit
        // accumulator; the range check below then sees a value that is already too large.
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

Value Validator::unary(Expr const& expr, Value operand) {
    if (expr.op == "-") {
        if (operand.is_integer()) {
            if (operand.kind == ValueKind::U32) {
                fail_at(expr.span, "`-` does not apply to u32", "invalid operand");
            }
            operand.integer = -operand.integer;
            // Negating in 128 bits is exact, so the i32 value -2147483648 becomes 2147483648 and
            // is caught here instead of wrapping.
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
        // Complementing the wide integer sets its upper bits, so u32 needs the mask: ~5 is -6,
        // masked to 4294967290. For signed kinds -6 is already the answer.
        operand.integer = operand.kind == ValueKind::U32 ? (~operand.integer) & 0xffffffff : ~operand.integer;
    }
    return operand;
}

Value Validator::binary(Expr const& expr, Value left, Value right) {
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
        // A shift's result follows the left operand alone; the type of the shift count has no say,
        // which is also why mixed kinds pass the check above.
        if (shift) kind = left.kind;
        Value result{kind};
        __int128 a = left.integer, b = right.integer;
        // Results are computed in 128 bits, where even the product of two 64-bit values fits, and
        // are tested against the result kind afterwards.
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
            // fail_at must not return here, as the next line divides by b. The quotient is
            // range-checked as well, because the lowest i32 divided by -1 gives 2147483648.
            if (b == 0) fail_at(expr.span, "division by zero in a constant expression", "divisor is zero");
            result.integer = checked(expr.op == "/" ? a / b : a % b);
        } else if (shift) {
            int width = kind == ValueKind::AbstractInt ? 64 : 32;
            // The count is tested while still 128 bits wide, before the narrowing casts to int
            // below.
            if (b < 0 || b >= width) {
                fail_at(expr.span, fmt::format("shift by {} is too large for a {}-bit value",
                                               static_cast<long long>(b), width),
                        "oversized shift");
            }
            if (expr.op == "<<") {
                __int128 shifted = a << static_cast<int>(b);
                // u32 drops the bits shifted out, so 0x80000001u << 1 gives 2, while signed and
                // abstract values that outgrow their range are errors.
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
    // Reaching this point with an integer operand means the pair is mixed, so it is converted to
    // double: 3 / 2.0 gives 1.5. One f32 operand is enough to make the result f32.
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
    // 3e38f * 10.0 is finite as a double but beyond the largest float, so it is reported here.
    if (result.kind == ValueKind::F32 && std::abs(result.real) > std::numeric_limits<float>::max()) {
        fail_at(expr.span, "the constant expression overflows f32", "overflow");
    }
    return result;
}

void Validator::evaluate_all(ExprId id) {
    if (id == k_none) return;
    Expr const& expr = m_module.expr(id);
    if (expr.kind == ExprKind::Binary || expr.kind == ExprKind::Unary || expr.kind == ExprKind::IntLiteral ||
        expr.kind == ExprKind::FloatLiteral) {
        (void)constant(id);
    }
    // Operands are visited even under nodes that cannot be folded, so a constant error nested
    // inside a non-constant expression is still found.
    for (ExprId operand : expr.operands) evaluate_all(operand);
}

void Validator::evaluate_statements(StmtId id) {
    if (id == k_none) return;
    Stmt const& stmt = m_module.stmt(id);
    // Taken before the init statement runs, so a name declared there stays visible through the
    // body and update and is dropped at the end with the rest.
    std::size_t const open = m_local_names.size();
    evaluate_statements(stmt.init);
    if (stmt.kind != StmtKind::Continuing) evaluate_all(stmt.value);
    evaluate_all(stmt.target);
    if (stmt.kind == StmtKind::Var) {
        check_type(stmt.type);
        // Names other than const are recorded with k_none so that they shadow outer constants. The
        // early return skips the resize, leaving the name for the following statements until the
        // enclosing statement trims the list.
        m_local_names.emplace_back(stmt.name, stmt.word == "const" ? stmt.value : k_none);
        return;
    }
    if (stmt.kind == StmtKind::ConstAssert) const_assert(stmt.value);
    for (StmtId child : stmt.body) evaluate_statements(child);
    evaluate_statements(stmt.otherwise);
    evaluate_statements(stmt.continuing);
    evaluate_statements(stmt.update);
    for (auto const& clause : stmt.clauses) evaluate_statements(clause.body);
    // The value of a Continuing statement is evaluated after its body and before the names are
    // dropped, so it can use constants declared in that body.
    if (stmt.kind == StmtKind::Continuing) evaluate_all(stmt.value);
    m_local_names.resize(open);
}

void Validator::const_assert(ExprId condition) {
    auto value = constant(condition);
    // An empty result is an error here, unlike elsewhere. fail_at must not return, since value is
    // dereferenced next.
    if (!value || value->kind != ValueKind::Bool) {
        fail_at(m_module.expr(condition).span, "`const_assert` needs a constant boolean expression",
                "not a constant boolean");
    }
    if (!value->boolean) {
        fail_at(m_module.expr(condition).span, "`const_assert` failure", "this is false");
    }
}

}  // namespace varneth::shader_api::wgsl::validation
