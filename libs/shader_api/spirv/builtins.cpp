// Sections: numeric builtins (GLSL.std.450 and core instructions); bits and packing;
// atomics and barriers; derivatives; textures; ray queries.
#include <spirv/unified1/GLSL.std.450.h>

#include <fmt/core.h>

#include <algorithm>

#include "shader_api/spirv/detail.hpp"

namespace varneth::shader_api::spirv::detail {

namespace {

// One row of the builtin table: a WGSL name and the GLSL.std.450 instruction for float, i32 and
// u32 operands. `builtin` picks the column by the scalar kind of the call's result type, so `max`
// on vec3<i32> reads the signed column and becomes SMax.
struct Numeric {
    std::string_view name;
    GLSLstd450 floating;
    GLSLstd450 signed_integer;
    GLSLstd450 unsigned_integer;
};

// Marks a column with no instruction. `builtin` refuses the call when it lands on this value, so a
// new row must put it wherever GLSL.std.450 has no form for that kind.
constexpr GLSLstd450 k_none = GLSLstd450Bad;

// Builtins whose arguments all share the result's type (but for the exceptions
// `arguments_for` names), written as one GLSL.std.450 instruction.
constexpr Numeric k_numeric[] = {
    {"acos", GLSLstd450Acos, k_none, k_none},           {"asin", GLSLstd450Asin, k_none, k_none},
    {"atan", GLSLstd450Atan, k_none, k_none},
    {"atan2", GLSLstd450Atan2, k_none, k_none},         {"ceil", GLSLstd450Ceil, k_none, k_none},
    {"cos", GLSLstd450Cos, k_none, k_none},             {"cosh", GLSLstd450Cosh, k_none, k_none},
    {"cross", GLSLstd450Cross, k_none, k_none},         {"degrees", GLSLstd450Degrees, k_none, k_none},
    {"exp", GLSLstd450Exp, k_none, k_none},             {"exp2", GLSLstd450Exp2, k_none, k_none},
    {"faceForward", GLSLstd450FaceForward, k_none, k_none}, {"floor", GLSLstd450Floor, k_none, k_none},
    {"fma", GLSLstd450Fma, k_none, k_none},             {"fract", GLSLstd450Fract, k_none, k_none},
    {"inverseSqrt", GLSLstd450InverseSqrt, k_none, k_none}, {"ldexp", GLSLstd450Ldexp, k_none, k_none},
    {"log", GLSLstd450Log, k_none, k_none},             {"log2", GLSLstd450Log2, k_none, k_none},
    {"mix", GLSLstd450FMix, k_none, k_none},            {"normalize", GLSLstd450Normalize, k_none, k_none},
    {"pow", GLSLstd450Pow, k_none, k_none},             {"radians", GLSLstd450Radians, k_none, k_none},
    {"reflect", GLSLstd450Reflect, k_none, k_none},     {"refract", GLSLstd450Refract, k_none, k_none},
    {"round", GLSLstd450RoundEven, k_none, k_none},     {"sin", GLSLstd450Sin, k_none, k_none},
    {"sinh", GLSLstd450Sinh, k_none, k_none},           {"smoothstep", GLSLstd450SmoothStep, k_none, k_none},
    {"sqrt", GLSLstd450Sqrt, k_none, k_none},           {"step", GLSLstd450Step, k_none, k_none},
    {"tan", GLSLstd450Tan, k_none, k_none},             {"tanh", GLSLstd450Tanh, k_none, k_none},
    {"trunc", GLSLstd450Trunc, k_none, k_none},         {"abs", GLSLstd450FAbs, GLSLstd450SAbs, k_none},
    {"sign", GLSLstd450FSign, GLSLstd450SSign, k_none}, {"clamp", GLSLstd450FClamp, GLSLstd450SClamp, GLSLstd450UClamp},
    {"max", GLSLstd450FMax, GLSLstd450SMax, GLSLstd450UMax}, {"min", GLSLstd450FMin, GLSLstd450SMin, GLSLstd450UMin},
    {"firstLeadingBit", k_none, GLSLstd450FindSMsb, GLSLstd450FindUMsb},
    {"firstTrailingBit", k_none, GLSLstd450FindILsb, GLSLstd450FindILsb},
};

// A pack or unpack builtin and its single instruction. The operand's type is not stored here:
// `builtin` works it out from the spelling of the name.
struct Packing {
    std::string_view name;
    GLSLstd450 instruction;
};

// The names matter beyond the lookup: a leading "pack" means a float vector operand, "4x8" in the
// name makes that vector four wide rather than two, and the remaining rows take a u32.
constexpr Packing k_packing[] = {
    {"pack4x8snorm", GLSLstd450PackSnorm4x8},     {"pack4x8unorm", GLSLstd450PackUnorm4x8},
    {"pack2x16snorm", GLSLstd450PackSnorm2x16},   {"pack2x16unorm", GLSLstd450PackUnorm2x16},
    {"pack2x16float", GLSLstd450PackHalf2x16},    {"unpack4x8snorm", GLSLstd450UnpackSnorm4x8},
    {"unpack4x8unorm", GLSLstd450UnpackUnorm4x8}, {"unpack2x16snorm", GLSLstd450UnpackSnorm2x16},
    {"unpack2x16unorm", GLSLstd450UnpackUnorm2x16}, {"unpack2x16float", GLSLstd450UnpackHalf2x16},
};

// A derivative builtin and its opcode. `control` is set for the Coarse and Fine forms, which
// SPIR-V allows only in a module that declares the DerivativeControl capability.
struct Derivative {
    std::string_view name;
    spv::Op op;
    bool control;
};

// The operand has the result's type in these rows, so one generic emission in `builtin` serves the
// whole table and a new row needs no further code.
constexpr Derivative k_derivatives[] = {
    {"dpdx", spv::OpDPdx, false},           {"dpdy", spv::OpDPdy, false},
    {"fwidth", spv::OpFwidth, false},       {"dpdxCoarse", spv::OpDPdxCoarse, true},
    {"dpdyCoarse", spv::OpDPdyCoarse, true}, {"fwidthCoarse", spv::OpFwidthCoarse, true},
    {"dpdxFine", spv::OpDPdxFine, true},    {"dpdyFine", spv::OpDPdyFine, true},
    {"fwidthFine", spv::OpFwidthFine, true},
};

// Read-modify-write builtins by the signedness of the atomic's scalar. The two opcodes differ for
// max and min, where the order of two bit patterns depends on the sign; the other operations give
// the same bits either way.
struct Atomic {
    std::string_view name;
    spv::Op signed_op;
    spv::Op unsigned_op;
};

// Load, store and compare-exchange are not listed: they take other operands or give another
// result, and `builtin` handles them before it searches this table.
constexpr Atomic k_atomics[] = {
    {"atomicAdd", spv::OpAtomicIAdd, spv::OpAtomicIAdd},     {"atomicSub", spv::OpAtomicISub, spv::OpAtomicISub},
    {"atomicMax", spv::OpAtomicSMax, spv::OpAtomicUMax},     {"atomicMin", spv::OpAtomicSMin, spv::OpAtomicUMin},
    {"atomicAnd", spv::OpAtomicAnd, spv::OpAtomicAnd},       {"atomicOr", spv::OpAtomicOr, spv::OpAtomicOr},
    {"atomicXor", spv::OpAtomicXor, spv::OpAtomicXor},       {"atomicExchange", spv::OpAtomicExchange, spv::OpAtomicExchange},
};

// Memory scopes and semantics, as the constants the instructions take.
constexpr std::uint32_t k_scope_device = 1;
// Also the execution scope of the barriers emitted below, whatever their memory scope is.
constexpr std::uint32_t k_scope_workgroup = 2;
// Ordering bit of the barriers. It is combined with one of the storage bits below, which say what
// memory the ordering covers; the atomics use neither and pass 0.
constexpr std::uint32_t k_acquire_release = 0x8;
// Covers storage buffers, for `storageBarrier`.
constexpr std::uint32_t k_uniform_memory = 0x40;
// Covers workgroup variables, for `workgroupBarrier` and the two barriers of
// `workgroupUniformLoad`.
constexpr std::uint32_t k_workgroup_memory = 0x100;
// Covers storage textures, for `textureBarrier`.
constexpr std::uint32_t k_image_memory = 0x800;

}  // namespace

// Emits the instructions for one builtin call and gives the id of its value, or 0 for calls that
// have none, such as stores and barriers. The name is tested group by group and the first match
// returns, so exact names must stay ahead of the prefix tests `atomic`, `texture` and `rayQuery`
// that would also catch them. The code after a `refuse` relies on it not coming back.
Id Writer::builtin(ExprId call_id, std::string const& name, TypePtr const& result) {
    auto const& expr = m_module.expr(call_id);
    auto const& arguments = expr.operands;
    auto need = [&](std::size_t count) {
        if (arguments.size() < count) refuse(fmt::format("`{}` is called with too few arguments", name));
    };
    // An argument as a value of `want` (a scalar that a vector expects is repeated).
    auto argument = [&](std::size_t index, TypePtr const& want) -> Id {
        // Checked before the operand list is indexed, so a short call ends in a refusal rather
        // than a read past the end.
        need(index + 1);
        // `want` is passed as a hint to both calls, so the type reported here is the one the value
        // is built with. The conversion below then starts from the right type.
        TypePtr from = value_type(arguments[index], want);
        Id v = value(arguments[index], want);
        // The scalar is converted to the element type before it is repeated, since `splat` is
        // given a component of the vector's own kind. For a vec3<f32>, an i32 scalar 2 becomes 2.0
        // and then (2.0, 2.0, 2.0).
        if (want && want->kind == TypeKind::Vector && from->kind != TypeKind::Vector) {
            return splat(convert(v, from, want->element), want);
        }
        // With no wanted type the value is passed on as it is.
        return want ? convert(v, from, want) : v;
    };
    // Used where the result's type does not tell the operand's. Callers ask for the type first and
    // then hand it back to `argument`, which makes the conversion there one between equal types.
    auto argument_type = [&](std::size_t index, TypePtr const& want = nullptr) {
        need(index + 1);
        return value_type(arguments[index], want);
    };
    // For opcodes that yield a value: SPIR-V puts the result type and the result id ahead of the
    // operands, so both are inserted at the front. Stores and barriers have neither and go through
    // `emit` directly.
    auto instruction = [&](spv::Op op, TypePtr const& result_type, std::vector<Id> operands) {
        Id id = fresh();
        operands.insert(operands.begin(), {type(result_type), id});
        emit(op, operands);
        return id;
    };
    // Like `instruction`, but for the GLSL.std.450 set: the words run result type, result id, set
    // id, instruction number, then the operands. The number is a literal, while the operands after
    // it are ids.
    auto extended = [&](GLSLstd450 op, TypePtr const& result_type, std::vector<Id> operands) {
        Id id = fresh();
        operands.insert(operands.begin(), {type(result_type), id, glsl(), static_cast<std::uint32_t>(op)});
        emit(spv::OpExtInst, operands);
        return id;
    };
    auto u32 = scalar_type(TypeKind::U32);
    auto i32 = scalar_type(TypeKind::I32);
    auto f32 = scalar_type(TypeKind::F32);
    auto boolean = scalar_type(TypeKind::Bool);
    // The given scalar in the shape of another type: vec3<f32> with i32 gives vec3<i32>, and a
    // scalar f32 with i32 gives i32.
    auto shaped = [](TypePtr const& like, TypePtr const& scalar) {
        return like->kind == TypeKind::Vector ? vector_of(like->size, scalar) : scalar;
    };

    // ---- numeric builtins ----
    if (name == "asinh" || name == "acosh" || name == "atanh") {
        // Written out from logarithms, as HLSL has no inverse hyperbolic functions
        // (SPIRV-Cross refuses GLSL.std.450's).
        Id x = argument(0, result);
        // The constants 1 and 0.5 in the result's shape, because the arithmetic instructions below
        // take operands of one type and do not widen a scalar.
        auto repeat = [&](float value) {
            Id scalar = constant_f32(value);
            return result->kind == TypeKind::Vector ? splat(scalar, result) : scalar;
        };
        // Half the logarithm of (1 + x) / (1 - x). For x = 0.5 the ratio is 1.5 / 0.5 = 3, and
        // half of ln 3 is about 0.549.
        if (name == "atanh") {
            Id ratio = instruction(spv::OpFDiv, result, {instruction(spv::OpFAdd, result, {repeat(1), x}),
                                                         instruction(spv::OpFSub, result, {repeat(1), x})});
            return instruction(spv::OpFMul, result, {repeat(0.5f), extended(GLSLstd450Log, result, {ratio})});
        }
        // The other two are ln(x + sqrt(x * x + 1)) for asinh and ln(x + sqrt(x * x - 1)) for
        // acosh, so a single sign separates them. Both give ln 1 = 0 at their zero: x = 0 for
        // asinh, x = 1 for acosh.
        Id square = instruction(spv::OpFMul, result, {x, x});
        Id shifted = instruction(name == "asinh" ? spv::OpFAdd : spv::OpFSub, result, {square, repeat(1)});
        Id inside = instruction(spv::OpFAdd, result, {x, extended(GLSLstd450Sqrt, result, {shifted})});
        return extended(GLSLstd450Log, result, {inside});
    }
    // Matches the full name, so `atan` does not take a call to `atan2`.
    auto numeric = std::find_if(std::begin(k_numeric), std::end(k_numeric), [&](auto const& n) { return n.name == name; });
    if (numeric != std::end(k_numeric)) {
        // The type the arguments share: the first argument's, which for `length`-like
        // builtins differs from the result.
        TypePtr shared = result;
        // For a vector the kind of its component decides, so vec4<u32> and u32 read the same
        // column.
        TypeKind kind = scalar_of(shared)->kind;
        GLSLstd450 op = is_float(kind) ? numeric->floating
                        : kind == TypeKind::I32 ? numeric->signed_integer
                                                : numeric->unsigned_integer;
        // An unsigned value is its own absolute value. This has to come before the refusal below,
        // since the table holds no unsigned instruction for `abs`.
        if (name == "abs" && kind == TypeKind::U32) return argument(0, shared);
        if (op == k_none) refuse(fmt::format("`{}` does not take `{}`", name, type_text(m_module, shared)));
        std::vector<Id> operands;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            TypePtr want = shared;
            // The exponent is an integer while the result is a float. It keeps the result's width:
            // a vec3<f32> value goes with a vec3<i32> exponent.
            if (name == "ldexp" && i == 1) want = shaped(shared, i32);
            // Refract takes its ratio of indices as a scalar even when the vectors have three
            // components; with the shared type `argument` would repeat it into a vector.
            if (name == "refract" && i == 2) want = scalar_of(shared);
            if (name == "mix" && i == 2 && argument_type(2, scalar_of(shared))->kind != TypeKind::Vector) {
                want = shared;  // a scalar factor stands for every component
            }
            operands.push_back(argument(i, want));
        }
        return extended(op, result, operands);
    }
    if (name == "length" || name == "distance") {
        // The result is a scalar even for vectors, so the operand's type has to come from the
        // first argument. The result serves as the hint that gives an abstract argument a concrete
        // type.
        TypePtr shared = argument_type(0, result);
        if (shared->kind != TypeKind::Vector && !is_float(shared->kind)) refuse(fmt::format("`{}` takes floats", name));
        std::vector<Id> operands{argument(0, shared)};
        // The second point is brought to the first one's type, as Distance needs two operands of
        // the same type.
        if (name == "distance") operands.push_back(argument(1, shared));
        return extended(name == "length" ? GLSLstd450Length : GLSLstd450Distance, result, operands);
    }
    if (name == "determinant") {
        // The matrix type cannot be read off the scalar result, so it is taken from the argument.
        TypePtr matrix = argument_type(0, result);
        return extended(GLSLstd450Determinant, result, {argument(0, matrix)});
    }
    if (name == "saturate") {
        TypeKind kind = scalar_of(result)->kind;
        if (!is_float(kind)) refuse("`saturate` takes floats");
        // FClamp needs its bounds in the operand's type, so for vectors 0 and 1 are repeated
        // below. A component of 1.5 comes out as 1 and one of -0.2 as 0.
        Id zero = constant_f32(0), one = constant_f32(1);
        if (result->kind == TypeKind::Vector) zero = splat(zero, result), one = splat(one, result);
        return extended(GLSLstd450FClamp, result, {argument(0, result), zero, one});
    }
    if (name == "frexp" || name == "modf") {
        // Both builtins return a structure whose first member is the fraction, which has the
        // argument's type, so that member tells what to convert the argument to. The Struct forms
        // of the instructions give both parts in one value and need no pointer to write through.
        TypePtr value_shape = result->members.empty() ? nullptr : result->members[0].type;
        if (!value_shape || is_abstract(value_shape)) refuse(fmt::format("`{}` of an abstract value", name));
        return extended(name == "frexp" ? GLSLstd450FrexpStruct : GLSLstd450ModfStruct, result,
                        {argument(0, value_shape)});
    }
    if (name == "quantizeToF16") return instruction(spv::OpQuantizeToF16, result, {argument(0, result)});
    if (name == "transpose") {
        // The argument's own type is used because a transpose swaps columns and rows: the result's
        // type would be wrong for a matrix that is not square.
        TypePtr matrix = argument_type(0);
        return instruction(spv::OpTranspose, result, {argument(0, matrix)});
    }
    if (name == "dot") {
        TypePtr a = argument_type(0, result), b = argument_type(1, result);
        // An abstract first vector takes the type of the second, so a literal vector written first
        // still meets a u32 one as u32. Both operands then have one type, as the multiplication
        // and OpDot need.
        TypePtr shared = is_abstract(typed(arguments[0]).type) ? b : a;
        Id x = argument(0, shared), y = argument(1, shared);
        // OpDot is defined for float vectors, so integers go on to the longer form below.
        if (is_float(scalar_of(shared)->kind)) return instruction(spv::OpDot, result, {x, y});
        // Integer vectors: the sum of the products.
        Id product = instruction(spv::OpIMul, shared, {x, y});
        // Id 0 stands for "no sum yet", since 0 is not a valid SPIR-V id. The first component
        // starts the sum and saves adding to a zero: (1, 2, 3) and (4, 5, 6) give products 4, 10,
        // 18 and sums 4, 14, 32.
        Id sum = 0;
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(shared->size); ++i) {
            Id part = fresh();
            emit(spv::OpCompositeExtract, {type(result), part, product, i});
            sum = sum == 0 ? part : instruction(spv::OpIAdd, result, {sum, part});
        }
        return sum;
    }
    if (name == "all" || name == "any") {
        TypePtr operand = argument_type(0);
        Id v = argument(0, operand);
        // OpAll and OpAny accept vectors; for a lone bool the answer is the bool itself.
        if (operand->kind != TypeKind::Vector) return v;
        return instruction(name == "all" ? spv::OpAll : spv::OpAny, boolean, {v});
    }
    if (name == "select") {
        // WGSL writes the false value first and the true value second, while OpSelect takes the
        // true one first. The swap is made in the operand list at the end, and the arguments are
        // still evaluated in source order.
        Id f = argument(0, result), t = argument(1, result);
        TypePtr condition_type = argument_type(2);
        Id condition = argument(2, condition_type);
        // One bool choosing between two vectors is repeated to their width, so that the condition
        // has a component for each component chosen.
        if (result->kind == TypeKind::Vector && condition_type->kind != TypeKind::Vector) {
            condition = splat(condition, vector_of(result->size, boolean));
        }
        return instruction(spv::OpSelect, result, {condition, t, f});
    }
    if (name == "bitcast") {
        TypePtr from = argument_type(0);
        Id v = argument(0, from);
        // Equal types leave nothing to reinterpret, so the value is passed on without an
        // instruction.
        if (same_type(from, result)) return v;
        return instruction(spv::OpBitcast, result, {v});
    }

    // ---- bits and packing ----
    if (name == "countOneBits") return instruction(spv::OpBitCount, result, {argument(0, result)});
    if (name == "reverseBits") return instruction(spv::OpBitReverse, result, {argument(0, result)});
    if (name == "extractBits") {
        Id e = argument(0, result), offset = argument(1, u32), count = argument(2, u32);
        // The signed form copies the top bit of the field upward, the unsigned one fills with
        // zeros. Four bits 1111 come out as -1 for i32 and as 15 for u32.
        bool sign = scalar_of(result)->kind == TypeKind::I32;
        return instruction(sign ? spv::OpBitFieldSExtract : spv::OpBitFieldUExtract, result, {e, offset, count});
    }
    if (name == "insertBits") {
        Id e = argument(0, result), bits = argument(1, result), offset = argument(2, u32), count = argument(3, u32);
        return instruction(spv::OpBitFieldInsert, result, {e, bits, offset, count});
    }
    if (name == "countLeadingZeros" || name == "countTrailingZeros") {
        // The count is worked out in unsigned form, where the all-ones answer for a zero input is
        // the largest number. Signed input is reinterpreted on the way in and the count again on
        // the way out; its bits do not change.
        TypePtr unsigned_type = shaped(result, u32);
        Id x = argument(0, result);
        if (scalar_of(result)->kind == TypeKind::I32) x = instruction(spv::OpBitcast, unsigned_type, {x});
        auto repeat = [&](Id scalar) { return result->kind == TypeKind::Vector ? splat(scalar, unsigned_type) : scalar; };
        Id count;
        // For x = 1 the highest set bit is 0 and the count is 31 - 0 = 31.
        if (name == "countLeadingZeros") {
            // 31 - the highest set bit; FindUMsb of 0 is all ones, which makes 32.
            Id msb = extended(GLSLstd450FindUMsb, unsigned_type, {x});
            count = instruction(spv::OpISub, unsigned_type, {repeat(constant_u32(31)), msb});
        } else {
            // FindILsb of 0 is all ones, which as u32 exceeds 32, so the minimum turns it into 32.
            // For x = 8 the lowest set bit is 3 and the minimum leaves it alone.
            Id lsb = extended(GLSLstd450FindILsb, unsigned_type, {x});
            count = extended(GLSLstd450UMin, unsigned_type, {lsb, repeat(constant_u32(32))});
        }
        if (scalar_of(result)->kind == TypeKind::I32) count = instruction(spv::OpBitcast, result, {count});
        return count;
    }
    auto packing = std::find_if(std::begin(k_packing), std::end(k_packing), [&](auto const& p) { return p.name == name; });
    if (packing != std::end(k_packing)) {
        // Names starting with "unpack" fail the "pack" test and take the u32 branch.
        TypePtr operand = name.starts_with("pack") ? vector_of(name.find("4x8") != std::string::npos ? 4 : 2, f32) : u32;
        return extended(packing->instruction, result, {argument(0, operand)});
    }
    if (name == "pack4xI8" || name == "pack4xU8" || name == "pack4xI8Clamp" || name == "pack4xU8Clamp") {
        // The prefix also matches the Clamp form, so signedness and clamping are decided
        // separately.
        bool sign = name.starts_with("pack4xI8");
        TypePtr operand = vector_of(4, sign ? i32 : u32);
        Id v = argument(0, operand);
        // The clamp runs on full 32-bit components, before they are cut to 8 bits. A u32 component
        // of 300 becomes 255 here; without the clamp its low byte, 44, would be kept.
        if (name.ends_with("Clamp")) {
            Id low = sign ? constant_i32(-128) : constant_u32(0);
            Id high = sign ? constant_i32(127) : constant_u32(255);
            v = extended(sign ? GLSLstd450SClamp : GLSLstd450UClamp, operand, {v, splat(low, operand), splat(high, operand)});
        }
        Id packed = constant_u32(0);
        // Component i goes to bits i * 8 to i * 8 + 7, the first one lowest: (1, 2, 3, 4) packs to
        // 0x04030201. The insert takes the low 8 bits of a part, so a signed -1, reinterpreted as
        // 0xFFFFFFFF, leaves 0xFF in its byte.
        for (std::uint32_t i = 0; i < 4; ++i) {
            Id part = fresh();
            emit(spv::OpCompositeExtract, {type(sign ? i32 : u32), part, v, i});
            if (sign) part = instruction(spv::OpBitcast, u32, {part});
            packed = instruction(spv::OpBitFieldInsert, u32, {packed, part, constant_u32(i * 8), constant_u32(8)});
        }
        return packed;
    }
    if (name == "unpack4xI8" || name == "unpack4xU8" || name == "dot4I8Packed" || name == "dot4U8Packed") {
        bool sign = name == "unpack4xI8" || name == "dot4I8Packed";
        TypePtr scalar = sign ? i32 : u32;
        TypePtr vector = vector_of(4, scalar);
        // Splits a word into four components, lowest byte first. The word is made i32 for the
        // signed names so that the extract extends the sign: a byte 0xFF gives -1 there and 255 in
        // the unsigned case.
        auto unpack = [&](Id word) {
            if (sign) word = instruction(spv::OpBitcast, i32, {word});
            std::vector<Id> parts;
            for (std::uint32_t i = 0; i < 4; ++i) {
                parts.push_back(instruction(sign ? spv::OpBitFieldSExtract : spv::OpBitFieldUExtract, scalar,
                                            {word, constant_u32(i * 8), constant_u32(8)}));
            }
            return instruction(spv::OpCompositeConstruct, vector, parts);
        };
        if (name.starts_with("unpack")) return unpack(argument(0, u32));
        // The bytes are widened before multiplying, so products are 32-bit: 255 * 255 = 65025 does
        // not wrap at 8 bits. The four products are then added as in the integer `dot`.
        Id product = instruction(spv::OpIMul, vector, {unpack(argument(0, u32)), unpack(argument(1, u32))});
        Id sum = 0;
        for (std::uint32_t i = 0; i < 4; ++i) {
            Id part = fresh();
            emit(spv::OpCompositeExtract, {type(scalar), part, product, i});
            sum = sum == 0 ? part : instruction(spv::OpIAdd, scalar, {sum, part});
        }
        return sum;
    }

    // ---- atomics and barriers ----
    if (name.starts_with("atomic")) {
        // Needed before the pointer's type is read from the first argument.
        need(1);
        TypePtr pointer = typed(arguments[0]).type;
        if (pointer->kind != TypeKind::Pointer || pointer->element->kind != TypeKind::Atomic) {
            refuse(fmt::format("`{}` takes a pointer to an atomic", name));
        }
        TypePtr scalar = pointer->element->element;
        Id p = value(arguments[0]);
        // Workgroup memory is shared within one workgroup, so that scope is enough. A pointer into
        // another address space gets device scope, as invocations of other workgroups may reach
        // the same storage.
        Id scope = constant_u32(pointer->space == "workgroup" ? k_scope_workgroup : k_scope_device);
        // WGSL atomics order nothing but the atomic itself, so the semantics are 0. Ordering of
        // other memory comes from the barrier builtins.
        Id relaxed = constant_u32(0);
        if (name == "atomicLoad") return instruction(spv::OpAtomicLoad, scalar, {p, scope, relaxed});
        if (name == "atomicStore") {
            // A store has no result type or id, so it bypasses `instruction`, and the caller gets
            // 0.
            emit(spv::OpAtomicStore, {p, scope, relaxed, argument(1, scalar)});
            return 0;
        }
        if (name == "atomicCompareExchangeWeak") {
            // SPIR-V wants the replacement before the comparator, the reverse of WGSL's order;
            // swapping them would store the value that was meant for comparison.
            Id comparator = argument(1, scalar), replacement = argument(2, scalar);
            Id old = instruction(spv::OpAtomicCompareExchange, scalar, {p, scope, relaxed, relaxed, replacement, comparator});
            // The instruction gives the old value alone, so success is found by comparing. With 5
            // expected, an old value of 5 gives {5, true} and an old value of 7 gives {7, false}.
            Id exchanged = instruction(spv::OpIEqual, boolean, {old, comparator});
            return instruction(spv::OpCompositeConstruct, result, {old, exchanged});
        }
        auto atomic = std::find_if(std::begin(k_atomics), std::end(k_atomics), [&](auto const& a) { return a.name == name; });
        if (atomic == std::end(k_atomics)) refuse(fmt::format("`{}` has no SPIR-V form here", name));
        // The atomic's own scalar decides: `atomicMax` on i32 becomes SMax and on u32 UMax.
        spv::Op op = scalar->kind == TypeKind::I32 ? atomic->signed_op : atomic->unsigned_op;
        return instruction(op, scalar, {p, scope, relaxed, argument(1, scalar)});
    }
    // The invocations of one workgroup wait for each other here whatever the memory scope; the two
    // parameters say how far the memory ordering reaches and what storage it covers. For workgroup
    // memory the semantics are 0x8 | 0x100 = 0x108.
    auto barrier = [&](std::uint32_t memory_scope, std::uint32_t semantics) {
        emit(spv::OpControlBarrier, {constant_u32(k_scope_workgroup), constant_u32(memory_scope),
                                     constant_u32(k_acquire_release | semantics)});
    };
    if (name == "workgroupBarrier") {
        barrier(k_scope_workgroup, k_workgroup_memory);
        return 0;
    }
    if (name == "storageBarrier") {
        barrier(k_scope_device, k_uniform_memory);
        return 0;
    }
    // Must stay ahead of the `texture` prefix test, which expects a texture as an argument and
    // would refuse this call.
    if (name == "textureBarrier") {
        barrier(k_scope_workgroup, k_image_memory);
        return 0;
    }
    if (name == "workgroupUniformLoad") {
        Id p = value(arguments.at(0));
        // The first barrier makes writes made before the call visible to the load. The second
        // keeps writes made after the call from reaching it, so the whole workgroup reads one
        // value.
        barrier(k_scope_workgroup, k_workgroup_memory);
        Id loaded = load(p, result);
        barrier(k_scope_workgroup, k_workgroup_memory);
        return loaded;
    }
    if (name == "arrayLength") {
        // The buffer's struct and the member that is the runtime-sized array.
        need(1);
        auto const& operand = m_module.expr(arguments[0]);
        // The argument has to be spelled as an address-of, because the name or member under the
        // `&` is inspected rather than a pointer value.
        if (operand.kind != wgsl::ExprKind::Unary || operand.op != "&") refuse("`arrayLength` takes `&` of a buffer's array");
        auto const& target = m_module.expr(operand.operands[0]);
        if (target.kind == wgsl::ExprKind::Ident) {
            for (std::size_t index = 0; index < m_module.decls.size(); ++index) {
                auto const& decl = m_module.decls[index];
                // A local of the same name hides the global, so the declaration is passed over and
                // the call ends in the refusal below.
                if (decl.kind != wgsl::DeclKind::Var || decl.name != target.text || find_local(target.text)) continue;
                auto const& variable = global(index);
                // OpArrayLength takes a pointer to a structure and a member number. A global that
                // is a bare array is usable here when it has been wrapped in a structure, whose
                // member 0 is then the array.
                if (!variable.wrapped) break;
                return instruction(spv::OpArrayLength, u32, {variable.id, 0});
            }
        } else if (target.kind == wgsl::ExprKind::Member) {
            TypePtr base = typed(target.operands[0]).type;
            // Structures built into the language have no entry in `decls`, so they are ruled out
            // before the index is used.
            if (base->kind == TypeKind::Struct && base->decl != wgsl::k_builtin_struct) {
                auto const& members = m_module.decls[base->decl].members;
                // A runtime-sized array can stand only at the end of a structure, so another
                // member's name leads to the refusal.
                if (!members.empty() && members.back().name == target.text) {
                    // The pointer is to the structure, not to the array: the member is given as a
                    // number beside it.
                    Id structure = address(target.operands[0]);
                    return instruction(spv::OpArrayLength, u32, {structure, member_index(base, target.text)});
                }
            }
        }
        refuse("`arrayLength` takes `&` of a buffer's runtime-sized array");
    }

    // ---- derivatives ----
    auto derivative = std::find_if(std::begin(k_derivatives), std::end(k_derivatives),
                                   [&](auto const& d) { return d.name == name; });
    if (derivative != std::end(k_derivatives)) {
        // Declared on use, so modules with just the plain forms do not ask the device for it.
        if (derivative->control) capability(spv::CapabilityDerivativeControl);
        return instruction(derivative->op, result, {argument(0, result)});
    }

    // ---- textures ----
    if (name.starts_with("texture")) {
        // Index of the texture among the arguments. It is 0 except for a gather that names its
        // component first.
        std::size_t first = 0;
        if (name == "textureGather" && !arguments.empty() && typed(arguments[0]).type->kind != TypeKind::Texture) {
            first = 1;  // the component comes before the texture
        }
        need(first + 1);
        TypePtr texture_type = typed(arguments[first]).type;
        if (texture_type->kind != TypeKind::Texture) refuse(fmt::format("`{}` takes a texture", name));
        if (texture_type->name == "texture_external") refuse("`texture_external` has no SPIR-V form here");
        // The shape (dimension, coordinate count, arrayed, depth, storage, multisampled) steers
        // the rest of the texture code, so that it need not look at type names again.
        TextureShape shape = texture_shape(*texture_type);
        Id image = value(arguments[first]);
        // A depth texture yields f32 texels; the others give the element type written in the
        // texture's type.
        TypePtr texel = shape.depth ? f32 : texture_type->element;
        TypePtr texel4 = vector_of(4, texel);
        // The next unread argument. The lambdas below read from it and move it on, so they have to
        // be called in the order of the WGSL arguments: sampler, coordinate, array index, extras,
        // offset.
        std::size_t next = first + 1;
        // Components of a size query. A cube is addressed by three coordinates but its size is
        // width and height, hence the 2; an array adds its layer count, so a 2D array and a cube
        // array both have 3.
        int query_size = (shape.dim == spv::DimCube ? 2 : shape.coordinates) + (shape.arrayed ? 1 : 0);

        if (name == "textureDimensions" || name == "textureNumLayers") {
            capability(spv::CapabilityImageQuery);
            TypePtr query = query_size == 1 ? u32 : vector_of(query_size, u32);
            Id size;
            // Storage and multisampled textures have no mip chain to choose from, so their query
            // takes no level. Others must name one, and level 0 stands in when the call gives
            // none.
            if (shape.storage || shape.multisampled) {
                size = instruction(spv::OpImageQuerySize, query, {image});
            } else {
                Id level = arguments.size() > next ? argument(next, i32) : constant_i32(0);
                size = instruction(spv::OpImageQuerySizeLod, query, {image, level});
            }
            // The layer count is the last component: index 2 of (width, height, layers).
            if (name == "textureNumLayers") {
                Id layers = fresh();
                emit(spv::OpCompositeExtract, {type(u32), layers, size, static_cast<std::uint32_t>(query_size - 1)});
                return layers;
            }
            // Without layers the query already has the shape WGSL returns.
            if (!shape.arrayed) return size;
            int kept = query_size - 1;
            // A vector shuffle cannot produce a single component, so that case is an extract.
            if (kept == 1) {
                Id width = fresh();
                emit(spv::OpCompositeExtract, {type(u32), width, size, 0});
                return width;
            }
            // Drops the layer count by picking the leading components: a 2D array of size (64, 32,
            // 6) with indices 0 and 1 gives (64, 32). OpVectorShuffle takes two source vectors, so
            // the same one is named twice. `operands[1]` is the result id.
            std::vector<std::uint32_t> operands{type(result), fresh(), size, size};
            for (int i = 0; i < kept; ++i) operands.push_back(static_cast<std::uint32_t>(i));
            emit(spv::OpVectorShuffle, operands);
            return operands[1];
        }
        if (name == "textureNumLevels") {
            capability(spv::CapabilityImageQuery);
            return instruction(spv::OpImageQueryLevels, u32, {image});
        }
        if (name == "textureNumSamples") {
            capability(spv::CapabilityImageQuery);
            return instruction(spv::OpImageQuerySamples, u32, {image});
        }

        // The coordinate with the array index joined to it: f32 for sampling; for loads
        // and stores, integers of the signedness written (abstract ones as i32).
        auto coordinates = [&](TypePtr const& scalar) -> Id {
            TypePtr want = shape.coordinates == 1 ? scalar : vector_of(shape.coordinates, scalar);
            // Sampling fixes the type at f32. For integer coordinates the written type is kept, so
            // a vec2<u32> stays unsigned.
            TypePtr own = is_float(scalar->kind) ? want : argument_type(next, want);
            Id coordinate = argument(next++, own);
            if (!shape.arrayed) return coordinate;
            TypePtr own_scalar = scalar_of(own);
            // The layer may differ in signedness from the coordinate, so it is read in its own
            // type and converted, as the joined vector has a single component type. Sampling a 2D
            // array at (0.5, 0.25), layer 2, gives (0.5, 0.25, 2.0).
            TypePtr layer_type = argument_type(next, i32);
            Id layer = convert(argument(next++, layer_type), layer_type, own_scalar);
            return instruction(spv::OpCompositeConstruct, vector_of(shape.coordinates + 1, own_scalar), {coordinate, layer});
        };
        // Takes the offset if an argument is left over, so it must run after the other arguments
        // are read. Its operand is appended last because SPIR-V orders image operands by mask bit,
        // and ConstOffset is above Bias, Lod and Grad.
        auto offset_operand = [&](std::uint32_t& mask, std::vector<Id>& operands) {
            if (arguments.size() <= next) return;
            // ConstOffset needs a constant id, so the argument is evaluated at translation time
            // rather than emitted as code.
            auto offset = evaluate(arguments[next]);
            TypePtr offset_type = shape.coordinates == 1 ? i32 : vector_of(shape.coordinates, i32);
            if (!offset) refuse("a texture offset is no constant");
            mask |= spv::ImageOperandsConstOffsetMask;
            operands.push_back(constant(*offset, offset_type));
            ++next;
        };
        // Joins texture and sampler, which WGSL keeps apart, into the one operand the sampling
        // instructions take. It is made anew at each call, since SPIR-V wants it used in the block
        // that creates it.
        auto combine = [&]() -> Id {
            need(next + 1);
            Id sampler = value(arguments[next++]);
            Id id = fresh();
            Id image_type = type(texture_type);
            emit(spv::OpSampledImage, {sampled_image_type(image_type), id, image, sampler});
            return id;
        };
        // Not used for comparisons, which already give a scalar, nor for gathers, where WGSL wants
        // the four values.
        auto finish = [&](Id sampled) {
            // Depth textures give a vec4 from a plain sample; WGSL wants its first component.
            if (!shape.depth) return sampled;
            Id first_component = fresh();
            emit(spv::OpCompositeExtract, {type(f32), first_component, sampled, 0});
            return first_component;
        };
        if (name == "textureSample" || name == "textureSampleBias" || name == "textureSampleLevel" ||
            name == "textureSampleGrad" || name == "textureSampleBaseClampToEdge") {
            Id sampled = combine();
            Id coordinate = coordinates(f32);
            std::uint32_t mask = 0;
            std::vector<Id> operands;
            // The plain and Bias forms let the hardware choose the level from derivatives; the
            // branches below switch to the explicit form when they supply a level or gradients.
            spv::Op op = spv::OpImageSampleImplicitLod;
            if (name == "textureSampleBias") {
                mask |= spv::ImageOperandsBiasMask;
                operands.push_back(argument(next++, f32));
            } else if (name == "textureSampleLevel") {
                op = spv::OpImageSampleExplicitLod;
                mask |= spv::ImageOperandsLodMask;
                // WGSL gives the level of a depth texture as an integer, but the Lod operand of a
                // sample is a float, so a level 2 is converted to 2.0.
                TypePtr level_type = argument_type(next, shape.depth ? i32 : f32);
                operands.push_back(convert(argument(next++, level_type), level_type, f32));
            } else if (name == "textureSampleGrad") {
                op = spv::OpImageSampleExplicitLod;
                mask |= spv::ImageOperandsGradMask;
                TypePtr gradient = shape.coordinates == 1 ? f32 : vector_of(shape.coordinates, f32);
                // The x gradient, then the y gradient: both follow the single Grad bit in this
                // order.
                operands.push_back(argument(next++, gradient));
                operands.push_back(argument(next++, gradient));
            } else if (name == "textureSampleBaseClampToEdge") {
                // Clamped half a texel inside the edge of level 0.
                capability(spv::CapabilityImageQuery);
                TypePtr size2 = vector_of(2, u32);
                Id size = instruction(spv::OpImageQuerySizeLod, size2, {image, constant_i32(0)});
                Id size_float = instruction(spv::OpConvertUToF, vector_of(2, f32), {size});
                // Half a texel in texture coordinates, per axis. For a width of 4 it is 0.5 / 4 =
                // 0.125 and the upper bound is 0.875, so a coordinate of 0 samples at 0.125, the
                // centre of the first texel, and filtering does not reach across the edge.
                Id half = instruction(spv::OpFDiv, vector_of(2, f32), {splat(constant_f32(0.5f), vector_of(2, f32)), size_float});
                Id high = instruction(spv::OpFSub, vector_of(2, f32), {splat(constant_f32(1), vector_of(2, f32)), half});
                coordinate = extended(GLSLstd450FClamp, vector_of(2, f32), {coordinate, half, high});
                op = spv::OpImageSampleExplicitLod;
                mask |= spv::ImageOperandsLodMask;
                operands.push_back(constant_f32(0));
            }
            offset_operand(mask, operands);
            std::vector<Id> all{sampled, coordinate};
            // The mask word is literal and comes before its operands. With no operands it is left
            // out altogether.
            if (mask != 0) {
                all.push_back(mask);
                all.insert(all.end(), operands.begin(), operands.end());
            }
            return finish(instruction(op, shape.depth ? vector_of(4, f32) : texel4, all));
        }
        if (name == "textureSampleCompare" || name == "textureSampleCompareLevel" || name == "textureGatherCompare") {
            Id sampled = combine();
            Id coordinate = coordinates(f32);
            // The depth to compare with follows the coordinate and array index, so it is read
            // after `coordinates` has moved past both.
            Id reference = argument(next++, f32);
            std::uint32_t mask = 0;
            std::vector<Id> operands;
            spv::Op op = name == "textureSampleCompare" ? spv::OpImageSampleDrefImplicitLod
                         : name == "textureGatherCompare" ? spv::OpImageDrefGather
                                                          : spv::OpImageSampleDrefExplicitLod;
            // The explicit form must be told a level, and this builtin reads level 0, so no
            // derivatives are needed.
            if (name == "textureSampleCompareLevel") {
                mask |= spv::ImageOperandsLodMask;
                operands.push_back(constant_f32(0));
            }
            offset_operand(mask, operands);
            std::vector<Id> all{sampled, coordinate, reference};
            if (mask != 0) {
                all.push_back(mask);
                all.insert(all.end(), operands.begin(), operands.end());
            }
            // A comparison gives one f32; the gather form gives the results for four texels.
            return instruction(op, op == spv::OpImageDrefGather ? vector_of(4, f32) : f32, all);
        }
        if (name == "textureGather") {
            // The instruction needs a component in either case. Depth textures name none in WGSL
            // and have a single one, so 0 is given.
            Id component = first == 1 ? argument(0, i32) : constant_i32(0);
            Id sampled = combine();
            Id coordinate = coordinates(f32);
            std::uint32_t mask = 0;
            std::vector<Id> operands;
            offset_operand(mask, operands);
            std::vector<Id> all{sampled, coordinate, component};
            if (mask != 0) {
                all.push_back(mask);
                all.insert(all.end(), operands.begin(), operands.end());
            }
            return instruction(spv::OpImageGather, shape.depth ? vector_of(4, f32) : texel4, all);
        }
        if (name == "textureLoad") {
            Id coordinate = coordinates(i32);
            // A storage texture is read without a level or sample index, so this returns before
            // those are looked for.
            if (shape.storage) return instruction(spv::OpImageRead, texel4, {image, coordinate});
            std::vector<Id> all{image, coordinate};
            if (arguments.size() > next) {
                TypePtr level_type = argument_type(next, i32);
                // The argument after the coordinate is a sample index for a multisampled texture
                // and a mip level for the others, and the mask bit says which.
                all.push_back(shape.multisampled ? spv::ImageOperandsSampleMask : spv::ImageOperandsLodMask);
                all.push_back(argument(next++, level_type));
            }
            return finish(instruction(spv::OpImageFetch, shape.depth ? vector_of(4, f32) : texel4, all));
        }
        if (name == "textureStore") {
            if (!shape.storage) refuse("`textureStore` takes a storage texture");
            Id coordinate = coordinates(i32);
            // The value written is a vec4 of the texel type, whatever number of channels the
            // format holds.
            Id texel_value = argument(next++, texel4);
            emit(spv::OpImageWrite, {image, coordinate, texel_value});
            return 0;
        }
        refuse(fmt::format("`{}` has no SPIR-V form here", name));
    }

    // ---- ray queries ----
    if (name.starts_with("rayQuery")) {
        // `m_ray_query` is tested ahead of the arguments, so a module without the extension gets
        // this message first.
        if (!m_ray_query) refuse("ray queries need `enable wgpu_ray_query;`");
        need(1);
        Id query = value(arguments[0]);
        if (name == "rayQueryInitialize") {
            need(3);
            Id structure = value(arguments[1]);
            TypePtr description_type = typed(arguments[2]).type;
            Id description = value(arguments[2], description_type);
            // The descriptor is taken apart because the instruction wants its fields as separate
            // operands in another order. `part_types` follows the member order: flags, cull mask,
            // t min, t max, origin, direction. It has to match the structure, as each extract
            // states its type.
            std::array<Id, 6> parts{};
            std::array<TypePtr, 6> part_types{u32, u32, f32, f32, vector_of(3, f32), vector_of(3, f32)};
            for (std::uint32_t i = 0; i < 6; ++i) {
                parts[i] = fresh();
                emit(spv::OpCompositeExtract, {type(part_types[i]), parts[i], description, i});
            }
            // flags, cull mask, origin, t min, direction, t max
            emit(spv::OpRayQueryInitializeKHR, {query, structure, parts[0], parts[1], parts[4], parts[2], parts[5], parts[3]});
            return 0;
        }
        if (name == "rayQueryProceed") return instruction(spv::OpRayQueryProceedKHR, boolean, {query});
        if (name == "rayQueryConfirmIntersection") {
            emit(spv::OpRayQueryConfirmIntersectionKHR, {query});
            return 0;
        }
        if (name == "rayQueryTerminate") {
            emit(spv::OpRayQueryTerminateKHR, {query});
            return 0;
        }
        if (name == "rayQueryGenerateIntersection") {
            emit(spv::OpRayQueryGenerateIntersectionKHR, {query, argument(1, f32)});
            return 0;
        }
        if (name == "rayQueryGetCommittedIntersection" || name == "rayQueryGetCandidateIntersection") {
            bool committed = name == "rayQueryGetCommittedIntersection";
            // SPIR-V selects the intersection by a constant: 1 for the committed one, 0 for the
            // current candidate. The same id is passed to the queries below.
            Id which = constant_u32(committed ? 1 : 0);
            // A committed kind already has WGSL's numbering. A candidate is mapped by raw * 2 + 1:
            // a triangle, 0, becomes 1 and an AABB, 1, becomes 3.
            Id raw = instruction(spv::OpRayQueryGetIntersectionTypeKHR, u32, {query, which});
            // WGSL's kinds: none 0, triangle 1, generated 2, AABB 3; a candidate is a
            // triangle (0) or an AABB (1).
            Id kind = committed ? raw
                                : instruction(spv::OpIAdd, u32,
                                              {instruction(spv::OpIMul, u32, {raw, constant_u32(2)}), constant_u32(1)});
            // Four columns of three rows, the type SPIR-V gives both transforms; `size` counts the
            // columns.
            auto matrix_type = std::make_shared<wgsl::Type>();
            matrix_type->kind = TypeKind::Matrix;
            matrix_type->size = 4;
            matrix_type->rows = 3;
            matrix_type->element = f32;
            TypePtr matrix = matrix_type;
            // Only the members the module reads are asked of the query (not every
            // back end knows every one); the others are zero.
            auto member = [&](std::string_view member_name, spv::Op op, TypePtr const& member_type) -> Id {
                // The null value keeps the place of an unread member, so the structure built below
                // still has its full set.
                if (!m_ray_reads.count(fmt::format("RayIntersection.{}", member_name))) return null(type(member_type));
                return instruction(op, member_type, {query, which});
            };
            // The composite pairs values with the result structure's members by position, so the
            // order here must follow that structure.
            std::vector<Id> members{
                m_ray_reads.count("RayIntersection.kind") ? kind : null(type(u32)),
                member("t", spv::OpRayQueryGetIntersectionTKHR, f32),
                member("instance_custom_index", spv::OpRayQueryGetIntersectionInstanceCustomIndexKHR, u32),
                member("instance_id", spv::OpRayQueryGetIntersectionInstanceIdKHR, u32),
                member("sbt_record_offset", spv::OpRayQueryGetIntersectionInstanceShaderBindingTableRecordOffsetKHR, u32),
                member("geometry_index", spv::OpRayQueryGetIntersectionGeometryIndexKHR, u32),
                member("primitive_index", spv::OpRayQueryGetIntersectionPrimitiveIndexKHR, u32),
                member("barycentrics", spv::OpRayQueryGetIntersectionBarycentricsKHR, vector_of(2, f32)),
                member("front_face", spv::OpRayQueryGetIntersectionFrontFaceKHR, boolean),
                member("object_to_world", spv::OpRayQueryGetIntersectionObjectToWorldKHR, matrix),
                member("world_to_object", spv::OpRayQueryGetIntersectionWorldToObjectKHR, matrix),
            };
            return instruction(spv::OpCompositeConstruct, result, members);
        }
    }
    // Reached by names no group above claims, including a `rayQuery` name without a branch of its
    // own.
    refuse(fmt::format("the builtin `{}` has no SPIR-V form here", name));
}

}  // namespace varneth::shader_api::spirv::detail
