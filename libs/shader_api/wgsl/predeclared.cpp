/*
 * Answers whether a name belongs to one of WGSL's predeclared groups. Four of the questions look
 * the name up in a word list, through a WordSet built on the first call and kept for the rest of
 * the program. The other five sort functions by behaviour, comparing the spelling directly without
 * consulting the lists. Those that test a prefix therefore also accept longer names that are no
 * built-ins, and mean something only for a name already known to be one.
 */
#include "shader_api/wgsl/predeclared.hpp"

#include <algorithm>
#include <iterator>

#include "shader_api/wgsl/words.hpp"

namespace varneth::shader_api::wgsl {

namespace {

// The lists are kept sorted by their bytes, for readers.
constexpr std::string_view k_builtin_functions[] = {
    "abs", "acos", "acosh", "all", "any", "arrayLength", "asin", "asinh", "atan", "atan2", "atanh",
    "atomicAdd", "atomicAnd", "atomicCompareExchangeWeak", "atomicExchange", "atomicLoad", "atomicMax",
    "atomicMin", "atomicOr", "atomicStore", "atomicSub", "atomicXor", "bitcast", "ceil", "clamp", "cos",
    "cosh", "countLeadingZeros", "countOneBits", "countTrailingZeros", "cross", "degrees", "determinant",
    "distance", "dot", "dot4I8Packed", "dot4U8Packed", "dpdx", "dpdxCoarse", "dpdxFine", "dpdy",
    "dpdyCoarse", "dpdyFine", "exp", "exp2", "extractBits", "faceForward", "firstLeadingBit",
    "firstTrailingBit", "floor", "fma", "fract", "frexp", "fwidth", "fwidthCoarse", "fwidthFine",
    "insertBits", "inverseSqrt", "ldexp", "length", "log", "log2", "max", "min", "mix", "modf", "normalize",
    "pack2x16float", "pack2x16snorm", "pack2x16unorm", "pack4x8snorm", "pack4x8unorm", "pack4xI8",
    "pack4xI8Clamp", "pack4xU8", "pack4xU8Clamp", "pow", "quantizeToF16", "radians", "reflect", "refract",
    "reverseBits", "round", "saturate", "select", "sign", "sin", "sinh", "smoothstep", "sqrt", "step",
    "storageBarrier", "tan", "tanh", "textureBarrier", "textureDimensions", "textureGather",
    "textureGatherCompare", "textureLoad", "textureNumLayers", "textureNumLevels", "textureNumSamples",
    "textureSample", "textureSampleBaseClampToEdge", "textureSampleBias", "textureSampleCompare",
    "textureSampleCompareLevel", "textureSampleGrad", "textureSampleLevel", "textureStore", "transpose",
    "trunc", "unpack2x16float", "unpack2x16snorm", "unpack2x16unorm", "unpack4x8snorm", "unpack4x8unorm",
    "unpack4xI8", "unpack4xU8", "workgroupBarrier", "workgroupUniformLoad",
};
// Catches a name dropped or added by accident, though not one misspelt or swapped for another. A
// deliberate addition has to change this number too.
static_assert(std::size(k_builtin_functions) == 121);

// The short forms are separate words: each of the nine matrix shapes stands bare and with f and h,
// and each vector size also with i and u. A template list is not part of the name, so ask for
// `vec4`, not `vec4<f32>`.
constexpr std::string_view k_types[] = {
    "array", "atomic", "binding_array", "bool", "f16", "f32", "i32", "mat2x2", "mat2x2f", "mat2x2h",
    "mat2x3", "mat2x3f", "mat2x3h", "mat2x4", "mat2x4f", "mat2x4h", "mat3x2", "mat3x2f", "mat3x2h", "mat3x3",
    "mat3x3f", "mat3x3h", "mat3x4", "mat3x4f", "mat3x4h", "mat4x2", "mat4x2f", "mat4x2h", "mat4x3",
    "mat4x3f", "mat4x3h", "mat4x4", "mat4x4f", "mat4x4h", "ptr", "sampler", "sampler_comparison",
    "texture_1d", "texture_2d", "texture_2d_array", "texture_3d", "texture_cube", "texture_cube_array",
    "texture_depth_2d", "texture_depth_2d_array", "texture_depth_cube", "texture_depth_cube_array",
    "texture_depth_multisampled_2d", "texture_external", "texture_multisampled_2d", "texture_storage_1d",
    "texture_storage_2d", "texture_storage_2d_array", "texture_storage_3d", "u32", "vec2", "vec2f", "vec2h",
    "vec2i", "vec2u", "vec3", "vec3f", "vec3h", "vec3i", "vec3u", "vec4", "vec4f", "vec4h", "vec4i", "vec4u",
};

// Three kinds of word share this list, so a match does not tell which was found: `storage` is an
// address space, `read` an access mode and `r32float` a texel format.
constexpr std::string_view k_enumerants[] = {
    "bgra8unorm", "function", "private", "r16float", "r16sint", "r16snorm", "r16uint", "r16unorm",
    "r32float", "r32sint", "r32uint", "r8sint", "r8snorm", "r8uint", "r8unorm", "read", "read_write",
    "rg11b10ufloat", "rg16float", "rg16sint", "rg16snorm", "rg16uint", "rg16unorm", "rg32float", "rg32sint",
    "rg32uint", "rg8sint", "rg8snorm", "rg8uint", "rg8unorm", "rgb10a2uint", "rgb10a2unorm", "rgba16float",
    "rgba16sint", "rgba16snorm", "rgba16uint", "rgba16unorm", "rgba32float", "rgba32sint", "rgba32uint",
    "rgba8sint", "rgba8snorm", "rgba8uint", "rgba8unorm", "storage", "uniform", "workgroup", "write",
};

// Kept apart from the general lists, so is_builtin_function and is_predeclared_type refuse these
// names and a caller must ask for them separately. In byte order capitals come before `_` and
// small letters, hence `RAY_`, `Ray`, `acceleration_structure`, then `rayQuery` before
// `ray_query`.
constexpr std::string_view k_ray_query_names[] = {
    "RAY_FLAG_CULL_BACK_FACING", "RAY_FLAG_CULL_FRONT_FACING", "RAY_FLAG_CULL_NO_OPAQUE",
    "RAY_FLAG_CULL_OPAQUE", "RAY_FLAG_FORCE_NO_OPAQUE", "RAY_FLAG_FORCE_OPAQUE", "RAY_FLAG_NONE",
    "RAY_FLAG_SKIP_AABBS", "RAY_FLAG_SKIP_CLOSEST_HIT_SHADER", "RAY_FLAG_SKIP_TRIANGLES",
    "RAY_FLAG_TERMINATE_ON_FIRST_HIT", "RAY_QUERY_INTERSECTION_AABB", "RAY_QUERY_INTERSECTION_GENERATED",
    "RAY_QUERY_INTERSECTION_NONE", "RAY_QUERY_INTERSECTION_TRIANGLE", "RayDesc", "RayIntersection",
    "acceleration_structure", "rayQueryConfirmIntersection", "rayQueryGenerateIntersection",
    "rayQueryGetCandidateIntersection", "rayQueryGetCommittedIntersection", "rayQueryInitialize",
    "rayQueryProceed", "rayQueryTerminate", "ray_query",
};

}  // namespace

// The language initialises a local static once even if several threads make the first call
// together. The set is const, and the array behind it lives as long as the program.
bool is_builtin_function(std::string_view name) {
    static WordSet const names(k_builtin_functions);
    return names.contains(name);
}

bool is_predeclared_type(std::string_view name) {
    static WordSet const names(k_types);
    return names.contains(name);
}

bool is_enumerant(std::string_view name) {
    static WordSet const names(k_enumerants);
    return names.contains(name);
}

bool is_ray_query_name(std::string_view name) {
    static WordSet const names(k_ray_query_names);
    return names.contains(name);
}

// Three prefixes cover nine functions, as each of them also comes with a `Coarse` and a `Fine`
// ending.
bool is_derivative_function(std::string_view name) {
    return name.starts_with("dpdx") || name.starts_with("dpdy") || name.starts_with("fwidth");
}

// Whole names are needed here: the prefix `textureSample` would also take in textureSampleLevel
// and textureSampleGrad, whose callers give the level or the gradients themselves.
bool is_implicit_lod_sampling(std::string_view name) {
    return name == "textureSample" || name == "textureSampleBias" || name == "textureSampleCompare";
}

// workgroupUniformLoad belongs here despite its name, because WGSL gives it the effect of a
// workgroup barrier around the load.
bool is_barrier_function(std::string_view name) {
    return name == "workgroupBarrier" || name == "storageBarrier" || name == "textureBarrier" ||
           name == "workgroupUniformLoad";
}

// Size queries such as textureDimensions stay out, as they read no texels, and so does
// textureStore, which writes.
bool is_texture_read(std::string_view name) {
    return name.starts_with("textureSample") || name.starts_with("textureGather") || name == "textureLoad";
}

// The same prefixes as is_texture_read but without textureLoad, which addresses texels directly
// and takes no sampler.
bool takes_texture_and_sampler(std::string_view name) {
    return name.starts_with("textureSample") || name.starts_with("textureGather");
}

}  // namespace varneth::shader_api::wgsl
