// Sections: concrete types of abstract expressions; the constant evaluator; values
// and addresses of expressions; operators; conversions and constructors; calls.
#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "shader_api/spirv/detail.hpp"
#include "shader_api/wgsl/predeclared.hpp"

namespace varneth::shader_api::spirv::detail {

// ---- concrete types of abstract expressions ----

wgsl::ExpressionType const& Writer::typed(ExprId id) const {
    // Expression ids index the validator's type table directly. An id past its end or an entry
    // without a type becomes a refusal here, so callers can use the returned `type` without a null
    // check of their own.
    if (id >= m_info.expression_types.size() || !m_info.expression_types[id].type) {
        refuse("an expression has no type");
    }
    return m_info.expression_types[id];
}

namespace {

// Puts a concrete scalar in place of the abstract one at the bottom of a type and keeps the shape
// around it. An AbstractInt with target U32 becomes u32; with target Bool it falls back to i32,
// since a number cannot take a boolean's type.
TypePtr with_scalar(TypePtr const& type, TypeKind target) {
    switch (type->kind) {
        case TypeKind::AbstractInt:
            return scalar_type(target == TypeKind::Bool || target == TypeKind::AbstractInt ? TypeKind::I32 : target);
        case TypeKind::AbstractFloat:
            return scalar_type(is_float(target) || target == TypeKind::I32 || target == TypeKind::U32 ? target
                                                                                                         : TypeKind::F32);
        case TypeKind::Vector:
        case TypeKind::Matrix:
        case TypeKind::Array: {
            // Type objects are held through shared pointers, so the element is changed on a copy.
            // Changing it in place would also alter the type of other expressions that point at
            // the same object.
            if (!is_abstract(type)) return type;
            auto copy = std::make_shared<wgsl::Type>(*type);
            copy->element = with_scalar(type->element, target);
            return copy;
        }
        default: return type;
    }
}

}  // namespace

TypePtr Writer::concrete(TypePtr const& type, TypePtr const& want) const {
    // A concrete type comes back as it is, even when it differs from `want`. This method settles
    // abstract numbers and nothing else; bridging two concrete types is the work of convert().
    if (!is_abstract(type)) return type;
    TypeKind target = TypeKind::Open;
    if (want) {
        // The search goes down to the scalar of what is expected, through nested arrays and then a
        // vector or matrix. An abstract 2 expected as an array of vec3<f32> thus takes f32. An
        // expected bool leaves the target open and the defaults below apply.
        TypePtr leaf = want;
        while (leaf->kind == TypeKind::Array) leaf = leaf->element;
        leaf = scalar_of(leaf);
        if (leaf->kind == TypeKind::I32 || leaf->kind == TypeKind::U32 || leaf->kind == TypeKind::F32) {
            target = leaf->kind;
        }
    }
    if (target == TypeKind::Open) {
        // The defaults: an abstract integer is an i32, an abstract float an f32.
        TypePtr leaf = type;
        while (leaf->kind == TypeKind::Array || leaf->kind == TypeKind::Vector || leaf->kind == TypeKind::Matrix) {
            leaf = leaf->element;
        }
        target = leaf->kind == TypeKind::AbstractFloat ? TypeKind::F32 : TypeKind::I32;
    }
    // A float in an integer's place takes f32 unless a conversion asks otherwise.
    return with_scalar(type, target);
}

// Gives the type of the id that value() returns for the same expression and the same `want`.
// Callers that need both must pass the same `want` to both, or the type would not describe the
// value.
TypePtr Writer::value_type(ExprId id, TypePtr const& want) const {
    return concrete(typed(id).type, want);
}

// ---- the constant evaluator ----

namespace {

// Reads decimal or 0x-prefixed digits without sign or suffix; `0x1F` gives 1, then 1 * 16 + 15 =
// 31. A character that is no digit of the base makes it fail and leaves `out` untouched.
bool parse_integer(std::string_view text, __int128& out) {
    bool hex = text.size() > 1 && (text[1] == 'x' || text[1] == 'X');
    __int128 value = 0;
    for (char c : text.substr(hex ? 2 : 0)) {
        // Setting bit 0x20 folds upper case to lower, so `F` and `f` both give 15. Other
        // characters land below 0 or beyond the base and are rejected by the range test.
        int digit = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (digit < 0 || digit >= (hex ? 16 : 10)) return false;
        value = value * (hex ? 16 : 10) + digit;
        // The bound is tested after each digit, so the next multiplication by 16 starts from at
        // most 2^66 and stays far inside 128 bits. It also leaves room for literals wider than 64
        // bits to be seen as too large later on.
        if (value > (__int128(1) << 66)) return false;
    }
    out = value;
    return true;
}

// The kind two operands meet in: a concrete kind wins over an abstract one, and AbstractFloat wins
// over AbstractInt. AbstractInt with U32 gives U32. Two different concrete kinds are not told
// apart here; the left one is returned.
TypeKind combined(TypeKind a, TypeKind b) {
    if (a == b) return a;
    if (a == TypeKind::AbstractInt || a == TypeKind::AbstractFloat) {
        if (a == TypeKind::AbstractInt && b == TypeKind::AbstractFloat) return b;
        if (a == TypeKind::AbstractFloat && b == TypeKind::AbstractInt) return a;
        return b;
    }
    return a;
}

// Brings a wide integer back into 32 bits by keeping the low 32 bits. 2147483648 as I32 becomes
// -2147483648, and -1 as U32 becomes 4294967295. Abstract integers pass unchanged, so they keep
// their full width until a concrete type is chosen.
__int128 wrapped(__int128 value, TypeKind kind) {
    if (kind == TypeKind::U32) return value & 0xffffffff;
    if (kind == TypeKind::I32) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xffffffff));
    return value;
}

// Applies one operator to two scalars, component by component for vectors, since evaluate() calls
// it once per component. nullopt means the operation has no constant result here, such as a
// division by zero, and makes the whole expression unfoldable.
std::optional<Scalar> scalar_operation(std::string_view op, Scalar a, Scalar b) {
    Scalar out;
    if (op == "&&" || op == "||" || (a.kind == TypeKind::Bool && (op == "&" || op == "|"))) {
        out.kind = TypeKind::Bool;
        out.boolean = op == "&&" || op == "&" ? a.boolean && b.boolean : a.boolean || b.boolean;
        return out;
    }
    bool compare = op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
    if (a.kind == TypeKind::Bool || b.kind == TypeKind::Bool) {
        if (op != "==" && op != "!=") return std::nullopt;
        out.kind = TypeKind::Bool;
        // Equality of the booleans is compared with whether equality was asked for: true and false
        // under `!=` gives false == false, hence true.
        out.boolean = (a.boolean == b.boolean) == (op == "==");
        return out;
    }
    bool shift = op == "<<" || op == ">>";
    // A shift keeps the left operand's kind, because the amount does not take part in the result's
    // type. `1i << 3u` is an I32 with the value 8.
    TypeKind kind = shift ? a.kind : combined(a.kind, b.kind);
    bool real = is_float(kind);
    auto compared = [&](auto x, auto y) {
        out.kind = TypeKind::Bool;
        out.boolean = op == "==" ? x == y : op == "!=" ? x != y : op == "<" ? x < y : op == "<=" ? x <= y
                                                                  : op == ">" ? x > y : x >= y;
        return out;
    };
    if (real) {
        // Just one of `real` and `integer` is meaningful in a scalar, and `kind` says which. An
        // integer that meets a float is therefore widened here before the arithmetic.
        double x = is_float(a.kind) ? a.real : static_cast<double>(a.integer);
        double y = is_float(b.kind) ? b.real : static_cast<double>(b.integer);
        if (compare) return compared(x, y);
        out.kind = kind;
        if (op == "+") out.real = x + y;
        else if (op == "-") out.real = x - y;
        else if (op == "*") out.real = x * y;
        else if (op == "/" && y != 0) out.real = x / y;
        else if (op == "%" && y != 0) out.real = std::fmod(x, y);
        else return std::nullopt;
        // The arithmetic runs in double, so an F32 result is rounded to single precision after
        // each operation. Without it, a chain of folded operations would carry more digits than an
        // f32 can hold.
        if (kind == TypeKind::F32) out.real = static_cast<float>(out.real);
        return out;
    }
    __int128 x = a.integer, y = b.integer;
    if (compare) return compared(x, y);
    out.kind = kind;
    if (op == "+") out.integer = x + y;
    else if (op == "-") out.integer = x - y;
    else if (op == "*") out.integer = x * y;
    else if ((op == "/" || op == "%") && y != 0) out.integer = op == "/" ? x / y : x % y;
    else if (op == "&") out.integer = x & y;
    else if (op == "|") out.integer = x | y;
    else if (op == "^") out.integer = x ^ y;
    else if (shift && y >= 0 && y < 64) {
        out.integer = op == "<<" ? x << static_cast<int>(y) : x >> static_cast<int>(y);
    } else {
        return std::nullopt;
    }
    // Intermediate results of 32-bit operands fit the wide integer, and the wrap happens once at
    // the end. 4294967295u + 1u is computed as 4294967296 and becomes 0.
    out.integer = wrapped(out.integer, kind);
    return out;
}

// Maps both letter sets, xyzw and rgba, to component numbers. Callers must test for -1 and compare
// the index with the vector's size, since `w` gives 3 even for a two-component vector.
int swizzle_index(char c) {
    switch (c) {
        case 'x': case 'r': return 0;
        case 'y': case 'g': return 1;
        case 'z': case 'b': return 2;
        case 'w': case 'a': return 3;
        default: return -1;
    }
}

// Ray-query names are predeclared and have no declaration in the module. evaluate() asks here
// after locals and module declarations have failed, so a declaration with the same name hides the
// predeclared one.
std::optional<std::uint32_t> ray_constant(std::string_view name) {
    static constexpr std::pair<std::string_view, std::uint32_t> constants[] = {
        {"RAY_FLAG_NONE", 0x0},
        {"RAY_FLAG_FORCE_OPAQUE", 0x1},
        {"RAY_FLAG_FORCE_NO_OPAQUE", 0x2},
        {"RAY_FLAG_TERMINATE_ON_FIRST_HIT", 0x4},
        {"RAY_FLAG_SKIP_CLOSEST_HIT_SHADER", 0x8},
        {"RAY_FLAG_CULL_BACK_FACING", 0x10},
        {"RAY_FLAG_CULL_FRONT_FACING", 0x20},
        {"RAY_FLAG_CULL_OPAQUE", 0x40},
        {"RAY_FLAG_CULL_NO_OPAQUE", 0x80},
        {"RAY_FLAG_SKIP_TRIANGLES", 0x100},
        {"RAY_FLAG_SKIP_AABBS", 0x200},
        {"RAY_QUERY_INTERSECTION_NONE", 0},
        {"RAY_QUERY_INTERSECTION_TRIANGLE", 1},
        {"RAY_QUERY_INTERSECTION_GENERATED", 2},
        {"RAY_QUERY_INTERSECTION_AABB", 3},
    };
    for (auto const& [constant_name, value] : constants) {
        if (constant_name == name) return value;
    }
    return std::nullopt;
}

}  // namespace

// Folds an expression to numbers without emitting an instruction. nullopt means that it cannot be
// folded, which is no error by itself: value() then tries to emit code. Results are scalars and
// vectors; arrays, matrices and structs are not represented.
std::optional<ConstValue> Writer::evaluate(ExprId id) {
    DepthGuard guard(*this);
    auto const& expr = m_module.expr(id);
    // Size 0 marks a scalar, which still has exactly one component. Code that reads components[0]
    // of a scalar relies on this.
    auto single = [](Scalar s) { return ConstValue{0, {s}}; };
    switch (expr.kind) {
        case wgsl::ExprKind::IntLiteral: {
            Scalar s;
            s.kind = expr.suffix == 'i' ? TypeKind::I32 : expr.suffix == 'u' ? TypeKind::U32 : TypeKind::AbstractInt;
            if (!parse_integer(expr.text, s.integer)) return std::nullopt;
            return single(s);
        }
        case wgsl::ExprKind::FloatLiteral: {
            // A half-precision literal is not folded. value() requires literals to fold, so such a
            // literal ends in a refusal there.
            if (expr.suffix == 'h') return std::nullopt;
            Scalar s;
            s.kind = expr.suffix == 'f' ? TypeKind::F32 : TypeKind::AbstractFloat;
            s.real = std::strtod(expr.text.c_str(), nullptr);
            if (s.kind == TypeKind::F32) s.real = static_cast<float>(s.real);
            return single(s);
        }
        case wgsl::ExprKind::BoolLiteral: {
            Scalar s;
            s.kind = TypeKind::Bool;
            s.boolean = expr.text == "true";
            return single(s);
        }
        case wgsl::ExprKind::Ident: {
            // The innermost local with this name settles the lookup. If it is a parameter, a `let`
            // or a variable, the answer is nullopt, not a module constant of the same name that it
            // hides.
            if (Local const* local = find_local(expr.text)) {
                if (local->kind == Local::Kind::Constant && local->constant) return local->constant;
                return std::nullopt;
            }
            auto global = std::find_if(m_module.decls.begin(), m_module.decls.end(),
                                       [&](wgsl::Decl const& d) { return d.name == expr.text; });
            if (global == m_module.decls.end()) {
                auto ray = ray_constant(expr.text);
                if (!ray) return std::nullopt;
                Scalar s;
                s.kind = TypeKind::U32;
                s.integer = *ray;
                return single(s);
            }
            if (global->kind != wgsl::DeclKind::Const) return std::nullopt;
            std::size_t index = static_cast<std::size_t>(global - m_module.decls.begin());
            // The cache also remembers failures, so a module constant that could not be folded is
            // not evaluated again at each use.
            if (auto known = m_module_constants.find(index); known != m_module_constants.end()) return known->second;
            // The index stays in m_evaluating while its initializer is being evaluated. For `const
            // a = b; const b = a;` the second arrival at `a` finds its index there and returns
            // nullopt, where it would otherwise recurse until the depth limit.
            if (!m_evaluating.insert(index).second) return std::nullopt;
            // A module-scope constant's names are the module's, not the function's.
            std::vector<std::map<std::string, Local, std::less<>>> saved;
            // The function's scopes are set aside during the initializer and put back after it.
            // Otherwise a local named like something the initializer mentions would be picked up,
            // and the wrong value would then be cached for the whole module.
            if (m_function) saved = std::exchange(m_function->scopes, {});
            auto value = evaluate(global->value);
            if (m_function) m_function->scopes = std::move(saved);
            m_evaluating.erase(index);
            TypePtr declared = m_info.declaration_types[index];
            // The declared type is applied before caching, so that uses see the constant in its
            // own kind. For `const x: f32 = 3;` the initializer yields the integer 3, which
            // becomes the real 3.0 with kind F32.
            if (value && declared && !is_abstract(declared)) {
                TypeKind kind = scalar_of(declared)->kind;
                for (auto& component : value->components) {
                    // The number is moved into the other field first and `kind` is changed last,
                    // because the old kind still tells which field holds the value.
                    if (is_float(kind) && !is_float(component.kind)) component.real = static_cast<double>(component.integer);
                    if (kind == TypeKind::I32 || kind == TypeKind::U32) {
                        if (is_float(component.kind)) component.integer = static_cast<__int128>(component.real);
                        component.integer = wrapped(component.integer, kind);
                    }
                    if (component.kind != TypeKind::Bool) component.kind = kind;
                }
            }
            m_module_constants.emplace(index, value);
            return value;
        }
        case wgsl::ExprKind::Unary: {
            // Taking an address and dereferencing concern memory, which the evaluator does not
            // model.
            if (expr.op == "&" || expr.op == "*") return std::nullopt;
            auto operand = evaluate(expr.operands[0]);
            if (!operand) return std::nullopt;
            for (auto& s : operand->components) {
                if (expr.op == "-") {
                    // Negation wraps in the operand's own kind: 1u becomes 4294967295. An abstract
                    // operand does not wrap, so -2147483648 works although 2147483648 alone is too
                    // large for an i32.
                    if (is_float(s.kind)) s.real = -s.real;
                    else s.integer = wrapped(-s.integer, s.kind);
                } else if (expr.op == "!") {
                    s.boolean = !s.boolean;
                } else if (expr.op == "~") {
                    s.integer = wrapped(~s.integer, s.kind);
                }
            }
            return operand;
        }
        case wgsl::ExprKind::Binary: {
            // Both operands have to fold, for `&&` and `||` as well. `false && f()` stays unfolded
            // here, and value() emits it.
            auto left = evaluate(expr.operands[0]);
            if (!left) return std::nullopt;
            auto right = evaluate(expr.operands[1]);
            if (!right) return std::nullopt;
            int size = std::max(left->size, right->size);
            if (left->size != 0 && right->size != 0 && left->size != right->size) return std::nullopt;
            ConstValue out{size, {}};
            for (int i = 0; i < std::max(size, 1); ++i) {
                // A scalar's single component is used again for each component of the other side.
                // With vec3(1, 2, 3) * 2 the size is 3 and the right side reads index 0 three
                // times, giving (2, 4, 6).
                auto a = left->components[left->size == 0 ? 0 : i];
                auto b = right->components[right->size == 0 ? 0 : i];
                auto s = scalar_operation(expr.op, a, b);
                if (!s) return std::nullopt;
                out.components.push_back(*s);
            }
            return out;
        }
        case wgsl::ExprKind::Member: {
            auto base = evaluate(expr.operands[0]);
            // Members fold on vectors alone, as swizzles of one to four letters. One letter yields
            // a scalar with size 0, more letters a vector: `.zx` of (1, 2, 3) gives (3, 1) with
            // size 2.
            if (!base || base->size == 0 || expr.text.empty() || expr.text.size() > 4) return std::nullopt;
            ConstValue out{expr.text.size() == 1 ? 0 : static_cast<int>(expr.text.size()), {}};
            for (char c : expr.text) {
                int index = swizzle_index(c);
                if (index < 0 || index >= base->size) return std::nullopt;
                out.components.push_back(base->components[index]);
            }
            return out;
        }
        case wgsl::ExprKind::Index: {
            auto base = evaluate(expr.operands[0]);
            if (!base || base->size == 0) return std::nullopt;
            auto index = evaluate(expr.operands[1]);
            if (!index || index->size != 0 || !is_integer(index->components[0].kind)) return std::nullopt;
            auto at = index->components[0].integer;
            // An index outside the vector gives no value here. value() makes its own bounds check
            // on a constant index and refuses with the number.
            if (at < 0 || at >= base->size) return std::nullopt;
            return single(base->components[static_cast<std::size_t>(at)]);
        }
        case wgsl::ExprKind::Call: {
            // Scalar and vector constructors of constants.
            TypePtr callee_type = expr.callee < m_info.types.size() ? m_info.types[expr.callee] : nullptr;
            // The callee has a type when it names one, which makes the call a constructor or a
            // conversion. Calls of functions, builtin ones included, have none and are not folded.
            if (!callee_type || id >= m_info.expression_types.size() || !m_info.expression_types[id].type) {
                return std::nullopt;
            }
            TypePtr result = m_info.expression_types[id].type;
            if (result->kind != TypeKind::Vector && result->kind != TypeKind::Bool && result->kind != TypeKind::I32 &&
                result->kind != TypeKind::U32 && result->kind != TypeKind::F32 &&
                result->kind != TypeKind::AbstractInt && result->kind != TypeKind::AbstractFloat) {
                return std::nullopt;
            }
            TypeKind kind = scalar_of(result)->kind;
            std::vector<Scalar> parts;
            for (ExprId argument : expr.operands) {
                auto part = evaluate(argument);
                if (!part) return std::nullopt;
                // Arguments are flattened into one list of scalars, so vec3(vec2(1, 2), 3) arrives
                // as the three parts 1, 2, 3.
                parts.insert(parts.end(), part->components.begin(), part->components.end());
            }
            int size = result->kind == TypeKind::Vector ? result->size : 0;
            // A constructor without arguments gives the zero value. The single zero part is then
            // spread over the vector by the step for one part.
            if (parts.empty()) {
                Scalar zero;
                zero.kind = kind;
                parts.push_back(zero);
            }
            // One part fills a vector, and after that the count has to match exactly: vec3(1, 2)
            // has two parts for three places and is not folded. A scalar result, with size 0,
            // needs one part.
            if (size > 0 && parts.size() == 1) parts.assign(static_cast<std::size_t>(size), parts[0]);
            if (parts.size() != static_cast<std::size_t>(std::max(size, 1))) return std::nullopt;
            // Each part is converted from its own kind to the result's. To bool, any nonzero
            // number is true; from bool, true is 1. Floats lose their fraction toward zero on the
            // way to an integer, so i32(-1.5) gives -1, and u32(-1) wraps to 4294967295.
            for (auto& part : parts) {
                Scalar converted;
                converted.kind = kind;
                if (kind == TypeKind::Bool) {
                    converted.boolean = part.kind == TypeKind::Bool ? part.boolean
                                        : is_float(part.kind)       ? part.real != 0
                                                                    : part.integer != 0;
                } else if (is_float(kind)) {
                    converted.real = part.kind == TypeKind::Bool ? (part.boolean ? 1.0 : 0.0)
                                     : is_float(part.kind)       ? part.real
                                                                 : static_cast<double>(part.integer);
                    if (kind == TypeKind::F32) converted.real = static_cast<float>(converted.real);
                } else {
                    __int128 integer = part.kind == TypeKind::Bool ? (part.boolean ? 1 : 0)
                                       : is_float(part.kind)       ? static_cast<__int128>(std::trunc(part.real))
                                                                   : part.integer;
                    converted.integer = wrapped(integer, kind);
                }
                part = converted;
            }
            return ConstValue{size, parts};
        }
    }
    return std::nullopt;
}

// For callers that need a plain number, such as an index. Vectors, floats and booleans give
// nullopt, and so do integers beyond 64 bits, which the evaluator can hold but this result cannot.
std::optional<std::int64_t> Writer::evaluate_integer(ExprId id) {
    auto value = evaluate(id);
    if (!value || value->size != 0 || !is_integer(value->components[0].kind)) return std::nullopt;
    auto integer = value->components[0].integer;
    if (integer < INT64_MIN || integer > INT64_MAX) return std::nullopt;
    return static_cast<std::int64_t>(integer);
}

// ---- values and addresses of expressions ----

void Writer::emit(spv::Op opcode, std::vector<std::uint32_t> const& operands) {
    // m_code is the stream being written: the function's body, or its prologue while value()
    // computes a module constant. A null stream means that no function is open.
    if (!m_code) refuse("an instruction stands outside a function");
    m_code->op(opcode, operands);
}

Id Writer::load(Id pointer, TypePtr const& load_type) {
    // Result instructions carry the result type, then the new id, then the operands. This order
    // holds for the operand lists in the rest of the file.
    Id id = fresh();
    emit(spv::OpLoad, {type(load_type), id, pointer});
    return id;
}

void Writer::store(Id pointer, Id value_id) {
    emit(spv::OpStore, {pointer, value_id});
}

Id Writer::temporary(TypePtr const& store_type) {
    Id id = fresh();
    // SPIR-V wants a function's variables at the start of its first block. The declaration
    // therefore goes to the separate `variables` stream, even when the code that needs it is deep
    // inside a loop or a branch.
    m_function->variables.op(spv::OpVariable, {pointer_type(spv::StorageClassFunction, type(store_type)), id,
                                               static_cast<std::uint32_t>(spv::StorageClassFunction)});
    return id;
}

namespace {

bool is_scalar_kind(TypeKind kind) {
    return kind == TypeKind::Bool || kind == TypeKind::I32 || kind == TypeKind::U32 || kind == TypeKind::F32 ||
           kind == TypeKind::AbstractInt || kind == TypeKind::AbstractFloat;
}

// Whether evaluating an expression early, or when WGSL would skip it, changes
// nothing: no calls of the module's functions, no builtins with effects, no indexing
// that a short-circuit guards.
bool pure(wgsl::Module const& module, ExprId id) {
    auto const& expr = module.expr(id);
    switch (expr.kind) {
        // An index may be out of bounds in just the case that the left operand excludes, as in `i
        // < n && a[i] > 0`. It counts as impure so that value() puts it behind a branch.
        case wgsl::ExprKind::Index: return false;
        case wgsl::ExprKind::Call: {
            auto const& name = module.expr(expr.callee).text;
            bool effect = name.starts_with("atomic") || name.starts_with("rayQuery") || name == "textureStore" ||
                          wgsl::is_barrier_function(name) || name == "workgroupUniformLoad";
            // Functions of the module count as impure by name, without a look at their bodies. The
            // cost of a wrong guess is an extra branch and never a changed result.
            bool user = std::any_of(module.decls.begin(), module.decls.end(), [&](wgsl::Decl const& decl) {
                return decl.kind == wgsl::DeclKind::Function && decl.name == name;
            });
            if (effect || user) return false;
            break;
        }
        default: break;
    }
    // One impure operand at any depth makes the whole expression impure. Type constructors and the
    // remaining builtins are as pure as their arguments.
    return std::all_of(expr.operands.begin(), expr.operands.end(), [&](ExprId operand) { return pure(module, operand); });
}

}  // namespace

Local const* Writer::find_local(std::string_view local_name) const {
    if (!m_function) return nullptr;
    // Scopes are searched from the innermost outward, so a shadowing name is found first. The
    // returned pointer refers to the entry inside the scope's map and is usable as long as that
    // entry exists.
    for (auto scope = m_function->scopes.rbegin(); scope != m_function->scopes.rend(); ++scope) {
        if (auto at = scope->find(local_name); at != scope->end()) return &at->second;
    }
    return nullptr;
}

// Gives a pointer to the memory an expression names, for loads, stores and `&`. It recurses
// through the bases, so `a[i].b` emits one access chain for `a[i]` and a second one from there to
// `b`. Expressions that are no references are refused.
Id Writer::address(ExprId id) {
    DepthGuard guard(*this);
    auto const& t = typed(id);
    auto const& expr = m_module.expr(id);
    if (!t.reference) refuse("it takes the address of a value");
    // The pointer type belongs to the final place, with the storage class of the variable it lives
    // in. Each access chain below uses it as its result type; a chain's storage class has to match
    // its base.
    Id pointer = pointer_type(storage_class(t.space), type(t.type));
    switch (expr.kind) {
        case wgsl::ExprKind::Ident: {
            if (Local const* local = find_local(expr.text)) {
                if (local->kind != Local::Kind::Variable) refuse(fmt::format("`{}` is no variable", expr.text));
                return local->id;
            }
            for (std::size_t index = 0; index < m_module.decls.size(); ++index) {
                auto const& decl = m_module.decls[index];
                if (decl.kind != wgsl::DeclKind::Var || decl.name != expr.text) continue;
                auto const& variable = global(index);
                // For a wrapped buffer the variable's id points at the surrounding struct, so the
                // chain steps into member 0 to reach the value that the WGSL code names.
                if (!variable.wrapped) return variable.id;
                Id member = fresh();
                emit(spv::OpAccessChain, {pointer, member, variable.id, constant_i32(0)});
                return member;
            }
            refuse(fmt::format("`{}` is no variable", expr.text));
        }
        case wgsl::ExprKind::Unary:
            if (expr.op != "*") refuse("it takes the address of a value");
            // The value of a pointer expression already is the address, so `*p` needs no
            // instruction here.
            return value(expr.operands[0]);
        case wgsl::ExprKind::Index: {
            ExprId base_expr = expr.operands[0];
            // The base may be a pointer held as a value or a place in memory. A pointer is used as
            // it is, while for a place its own address is computed first, which lets `p[i]` work
            // without an explicit `*`.
            Id base = typed(base_expr).type->kind == TypeKind::Pointer ? value(base_expr) : address(base_expr);
            Id index = value(expr.operands[1], scalar_type(TypeKind::I32));
            Id element = fresh();
            emit(spv::OpAccessChain, {pointer, element, base, index});
            return element;
        }
        case wgsl::ExprKind::Member: {
            ExprId base_expr = expr.operands[0];
            TypePtr base_type = typed(base_expr).type;
            Id base;
            if (base_type->kind == TypeKind::Pointer) {
                base = value(base_expr);
                base_type = base_type->element;
            } else {
                base = address(base_expr);
            }
            std::uint32_t index = 0;
            if (base_type->kind == TypeKind::Struct) {
                // The SPIR-V struct may contain padding members, so the position in the WGSL
                // declaration is not the index to use. member_index() supplies the one that
                // counts.
                index = member_index(base_type, expr.text);
            } else if (base_type->kind == TypeKind::Vector && expr.text.size() == 1) {
                int component = swizzle_index(expr.text[0]);
                if (component < 0 || component >= base_type->size) refuse("a swizzle names a missing component");
                index = static_cast<std::uint32_t>(component);
            } else {
                refuse("it takes the address of a value");
            }
            Id element = fresh();
            emit(spv::OpAccessChain, {pointer, element, base, constant_i32(static_cast<std::int32_t>(index))});
            return element;
        }
        default: refuse("it takes the address of a value");
    }
}

// Emits what computes an expression and returns the result's id, in the type concrete() picks for
// `want`. Constants go first, then loads through address(), then the operations by kind. A
// concrete expression may come back in a type other than `want`, so callers that need an exact
// type follow up with convert().
Id Writer::value(ExprId id, TypePtr const& want) {
    DepthGuard guard(*this);
    auto const& t = typed(id);
    TypePtr result = concrete(t.type, want);
    auto const& expr = m_module.expr(id);
    bool literal = expr.kind == wgsl::ExprKind::IntLiteral || expr.kind == wgsl::ExprKind::FloatLiteral ||
                   expr.kind == wgsl::ExprKind::BoolLiteral;
    // Abstract types do not exist in SPIR-V, so these numbers are folded and emitted in the chosen
    // type: `1` expected as u32 becomes the u32 constant 1. Abstract arrays and matrices lie
    // outside the evaluator and go on to the cases below with a concrete `result`.
    if ((literal || is_abstract(t.type)) && (is_scalar_kind(result->kind) || result->kind == TypeKind::Vector)) {
        // Abstract numbers are constants: the evaluator knows them exactly.
        if (auto known = evaluate(id)) return constant(*known, result);
        if (literal) refuse(fmt::format("the literal `{}` has no value", expr.text));
    }
    // An expression that names memory is read here, whatever its form. The cases below therefore
    // deal with values, and a dereference does not reach the unary case.
    if (t.reference) return load(address(id), result);
    switch (expr.kind) {
        case wgsl::ExprKind::Ident: {
            if (Local const* local = find_local(expr.text)) {
                switch (local->kind) {
                    case Local::Kind::Value: return local->id;
                    case Local::Kind::Variable: return load(local->id, local->type);
                    case Local::Kind::Constant:
                        // The stored numbers are emitted afresh in the type wanted here. A local
                        // `const n = 3` gives 3 where an i32 is expected and 3.0 where an f32 is,
                        // without a run-time conversion.
                        if (local->constant && (is_scalar_kind(result->kind) || result->kind == TypeKind::Vector)) {
                            return constant(*local->constant, result);
                        }
                        return convert(local->id, local->type, result);
                }
            }
            for (std::size_t index = 0; index < m_module.decls.size(); ++index) {
                auto const& decl = m_module.decls[index];
                if (decl.name != expr.text) continue;
                if (decl.kind == wgsl::DeclKind::Var) return load(global(index).id, result);
                if (decl.kind == wgsl::DeclKind::Override) {
                    refuse(fmt::format("the override `{}` was not made a constant", decl.name));
                }
                if (decl.kind != wgsl::DeclKind::Const) break;
                // A constant the evaluator cannot fold is computed once, at the head of
                // the function, from the module's names.
                Id type_id = type(result);
                // The type is part of the key because an abstract constant can be wanted in
                // several types. An array of abstract integers used as i32 in one place and as f32
                // in another is computed once for each.
                auto key = std::pair{index, type_id};
                if (auto known = m_function->constants.find(key); known != m_function->constants.end()) {
                    return known->second;
                }
                // The same set guards evaluate(). Here a second arrival means that the initializer
                // depends on itself, and no code could be emitted for it, so it is refused.
                if (!m_evaluating.insert(index).second) refuse(fmt::format("`{}` is cyclic", decl.name));
                // The prologue comes before the body and so dominates each of its blocks. Were the
                // constant computed inside a branch, its cached id would be invalid when reused in
                // a block that does not pass through that branch.
                Words* saved_code = std::exchange(m_code, &m_function->prologue);
                auto saved_scopes = std::exchange(m_function->scopes, {});
                TypePtr declared = m_info.declaration_types[index];
                TypePtr declared_concrete = declared ? concrete(declared, result) : result;
                // The initializer is computed in its declared type first and then converted to the
                // type of this use. Without a declared type it takes the type of the use at once.
                Id computed = value(decl.value, declared_concrete);
                computed = convert(computed, declared_concrete, result);
                // Scopes, stream and cycle mark go back before the result is cached, so that the
                // code after this use continues in the body with the function's own names.
                m_function->scopes = std::move(saved_scopes);
                m_code = saved_code;
                m_evaluating.erase(index);
                m_function->constants.emplace(key, computed);
                return computed;
            }
            if (auto known = evaluate(id)) return constant(*known, result);
            refuse(fmt::format("`{}` has no value here", expr.text));
        }
        case wgsl::ExprKind::Unary: {
            if (expr.op == "&") return address(expr.operands[0]);
            Id operand = value(expr.operands[0], result);
            TypeKind kind = scalar_of(result)->kind;
            Id id_out = fresh();
            spv::Op op = expr.op == "!" ? spv::OpLogicalNot
                         : expr.op == "~" ? spv::OpNot
                         : is_float(kind) ? spv::OpFNegate
                                          : spv::OpSNegate;
            // The choice above falls through to a negation for an unknown operator. This test
            // stops such an operator before anything is emitted.
            if (expr.op != "!" && expr.op != "~" && expr.op != "-") refuse(fmt::format("the operator `{}`", expr.op));
            emit(op, {type(result), id_out, operand});
            return id_out;
        }
        case wgsl::ExprKind::Binary: {
            ExprId left = expr.operands[0], right = expr.operands[1];
            if (expr.op == "&&" || expr.op == "||") {
                TypePtr boolean = scalar_type(TypeKind::Bool);
                Id l = value(left, boolean);
                // Branches would open new blocks, which the straight prologue cannot contain, so
                // both sides are computed there. In the body this is done when skipping the right
                // side would make no difference.
                bool inline_right = m_code == &m_function->prologue || pure(m_module, right);
                if (inline_right) {
                    Id r = value(right, boolean);
                    Id id_out = fresh();
                    emit(expr.op == "&&" ? spv::OpLogicalAnd : spv::OpLogicalOr, {type(boolean), id_out, l, r});
                    return id_out;
                }
                // Short-circuit: the right operand runs only when the left does not
                // decide.
                Id from = m_function->label, rhs = fresh(), merge = fresh();
                emit(spv::OpSelectionMerge, {merge, static_cast<std::uint32_t>(spv::SelectionControlMaskNone)});
                // With `&&` a true left side goes on to the right operand and a false one jumps to
                // the merge block; `||` has the two targets swapped.
                emit(spv::OpBranchConditional, expr.op == "&&" ? std::vector<std::uint32_t>{l, rhs, merge}
                                                               : std::vector<std::uint32_t>{l, merge, rhs});
                m_function->terminated = true;
                start_block(rhs);
                Id r = value(right, boolean);
                // Likewise, the right operand can end in another block than `rhs`, so its last
                // label is taken as the phi's second predecessor.
                Id end = m_function->label;
                branch(merge);
                start_block(merge);
                Id id_out = fresh();
                // When the left side decides, the result is known without computing the right one:
                // false for `&&`, true for `||`. That constant comes in from `from`, and the right
                // operand's value from `end`.
                emit(spv::OpPhi, {type(boolean), id_out, constant_bool(expr.op == "||"), from, r, end});
                return id_out;
            }
            TypePtr lt = typed(left).type, rt = typed(right).type;
            bool shift = expr.op == "<<" || expr.op == ">>";
            bool compare = expr.op == "==" || expr.op == "!=" || expr.op == "<" || expr.op == "<=" ||
                           expr.op == ">" || expr.op == ">=";
            TypePtr left_want, right_want;
            if (shift) {
                // The shift amount is expected as u32 independently of the left side, so an
                // abstract amount does not take on the left operand's type.
                left_want = result;
                right_want = scalar_type(TypeKind::U32);
            } else if (compare) {
                // A comparison yields bool, which says nothing about the operands, so they take
                // their type from each other. In `x < 1` with x a u32, the 1 becomes 1u. With two
                // abstract sides a float on the right decides, otherwise the left side.
                TypePtr shared = !is_abstract(lt) ? lt : !is_abstract(rt) ? rt
                                 : is_float(scalar_of(rt)->kind)          ? concrete(rt, nullptr)
                                                                          : concrete(lt, nullptr);
                left_want = right_want = shared;
            } else {
                // An abstract operand follows a concrete partner. In `v * 2` with v a vec3<f32>,
                // concrete() takes the f32 from v, so 2 is emitted as the scalar 2.0 and not as an
                // i32.
                left_want = is_abstract(lt) && !is_abstract(rt) ? rt : result;
                right_want = is_abstract(rt) && !is_abstract(lt) ? lt : result;
            }
            TypePtr left_type = value_type(left, left_want), right_type = value_type(right, right_want);
            Id l = value(left, left_want);
            Id r = value(right, right_want);
            return binary(expr.op, l, left_type, r, right_type, result);
        }
        case wgsl::ExprKind::Index: {
            ExprId base_expr = expr.operands[0];
            TypePtr base_type = value_type(base_expr, result);
            Id base = value(base_expr, result);
            auto constant_index = evaluate_integer(expr.operands[1]);
            int count = base_type->kind == TypeKind::Array ? base_type->size : base_type->size;
            // OpCompositeExtract takes its index as a literal number, so it serves when the index
            // folds. The bound is checked here because the instruction has no run-time check; a
            // type with size 0 has no known bound and is tested for negative indices alone.
            if (constant_index) {
                if (*constant_index < 0 || (count > 0 && *constant_index >= count)) {
                    refuse(fmt::format("the index {} is out of bounds", *constant_index));
                }
                Id id_out = fresh();
                emit(spv::OpCompositeExtract, {type(result), id_out, base, static_cast<std::uint32_t>(*constant_index)});
                return id_out;
            }
            Id index = value(expr.operands[1], scalar_type(TypeKind::I32));
            Id id_out = fresh();
            if (base_type->kind == TypeKind::Vector) {
                emit(spv::OpVectorExtractDynamic, {type(result), id_out, base, index});
                return id_out;
            }
            // A value array or matrix indexed at run time goes through memory.
            Id spill = temporary(base_type);
            store(spill, base);
            Id element = fresh();
            emit(spv::OpAccessChain, {pointer_type(spv::StorageClassFunction, type(result)), element, spill, index});
            emit(spv::OpLoad, {type(result), id_out, element});
            return id_out;
        }
        case wgsl::ExprKind::Member: {
            ExprId base_expr = expr.operands[0];
            TypePtr base_type = value_type(base_expr, result);
            // The result of a swizzle can have another size than its base, so the base is
            // requested with its own size and the result's scalar. For `.x` read as f32 from a
            // vec3 this asks for a vec3<f32>.
            Id base = value(base_expr, base_type->kind == TypeKind::Vector ? vector_of(base_type->size, scalar_of(result))
                                                                            : result);
            if (base_type->kind == TypeKind::Struct) {
                std::uint32_t index = member_index(base_type, expr.text);
                Id id_out = fresh();
                emit(spv::OpCompositeExtract, {type(result), id_out, base, index});
                return id_out;
            }
            if (base_type->kind != TypeKind::Vector) refuse("a member of something that has none");
            std::vector<std::uint32_t> indices;
            for (char c : expr.text) {
                int index = swizzle_index(c);
                if (index < 0 || index >= base_type->size) refuse("a swizzle names a missing component");
                indices.push_back(static_cast<std::uint32_t>(index));
            }
            Id id_out = fresh();
            if (indices.size() == 1) {
                emit(spv::OpCompositeExtract, {type(result), id_out, base, indices[0]});
            } else {
                // OpVectorShuffle selects from two vectors placed end to end. The base is given
                // twice, and the indices stay below its size, so they address the first copy:
                // `.zx` gives 2, 0.
                std::vector<std::uint32_t> operands{type(result), id_out, base, base};
                operands.insert(operands.end(), indices.begin(), indices.end());
                emit(spv::OpVectorShuffle, operands);
            }
            return id_out;
        }
        case wgsl::ExprKind::Call: return call(id, result);
        default: break;
    }
    refuse("an expression has no SPIR-V form here");
}

// ---- operators ----

Id Writer::splat(Id scalar, TypePtr const& vector) {
    // Slot 1 holds the result id from the start, so it can be read back after the components have
    // been appended.
    std::vector<std::uint32_t> operands{type(vector), fresh()};
    for (int i = 0; i < vector->size; ++i) operands.push_back(scalar);
    emit(spv::OpCompositeConstruct, operands);
    return operands[1];
}

// Picks the SPIR-V opcode for two computed operands and inserts splats where the shapes differ.
// The left type decides between float, signed and unsigned, so both sides must have the same
// scalar kind, except for the amount of a shift.
Id Writer::binary(std::string_view op, Id l, TypePtr const& left_type, Id r, TypePtr const& right_type,
                  TypePtr const& result) {
    auto out = [&](spv::Op opcode, Id a, Id b, TypePtr const& result_type) {
        Id id = fresh();
        emit(opcode, {type(result_type), id, a, b});
        return id;
    };
    TypeKind kind = scalar_of(left_type)->kind;
    bool fl = is_float(kind);
    bool sign = kind == TypeKind::I32;
    // Matrices.
    if (left_type->kind == TypeKind::Matrix || right_type->kind == TypeKind::Matrix) {
        if (op == "*") {
            if (left_type->kind == TypeKind::Matrix && right_type->kind == TypeKind::Vector) {
                return out(spv::OpMatrixTimesVector, l, r, result);
            }
            if (left_type->kind == TypeKind::Vector) return out(spv::OpVectorTimesMatrix, l, r, result);
            if (left_type->kind == TypeKind::Matrix && right_type->kind == TypeKind::Matrix) {
                return out(spv::OpMatrixTimesMatrix, l, r, result);
            }
            if (left_type->kind == TypeKind::Matrix) return out(spv::OpMatrixTimesScalar, l, r, result);
            // OpMatrixTimesScalar takes the matrix first. A scalar on the left is swapped to the
            // second place, which leaves the product the same.
            return out(spv::OpMatrixTimesScalar, r, l, result);
        }
        if ((op == "+" || op == "-") && left_type->kind == TypeKind::Matrix && right_type->kind == TypeKind::Matrix) {
            // SPIR-V has no instruction that adds whole matrices, so the columns are extracted,
            // added or subtracted, and put together again. `size` counts the columns and `rows`
            // their length: a mat3x2 takes three rounds with vec2 columns.
            TypePtr column = vector_of(left_type->rows, left_type->element);
            std::vector<std::uint32_t> operands{type(result), 0};
            for (std::uint32_t c = 0; c < static_cast<std::uint32_t>(left_type->size); ++c) {
                Id a = fresh(), b = fresh();
                emit(spv::OpCompositeExtract, {type(column), a, l, c});
                emit(spv::OpCompositeExtract, {type(column), b, r, c});
                operands.push_back(out(op == "+" ? spv::OpFAdd : spv::OpFSub, a, b, column));
            }
            operands[1] = fresh();
            emit(spv::OpCompositeConstruct, operands);
            return operands[1];
        }
        refuse(fmt::format("`{}` on matrices has no SPIR-V form", op));
    }
    bool compare = op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
    // A vector and a scalar: the scalar stands for every component.
    TypePtr shape = left_type->kind == TypeKind::Vector ? left_type : right_type;
    if (left_type->kind == TypeKind::Vector && right_type->kind != TypeKind::Vector) {
        // The combined vector and scalar product exists for floats. Other operators, and integer
        // products, need equal shapes, so there the scalar is spread into a vector first.
        if (op == "*" && fl) return out(spv::OpVectorTimesScalar, l, r, result);
        r = splat(r, vector_of(left_type->size, right_type));
    } else if (right_type->kind == TypeKind::Vector && left_type->kind != TypeKind::Vector) {
        if (op == "*" && fl) return out(spv::OpVectorTimesScalar, r, l, result);
        l = splat(l, vector_of(right_type->size, left_type));
    }
    (void)shape;
    if (kind == TypeKind::Bool) {
        if (op == "==") return out(spv::OpLogicalEqual, l, r, result);
        // On booleans `^` is true exactly when the sides differ, so it shares the opcode of `!=`.
        if (op == "!=" || op == "^") return out(spv::OpLogicalNotEqual, l, r, result);
        if (op == "&" || op == "&&") return out(spv::OpLogicalAnd, l, r, result);
        if (op == "|" || op == "||") return out(spv::OpLogicalOr, l, r, result);
        refuse(fmt::format("`{}` on booleans has no SPIR-V form", op));
    }
    if (compare) {
        spv::Op opcode = spv::OpNop;
        if (op == "==") opcode = fl ? spv::OpFOrdEqual : spv::OpIEqual;
        else if (op == "!=") opcode = fl ? spv::OpFUnordNotEqual : spv::OpINotEqual;
        else if (op == "<") opcode = fl ? spv::OpFOrdLessThan : sign ? spv::OpSLessThan : spv::OpULessThan;
        else if (op == "<=") opcode = fl ? spv::OpFOrdLessThanEqual : sign ? spv::OpSLessThanEqual : spv::OpULessThanEqual;
        else if (op == ">") opcode = fl ? spv::OpFOrdGreaterThan : sign ? spv::OpSGreaterThan : spv::OpUGreaterThan;
        else opcode = fl ? spv::OpFOrdGreaterThanEqual : sign ? spv::OpSGreaterThanEqual : spv::OpUGreaterThanEqual;
        return out(opcode, l, r, result);
    }
    spv::Op opcode = spv::OpNop;
    if (op == "+") opcode = fl ? spv::OpFAdd : spv::OpIAdd;
    else if (op == "-") opcode = fl ? spv::OpFSub : spv::OpISub;
    else if (op == "*") opcode = fl ? spv::OpFMul : spv::OpIMul;
    else if (op == "/") opcode = fl ? spv::OpFDiv : sign ? spv::OpSDiv : spv::OpUDiv;
    else if (op == "%") opcode = fl ? spv::OpFRem : sign ? spv::OpSRem : spv::OpUMod;
    else if (op == "&" && !fl) opcode = spv::OpBitwiseAnd;
    else if (op == "|" && !fl) opcode = spv::OpBitwiseOr;
    else if (op == "^" && !fl) opcode = spv::OpBitwiseXor;
    else if (op == "<<" && !fl) opcode = spv::OpShiftLeftLogical;
    else if (op == ">>" && !fl) opcode = sign ? spv::OpShiftRightArithmetic : spv::OpShiftRightLogical;
    else refuse(fmt::format("the operator `{}` has no SPIR-V form here", op));
    return out(opcode, l, r, result);
}

// ---- conversions and constructors ----

Id Writer::convert(Id value_id, TypePtr const& from, TypePtr const& to) {
    if (same_type(from, to)) return value_id;
    bool shapes = (from->kind == TypeKind::Vector && to->kind == TypeKind::Vector && from->size == to->size) ||
                  (is_scalar_kind(from->kind) && is_scalar_kind(to->kind));
    if (!shapes) {
        if (from->kind == TypeKind::Matrix && to->kind == TypeKind::Matrix && from->size == to->size &&
            from->rows == to->rows) {
            return value_id;
        }
        if (from->kind == TypeKind::Array && to->kind == TypeKind::Array && from->size == to->size) {
            // An array of abstract numbers met a concrete array: element by element.
            std::vector<std::uint32_t> operands{type(to), 0};
            // Composites cannot be converted in one instruction. Each element is taken out and
            // passed to convert() again, which also handles arrays within arrays, and the results
            // are then reassembled.
            for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(from->size); ++i) {
                Id part = fresh();
                emit(spv::OpCompositeExtract, {type(from->element), part, value_id, i});
                operands.push_back(convert(part, from->element, to->element));
            }
            operands[1] = fresh();
            emit(spv::OpCompositeConstruct, operands);
            return operands[1];
        }
        refuse(fmt::format("a `{}` cannot become a `{}`", type_text(m_module, from), type_text(m_module, to)));
    }
    TypeKind f = scalar_of(from)->kind, t = scalar_of(to)->kind;
    if (f == t) return value_id;
    Id id = fresh();
    Id to_type = type(to);
    // The select needs its two choices in the shape of the result, so for a vector the scalar
    // constant is repeated in each component.
    auto constants = [&](Id scalar) { return to->kind == TypeKind::Vector ? splat(scalar, to) : scalar; };
    if (f == TypeKind::Bool) {
        Id one = t == TypeKind::F32 ? constant_f32(1) : t == TypeKind::I32 ? constant_i32(1) : constant_u32(1);
        Id zero = t == TypeKind::F32 ? constant_f32(0) : t == TypeKind::I32 ? constant_i32(0) : constant_u32(0);
        Id ones = constants(one), zeros = constants(zero);
        emit(spv::OpSelect, {to_type, id, value_id, ones, zeros});
        return id;
    }
    if (t == TypeKind::Bool) {
        Id zero = f == TypeKind::F32 ? constant_f32(0) : f == TypeKind::I32 ? constant_i32(0) : constant_u32(0);
        Id zeros = from->kind == TypeKind::Vector ? splat(zero, from) : zero;
        // A number becomes true when it differs from zero. The unordered comparison makes NaN true
        // as well, which matches the test against 0 in evaluate().
        emit(f == TypeKind::F32 ? spv::OpFUnordNotEqual : spv::OpINotEqual, {to_type, id, value_id, zeros});
        return id;
    }
    spv::Op op = spv::OpNop;
    if (f == TypeKind::F32) op = t == TypeKind::I32 ? spv::OpConvertFToS : spv::OpConvertFToU;
    else if (t == TypeKind::F32) op = f == TypeKind::I32 ? spv::OpConvertSToF : spv::OpConvertUToF;
    else op = spv::OpBitcast;
    emit(op, {to_type, id, value_id});
    return id;
}

namespace {

// Lists the member types in WGSL order and without padding, to be matched one by one with
// constructor arguments. Builtin structs carry their members in the type itself, while a struct of
// the module is looked up through its declaration.
std::vector<TypePtr> member_types(wgsl::Module const& module, wgsl::ModuleInfo const& info, TypePtr const& type) {
    std::vector<TypePtr> out;
    if (type->decl == wgsl::k_builtin_struct) {
        for (auto const& member : type->members) out.push_back(member.type);
    } else {
        for (auto const& member : module.decls[type->decl].members) out.push_back(info.types[member.type]);
    }
    return out;
}

}  // namespace

// Sorts a call into one of three kinds: a function of the module, a builtin function, or a type
// used as a constructor. `result` is the concrete type that value() has already chosen.
Id Writer::call(ExprId id, TypePtr const& result) {
    auto const& expr = m_module.expr(id);
    auto const& callee = m_module.expr(expr.callee);
    auto const& arguments = expr.operands;
    bool user_function = false;
    std::size_t function_decl = 0;
    // A local with the callee's name hides a function of the module, so the declarations are
    // searched when no such local exists.
    if (!find_local(callee.text)) {
        for (std::size_t index = 0; index < m_module.decls.size(); ++index) {
            if (m_module.decls[index].kind == wgsl::DeclKind::Function && m_module.decls[index].name == callee.text) {
                user_function = true;
                function_decl = index;
            }
        }
    }
    if (user_function) {
        auto const& decl = m_module.decls[function_decl];
        if (decl.parameters.size() != arguments.size()) refuse(fmt::format("a call of `{}` has the wrong arguments", decl.name));
        std::vector<std::uint32_t> operands{type(result), fresh(), function(function_decl)};
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            TypePtr parameter = m_info.types[decl.parameters[i].type];
            if (!parameter) refuse("a parameter has no type");
            // `parameter` guides abstract arguments to the right type, and convert() handles what
            // still differs. Arguments are emitted from left to right, which keeps the order of
            // their side effects.
            operands.push_back(convert(value(arguments[i], parameter), value_type(arguments[i], parameter), parameter));
        }
        emit(spv::OpFunctionCall, operands);
        return operands[1];
    }
    TypePtr constructed = expr.callee < m_info.types.size() ? m_info.types[expr.callee] : nullptr;
    // A callee without an entry in the type table names no type, so it is left to the builtin
    // functions, which also refuse names they do not know.
    if (!constructed) return builtin(id, callee.text, result);

    // A value built from its parts, or converted.
    if (arguments.empty()) return null(type(result));
    // Returns the value together with the type it really has. The two are asked for with the same
    // `want`, so convert() gets the right source type.
    auto part = [&](ExprId argument, TypePtr const& want) {
        TypePtr from = value_type(argument, want);
        return std::pair{value(argument, want), from};
    };
    switch (result->kind) {
        case TypeKind::Bool:
        case TypeKind::I32:
        case TypeKind::U32:
        case TypeKind::F32: {
            auto [v, from] = part(arguments[0], result);
            return convert(v, from, result);
        }
        case TypeKind::Vector: {
            TypePtr scalar = result->element;
            // A single argument is either a vector to be converted component by component or a
            // scalar to be repeated. The scalar is converted before the splat, so one conversion
            // serves all components.
            if (arguments.size() == 1) {
                auto [v, from] = part(arguments[0], result);
                if (from->kind == TypeKind::Vector) return convert(v, from, result);
                return splat(convert(v, from, scalar), result);
            }
            std::vector<std::uint32_t> operands{type(result), 0};
            for (ExprId argument : arguments) {
                auto [v, from] = part(argument, scalar);
                // SPIR-V accepts vectors among the parts of a vector, so they are not taken apart,
                // only given the right scalar. vec4<f32>(a, 1, 2) with a as a vec2<i32> converts a
                // to vec2<f32> and passes three parts.
                TypePtr to = from->kind == TypeKind::Vector ? vector_of(from->size, scalar) : scalar;
                operands.push_back(convert(v, from, to));
            }
            operands[1] = fresh();
            emit(spv::OpCompositeConstruct, operands);
            return operands[1];
        }
        case TypeKind::Matrix: {
            TypePtr column = vector_of(result->rows, result->element);
            if (arguments.size() == 1) {
                auto [v, from] = part(arguments[0], result);
                return convert(v, from, result);
            }
            std::vector<std::uint32_t> operands{type(result), 0};
            // With as many arguments as columns, each argument is a column. For a mat2x3 that is
            // two vec3 values, while six arguments are read as scalars by the next branch.
            if (arguments.size() == static_cast<std::size_t>(result->size)) {
                for (ExprId argument : arguments) {
                    auto [v, from] = part(argument, column);
                    operands.push_back(convert(v, from, column));
                }
            } else if (arguments.size() == static_cast<std::size_t>(result->size * result->rows)) {
                for (int c = 0; c < result->size; ++c) {
                    std::vector<std::uint32_t> column_operands{type(column), 0};
                    for (int r = 0; r < result->rows; ++r) {
                        // Scalars arrive column by column. In a mat2x3 the first three fill column
                        // 0, and column 1 with row 0 reads argument 1 * 3 + 0 = 3.
                        auto [v, from] = part(arguments[static_cast<std::size_t>(c * result->rows + r)], result->element);
                        column_operands.push_back(convert(v, from, result->element));
                    }
                    column_operands[1] = fresh();
                    emit(spv::OpCompositeConstruct, column_operands);
                    operands.push_back(column_operands[1]);
                }
            } else {
                refuse("a matrix is built from the wrong number of parts");
            }
            operands[1] = fresh();
            emit(spv::OpCompositeConstruct, operands);
            return operands[1];
        }
        case TypeKind::Array: {
            // The parts are counted before anything is emitted, because OpCompositeConstruct needs
            // exactly one constituent for each array element.
            if (result->size != static_cast<int>(arguments.size())) refuse("an array is built from the wrong number of parts");
            std::vector<std::uint32_t> operands{type(result), 0};
            for (ExprId argument : arguments) {
                auto [v, from] = part(argument, result->element);
                operands.push_back(convert(v, from, result->element));
            }
            operands[1] = fresh();
            emit(spv::OpCompositeConstruct, operands);
            return operands[1];
        }
        case TypeKind::Struct: {
            auto members = member_types(m_module, m_info, result);
            if (members.size() != arguments.size()) refuse("a struct is built from the wrong number of parts");
            auto const& shape = struct_shape(result);
            // Padding members are zero.
            std::vector<std::uint32_t> operands{shape.id, 0};
            // Each member first gets a null value of its type, and the arguments then overwrite
            // the real members. Whatever is left untouched is padding.
            for (Id member : shape.members) operands.push_back(null(member));
            for (std::size_t i = 0; i < arguments.size(); ++i) {
                auto [v, from] = part(arguments[i], members[i]);
                // The first two operands are the type and the result id, hence the offset of 2. If
                // padding pushes the second WGSL member to SPIR-V member 2, `index[1]` is 2 and
                // its value goes to operands[4].
                operands[2 + shape.index[i]] = convert(v, from, members[i]);
            }
            operands[1] = fresh();
            emit(spv::OpCompositeConstruct, operands);
            return operands[1];
        }
        default: break;
    }
    refuse(fmt::format("a `{}` cannot be constructed", type_text(m_module, result)));
}

}  // namespace varneth::shader_api::spirv::detail
