// Sections: the engine bindings per kind; the fixed blocks (colour, fog, shadow,
// material, entity, depth, surface data); build_prelude.
#include "shader_api/prelude.hpp"

#include <fmt/core.h>

#include <mutex>
#include <utility>
#include <vector>

#include "shader_api/ray_prelude.hpp"
#include "shader_api/stage_inputs.hpp"

namespace varneth::shader_api {

namespace {

// One engine binding of group 3: its number and its WGSL declaration after the
// attributes ("var<uniform> frame: Frame").
struct EngineBinding {
    // Must be unique within one kind's list, and the bind group the engine supplies for that kind
    // must use the same number.
    unsigned binding;
    char const* declaration;
};

// A number means something only together with its kind: shadow_map is 3 for Material and Entity
// but 6 for Post, Compute and BeforeWorld. Gaps are allowed, and the order of a list decides
// nothing but the order of the text. The names are used by the WGSL blocks below, so a renamed
// declaration has to be renamed there too.
std::vector<EngineBinding> engine_bindings(StageKind kind) {
    char const* frame = "var<uniform> frame: Frame";
    char const* shadow_map = "var shadow_map: texture_depth_2d";
    char const* shadow_sampler = "var shadow_sampler: sampler_comparison";
    char const* shadow_translucent = "var shadow_map_translucent: texture_depth_2d";
    char const* shadow_color = "var shadow_color: texture_2d<f32>";
    char const* light_colors = "var block_light_colors: texture_3d<f32>";
    char const* light_grid = "var<uniform> block_light_grid: vec4<f32>";
    char const* previous = "var previous: texture_2d<f32>";
    char const* linear = "var linear_sampler: sampler";
    char const* nearest = "var nearest_sampler: sampler";
    switch (kind) {
        case StageKind::Sky:
        case StageKind::Vertex:
        case StageKind::Weather: return {{0, frame}};
        case StageKind::Material:
            // The material block samples the block light grid through reflection_sampler, so that
            // binding is needed even where a pack draws no reflections.
            return {{0, frame},
                    {1, "var reflection: texture_2d<f32>"},
                    {2, "var reflection_sampler: sampler"},
                    {3, shadow_map},
                    {4, shadow_sampler},
                    {7, shadow_translucent},
                    {8, shadow_color},
                    {6, "var opaque_depth: texture_depth_2d"},
                    {9, light_colors},
                    {10, light_grid},
                    {11, "var opaque_color: texture_2d<f32>"}};
        case StageKind::Post:
        case StageKind::Compute:
            // scene_surface holds unsigned integers, which is why surface_at turns the loaded bits
            // back into floats.
            return {{0, frame},          {1, "var scene_color: texture_2d<f32>"},
                    {2, "var scene_depth: texture_depth_2d"},
                    {3, previous},       {4, linear},
                    {5, nearest},        {6, shadow_map},
                    {7, shadow_sampler}, {9, shadow_translucent},
                    {10, shadow_color},  {11, "var scene_surface: texture_2d<u32>"}};
        case StageKind::Tonemap: return {{0, frame}, {3, previous}, {4, linear}, {5, nearest}};
        case StageKind::Entity:
            return {{0, frame},          {2, "var block_light_sampler: sampler"},
                    {3, shadow_map},     {4, shadow_sampler},
                    {7, shadow_translucent}, {8, shadow_color},
                    {9, light_colors},   {10, light_grid}};
        case StageKind::BeforeWorld:
            return {{0, frame},      {4, linear},         {5, nearest},     {6, shadow_map},
                    {7, shadow_sampler}, {9, shadow_translucent}, {10, shadow_color}};
    }
    return {};
}

// Goes into the prelude of every kind. A comparison with NaN is false, so select picks 0 for it.
// The curve is a plain power of 2.2: a stored 0.5 decodes to about 0.218 and encodes back to 0.5.
// The rgba forms leave alpha as it is. The block light and block texture functions call these, so
// a change here reaches them as well.
constexpr std::string_view k_colour_block = R"(// Colours: vanilla's values are gamma-encoded; a stage works in linear light.
fn varneth_sanitize(c: vec3<f32>) -> vec3<f32> {
    // Below or at 0, and NaN, become 0, so that no pow sees them.
    return select(vec3<f32>(0.0), c, c > vec3<f32>(0.0));
}
fn varneth_decode(c: vec3<f32>) -> vec3<f32> {
    return pow(varneth_sanitize(c), vec3<f32>(2.2));
}
fn varneth_encode(c: vec3<f32>) -> vec3<f32> {
    return pow(varneth_sanitize(c), vec3<f32>(1.0 / 2.2));
}
fn varneth_decode_rgba(c: vec4<f32>) -> vec4<f32> {
    return vec4<f32>(varneth_decode(c.rgb), c.a);
}
fn varneth_encode_rgba(c: vec4<f32>) -> vec4<f32> {
    return vec4<f32>(varneth_encode(c.rgb), c.a);
}
)";

// Works out two fogs at once and returns the stronger. The environment fog goes by straight
// distance, the render fog by the larger of horizontal distance and height, and each range holds
// its start in x and its end in y. With start 10 and end 30, a distance of 20 gives 0.5. The lower
// bound on the range avoids a division by zero when start and end are equal, which turns the fog
// into a hard step.
constexpr std::string_view k_fog_block = R"(// How much of frame.fog_color vanilla mixes over a surface at a camera-relative point.
fn vanilla_fog(position: vec3<f32>) -> f32 {
    let d = vec2<f32>(length(position), max(length(position.xz), abs(position.y)));
    let start = vec2<f32>(frame.fog_environment.x, frame.fog_render.x);
    let end = vec2<f32>(frame.fog_environment.y, frame.fog_render.y);
    let amount = clamp((d - start) / max(end - start, vec2<f32>(1e-6)), vec2<f32>(0.0), vec2<f32>(1.0));
    return max(amount.x, amount.y);
}
)";

// The distortion enlarges the middle of the map and leaves its rim in place: with k = 0.8 a point
// at 0.1 moves to 0.1 / 0.28, about 0.36, while a point at 1 stays at 1. k must be below 1, or the
// centre divides by zero. Whatever draws the map has to distort in the same way for lookups to
// match. shadow_position flips y because texture rows run downward, and it does not divide by w,
// so the matrix has to leave w at 1.
constexpr std::string_view k_shadow_block = R"(// The shadow map's distortion and a point's place in it.
fn shadow_distort(xy: vec2<f32>) -> vec2<f32> {
    let k = frame.shadow_distortion;
    return xy / (length(xy) * k + 1.0 - k);
}
fn shadow_position(position: vec3<f32>) -> vec3<f32> {
    let clip = frame.shadow_view_proj * vec4<f32>(position, 1.0);
    let xy = shadow_distort(clip.xy);
    return vec3<f32>(xy.x * 0.5 + 0.5, 0.5 - xy.y * 0.5, min(clip.z, 1.0));
}
)";

// Dividing by the sum of the absolute parts lets y be rebuilt from x and z, so two numbers
// suffice. Normals pointing down are folded into the corners: (0, -1, 0) is stored as (1, 1). The
// signs come from a comparison because sign(0) is 0 and would store that normal as (0, 0), the
// same as straight up. A private variable starts at zero, so w stays 0 until set_surface has run.
// surface_at undoes this packing, and the two must change together.
constexpr std::string_view k_surface_store = R"(var<private> varneth_surface: vec4<f32>;
// Keeps the surface the post stage's surface_at reads: the normal folded onto an
// octahedron, its smoothness and one value of the pack's own.
fn set_surface(normal: vec3<f32>, smoothness: f32, data: f32) {
    let n = normal / max(abs(normal.x) + abs(normal.y) + abs(normal.z), 1e-6);
    var e = n.xz;
    if n.y < 0.0 {
        let signs = select(vec2<f32>(-1.0), vec2<f32>(1.0), n.xz >= vec2<f32>(0.0));
        e = (vec2<f32>(1.0) - abs(n.zx)) * signs;
    }
    varneth_surface = vec4<f32>(bitcast<f32>(pack2x16snorm(e)), smoothness, data, 1.0);
}
)";

// The block_texture and map functions pass on to varneth_block_ functions that must be joined to
// the prelude, or the module does not compile. They use the private layer and lod, which are 0
// until the surrounding code sets them. The normal comes from screen derivatives, so it works in
// fragment code alone. It snaps to an axis when nearly on one, which removes derivative noise from
// block faces, and is flipped towards the camera, the origin of these positions. The tangent falls
// back to +x where the texture coordinates give no direction.
constexpr std::string_view k_material_block = R"(// Block light colour at a camera-relative point; 0 outside the grid.
fn block_light_color(position: vec3<f32>) -> vec4<f32> {
    let size = vec3<f32>(textureDimensions(block_light_colors));
    let at = (position - block_light_grid.xyz) / (block_light_grid.w * size);
    if any(at < vec3<f32>(0.0)) || any(at > vec3<f32>(1.0)) {
        return vec4<f32>(0.0);
    }
    let stored = textureSampleLevel(block_light_colors, reflection_sampler, at, 0.0);
    return vec4<f32>(varneth_decode(stored.rgb) * 4.0, stored.a);
}
var<private> varneth_block_layer: u32;
var<private> varneth_block_lod: f32;
fn block_texture(uv: vec2<f32>) -> vec4<f32> {
    return varneth_decode_rgba(varneth_block_sample(uv, varneth_block_layer, varneth_block_lod));
}
fn block_texture_level(uv: vec2<f32>, lod: f32) -> vec4<f32> {
    return varneth_decode_rgba(varneth_block_sample(uv, varneth_block_layer, lod));
}
fn block_texture_size() -> vec2<f32> {
    return varneth_block_size();
}
fn block_texture_lod() -> f32 {
    return varneth_block_lod;
}
fn block_pbr_maps() -> bool {
    return varneth_block_pbr_present();
}
fn block_normal_map(uv: vec2<f32>) -> vec4<f32> {
    return varneth_block_pbr(uv, varneth_block_layer, varneth_block_lod, 0u);
}
fn block_normal_map_level(uv: vec2<f32>, lod: f32) -> vec4<f32> {
    return varneth_block_pbr(uv, varneth_block_layer, lod, 0u);
}
fn block_specular_map(uv: vec2<f32>) -> vec4<f32> {
    return varneth_block_pbr(uv, varneth_block_layer, varneth_block_lod, 1u);
}
fn block_specular_map_level(uv: vec2<f32>, lod: f32) -> vec4<f32> {
    return varneth_block_pbr(uv, varneth_block_layer, lod, 1u);
}
fn block_pbr_size() -> vec2<f32> {
    return varneth_block_pbr_size();
}
fn varneth_material_normal(position: vec3<f32>) -> vec3<f32> {
    var n = normalize(cross(dpdx(position), dpdy(position)));
    let a = abs(n);
    let largest = max(a.x, max(a.y, a.z));
    if largest > 0.998 {
        if a.x == largest {
            n = vec3<f32>(sign(n.x), 0.0, 0.0);
        } else if a.y == largest {
            n = vec3<f32>(0.0, sign(n.y), 0.0);
        } else {
            n = vec3<f32>(0.0, 0.0, sign(n.z));
        }
    }
    return select(n, -n, dot(n, position) > 0.0);
}
fn varneth_material_tangent(position: vec3<f32>, uv: vec2<f32>, normal: vec3<f32>) -> vec4<f32> {
    let dp1 = dpdx(position);
    let dp2 = dpdy(position);
    let duv1 = dpdx(uv);
    let duv2 = dpdy(uv);
    let t = dp1 * duv2.y - dp2 * duv1.y;
    if dot(t, t) < 1e-24 {
        return vec4<f32>(1.0, 0.0, 0.0, 1.0);
    }
    let b = dp2 * duv1.x - dp1 * duv2.x;
    let tangent = normalize(t);
    let w = select(-1.0, 1.0, dot(cross(normal, tangent), b) >= 0.0);
    return vec4<f32>(tangent, w);
}
)";

// block_light_color is the material version with another sampler, so a change to one belongs in
// both. The grid's xyz is its corner and w its cell size: with 32 cells of size 1 from -16, a
// point at 0 samples at 0.5. The entity normal is not snapped to an axis, unlike the material one.
constexpr std::string_view k_entity_block = R"(// Block light colour at a camera-relative point; 0 outside the grid.
fn block_light_color(position: vec3<f32>) -> vec4<f32> {
    let size = vec3<f32>(textureDimensions(block_light_colors));
    let at = (position - block_light_grid.xyz) / (block_light_grid.w * size);
    if any(at < vec3<f32>(0.0)) || any(at > vec3<f32>(1.0)) {
        return vec4<f32>(0.0);
    }
    let stored = textureSampleLevel(block_light_colors, block_light_sampler, at, 0.0);
    return vec4<f32>(varneth_decode(stored.rgb) * 4.0, stored.a);
}
fn varneth_entity_normal(position: vec3<f32>) -> vec3<f32> {
    let n = normalize(cross(dpdx(position), dpdy(position)));
    return select(n, -n, dot(n, position) > 0.0);
}
)";

// The clamp matters at the far edge: in a texture 1920 wide, uv.x = 1 gives texel 1920, one past
// the end, and is held to 1919. view_position turns the view-space point with w = 0, which drops
// the camera's translation and leaves the result relative to the camera.
constexpr std::string_view k_depth_block = R"(// Reversed depth at a screen point: 0 is the sky.
fn depth_at(uv: vec2<f32>) -> f32 {
    let size = vec2<i32>(textureDimensions(scene_depth));
    let texel = clamp(vec2<i32>(uv * vec2<f32>(size)), vec2<i32>(0), size - vec2<i32>(1));
    return textureLoad(scene_depth, texel, 0);
}
// The camera-relative point behind a screen point at a depth.
fn view_position(uv: vec2<f32>, depth: f32) -> vec3<f32> {
    let clip = vec4<f32>(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, depth, 1.0);
    let view = frame.projection_inverse * clip;
    return (frame.view_inverse * vec4<f32>(view.xyz / view.w, 0.0)).xyz;
}
)";

// The kept surface counts only while its w agrees with the scene depth to 2 parts in 100000, so a
// texel since covered by something else reads as not present. Callers must test present first:
// without it the other fields are zero and the normal has no direction. The rest reverses
// set_surface, so a stored (1, 1) unfolds to (0, -1, 0).
constexpr std::string_view k_surface_data_block = R"(struct SurfaceData {
    present: bool,
    normal: vec3<f32>,
    smoothness: f32,
    data: f32,
}
// The terrain's surface at a texel, as the material stage kept it with set_surface.
fn surface_at(texel: vec2<i32>) -> SurfaceData {
    let size = vec2<i32>(textureDimensions(scene_surface));
    let at = clamp(texel, vec2<i32>(0), size - vec2<i32>(1));
    let s = bitcast<vec4<f32>>(textureLoad(scene_surface, at, 0));
    let depth = textureLoad(scene_depth, at, 0);
    var out: SurfaceData;
    out.present = s.w > 0.0 && abs(s.w - depth) <= s.w * 2e-5;
    if !out.present {
        return out;
    }
    let e = unpack2x16snorm(bitcast<u32>(s.x));
    var n = vec3<f32>(e.x, 1.0 - abs(e.x) - abs(e.y), e.y);
    if n.y < 0.0 {
        let signs = select(vec2<f32>(-1.0), vec2<f32>(1.0), n.xz >= vec2<f32>(0.0));
        n = vec3<f32>((1.0 - abs(n.z)) * signs.x, n.y, (1.0 - abs(n.x)) * signs.y);
    }
    out.normal = normalize(n);
    out.smoothness = s.y;
    out.data = s.z;
    return out;
}
)";

// Fixed answers for the five functions the material block calls: a white texel, a size of 16, no
// PBR maps, a flat normal for map 0 and zeros for map 1. Their signatures must match those calls.
// build_prelude does not add this text; whoever assembles the module does.
constexpr std::string_view k_block_sampling_stubs = R"(fn varneth_block_sample(uv: vec2<f32>, layer: u32, lod: f32) -> vec4<f32> {
    return vec4<f32>(1.0);
}
fn varneth_block_size() -> vec2<f32> {
    return vec2<f32>(16.0);
}
fn varneth_block_pbr(uv: vec2<f32>, layer: u32, lod: f32, map: u32) -> vec4<f32> {
    return select(vec4<f32>(0.5, 0.5, 1.0, 1.0), vec4<f32>(0.0), map == 1u);
}
fn varneth_block_pbr_present() -> bool {
    return false;
}
fn varneth_block_pbr_size() -> vec2<f32> {
    return vec2<f32>(16.0);
}
)";

}  // namespace

// The search resumes behind the inserted text, so a replacement may contain the token: X replaced
// by XX in aXa gives aXXa and stops. The token must not be empty, since an empty one matches at
// every position and the loop would not end.
std::string replace_token(std::string text, std::string_view token, std::string_view with) {
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + with.size())) {
        text.replace(at, token.size(), with);
    }
    return text;
}

std::string_view block_sampling_stubs() {
    return k_block_sampling_stubs;
}

namespace {

// Builds the text from its inputs alone, which is what allows build_prelude to reuse a result for
// equal inputs.
std::string make_prelude(PreludeInputs const& in) {
    std::string text;
    bool ray_section = in.traces && in.ray_mode != RayMode::None;
    // WGSL requires enable directives ahead of all declarations, so this has to stay in front of
    // the structs.
    if (ray_section && in.ray_mode == RayMode::Queries) text += "enable wgpu_ray_query;\n";
    text += "// Varneth shader API 0.2 prelude (docs/api/shaders-reference-0.2.md)\n";
    // The ray tracing fields follow the mode and not whether this stage traces, so a stage that
    // traces nothing still declares the same Frame.
    text += frame_struct_text(FrameFields{.ray_tracing = in.ray_mode != RayMode::None,
                                          .has_resources = in.has_resources,
                                          .moon_phase = in.moon_phase,
                                          .full_lightmap = in.full_lightmap,
                                          .jitter = in.jitter});
    if (in.has_resources) {
        // Each value is a single bit, so several reasons fit in one number: LOAD and WORLD
        // together are 5.
        static constexpr std::pair<char const*, unsigned> reasons[] = {
            {"REASON_LOAD", 1},     {"REASON_RESET", 2}, {"REASON_WORLD", 4},    {"REASON_TELEPORT", 8},
            {"REASON_PAUSE", 16},   {"REASON_SIZE", 32}, {"REASON_DISPLAY", 64}, {"REASON_OPTION", 128}};
        for (auto const& [name, value] : reasons) {
            text += fmt::format("const {}: u32 = {}u;\n", name, value);
        }
    }
    bool shaded = in.shaded_tint && (in.kind == StageKind::Material || in.kind == StageKind::Vertex);
    text += input_struct_text(*interface_struct(input_struct_name(in.kind)), in.light_source, in.lit_tint, shaded);
    if (in.kind == StageKind::Material || in.kind == StageKind::Entity) {
        text += struct_text(*interface_struct("Surface"));
    }
    if (in.kind == StageKind::Material) {
        // A material prelude also declares the vertex stage's input. Its shaded tint follows the
        // same flag as the material input above, while the other two options are off here whatever
        // the inputs say.
        text += input_struct_text(*interface_struct("VertexInput"), false, false, in.shaded_tint);
        text += struct_text(*interface_struct("DisplacementInput"));
    }
    for (auto const& [binding, declaration] : engine_bindings(in.kind)) {
        text += fmt::format("@group(3) @binding({}) {};\n", binding, declaration);
    }
    text += k_colour_block;
    // Without pack_fog the function is not declared, and a stage that calls vanilla_fog does not
    // compile.
    if (in.pack_fog) text += k_fog_block;
    // Each block may use only bindings its kind declares, or the module is invalid. The shadow
    // block needs nothing but frame, which is why Vertex can have it, while the depth and surface
    // blocks read scene textures that only Post and Compute bind.
    switch (in.kind) {
        case StageKind::Material:
            text += k_surface_store;
            text += k_material_block;
            text += k_shadow_block;
            break;
        case StageKind::Entity:
            text += k_entity_block;
            text += k_shadow_block;
            break;
        case StageKind::Post:
        case StageKind::Compute:
            text += k_depth_block;
            text += k_surface_data_block;
            text += k_shadow_block;
            break;
        case StageKind::Vertex:
        case StageKind::BeforeWorld: text += k_shadow_block; break;
        default: break;
    }
    if (ray_section) text += ray_tracing_section(in);
    return text;
}

}  // namespace

std::string build_prelude(PreludeInputs const& inputs) {
    // The texts made so far, by their inputs; a handful in practice, and never more than
    // the bound, past which a text is made each time.
    static constexpr std::size_t k_kept = 64;
    static std::mutex mutex;
    static std::vector<std::pair<PreludeInputs, std::string>> kept;
    {
        // Held for the lookup alone, so a text being made does not block other threads. The
        // returned copy is made before the lock is released, as a later insertion may move the
        // stored strings.
        std::lock_guard lock(mutex);
        for (auto const& [known, text] : kept) {
            if (known == inputs) return text;
        }
    }
    std::string text = make_prelude(inputs);
    std::lock_guard lock(mutex);
    // Entries are not removed, so the first 64 stay until the process ends. Two threads that miss
    // at the same time may both store the same inputs; the lookup then returns the first.
    if (kept.size() < k_kept) kept.emplace_back(inputs, text);
    return text;
}

}  // namespace varneth::shader_api
