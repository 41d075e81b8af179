// The WGSL validator's builtin functions: the overloads of each, and the texture
// functions' results.
#include <fmt/core.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shader_api/wgsl/predeclared.hpp"
#include "shader_api/wgsl/validator_detail.hpp"

namespace varneth::shader_api::wgsl::validation {

// ---- builtin functions: their overloads ----

std::pair<int, int> Validator::builtin_arity(std::string_view name) {
    // The count covers parenthesised arguments only, so `bitcast` is 1 although it also takes a
    // type in its template list. Every name in the `floating` and `integral` lists, and every
    // atomic, needs an entry here, because builtin_result reads its count back to know how many
    // arguments to check.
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
    // A linear scan of the table; each entry gives the same number as least and most, so a name
    // found here has exactly one valid count.
    for (auto const& [builtin, count] : counts) {
        if (builtin == name) return {count, count};
    }
    // -1 means that no fixed count is known. The texture functions other than `textureBarrier` are
    // left out of the table because their count depends on the texture's kind, and texture_result
    // checks it; builtin_result skips its own count check when `least` is negative.
    return {-1, -1};
}

// Reports an argument of the wrong type and does not return, so callers go on without an `else`.
// Code after a call may rely on the condition that was tested.
[[noreturn]] void Validator::wrong_argument(Expr const& call, std::size_t index, std::string_view name,
                                 std::string_view wanted, TypePtr const& given) {
    // Points at the argument itself when there is one at `index`, and at the whole call otherwise.
    Span span = index < call.operands.size() ? m_module.expr(call.operands[index]).span : call.span;
    // A name that already starts with a backtick is a finished phrase and is not quoted again:
    // texture_result passes "`textureLoad` of a `texture_2d<f32>`" this way, while a plain `dot`
    // gets its backticks here.
    std::string what = name.starts_with("`") ? std::string(name) : fmt::format("`{}`", name);
    fail_at(span, fmt::format("{} takes {}, not `{}`", what, wanted, type_text(given)), "wrong argument");
}

// Refuses an abstract integer constant whose value lies outside the concrete integer type it is
// about to take. Only that conversion is looked at: the function returns at once when the source
// is not an abstract integer or the target is neither `i32` nor `u32`. It tests the value alone,
// so callers check separately that the types convert.
void Validator::abstract_fits(ExprId argument, TypePtr const& abstract_type, TypePtr const& target) {
    if (scalar_of(abstract_type)->kind != TypeKind::AbstractInt) return;
    TypeKind kind = scalar_of(target)->kind;
    if (kind != TypeKind::U32 && kind != TypeKind::I32) return;
    // An argument with no known integer value passes here, since there is no number to compare.
    // With a `u32` target, -1 is out of range and goes on to the error, while 7 returns.
    auto value = constant(argument);
    if (!value || !value->is_integer() || in_range(kind == TypeKind::U32 ? ValueKind::U32 : ValueKind::I32, value->integer)) {
        return;
    }
    fail_at(m_module.expr(argument).span, fmt::format("the abstract integer {} does not fit in `{}`",
                                                      static_cast<long long>(value->integer), type_text(target)),
            "out of range");
}

// Gives the type a builtin call yields, or fails at the first rule the call breaks. The argument
// count is checked first, then the name picks one branch, which checks the argument types and
// returns. Exact names and prefix families are mixed, so the order of the branches matters where a
// prefix also matches a name handled earlier. An `Open` argument marks an expression that has
// already failed, and many branches let it through rather than report it again.
TypePtr Validator::builtin_result(Expr const& call, Expr const& callee, std::vector<Typed> const& arguments) {
    // A view: the name is compared with dozens of literals, each then a length test
    // and a compare of known size rather than a measure of the literal first.
    std::string_view const name = callee.text;
    auto [least, most] = builtin_arity(name);
    int given = static_cast<int>(arguments.size());
    // Checked ahead of every branch, so a branch for a name in the table can ask for its arguments
    // without a count test of its own.
    if (least >= 0 && (given < least || given > most)) {
        fail_at(call.span, fmt::format("`{}` takes {} argument{}, not {}", name, least, least == 1 ? "" : "s", given),
                "wrong argument count");
    }
    // Goes through load, so the branches compare value types rather than references. The bounds
    // test keeps a name without a table entry from reading past the end of `arguments`.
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
        // Only abstract integers change, and a vector keeps its size: the 4 in `sqrt(4)` becomes
        // an abstract float. A concrete `i32` or `u32` comes back as it is, so the float test that
        // follows still refuses it.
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
        // A second pass, because the common type is known only after the last argument. In
        // `clamp(-1, 0, x)` with a `u32` x, the first two unify as abstract integers and only x
        // makes the result `u32`; then the -1 is found not to fit.
        for (std::size_t index : indices) abstract_fits(call.operands[index], argument(index), result);
        return result;
    };
    // That an argument converts to a type.
    auto expect = [&](std::size_t index, TypePtr const& wanted) {
        TypePtr type = argument(index);
        if (!converts(type, wanted)) wrong_argument(call, index, name, "`" + type_text(wanted) + "`", type);
        abstract_fits(call.operands[index], type, wanted);
    };
    // The result type comes from the template list, not from the argument, so it is resolved
    // before the argument is looked at.
    if (name == "bitcast") {
        if (callee.templates.size() != 1) fail_at(call.span, "`bitcast` takes one type in its template list");
        TypePtr to = resolve_type(callee.templates[0]);
        TypePtr from = argument(0);
        // Width counts components: 1 for a scalar, the size for a vector, 0 for anything else. So
        // `vec2<f32>` to `vec2<u32>` passes with 2 and 2, and `vec2<f32>` to `u32` is refused with
        // 2 and 1.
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
    // Functions that take floats and return the common type of their arguments. Those that take
    // floats but return another shape, such as `length`, or that mix types, such as `ldexp` and
    // `refract`, have branches of their own below.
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
    // The numeric functions named here belong to neither list because they take both integers and
    // floats.
    if (is_floating || is_integral || name == "abs" || name == "max" || name == "min" || name == "clamp" ||
        name == "sign") {
        std::size_t count = static_cast<std::size_t>(builtin_arity(name).first);
        TypePtr result = argument(0);
        // `mix` also takes one scalar weight for two vectors. Unifying all three would set a
        // vector against a scalar, so only the first two are unified and the weight must convert
        // to their scalar: for two `vec3<f32>` values it must be an `f32`. as_float keeps a weight
        // of 0.5 valid when both vectors are abstract integers.
        if (name == "mix" && argument(2)->kind != TypeKind::Vector && result->kind == TypeKind::Vector) {
            result = shared({0, 1});
            expect(2, scalar_of(as_float(result)));
        } else {
            // With a single argument there is nothing to unify; otherwise the table's count
            // decides whether two or three arguments share the type.
            result = count == 1 ? result : count == 2 ? shared({0, 1}) : shared({0, 1, 2});
        }
        if (result->kind == TypeKind::Open) return result;
        TypeKind scalar = scalar_of(result)->kind;
        bool fits = scalar_or_vector(result) && scalar != TypeKind::Bool;
        // Abstract integers pass as floats because the return below turns them into abstract
        // floats; a concrete integer type does not pass.
        if (is_floating) fits = fits && (is_float_kind(scalar) || scalar == TypeKind::AbstractInt);
        if (is_integral) fits = fits && is_integer_kind(scalar);
        // `sign` is defined for signed numbers only, so `u32` is taken out of the numeric types
        // accepted above.
        if (name == "sign") fits = fits && scalar != TypeKind::U32;
        // These have no scalar overload, unlike the rest of the `floating` list, so a lone `f32`
        // that passed the test above is refused here.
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
        // `sqrt(4)` yields an abstract float, while `abs(4)` and `max(1, 2)` stay abstract
        // integers.
        return is_floating ? as_float(result) : result;
    }
    if (name == "ldexp") {
        TypePtr value = as_float(argument(0));
        if (!scalar_or_vector(value) || !float_kind(value)) wrong_argument(call, 0, name, "a float scalar or vector", value);
        TypePtr exponent = argument(1);
        // The exponent is an integer and the value a float, so the two cannot be unified. Scalar
        // kind and shape are compared by hand instead, a scalar counting as size 1: a `vec3<f32>`
        // needs a three-component `i32` or abstract exponent, and a `u32` one is refused.
        bool fits = scalar_or_vector(exponent) && (scalar_of(exponent)->kind == TypeKind::I32 ||
                                                  scalar_of(exponent)->kind == TypeKind::AbstractInt) &&
                    (exponent->kind == TypeKind::Vector ? exponent->size : 1) ==
                        (value->kind == TypeKind::Vector ? value->size : 1);
        if (!fits) wrong_argument(call, 1, name, "an `i32` exponent of the value's shape", exponent);
        return value;
    }
    if (name == "extractBits" || name == "insertBits") {
        // `insertBits` takes two values of one type ahead of the offset and count, `extractBits`
        // just one.
        TypePtr value = name == "insertBits" ? shared({0, 1}) : argument(0);
        if (!scalar_or_vector(value) || !is_integer_kind(scalar_of(value)->kind)) {
            wrong_argument(call, 0, name, "an integer scalar or vector", value);
        }
        // The offset and count sit at 2 and 3 for `insertBits` and at 1 and 2 for `extractBits`.
        // Both are single `u32` values even when the bits come from a vector or from `i32`.
        std::size_t first = name == "insertBits" ? 2 : 1;
        expect(first, make(TypeKind::U32));
        expect(first + 1, make(TypeKind::U32));
        return value;
    }
    if (name == "refract") {
        // The two vectors share a type and the last argument is one scalar of it. Converting to
        // float first lets vectors of abstract integers through and makes that scalar a float too.
        TypePtr value = as_float(shared({0, 1}));
        if (value->kind != TypeKind::Vector || !float_kind(value)) {
            wrong_argument(call, 0, name, "a vector of floats", value);
        }
        expect(2, scalar_of(value));
        return value;
    }
    // Takes a scalar or a vector but always yields the scalar: `length` of a `vec3<f32>` is an
    // `f32`.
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
        // Types are shared and const, so the transposed type is built as a copy and the argument's
        // own type stays as it was. For a matrix of 3 columns and 2 rows, the swap gives 2 columns
        // and 3 rows.
        auto transposed = std::make_shared<Type>(*matrix);
        std::swap(transposed->size, transposed->rows);
        return transposed;
    }
    // Integer vectors are accepted as well as float ones, so the result is the vectors' own
    // element type and is not passed through as_float.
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
        // A single `bool` picks one whole value and works with any shape. A vector of `bool` picks
        // component by component, so it needs vector values of the same size: `vec3<bool>` with
        // `vec3<f32>` passes, with `vec2<f32>` it does not.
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
        // Size 0 marks a runtime-sized array. A fixed count, or the -1 of a count that is no
        // constant, does not match and is refused.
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
            // Two steps down: the pointer's element is the atomic, and the atomic's element is the
            // scalar that the other arguments must convert to.
            TypePtr scalar = pointer->element->element;
            std::size_t values = static_cast<std::size_t>(builtin_arity(name).first);
            // Starts at 1 because argument 0 is the pointer. `atomicLoad` has a count of 1 and
            // checks nothing more; `atomicCompareExchangeWeak` has 3 and checks both the compared
            // and the new value.
            for (std::size_t i = 1; i < values; ++i) expect(i, scalar);
            if (name == "atomicStore") return make(TypeKind::Void);
            if (name == "atomicCompareExchangeWeak") {
                // The scalar is part of the struct's name, so the results for `i32` and `u32` are
                // distinct types.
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
        // Yields the type the pointer stores, and only for the `workgroup` address space; a
        // pointer into any other space is refused even when its element type would do.
        if (pointer->kind != TypeKind::Pointer || pointer->space != "workgroup") {
            if (pointer->kind != TypeKind::Open) wrong_argument(call, 0, name, "a pointer into `workgroup` memory", pointer);
            return make(TypeKind::Open);
        }
        return pointer->element;
    }
    // Must stay ahead of the `texture` prefix test below, which would also match `textureBarrier`
    // and ask it for a texture.
    if (is_barrier_function(name)) return make(TypeKind::Void);
    if (name.starts_with("pack") || name.starts_with("unpack") || name.starts_with("dot4")) {
        TypePtr f32 = make(TypeKind::F32), u32 = make(TypeKind::U32), i32 = make(TypeKind::I32);
        if (name.starts_with("unpack")) {
            // Every unpacking function reads one `u32`. The two integer forms are settled by exact
            // name first, since the fallback gives floats: two for `unpack2x…`, four for the rest.
            expect(0, u32);
            if (name == "unpack4xI8") return vector_of(4, i32);
            if (name == "unpack4xU8") return vector_of(4, u32);
            return vector_of(name.starts_with("unpack2x") ? 2 : 4, f32);
        }
        // The two packed dot products take the same `u32` words and differ only in whether the
        // result is signed.
        if (name.starts_with("dot4")) {
            expect(0, u32);
            expect(1, u32);
            return name == "dot4I8Packed" ? i32 : u32;
        }
        // Matching by prefix lets `pack4xI8Clamp` and `pack4xU8Clamp` share the operand of their
        // plain forms. `pack4x8snorm` and `pack4x8unorm` match neither prefix and fall through to
        // `vec4<f32>`.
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
        // Shape and suffix spell the result struct's name: a `vec3<f32>` gives
        // `__modf_result_vec3_f32`, and an abstract scalar gives `__modf_result_abstract`.
        std::string shape = value->kind == TypeKind::Vector ? fmt::format("vec{}_", value->size) : "";
        std::string suffix = scalar == TypeKind::F32 ? "f32" : "abstract";
        if (name == "modf") {
            return builtin_struct("__modf_result_" + shape + suffix, {{"fract", value}, {"whole", value}});
        }
        // The exponent is an integer of the same shape as the value, and stays abstract when the
        // value is abstract: `frexp` of a `vec2<f32>` holds a `vec2<i32>` in `exp`.
        TypePtr exponent = make(scalar == TypeKind::F32 ? TypeKind::I32 : TypeKind::AbstractInt);
        if (value->kind == TypeKind::Vector) exponent = vector_of(value->size, exponent);
        return builtin_struct("__frexp_result_" + shape + suffix, {{"fract", value}, {"exp", exponent}});
    }
    if (name.starts_with("texture")) return texture_result(call, name, arguments);
    if (name.starts_with("rayQuery")) {
        TypePtr query = argument(0);
        // The query is passed by pointer because these functions work on its state; a `ray_query`
        // given by value does not match.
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
        // The remaining ray-query functions only act on the query and yield no value.
        return make(TypeKind::Void);
    }
    // A name that no branch above handles is typed `Open` instead of being refused here.
    return make(TypeKind::Open);
}

// Checks a texture function's arguments and gives its result type. The texture's type name is
// broken into traits, the function's name then queues what must follow the texture in `wanted`,
// and one loop at the end checks count and types for all functions. The result type is chosen
// last, from the same traits.
TypePtr Validator::texture_result(Expr const& call, std::string_view name, std::vector<Typed> const& arguments) {
    // Unlike builtin_result's helper, this one has no bounds test, so it may be called only after
    // a size check covers the index.
    auto argument = [&](std::size_t index) { return load(arguments[index]); };
    std::size_t at = 0;
    // textureGather's component comes first for textures that are not depth textures.
    bool component = name == "textureGather" && !arguments.empty() && argument(0)->kind != TypeKind::Texture;
    if (component) {
        TypePtr kind = argument(0);
        if (!is_integer_kind(kind->kind)) wrong_argument(call, 0, name, "a component index (`i32` or `u32`)", kind);
        // The component picks a channel when the shader is built, so its value must be known here,
        // not just its type.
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
    // A view into the name held by `texture`, valid as long as that pointer lives. All traits
    // below are read from it: `texture_cube_array` gives cube, arrayed and three dimensions.
    std::string_view kind = texture->name;
    bool storage = kind.starts_with("texture_storage");
    bool depth = kind.starts_with("texture_depth");
    bool multisampled = kind.find("multisampled") != std::string_view::npos;
    bool external = kind == "texture_external";
    bool arrayed = kind.ends_with("_array");
    bool cube = kind.find("cube") != std::string_view::npos;
    // This counts coordinate components, not the image's own dimensions: a cube is sampled with a
    // direction of three components. Array layers are not included, as they come as a separate
    // argument.
    int dimensions = kind.find("1d") != std::string_view::npos                    ? 1
                     : kind.find("3d") != std::string_view::npos || cube ? 3
                                                                         : 2;
    // Depth textures that are not multisampled count as sampled too. This also marks the textures
    // that have mip levels, which `textureLoad`, `textureDimensions` and `textureNumLevels` rely
    // on.
    bool sampled = !storage && !multisampled && !external;
    // From here `at` is the index of the first argument after the texture, and `at - 1` is the
    // texture itself.
    ++at;
    TypePtr f32 = make(TypeKind::F32), i32 = make(TypeKind::I32), u32 = make(TypeKind::U32);
    auto shape = [&](TypePtr const& scalar) { return dimensions == 1 ? scalar : vector_of(dimensions, scalar); };
    // The arguments from `at` on: each checked against what this kind of texture takes.
    std::vector<std::pair<std::string, std::function<bool(TypePtr const&)>>> wanted;
    auto take = [&](std::string what, std::function<bool(TypePtr const&)> fits) {
        wanted.emplace_back(std::move(what), std::move(fits));
    };
    // Accepts whatever converts to the type, so abstract numbers pass as well. The type is
    // captured by value because the check is stored in `wanted` and runs after this helper has
    // returned.
    auto exactly = [&](TypePtr type) {
        return [this, type](TypePtr const& given) { return converts(given, type); };
    };
    // Used where `i32` and `u32` are equally good, which a conversion to one fixed type could not
    // express. A scalar has width 1.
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
    // Queues nothing for textures without layers, so the branches can call it unconditionally at
    // the place where the index belongs.
    auto layer = [&]() {
        if (arrayed) take("an array index (`i32` or `u32`)", integer_of(1));
    };
    auto refuse_kind = [&](std::string_view wants) { wrong_argument(call, at - 1, name, wants, texture); };
    // Offsets are allowed on 2D and 3D textures, but not on cubes or 1D textures.
    bool offset_allowed = !cube && dimensions >= 2;
    // The number of trailing arguments that may be left out, 0 or 1. `textureDimensions` uses it
    // for its level, the others for a texel offset.
    std::size_t optional_offset = 0;
    if (name == "textureSample" || name == "textureSampleBias" || name == "textureSampleGrad" ||
        name == "textureSampleLevel") {
        bool depth_allowed = name == "textureSample" || name == "textureSampleLevel";
        // The element's scalar is tested only for textures that are not depth textures, which
        // sample as `f32` anyway. A `texture_2d<u32>` is refused here because integer texels
        // cannot be filtered.
        if (!sampled || (depth && !depth_allowed) || (!depth && scalar_of(texture->element)->kind != TypeKind::F32) ||
            (depth && dimensions == 1)) {
            refuse_kind(depth_allowed ? "a sampled texture of floats or a depth texture" : "a sampled texture of floats");
        }
        sampler("sampler");
        coordinates();
        layer();
        if (name == "textureSampleBias") take("an `f32` bias", exactly(f32));
        // Two gradients, one for x and one for y, each with as many components as the coordinates.
        if (name == "textureSampleGrad") {
            take(fmt::format("`{}` derivatives", type_text(shape(f32))), exactly(shape(f32)));
            take(fmt::format("`{}` derivatives", type_text(shape(f32))), exactly(shape(f32)));
        }
        if (name == "textureSampleLevel") {
            // Depth textures take a whole mip level, while float textures take a fractional one
            // that may blend two levels.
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
        // A cube passes with its 3 coordinate components, any other texture only with 2. A texture
        // without depth must have had a component in front, or `at` would still stand at 1.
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
        // An external texture is let through before its element type is looked at, as its texels
        // are taken to be `f32` in the result below as well.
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
        // Multisampled textures need a sample index and other sampled ones a mip level; storage
        // and external textures take neither. For a `texture_2d_array<f32>` the arguments are
        // texture, coordinates, layer and level.
        if (multisampled) take("an integer sample index", integer_of(1));
        else if (sampled) take("an integer level", integer_of(1));
    } else if (name == "textureStore") {
        if (!storage || texture->access == "read") refuse_kind("a storage texture with write access");
        take(fmt::format("integer coordinates of {} component{}", dimensions, dimensions == 1 ? "" : "s"),
             integer_of(dimensions));
        layer();
        // A texel is written as four components whatever the format holds; its scalar is the
        // storage texture's element type.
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
    // The offset is queued after everything else because it is the last argument.
    // `textureDimensions` is kept out since its optional level is already in the list.
    if (name != "textureDimensions" && optional_offset) {
        TypePtr offset = shape(i32);
        take(fmt::format("a constant `{}` offset", type_text(offset)), exactly(offset));
    }
    // `textureSample` of a `texture_2d_array<f32>` has `at` 1 and queues sampler, coordinates,
    // layer and offset, so `most` is 5 and `least` is 4. A `textureGather` component is counted as
    // well, through `at`.
    std::size_t most = at + wanted.size();
    std::size_t least = most - optional_offset;
    if (arguments.size() < least || arguments.size() > most) {
        std::string count = least == most ? std::to_string(least) : fmt::format("{} to {}", least, most);
        fail_at(call.span, fmt::format("`{}` of a `{}` takes {} arguments, not {}", name, type_text(texture), count,
                                       arguments.size()),
                "wrong argument count");
    }
    // The count check above guarantees that `i - at` stays inside `wanted`; an optional argument
    // that was left out is simply never reached.
    for (std::size_t i = at; i < arguments.size(); ++i) {
        auto const& [what, fits] = wanted[i - at];
        TypePtr given = argument(i);
        if (given->kind != TypeKind::Open && !fits(given)) {
            wrong_argument(call, i, fmt::format("`{}` of a `{}`", name, type_text(texture)), what, given);
        }
    }
    // Only a call with the full count has an offset, and it is then the last operand. Its type was
    // checked in the loop; this adds that it must not depend on a runtime value.
    if (optional_offset && name != "textureDimensions" && arguments.size() == most) {
        ExprId offset = call.operands[most - 1];
        if (runtime_name(offset) != k_none) {
            fail_at(m_module.expr(offset).span, fmt::format("`{}`'s offset is a constant expression", name),
                    "not constant");
        }
    }
    if (name == "textureDimensions") {
        // The size is counted in texels: a cube gives the two sides of a face although its
        // coordinates have three components, and layers are left out, being what
        // `textureNumLayers` returns.
        return dimensions == 1 ? u32 : vector_of(cube ? 2 : dimensions, u32);
    }
    if (name == "textureNumLayers" || name == "textureNumLevels" || name == "textureNumSamples") return u32;
    if (name == "textureStore") return make(TypeKind::Void);
    // The prefix test keeps `textureGatherCompare` out: it returns four comparison results and is
    // handled on the next line.
    if (name.find("Compare") != std::string::npos && name.starts_with("textureSample")) return f32;
    if (name.starts_with("textureGather")) return vector_of(4, depth ? f32 : texture->element);
    // Sampling or loading a depth texture gives one `f32`, not a vector of four. This must come
    // after the gather case, which yields four values for depth textures too.
    if (depth) return f32;
    return vector_of(4, external ? f32 : texture->element);
}

}  // namespace varneth::shader_api::wgsl::validation
