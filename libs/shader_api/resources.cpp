// Sections: names and sizes of elements and formats; the compute pass rules; pass
// access; the resource declarations; the post outputs; the stage bindings.
#include "shader_api/resources.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/float_text.hpp"
#include "base/result.hpp"
#include "base/text.hpp"
#include "shader_api/names.hpp"

namespace varneth::shader_api {

namespace {

using base::float_text;
using base::quoted_text;

// The position in this list is the number of the BufferElement: check_one_resource casts the index
// it finds to the enum and element_text indexes back with it. This list, the byte sizes below and
// the enum must therefore keep one order. "vec4<u32>" sits at index 3, for example, and takes its
// 16 bytes from index 3 of the next array.
constexpr std::array<std::string_view, 5> k_elements = {"u32", "atomic<u32>", "f32", "vec4<u32>", "vec4<f32>"};
constexpr std::array<std::uint32_t, 5> k_element_bytes = {4, 4, 4, 16, 16};
constexpr std::array<std::string_view, 5> k_formats = {"rgba16float", "r32float", "rgba32float", "rgba32uint",
                                                       "r32uint"};
// Bytes a texel, in the order of k_formats and of TexelFormat. Index 0 is rgba16float: four
// channels of two bytes make 8. Both memory limits below are worked out from these values.
constexpr std::array<std::uint32_t, 5> k_format_bytes = {8, 4, 16, 16, 4};

// The names of WGSL's predeclared types, formats, address spaces and built-in
// functions, and a few that back ends reserve: a resource is declared under its
// name and its `_previous` name, so neither may shadow one of them.
constexpr std::string_view wgsl_predeclared_names[] = {
    "bool", "i32", "u32", "f32", "f16", "array", "atomic", "vec2", "vec3", "vec4", "mat2x2", "mat2x3", "mat2x4",
    "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4", "ptr", "sampler", "sampler_comparison", "texture_1d",
    "texture_2d", "texture_2d_array", "texture_3d", "texture_cube", "texture_cube_array", "texture_multisampled_2d",
    "texture_depth_multisampled_2d", "texture_external", "texture_storage_1d", "texture_storage_2d",
    "texture_storage_2d_array", "texture_storage_3d", "texture_depth_2d", "texture_depth_2d_array",
    "texture_depth_cube", "texture_depth_cube_array", "read", "write", "read_write", "function", "private",
    "workgroup", "uniform", "storage", "rgba8unorm", "rgba8snorm", "rgba8uint", "rgba8sint", "rgba16unorm",
    "rgba16snorm", "rgba16uint", "rgba16sint", "rgba16float", "rg8unorm", "rg8snorm", "rg8uint", "rg8sint",
    "rg16unorm", "rg16snorm", "rg16uint", "rg16sint", "rg16float", "r32uint", "r32sint", "r32float", "rg32uint",
    "rg32sint", "rg32float", "rgba32uint", "rgba32sint", "rgba32float", "bgra8unorm", "r8unorm", "r8snorm", "r8uint",
    "r8sint", "r16unorm", "r16snorm", "r16uint", "r16sint", "r16float", "rgb10a2unorm", "rgb10a2uint",
    "rg11b10ufloat", "bitcast", "all", "any", "select", "arrayLength", "abs", "acos", "acosh", "asin", "asinh", "atan",
    "atanh", "atan2", "ceil", "clamp", "cos", "cosh", "countLeadingZeros", "countOneBits", "countTrailingZeros",
    "cross", "degrees", "determinant", "distance", "dot", "dot4U8Packed", "dot4I8Packed", "exp", "exp2",
    "extractBits", "faceForward", "firstLeadingBit", "firstTrailingBit", "floor", "fma", "fract", "frexp",
    "insertBits", "inverseSqrt", "ldexp", "length", "log", "log2", "max", "min", "mix", "modf", "normalize", "pow",
    "quantizeToF16", "radians", "reflect", "refract", "reverseBits", "round", "saturate", "sign", "sin", "sinh",
    "smoothstep", "sqrt", "step", "tan", "tanh", "transpose", "trunc", "dpdx", "dpdxCoarse", "dpdxFine", "dpdy",
    "dpdyCoarse", "dpdyFine", "fwidth", "fwidthCoarse", "fwidthFine", "textureDimensions", "textureGather",
    "textureGatherCompare", "textureLoad", "textureNumLayers", "textureNumLevels", "textureNumSamples",
    "textureSample", "textureSampleBias", "textureSampleCompare", "textureSampleCompareLevel", "textureSampleGrad",
    "textureSampleLevel", "textureSampleBaseClampToEdge", "textureStore", "atomicLoad", "atomicStore", "atomicAdd",
    "atomicSub", "atomicMax", "atomicMin", "atomicAnd", "atomicOr", "atomicXor", "atomicExchange",
    "atomicCompareExchangeWeak", "pack4x8snorm", "pack4x8unorm", "pack4xI8", "pack4xU8", "pack4xI8Clamp",
    "pack4xU8Clamp", "pack2x16snorm", "pack2x16unorm", "pack2x16float", "unpack4x8snorm", "unpack4x8unorm",
    "unpack4xI8", "unpack4xU8", "unpack2x16snorm", "unpack2x16unorm", "unpack2x16float", "storageBarrier",
    "textureBarrier", "workgroupBarrier", "workgroupUniformLoad", "subgroupAdd", "subgroupExclusiveAdd",
    "subgroupInclusiveAdd", "subgroupAll", "subgroupAnd", "subgroupAny", "subgroupBallot", "subgroupBroadcast",
    "subgroupBroadcastFirst", "subgroupElect", "subgroupMax", "subgroupMin", "subgroupMul", "subgroupExclusiveMul",
    "subgroupInclusiveMul", "subgroupOr", "subgroupShuffle", "subgroupShuffleDown", "subgroupShuffleUp",
    "subgroupShuffleXor", "subgroupXor", "quadBroadcast", "quadSwapDiagonal", "quadSwapX", "quadSwapY", "i64", "u64",
    "f64", "push_constant", "r64uint"};

// A written value between the quotes a sentence puts around it: its own quotes and
// backslashes escaped, as `quoted_text` writes them.
std::string escaped(std::string_view text) {
    std::string quoted = quoted_text(text);
    // Drops the first and last character, the quotes that `quoted_text` adds, because the message
    // formats already carry quotes of their own around the placeholder.
    return quoted.substr(1, quoted.size() - 2);
}

bool is_predeclared(std::string_view name) {
    return std::find(std::begin(wgsl_predeclared_names), std::end(wgsl_predeclared_names), name) != std::end(wgsl_predeclared_names);
}

bool contains(std::vector<std::string> const& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::string triple_text(std::array<std::uint32_t, 3> const& values) {
    return fmt::format("[{}, {}, {}]", values[0], values[1], values[2]);
}

// A dispatch holds either three explicit cell counts or the "pixels" choice. The latter is counted
// at a fixed 3840×2160, so whether a pack passes the limits doesn't depend on the size of a
// window.
std::array<std::uint32_t, 3> cells_of(StageDispatch const& dispatch) {
    if (auto const* cells = std::get_if<std::array<std::uint32_t, 3>>(&dispatch)) return *cells;
    return {3840, 2160, 1};
}

// Only for a grid whose workgroup sizes passed their limits (none is 0).
std::uint64_t pass_invocations(std::array<std::uint32_t, 3> const& workgroup, std::array<std::uint32_t, 3> const& cells) {
    std::uint64_t total = 1;
    // Each axis is rounded up to whole workgroups, since a partly covered workgroup still runs in
    // full: 1000 cells with a side of 64 make 16 workgroups, so 1024 invocations. The side is
    // widened to 64 bits first, so adding it to a cell count near 2^32 doesn't wrap.
    for (std::size_t axis = 0; axis < 3; ++axis) {
        std::uint64_t size = workgroup[axis];
        total *= (cells[axis] + size - 1) / size * size;
    }
    return total;
}

bool workgroup_fits(std::array<std::uint32_t, 3> const& workgroup) {
    auto [x, y, z] = workgroup;
    // The sides are limited one by one and by their product: [16, 16, 1] gives exactly 256 and
    // fits, while [256, 2, 1] gives 512 and doesn't. The lower bound of 1 is what lets the callers
    // divide by a side afterwards.
    return x >= 1 && x <= 256 && y >= 1 && y <= 256 && z >= 1 && z <= 64 &&
           std::uint64_t{x} * y * z <= 256;
}

// The pointer refers into the given vector, so it holds only while that vector is neither changed
// nor moved. Null means that no resource has exactly this name; a `_previous` name is not resolved
// here.
PackResource const* resource_named(std::vector<PackResource> const& resources, std::string_view name) {
    for (auto const& resource : resources) {
        if (resource.name == name) return &resource;
    }
    return nullptr;
}

// Empty for a buffer. Callers that dereference the result at once must already know that the kind
// is a texture.
std::optional<TexelFormat> texture_format(ResourceKind const& kind) {
    if (auto const* fixed = std::get_if<FixedTexture>(&kind)) return fixed->format;
    if (auto const* relative = std::get_if<RelativeTexture>(&kind)) return relative->format;
    return std::nullopt;
}

bool is_allowed_scale(float scale) {
    // Exact comparison is sound here because 1, 0.5 and 0.25 are powers of two and have exact
    // float values. A NaN equals none of them and is refused.
    return scale == 1.0f || scale == 0.5f || scale == 0.25f;
}

// Sixteenths of a render-size rgba16float texture.
std::uint32_t scale_units(float scale) {
    // The area is the scale squared: 0.5 gives 0.25 × 16 = 4 and 0.25 gives 0.0625 × 16 = 1.
    // Whatever is neither 1 nor 0.5 lands on 1, so the scale must have passed is_allowed_scale
    // first.
    return scale == 1.0f ? 16 : scale == 0.5f ? 4 : 1;
}

// Turns one written entry into a PackResource and stops at the first rule it breaks. It sees this
// entry alone; clashes between entries and the memory totals are left to check_resources, which
// needs the whole list.
Result<PackResource> check_one_resource(RawResource const& raw, RayTracing const* ray_tracing, bool motion) {
    std::string const& name = raw.name;
    std::string previous = name + "_previous";
    // The `_previous` form is tested for clashes only and not passed to is_output_name. It is
    // tested for buffers too, since at this point the kind of the resource isn't known yet.
    if (!is_output_name(name) || is_engine_name(name, ray_tracing, motion) || is_predeclared(name) ||
        is_engine_name(previous, ray_tracing, motion) || is_predeclared(previous)) {
        return fail(fmt::format(
            "resource \"{}\" is not a free WGSL name ([a-z][a-z0-9_]*, at most 32, and \"{}\" free too)",
            escaped(name), escaped(previous)));
    }
    if (name == "compute") return fail("resource \"compute\": the name is the compute function's");
    auto entry = [&](std::string reason) {
        return fail(fmt::format("resource \"{}\": {}", escaped(name), reason));
    };
    if (raw.keep != "view" && raw.keep != "world") {
        return entry(fmt::format("keep \"{}\": view or world", escaped(raw.keep)));
    }
    PackResource resource{.name = name, .kind = ResourceBuffer{}, .keep_world = raw.keep == "world"};
    // Equal flags mean that both keys are present or both are missing, so one comparison refuses
    // the two cases. After it, exactly one of `buffer` and `format` is set, and the texture half
    // below can dereference `format`.
    if (raw.buffer.has_value() == raw.format.has_value()) return entry("needs either `buffer` (bytes) or `format`");
    if (raw.buffer) {
        if (raw.size || raw.scale) return entry("a buffer has no `size` or `scale`");
        if (!raw.element) return entry("needs an `element`");
        auto found = std::find(k_elements.begin(), k_elements.end(), *raw.element);
        if (found == k_elements.end()) {
            return entry(fmt::format("element \"{}\": u32, atomic<u32>, f32, vec4<u32> or vec4<f32>",
                                     escaped(*raw.element)));
        }
        auto index = static_cast<std::size_t>(found - k_elements.begin());
        // Zero is tested by itself because it is a multiple of every size. For vec4<f32>, 24 bytes
        // leave a remainder of 8 and are refused, while 32 bytes hold two elements.
        if (*raw.buffer == 0 || *raw.buffer % k_element_bytes[index] != 0) {
            return entry(fmt::format("buffer = {}: a whole number of {}s, at least one", *raw.buffer, *raw.element));
        }
        resource.kind = ResourceBuffer{*raw.buffer, static_cast<BufferElement>(index)};
        return resource;
    }
    if (raw.element) return entry("`element` is a buffer's");
    // As with elements, the index found becomes the enum value, so k_formats has to follow the
    // order of TexelFormat.
    auto found = std::find(k_formats.begin(), k_formats.end(), *raw.format);
    if (found == k_formats.end()) {
        return entry(fmt::format("format \"{}\": rgba16float, r32float, rgba32float, rgba32uint or r32uint",
                                 escaped(*raw.format)));
    }
    auto format = static_cast<TexelFormat>(found - k_formats.begin());
    // A `size` makes a fixed texture and returns here, with either `keep`. What goes on past this
    // block has no `size`, so it must have a `scale`.
    if (raw.size) {
        if (raw.scale) return entry("a texture has a `size` or a `scale`");
        auto [width, height] = *raw.size;
        if (width == 0 || height == 0) {
            return entry(fmt::format("size [{}, {}]: at least 1 texel a side", width, height));
        }
        resource.kind = FixedTexture{width, height, format};
        return resource;
    }
    if (!raw.scale) return entry("a texture has a `size` or a `scale`");
    // Tested only for scaled textures: buffers and fixed textures have returned by now and may be
    // kept with the world.
    if (resource.keep_world) {
        return entry("keep = \"world\" with `scale`: a world resource has a fixed `size`, since it has nothing to do "
                     "with the window");
    }
    if (!is_allowed_scale(*raw.scale)) {
        return entry(fmt::format("scale {} is not one of [1.0, 0.5, 0.25]", float_text(*raw.scale)));
    }
    resource.kind = RelativeTexture{*raw.scale, format};
    return resource;
}

// A sum that reports an overflow of 64 bits rather than wrapping.
struct Total {
    // Once `overflowed` is set, `value` holds a wrapped remainder. Readers must look at the flag
    // before they compare or print the number.
    std::uint64_t value = 0;
    bool overflowed = false;

    void add(std::uint64_t amount) {
        // The builtin stores the wrapped sum and returns true when it didn't fit. The flag is
        // never cleared, and later amounts are skipped, so one overflow marks the whole sum.
        if (overflowed || __builtin_add_overflow(value, amount, &value)) overflowed = true;
    }
    std::string text() const { return overflowed ? "over 2^64" : std::to_string(value); }
};

}  // namespace

// The view points at a constant of static storage, so callers may keep it. The value is used as an
// index with no range check and must be one of the enum's own.
std::string_view element_text(BufferElement element) {
    return k_elements[static_cast<std::size_t>(element)];
}

std::string_view format_text(TexelFormat format) {
    return k_formats[static_cast<std::size_t>(format)];
}

std::uint32_t texel_bytes(TexelFormat format) {
    return k_format_bytes[static_cast<std::size_t>(format)];
}

// Integer textures are treated apart in two places: they are declared with a u32 sample type, and
// an ordinary pass may not draw into them.
bool is_integer_format(TexelFormat format) {
    return format == TexelFormat::Rgba32uint || format == TexelFormat::R32uint;
}

// ---- compute passes ----

Result<void> check_before_world_passes(std::vector<Stage> const& before_world) {
    if (before_world.size() > 4) {
        return fail(fmt::format("{} [[before_world]] entries; a pack may have 4", before_world.size()));
    }
    for (auto const& stage : before_world) {
        // Entries of this list are compute passes by their place, so the key is refused as
        // redundant and the grid is checked for each entry without asking for it.
        if (stage.compute) return fail(fmt::format("{}: a [[before_world]] entry computes: no `compute` key", stage.file));
        TRY(check_compute_grid(stage));
    }
    return {};
}

// The list mixes compute and drawing passes. Only the compute ones count towards the limit of 8,
// and only they have a grid; for the others, the keys of a compute pass are refused rather than
// ignored. An empty list passes.
Result<void> check_compute_posts(std::vector<Stage> const& post) {
    auto computes = std::count_if(post.begin(), post.end(), [](Stage const& stage) { return stage.compute; });
    if (computes > 8) return fail(fmt::format("{} compute [[post]] entries; a pack may have 8", computes));
    for (std::size_t index = 0; index < post.size(); ++index) {
        Stage const& stage = post[index];
        if (stage.compute) {
            if (stage.output || stage.scale) {
                return fail(fmt::format("{}: a compute pass has no `output` or `scale`", stage.file));
            }
            // The comparison is written as index + 1 so that it also holds for a list of one,
            // where the single entry is the last one and must draw.
            if (index + 1 == post.size()) {
                return fail(fmt::format(
                    "{}: a compute pass can't be the last [[post]] entry: that one draws the picture", stage.file));
            }
            TRY(check_compute_grid(stage));
        } else if (stage.dispatch || stage.workgroup || !stage.writes.empty()) {
            return fail(fmt::format("{}: `dispatch`, `workgroup` and `writes` are a compute pass's: an ordinary pass "
                                    "writes its `output`",
                                    stage.file));
        }
    }
    return {};
}

// Checks one dispatch, from either list. The steps build on each other: both keys must be present
// before they are dereferenced, and the workgroup must fit before anything is divided by its
// sides.
Result<void> check_compute_grid(Stage const& stage) {
    if (!stage.dispatch || !stage.workgroup) {
        return fail(fmt::format("{}: a compute pass needs `dispatch` and `workgroup`", stage.file));
    }
    auto const& workgroup = *stage.workgroup;
    if (!workgroup_fits(workgroup)) {
        return fail(fmt::format("{}: workgroup {}: 1 to [256, 256, 64] a side, at most 256 invocations", stage.file,
                                triple_text(workgroup)));
    }
    auto cells = cells_of(*stage.dispatch);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // The limit is on workgroups, not cells: 65536 cells fail with a side of 1 but pass with a
        // side of 2, which makes 32768 workgroups. The sum is done in 64 bits so that a huge cell
        // count can't wrap to a small one. Zero cells would round to zero workgroups and pass,
        // hence the separate test.
        if (cells[axis] == 0 || (cells[axis] + std::uint64_t{workgroup[axis]} - 1) / workgroup[axis] > 65535) {
            return fail(fmt::format("{}: dispatch {}: at least 1 cell a side, at most 65535 workgroups a side",
                                    stage.file, triple_text(cells)));
        }
    }
    // With at most 65535 workgroups an axis and 256 invocations in each, the product stays below
    // 2^56, so it can't wrap in 64 bits once the checks above have passed.
    auto invocations = pass_invocations(workgroup, cells);
    // The limit is 2^25. A "pixels" dispatch with workgroup [8, 8, 1] fills whole workgroups
    // exactly and runs 3840 × 2160 = 8294400. With [64, 64, 1] the height rounds up to 2176, for
    // 8355840.
    if (invocations > 33554432) {
        return fail(fmt::format("{}: {} invocations (whole workgroups, \"pixels\" counted at 3840×2160); a "
                                "dispatch may run 33554432",
                                stage.file, invocations));
    }
    return {};
}

// Adds up one frame's work over both lists. Entries before the world count without a `compute`
// key, while post entries count only with it, matching how the two check functions treat them.
std::uint64_t compute_invocations(std::vector<Stage> const& before_world, std::vector<Stage> const& post) {
    Total total;
    auto add = [&](Stage const& stage) {
        // A grid that fails its own limits is refused before this sum matters; a
        // zero workgroup size still must not reach a division.
        if (!stage.dispatch || !stage.workgroup || !workgroup_fits(*stage.workgroup)) return;
        total.add(pass_invocations(*stage.workgroup, cells_of(*stage.dispatch)));
    };
    for (auto const& stage : before_world) add(stage);
    for (auto const& stage : post) {
        if (stage.compute) add(stage);
    }
    // An overflowed sum becomes the largest value instead of its wrapped remainder, so a plain
    // comparison with a limit still refuses it.
    return total.overflowed ? UINT64_MAX : total.value;
}

Result<void> check_frame_invocations(std::vector<Stage> const& before_world, std::vector<Stage> const& post) {
    auto total = compute_invocations(before_world, post);
    // The limit is 2^26, twice that of a single dispatch: two passes at their own limit just fit,
    // and any further compute pass fails.
    if (total > 67108864) {
        return fail(fmt::format("the compute passes run {} invocations a frame (whole workgroups, \"pixels\" counted "
                                "at 3840×2160); a pack may run 67108864",
                                total));
    }
    return {};
}

// ---- pass access ----

Result<void> check_pass_access(Stage const& stage, std::vector<PackResource> const& resources) {
    // True for the name of an existing texture with "_previous" after it; 9 is the length of that
    // suffix. A buffer has no previous version, so for a buffer `counts` the read
    // `counts_previous` is refused.
    auto is_texture_previous = [&](std::string const& name) {
        if (name.size() < 9 || !name.ends_with("_previous")) return false;
        auto const* resource = resource_named(resources, std::string_view(name).substr(0, name.size() - 9));
        return resource != nullptr && resource->is_texture();
    };
    for (std::size_t index = 0; index < stage.reads.size(); ++index) {
        auto const& read = stage.reads[index];
        if (resources.empty() || (resource_named(resources, read) == nullptr && !is_texture_previous(read))) {
            return fail(fmt::format("{}: reads \"{}\", no [[resource]] or texture's _previous", stage.file,
                                    escaped(read)));
        }
        // Searches only the reads before this one; reaching the end of that range means that the
        // name is new. For the reads a, b, a, the third one looks through a and b and finds the
        // first.
        if (std::find(stage.reads.begin(), stage.reads.begin() + static_cast<std::ptrdiff_t>(index), read) !=
            stage.reads.begin() + static_cast<std::ptrdiff_t>(index)) {
            return fail(fmt::format("{}: reads \"{}\" twice", stage.file, escaped(read)));
        }
    }
    for (std::size_t index = 0; index < stage.writes.size(); ++index) {
        auto const& write = stage.writes[index];
        // Writes are looked up by their exact name only, without the `_previous` rule of the
        // reads, so last frame's version of a texture can't be written.
        auto const* resource = resources.empty() ? nullptr : resource_named(resources, write);
        if (resource == nullptr) {
            return fail(fmt::format("{}: writes \"{}\", no [[resource]]", stage.file, escaped(write)));
        }
        if (std::find(stage.writes.begin(), stage.writes.begin() + static_cast<std::ptrdiff_t>(index), write) !=
            stage.writes.begin() + static_cast<std::ptrdiff_t>(index)) {
            return fail(fmt::format("{}: writes \"{}\" twice: one writer a pass", stage.file, escaped(write)));
        }
        // A buffer may stand in both lists, because stage_resource_bindings then gives it a single
        // read_write binding. A texture is declared for writing only and can't be loaded through
        // that binding. Its `_previous` name is another texture, so reading that beside the write
        // is allowed.
        if (resource->is_texture() && contains(stage.reads, write)) {
            return fail(fmt::format("{}: writes \"{}\" and reads it back: read {}_previous, or a buffer", stage.file,
                                    escaped(write), write));
        }
    }
    // Applies only when the output is a declared resource. Reading the `_previous` version of the
    // same texture passes, which is how a drawing pass builds on its result from the frame before.
    if (stage.output && !resources.empty() && resource_named(resources, *stage.output) != nullptr &&
        (contains(stage.reads, *stage.output) || contains(stage.writes, *stage.output))) {
        return fail(fmt::format("{}: \"{}\" is its output: a pass's attachment is no texture it reads, and the output "
                                "is its write",
                                stage.file, escaped(*stage.output)));
    }
    return {};
}

// ---- resource declarations ----

Result<ResourcePlan> check_resources(ResourceInputs inputs) {
    // Stands in for a missing post list. The reference below needs an object that outlives the
    // expression, and every check on an empty list succeeds.
    static std::vector<Stage> const no_post;
    auto const& post = inputs.post != nullptr ? *inputs.post : no_post;
    if (inputs.resources.size() > 8) {
        return fail(fmt::format("{} [[resource]] entries; a pack may declare 8", inputs.resources.size()));
    }
    // The plan is filled step by step but handed out only at the end, so a failure at any step
    // returns the error and no half-built plan.
    ResourcePlan plan;
    for (auto const& raw : inputs.resources) {
        auto resource = TRY(check_one_resource(raw, inputs.ray_tracing, inputs.motion));
        std::string previous = resource.name + "_previous";
        for (auto const& earlier : plan.resources) {
            // Three ways to clash: the same name, the new name being an earlier one's `_previous`,
            // or the reverse. Testing both directions makes the order of the entries irrelevant:
            // `trail` and `trail_previous` are refused whichever comes first.
            if (resource.name == earlier.name || resource.name == earlier.name + "_previous" ||
                previous == earlier.name) {
                return fail(fmt::format("resource \"{}\" is declared twice, or as another's _previous",
                                        escaped(resource.name)));
            }
        }
        plan.resources.push_back(std::move(resource));
    }
    Total buffers, textures;
    // Buffers count once and fixed textures twice, for this frame's and last frame's version:
    // 1024×1024 of rgba16float takes 1048576 × 2 × 8 = 16777216 bytes, half the limit. Relative
    // textures are left out because their bytes follow the render size; check_post_outputs charges
    // them instead.
    for (auto const& resource : plan.resources) {
        if (auto const* buffer = std::get_if<ResourceBuffer>(&resource.kind)) buffers.add(buffer->bytes);
        if (auto const* texture = std::get_if<FixedTexture>(&resource.kind)) {
            textures.add(std::uint64_t{texture->width} * texture->height * 2 * texel_bytes(texture->format));
        }
    }
    if (buffers.overflowed || buffers.value > 33554432) {
        return fail(fmt::format("[[resource]] buffers take {} bytes; a pack may keep 33554432", buffers.text()));
    }
    if (textures.overflowed || textures.value > 33554432) {
        return fail(fmt::format("fixed-size [[resource]] textures take {} bytes with both versions; a pack may keep "
                                "33554432",
                                textures.text()));
    }
    // [kept] and world resources must come together: either without the other is an error, and a
    // reach of 0 is refused. When nothing is kept with the world, `world_reach` keeps its default.
    bool keeps_world = std::any_of(plan.resources.begin(), plan.resources.end(),
                                   [](PackResource const& resource) { return resource.keep_world; });
    if (keeps_world) {
        if (!inputs.kept) return fail("a keep = \"world\" resource needs [kept] reach: how far a teleport clears it");
        if (inputs.kept->reach == 0) return fail("[kept] reach is at least 1 block");
        plan.world_reach = inputs.kept->reach;
    } else if (inputs.kept) {
        return fail(fmt::format("[kept] reach = {}: no keep = \"world\" resource for it to clear", inputs.kept->reach));
    }
    // The grids come before the frame's sum because compute_invocations silently skips a workgroup
    // that doesn't fit. Once these two checks have passed, nothing that should count is left out.
    TRY(check_before_world_passes(inputs.before_world));
    TRY(check_compute_posts(post));
    TRY(check_frame_invocations(inputs.before_world, post));
    // Access is checked against the finished list, so a pass may name a resource wherever it was
    // declared.
    for (auto const& stage : inputs.before_world) TRY(check_pass_access(stage, plan.resources));
    for (auto const& stage : post) TRY(check_pass_access(stage, plan.resources));
    // The id is taken by reference so that it can be moved into the plan. The move comes after the
    // checks, since their messages still print it.
    for (auto& [id, text] : inputs.resets) {
        if (plan.resources.empty()) {
            return fail(fmt::format("option \"{}\": resets, with no [[resource]] to clear", escaped(id)));
        }
        if (text != "view" && text != "world") {
            return fail(fmt::format("option resets \"{}\": view or world", escaped(text)));
        }
        plan.resets.push_back(OptionReset{std::move(id), text == "world"});
    }
    // Moved last: the sum and the access checks above read this list from the inputs. After this
    // the plan owns the passes, and check_stage_reads looks for writers there.
    plan.before_world = std::move(inputs.before_world);
    return plan;
}

// For a stage that runs after the passes before the world. On top of the usual access rules, a
// texture read under its own name must have been written by one of those passes. The caller's
// `phrase` completes the message with the moment in question.
Result<void> check_stage_reads(Stage const& stage, ResourcePlan const& plan, std::string_view phrase) {
    TRY(check_pass_access(stage, plan.resources));
    for (auto const& resource : plan.resources) {
        // Buffers are exempt, and so are `_previous` reads, because only the bare name is looked
        // for.
        if (!resource.is_texture() || !contains(stage.reads, resource.name)) continue;
        bool written = std::any_of(plan.before_world.begin(), plan.before_world.end(),
                                   [&](Stage const& pass) { return contains(pass.writes, resource.name); });
        if (!written) {
            return fail(fmt::format("{}: reads \"{}\", this frame's, which no [[before_world]] pass writes before {}: "
                                    "read {}_previous",
                                    stage.file, escaped(resource.name), phrase, resource.name));
        }
    }
    return {};
}

// ---- post outputs ----

Result<std::vector<std::pair<std::string, RelativeTexture>>> check_post_resource_outputs(
    std::vector<Stage> const& post, std::vector<PackResource> const& resources) {
    for (auto const& stage : post) {
        // An output that names no resource passes through here untouched, unless it is a
        // resource's `_previous`; its name and scale are left to check_post_outputs.
        if (!stage.output) continue;
        auto const& output = *stage.output;
        if (auto const* resource = resource_named(resources, output)) {
            if (!resource->is_texture()) {
                return fail(fmt::format("{}: output \"{}\" is a kept buffer: an `output` writes a texture, at its "
                                        "size, with no `scale`",
                                        stage.file, escaped(output)));
            }
            if (stage.scale) {
                return fail(fmt::format("{}: output \"{}\" is a kept texture: an `output` writes a texture, at its "
                                        "size, with no `scale`",
                                        stage.file, escaped(output)));
            }
            // The dereference relies on the buffer test above, since a buffer has no format.
            auto format = *texture_format(resource->kind);
            if (is_integer_format(format)) {
                return fail(fmt::format("{}: output \"{}\" is an {} texture: a pass draws floats, so only a compute "
                                        "pass writes one",
                                        stage.file, escaped(output), format_text(format)));
            }
        }
        for (auto const& resource : resources) {
            if (output == resource.name + "_previous") {
                return fail(fmt::format("{}: output \"{}\" is last frame's: nothing writes it", stage.file,
                                        escaped(output)));
            }
        }
    }
    // All relative textures are returned, whether or not a pass draws into them: they take up
    // memory either way and must count towards the limit on post targets.
    std::vector<std::pair<std::string, RelativeTexture>> relative;
    for (auto const& resource : resources) {
        if (auto const* texture = std::get_if<RelativeTexture>(&resource.kind)) relative.emplace_back(resource.name, *texture);
    }
    return relative;
}

Result<void> check_post_outputs(std::vector<Stage> const& post, RayTracing const* ray_tracing, bool motion,
                                std::vector<PackResource> const& resources) {
    // Comes first because the loop below skips outputs that name a resource and relies on their
    // rules having been checked already.
    auto relative = TRY(check_post_resource_outputs(post, resources));
    struct Target {
        std::string name;
        std::uint32_t units = 0;
    };
    std::vector<Target> targets;
    std::vector<PostTarget> outputs;
    for (std::size_t index = 0; index < post.size(); ++index) {
        Stage const& stage = post[index];
        if (stage.scale && !is_allowed_scale(*stage.scale)) {
            return fail(fmt::format("{}: scale {} is not one of [1.0, 0.5, 0.25]", stage.file,
                                    float_text(*stage.scale)));
        }
        // A missing scale and a written 1.0 become the same value. So the last pass, and a pass
        // without an output, may state 1.0 but no smaller scale.
        float scale = stage.scale.value_or(1.0f);
        if (index + 1 == post.size()) {
            if (scale != 1.0f || stage.output) {
                return fail(fmt::format("{}: the last [[post]] pass draws the picture: no `output` or `scale`",
                                        stage.file));
            }
            continue;
        }
        if (!stage.output) {
            if (scale != 1.0f) return fail(fmt::format("{}: a scaled pass writes an `output`", stage.file));
            continue;
        }
        auto const& name = *stage.output;
        // Not added to `outputs`: the texture already exists as a resource and is charged through
        // `relative` or, with a fixed size, in check_resources. Adding it here would count it
        // twice.
        if (resource_named(resources, name) != nullptr) continue;
        if (!is_output_name(name) || is_engine_name(name, ray_tracing, motion)) {
            return fail(fmt::format("{}: output {} is not a free WGSL name ([a-z][a-z0-9_]*, at most 32)", stage.file,
                                    quoted_text(name)));
        }
        // Several passes may write one output, which is one texture and is counted once. That is
        // why they must agree on the scale. The comparison is exact, as only three values can
        // reach it.
        auto earlier = std::find_if(outputs.begin(), outputs.end(), [&](PostTarget const& t) { return t.name == name; });
        if (earlier != outputs.end()) {
            if (earlier->scale != scale) return fail(fmt::format("{}: output {} is written at two scales", stage.file, quoted_text(name)));
            continue;
        }
        outputs.push_back(PostTarget{name, scale});
    }
    if (outputs.size() > 16) return fail(fmt::format("{} [[post]] outputs; a pack may write 16", outputs.size()));
    for (auto const& output : outputs) targets.push_back(Target{output.name, scale_units(output.scale)});
    for (auto const& [name, texture] : relative) {
        // In sixteenths, two versions times the area times bytes / 8 comes to units × bytes / 4. A
        // full-size rgba16float resource costs 16 × 8 / 4 = 32 units, or two textures; an r32float
        // one at 0.25 costs 1 × 4 / 4 = 1. The smallest texel has 4 bytes, so the division leaves
        // no remainder.
        targets.push_back(Target{name, scale_units(texture.scale) * texel_bytes(texture.format) / 4});
    }
    std::uint64_t units = 0;
    for (auto const& target : targets) units += target.units;
    // 96 units are 6 textures of 16 units each. Three full-size rgba16float resources reach that
    // exactly and still pass; one more output at 0.25 goes over.
    if (units > 96) {
        // Sorted only to name the three largest in the message. The stable sort keeps equal
        // targets in their order, outputs before resources, so the text is the same each time.
        std::stable_sort(targets.begin(), targets.end(),
                         [](Target const& a, Target const& b) { return a.units > b.units; });
        std::string largest;
        for (std::size_t index = 0; index < targets.size() && index < 3; ++index) {
            if (index > 0) largest += ", ";
            largest += targets[index].name + " " + float_text(targets[index].units / 16.0);
        }
        return fail(fmt::format("post targets take {} render-size rgba16float textures (an `output` its scale\u00b2, "
                                "an R-relative [[resource]] texture 2 \u00d7 scale\u00b2 \u00d7 bytes a texel / 8); a "
                                "pack may use 6; largest: {}",
                                float_text(static_cast<double>(units) / 16.0), largest));
    }
    return {};
}

// Collects the outputs that need a texture of their own, in order of first use. It checks nothing
// and takes the scale from the first pass that writes a name, so it expects a list that passed
// check_post_outputs, where all writers of a name agree.
std::vector<PostTarget> post_targets(std::vector<Stage> const& post, std::vector<PackResource> const& resources) {
    std::vector<PostTarget> targets;
    for (auto const& stage : post) {
        if (!stage.output || resource_named(resources, *stage.output) != nullptr) continue;
        bool known = std::any_of(targets.begin(), targets.end(),
                                 [&](PostTarget const& target) { return target.name == *stage.output; });
        if (!known) targets.push_back(PostTarget{*stage.output, stage.scale.value_or(1.0f)});
    }
    return targets;
}

// ---- stage bindings ----

std::vector<ResourceBinding> stage_resource_bindings(std::vector<PackResource> const& resources, Stage const& stage) {
    std::vector<ResourceBinding> bindings;
    for (std::size_t index = 0; index < resources.size(); ++index) {
        auto const& name = resources[index].name;
        // Each resource owns two slots, fixed by its place in the list: index 0 has 64 and 65,
        // index 3 has 70 and 71. The numbers don't depend on the stage, so a stage that uses few
        // resources leaves gaps instead of shifting the rest. Eight resources end at 79.
        auto binding = static_cast<std::uint32_t>(64 + 2 * index);
        // Writing is tested first so that a buffer both written and read gets one binding, whose
        // read_write access covers both.
        if (contains(stage.writes, name)) {
            bindings.push_back({index, binding, ResourceAccess::Write});
        } else if (contains(stage.reads, name)) {
            bindings.push_back({index, binding, ResourceAccess::Read});
        }
        // Separate from the choice above, because a stage may write or read this frame's version
        // and read last frame's at once. The second slot of the pair holds the latter.
        if (resources[index].is_texture() && contains(stage.reads, name + "_previous")) {
            bindings.push_back({index, binding + 1, ResourceAccess::Previous});
        }
    }
    return bindings;
}

// Writes the WGSL for the bindings listed by stage_resource_bindings, so the declared numbers and
// access modes can't drift from that list. A stage that uses no resource gets an empty text.
std::string declare_stage_resources(std::vector<PackResource> const& resources, Stage const& stage) {
    std::string text;
    for (auto const& [index, binding, access] : stage_resource_bindings(resources, stage)) {
        auto const& resource = resources[index];
        std::string declaration;
        if (auto const* buffer = std::get_if<ResourceBuffer>(&resource.kind)) {
            if (access == ResourceAccess::Write) {
                declaration = fmt::format("var<storage, read_write> {}: array<{}>", resource.name,
                                          element_text(buffer->element));
            } else {
                // WGSL allows atomics in storage only with read_write access, so a stage that only
                // reads sees the buffer as plain u32. Both take 4 bytes, so the layout stays the
                // same.
                auto element = buffer->element == BufferElement::AtomicU32 ? std::string_view("u32")
                                                                           : element_text(buffer->element);
                declaration = fmt::format("var<storage, read> {}: array<{}>", resource.name, element);
            }
        } else {
            // Not a buffer, so the format is present. Only textures get a Previous binding, which
            // is why the buffer branch above has no case for it.
            auto format = *texture_format(resource.kind);
            char const* sample = is_integer_format(format) ? "u32" : "f32";
            switch (access) {
                // A storage texture names its exact format in its type, while a sampled one names
                // only the type its channels load as. A rgba16float texture is thus
                // `texture_storage_2d<rgba16float, write>` where it is written and
                // `texture_2d<f32>` where it is read.
                case ResourceAccess::Write:
                    declaration = fmt::format("var {}: texture_storage_2d<{}, write>", resource.name, format_text(format));
                    break;
                case ResourceAccess::Read: declaration = fmt::format("var {}: texture_2d<{}>", resource.name, sample); break;
                case ResourceAccess::Previous:
                    declaration = fmt::format("var {}_previous: texture_2d<{}>", resource.name, sample);
                    break;
            }
        }
        // For a second resource `glow` of format r32float that the stage reads, this adds
        // `@group(3) @binding(66) var glow: texture_2d<f32>;` on a line of its own.
        text += fmt::format("@group(3) @binding({}) {};\n", binding, declaration);
    }
    return text;
}

}  // namespace varneth::shader_api
