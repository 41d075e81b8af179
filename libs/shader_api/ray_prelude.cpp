// Sections: marked-line filtering; the trace blocks (scene, stubs, look, entity
// stream, layers); light sources; the step callback; LabPBR; ray_tracing_section.
//
// Buffer layouts these blocks read (the engine fills them to match):
// - varneth_ray_store: six words a vertex, four vertices a quad, every traced
//   section's quads one after another: position x, y, z (float bits, scene space),
//   uv (pack2x16float), colour (unpack4x8unorm; its fourth byte is the fluid, 0 none,
//   1 water, 2 lava), and the layer word: the sprite layer in bits 0-15 (bit 15 set
//   makes every texel stop a ray), block light in bits 16-23, sky light in 24-31. An
//   instance's custom index is the number of its first quad; its primitives are the
//   quads' two triangles (corners 0 1 2, then 0 2 3).
// - varneth_ray_entities and varneth_ray_retained: the same six words a vertex for the
//   entities drawn this frame and those kept across frames; an entity instance's
//   custom index is the word offset of its first vertex, with the top bit set for the
//   retained stream.
#include "shader_api/ray_prelude.hpp"

#include <fmt/core.h>

#include "shader_api/stage_inputs.hpp"

namespace varneth::shader_api {

namespace {

// ---- the trace blocks ----

constexpr std::string_view k_ray_scene_block = R"(// The traced scene: terrain quads in an acceleration structure, their words and
// sprites. Origins handed to the trace functions are camera-relative.
struct varneth_RaySpace {
    camera: vec3<f32>,
    sprite_split: u32,
    solid_instances: u32,
+|    translucent_instances: u32,
+|    retained_instances: u32,
+|    nether: u32,
+|    entity_bases: vec3<u32>,
}
@group(3) @binding(48) var varneth_ray_scene: acceleration_structure;
@group(3) @binding(49) var<storage, read> varneth_ray_store: array<u32>;
@group(3) @binding(50) var<uniform> varneth_ray_space: varneth_RaySpace;
@group(3) @binding(51) var<storage, read> varneth_ray_layers: array<u32>;
@group(3) @binding(52) var varneth_ray_sprites_0: texture_2d_array<f32>;
@group(3) @binding(53) var varneth_ray_sprites_1: texture_2d_array<f32>;
@group(3) @binding(54) var varneth_ray_sprites_2: texture_2d_array<f32>;
@group(3) @binding(55) var varneth_ray_sprites_3: texture_2d_array<f32>;
@group(3) @binding(56) var varneth_ray_sprites_4: texture_2d_array<f32>;
@group(3) @binding(57) var varneth_ray_sprites_5: texture_2d_array<f32>;
@group(3) @binding(58) var varneth_ray_sprites_6: texture_2d_array<f32>;
@group(3) @binding(59) var varneth_ray_sprites_7: texture_2d_array<f32>;
// One texel of a sprite layer; `sprite_split` layers to each of the eight arrays.
fn varneth_ray_texel(layer: u32, uv: vec2<f32>) -> vec4<f32> {
    let split = max(varneth_ray_space.sprite_split, 1u);
    let array = min(layer / split, 7u);
    let index = i32(layer % split);
    let size = vec2<f32>(textureDimensions(varneth_ray_sprites_0));
    let texel = vec2<i32>(clamp(fract(uv) * size, vec2<f32>(0.0), size - 1.0));
    switch array {
        case 0u: { return textureLoad(varneth_ray_sprites_0, texel, index, 0); }
        case 1u: { return textureLoad(varneth_ray_sprites_1, texel, index, 0); }
        case 2u: { return textureLoad(varneth_ray_sprites_2, texel, index, 0); }
        case 3u: { return textureLoad(varneth_ray_sprites_3, texel, index, 0); }
        case 4u: { return textureLoad(varneth_ray_sprites_4, texel, index, 0); }
        case 5u: { return textureLoad(varneth_ray_sprites_5, texel, index, 0); }
        case 6u: { return textureLoad(varneth_ray_sprites_6, texel, index, 0); }
        default: { return textureLoad(varneth_ray_sprites_7, texel, index, 0); }
    }
}
fn varneth_ray_word(i: u32) -> u32 {
    if i >= arrayLength(&varneth_ray_store) {
        return 0u;
    }
    return varneth_ray_store[i];
}
// The first word of a quad's corner.
fn varneth_ray_corner(quad: u32, corner: u32) -> u32 {
    return (quad * 4u + corner) * 6u;
}
fn varneth_ray_corner_uv(corner: u32) -> vec2<f32> {
    return unpack2x16float(varneth_ray_word(corner + 3u));
}
struct varneth_RayTriangle {
    corners: vec3<u32>,
    weights: vec3<f32>,
}
fn varneth_ray_triangle(quad: u32, primitive: u32, barycentrics: vec2<f32>) -> varneth_RayTriangle {
    let at = quad + primitive / 2u;
    let last = select(2u, 3u, (primitive & 1u) == 1u);
    let middle = select(1u, 2u, (primitive & 1u) == 1u);
    var triangle: varneth_RayTriangle;
    triangle.corners = vec3<u32>(varneth_ray_corner(at, 0u), varneth_ray_corner(at, middle), varneth_ray_corner(at, last));
    triangle.weights = vec3<f32>(1.0 - barycentrics.x - barycentrics.y, barycentrics.x, barycentrics.y);
    return triangle;
}
fn varneth_ray_uv(triangle: varneth_RayTriangle) -> vec2<f32> {
    return varneth_ray_corner_uv(triangle.corners.x) * triangle.weights.x +
        varneth_ray_corner_uv(triangle.corners.y) * triangle.weights.y +
        varneth_ray_corner_uv(triangle.corners.z) * triangle.weights.z;
}
fn varneth_ray_point(corner: u32) -> vec3<f32> {
    return vec3<f32>(bitcast<f32>(varneth_ray_word(corner)), bitcast<f32>(varneth_ray_word(corner + 1u)),
        bitcast<f32>(varneth_ray_word(corner + 2u)));
}
// The direction along which the sprite's u grows, with the side v grows on in w.
fn varneth_ray_tangent(triangle: varneth_RayTriangle, normal: vec3<f32>) -> vec4<f32> {
    let e1 = varneth_ray_point(triangle.corners.y) - varneth_ray_point(triangle.corners.x);
    let e2 = varneth_ray_point(triangle.corners.z) - varneth_ray_point(triangle.corners.x);
    let d1 = varneth_ray_corner_uv(triangle.corners.y) - varneth_ray_corner_uv(triangle.corners.x);
    let d2 = varneth_ray_corner_uv(triangle.corners.z) - varneth_ray_corner_uv(triangle.corners.x);
    let t = e1 * d2.y - e2 * d1.y;
    if dot(t, t) < 1e-24 {
        return vec4<f32>(1.0, 0.0, 0.0, 1.0);
    }
    let b = e2 * d1.x - e1 * d2.x;
    let tangent = normalize(t);
    return vec4<f32>(tangent, select(-1.0, 1.0, dot(cross(normal, tangent), b) >= 0.0));
}
// Whether a candidate's texel stops the ray: alpha 0.5 for solid terrain, 0.01 for
// translucent terrain; a layer with bit 0x8000 always stops.
fn varneth_ray_stops(quad: u32, primitive: u32, barycentrics: vec2<f32>, translucent: bool) -> bool {
    let triangle = varneth_ray_triangle(quad, primitive, barycentrics);
    let layer = varneth_ray_word(triangle.corners.x + 5u) & 0xffffu;
    if (layer & 0x8000u) != 0u {
        return true;
    }
    let alpha = varneth_ray_texel(layer, varneth_ray_uv(triangle)).a;
    return alpha >= select(0.5, 0.01, translucent);
}
fn varneth_ray_hit(intersection: RayIntersection, origin: vec3<f32>, direction: vec3<f32>) -> RayHit {
    var miss: RayHit;
    miss.distance = -1.0;
    if intersection.kind == RAY_QUERY_INTERSECTION_NONE {
        return miss;
    }
+|    if intersection.instance_id >= varneth_ray_space.translucent_instances {
+|        return varneth_ray_entity_hit(intersection, origin, direction);
+|    }
    let quad = intersection.instance_custom_index;
    let triangle = varneth_ray_triangle(quad, intersection.primitive_index, intersection.barycentrics);
    let e1 = varneth_ray_point(triangle.corners.y) - varneth_ray_point(triangle.corners.x);
    let e2 = varneth_ray_point(triangle.corners.z) - varneth_ray_point(triangle.corners.x);
    var normal = normalize(cross(e1, e2));
    let back = dot(normal, direction) > 0.0;
    normal = select(normal, -normal, back);
    let word = varneth_ray_word(triangle.corners.x + 5u);
    let layer = word & 0x7fffu;
    let uv = varneth_ray_uv(triangle);
    let corner_color = unpack4x8unorm(varneth_ray_word(triangle.corners.x + 4u));
    let fluid = u32(round(corner_color.a * 255.0));
?|    let look = varneth_ray_look(triangle.corners.x / 24u);
?|    let tint = vec4<f32>(varneth_decode(unpack4x8unorm(look.x).rgb), 1.0);
?|    let shade = varneth_ray_look_shade((look.x >> 24u) & 7u);
?|    let corners_ao = unpack4x8unorm(look.y);
?|    let ao = dot(corners_ao, vec4<f32>(triangle.weights, 0.0));
!|    let tint = vec4<f32>(varneth_decode(corner_color.rgb), 1.0);
!|    let shade = 1.0;
!|    let ao = 1.0;
    let varneth_shaded = vec4<f32>(tint.rgb * shade * ao, 1.0);
    let light = vec2<f32>(f32((word >> 16u) & 0xffu), f32(word >> 24u)) / 255.0;
    let material = varneth_ray_layers[min(layer * 2u, arrayLength(&varneth_ray_layers) - 1u)];
    let tags = varneth_ray_layers[min(layer * 2u + 1u, arrayLength(&varneth_ray_layers) - 1u)];
    let translucent = intersection.instance_id >= varneth_ray_space.solid_instances;
    return RayHit(intersection.t, origin + direction * intersection.t, normal, uv,
        varneth_decode_rgba(varneth_ray_texel(layer, uv)), tint, shade, ao, light, material, tags, 0.0, fluid,
        translucent, back,
+|        false,
        varneth_ray_tangent(triangle, normal), layer@shaded_tint@);
}
// A ray query over the instance mask of the layers; candidates stop by their texel.
fn varneth_ray_cast(origin: vec3<f32>, direction: vec3<f32>, max_distance: f32, layers: u32, any_hit: bool) -> RayHit {
-|    let mask = layers & 3u;
+|    let mask = layers & 7u;
    let flags = select(RAY_FLAG_NONE, RAY_FLAG_TERMINATE_ON_FIRST_HIT, any_hit);
    let start = origin + varneth_ray_space.camera;
    var query: ray_query;
    rayQueryInitialize(&query, varneth_ray_scene, RayDesc(flags, mask, 0.0, max(max_distance, 0.0), start, direction));
    while rayQueryProceed(&query) {
        let candidate = rayQueryGetCandidateIntersection(&query);
+|        if candidate.instance_id >= varneth_ray_space.translucent_instances {
+|            if varneth_ray_entity_stops(candidate) {
+|                rayQueryConfirmIntersection(&query);
+|            }
+|            continue;
+|        }
        let translucent = candidate.instance_id >= varneth_ray_space.solid_instances;
        if varneth_ray_stops(candidate.instance_custom_index, candidate.primitive_index, candidate.barycentrics,
            translucent) {
            rayQueryConfirmIntersection(&query);
        }
    }
    return varneth_ray_hit(rayQueryGetCommittedIntersection(&query), origin, direction);
}
// The nearest surface of the ORed layers from the camera-relative origin along the
// unit direction, within max_distance blocks; `distance` is negative on a miss.
fn trace_layers(origin: vec3<f32>, direction: vec3<f32>, max_distance: f32, layers: u32) -> RayHit {
    return varneth_ray_cast(origin, direction, max_distance, layers, false);
}
// Whether any surface of the layers lies within max_distance.
fn trace_any_layers(origin: vec3<f32>, direction: vec3<f32>, max_distance: f32, layers: u32) -> bool {
    return varneth_ray_cast(origin, direction, max_distance, layers, true).distance >= 0.0;
}
)";

// Signatures match the ones at the end of k_ray_scene_block, so `trace` and `trace_any` in
// k_layers_block, and any pack code, build against either text. WGSL zero-initialises `hit`, so
// only `distance` has to be set: zero would read as a hit right at the origin, because a miss is a
// negative distance. The block holds no marked lines and no `@shaded_tint@`, so by_entity passes
// it through unchanged. A change to a signature here has to be made in the scene block too.
constexpr std::string_view k_trace_stub_block = R"(// Ray tracing as the checks build it: every ray misses.
fn trace_layers(origin: vec3<f32>, direction: vec3<f32>, max_distance: f32, layers: u32) -> RayHit {
    var hit: RayHit;
    hit.distance = -1.0;
    return hit;
}
fn trace_any_layers(origin: vec3<f32>, direction: vec3<f32>, max_distance: f32, layers: u32) -> bool {
    return false;
}
)";

// Added only for real queries with `look`, because only the `?|` lines of the scene and step
// blocks call it. They pass `corners.x / 24u`: a quad is four vertices of six words, so the first
// corner of quad 5 is word 120, and 120 / 24 gives 5 again. That quad's pair is then words 10 and
// 11. The bound is tested on the second word of the pair, which covers the first as well. A quad
// past the buffer gets two zero words, and so shade code 0.
constexpr std::string_view k_look_block = R"(// Two words a quad: the tint in bits 0-23, the shade code in 24-26 (0 without a
// look) and the face above; then the four corners' ambient occlusion, a byte each.
@group(3) @binding(81) var<storage, read> varneth_ray_looks: array<u32>;
fn varneth_ray_look(quad: u32) -> vec2<u32> {
    if quad * 2u + 1u >= arrayLength(&varneth_ray_looks) {
        return vec2<u32>(0u);
    }
    return vec2<u32>(varneth_ray_looks[quad * 2u], varneth_ray_looks[quad * 2u + 1u]);
}
)";

// Shade codes and the WGSL literal each returns; ray_tracing_section turns every row into a `case`
// of varneth_ray_look_shade. The caller masks the code with `7u`, so 0 to 7 are the possible
// values, and the two not listed, 0 and 5, take the default of 1.0. Codes must stay distinct,
// since WGSL rejects a switch with a repeated selector. The factors are text so that they reach
// the shader exactly as written.
constexpr std::pair<unsigned, std::string_view> k_look_shades[] = {{1, "0.5"}, {2, "0.6"}, {3, "0.8"},
                                                                   {4, "0.9"}, {6, "0.72"}, {7, "0.54"}};

// Entity counterpart of the terrain lookups, called from the `+|` lines of the scene and step
// blocks. A candidate stops the ray when atlas alpha times the vertex alpha blended over the
// triangle is at least 0.1. A hit reports zero for sprite, material, tags and fluid, which are
// terrain data, and 1.0 for ambient occlusion. The normal is turned towards the ray before it is
// shaded, so shade belongs to the side that was struck. Squared components of a unit normal sum to
// 1, which makes the shade a weighted mean: straight up gives 1.0, straight down 0.5, along x 0.6,
// along z 0.8.
constexpr std::string_view k_entity_stream_block = R"(// Entities in the traced scene: this frame's and those kept across frames.
@group(3) @binding(60) var<storage, read> varneth_ray_entities: array<u32>;
@group(3) @binding(61) var varneth_ray_entity_atlas: texture_2d<f32>;
@group(3) @binding(62) var varneth_ray_entity_sampler: sampler;
@group(3) @binding(63) var<storage, read> varneth_ray_retained: array<u32>;
const varneth_ray_retained_vertex: u32 = 0x80000000u;
fn varneth_ray_entity_word(i: u32) -> u32 {
    let at = i & ~varneth_ray_retained_vertex;
    if (i & varneth_ray_retained_vertex) != 0u {
        if at >= arrayLength(&varneth_ray_retained) {
            return 0u;
        }
        return varneth_ray_retained[at];
    }
    if at >= arrayLength(&varneth_ray_entities) {
        return 0u;
    }
    return varneth_ray_entities[at];
}
// The first word of a corner, keeping the stream bit of the instance's first word.
fn varneth_ray_entity_corner(first: u32, quad: u32, corner: u32) -> u32 {
    let stream = first & varneth_ray_retained_vertex;
    return stream | ((first & ~varneth_ray_retained_vertex) + (quad * 4u + corner) * 6u);
}
fn varneth_ray_entity_pair(corner: u32) -> vec2<f32> {
    return unpack2x16float(varneth_ray_entity_word(corner + 3u));
}
fn varneth_ray_entity_mix(triangle: varneth_RayTriangle) -> vec2<f32> {
    return varneth_ray_entity_pair(triangle.corners.x) * triangle.weights.x +
        varneth_ray_entity_pair(triangle.corners.y) * triangle.weights.y +
        varneth_ray_entity_pair(triangle.corners.z) * triangle.weights.z;
}
fn varneth_ray_entity_color(triangle: varneth_RayTriangle) -> vec4<f32> {
    return unpack4x8unorm(varneth_ray_entity_word(triangle.corners.x + 4u)) * triangle.weights.x +
        unpack4x8unorm(varneth_ray_entity_word(triangle.corners.y + 4u)) * triangle.weights.y +
        unpack4x8unorm(varneth_ray_entity_word(triangle.corners.z + 4u)) * triangle.weights.z;
}
fn varneth_ray_entity_texel(uv: vec2<f32>) -> vec4<f32> {
    return textureSampleLevel(varneth_ray_entity_atlas, varneth_ray_entity_sampler, uv, 0.0);
}
fn varneth_ray_entity_triangle(intersection: RayIntersection) -> varneth_RayTriangle {
    let first = intersection.instance_custom_index;
    let quad = intersection.primitive_index / 2u;
    let second = (intersection.primitive_index & 1u) == 1u;
    var triangle: varneth_RayTriangle;
    triangle.corners = vec3<u32>(varneth_ray_entity_corner(first, quad, 0u),
        varneth_ray_entity_corner(first, quad, select(1u, 2u, second)),
        varneth_ray_entity_corner(first, quad, select(2u, 3u, second)));
    let b = intersection.barycentrics;
    triangle.weights = vec3<f32>(1.0 - b.x - b.y, b.x, b.y);
    return triangle;
}
fn varneth_ray_entity_keeps(color: vec4<f32>) -> bool {
    return color.a >= 0.1;
}
fn varneth_ray_entity_stops(intersection: RayIntersection) -> bool {
    let triangle = varneth_ray_entity_triangle(intersection);
    let color = varneth_ray_entity_texel(varneth_ray_entity_mix(triangle)) * varneth_ray_entity_color(triangle);
    return varneth_ray_entity_keeps(color);
}
fn varneth_ray_entity_point(corner: u32) -> vec3<f32> {
    return vec3<f32>(bitcast<f32>(varneth_ray_entity_word(corner)), bitcast<f32>(varneth_ray_entity_word(corner + 1u)),
        bitcast<f32>(varneth_ray_entity_word(corner + 2u)));
}
fn varneth_ray_entity_tangent(triangle: varneth_RayTriangle, normal: vec3<f32>) -> vec4<f32> {
    let e1 = varneth_ray_entity_point(triangle.corners.y) - varneth_ray_entity_point(triangle.corners.x);
    let e2 = varneth_ray_entity_point(triangle.corners.z) - varneth_ray_entity_point(triangle.corners.x);
    let d1 = varneth_ray_entity_pair(triangle.corners.y) - varneth_ray_entity_pair(triangle.corners.x);
    let d2 = varneth_ray_entity_pair(triangle.corners.z) - varneth_ray_entity_pair(triangle.corners.x);
    let t = e1 * d2.y - e2 * d1.y;
    if dot(t, t) < 1e-24 {
        return vec4<f32>(1.0, 0.0, 0.0, 1.0);
    }
    let tangent = normalize(t);
    return vec4<f32>(tangent, select(-1.0, 1.0, dot(cross(normal, tangent), e2 * d1.x - e1 * d2.x) >= 0.0));
}
// Vanilla's directional shade of an entity face: darker below and to the sides.
fn varneth_ray_entity_shade(normal: vec3<f32>) -> f32 {
    let n = normal * normal;
    return n.x * 0.6 + n.z * 0.8 + n.y * select(0.5, 1.0, normal.y > 0.0);
}
fn varneth_ray_entity_hit(intersection: RayIntersection, origin: vec3<f32>, direction: vec3<f32>) -> RayHit {
    let triangle = varneth_ray_entity_triangle(intersection);
    let e1 = varneth_ray_entity_point(triangle.corners.y) - varneth_ray_entity_point(triangle.corners.x);
    let e2 = varneth_ray_entity_point(triangle.corners.z) - varneth_ray_entity_point(triangle.corners.x);
    var normal = normalize(cross(e1, e2));
    let back = dot(normal, direction) > 0.0;
    normal = select(normal, -normal, back);
    let uv = varneth_ray_entity_mix(triangle);
    let color = varneth_ray_entity_color(triangle);
    let tint = vec4<f32>(varneth_decode(color.rgb), 1.0);
    let shade = varneth_ray_entity_shade(normal);
    let varneth_shaded = vec4<f32>(tint.rgb * shade, 1.0);
    let light = unpack2x16unorm(varneth_ray_entity_word(triangle.corners.x + 5u));
    return RayHit(intersection.t, origin + direction * intersection.t, normal, uv,
        varneth_decode_rgba(varneth_ray_entity_texel(uv)), tint, shade, 1.0, light, 0u, 0u, 0.0, 0u, false, back,
        true, varneth_ray_entity_tangent(triangle, normal), 0u@shaded_tint@);
}
)";

// The values are single bits that callers OR together, and the casts use them directly as the
// ray's instance mask after masking with 3, or with 7 when entities are traced. `trace` and
// `trace_any` look at solid terrain alone; a ray that should also meet water or glass goes through
// `trace_layers` with `RAY_SOLID | RAY_TRANSLUCENT`, which is 3. RAY_ENTITY is declared only in
// the entity form, so a pack naming it without entities fails to build. The block relies on
// trace_layers and trace_any_layers from the scene or the stub text.
constexpr std::string_view k_layers_block = R"(// The layers a ray meets: terrain that stops it, translucent terrain, entities.
const RAY_SOLID: u32 = 1u;
const RAY_TRANSLUCENT: u32 = 2u;
+|const RAY_ENTITY: u32 = 4u;
fn trace(origin: vec3<f32>, direction: vec3<f32>, max_distance: f32) -> RayHit {
    return trace_layers(origin, direction, max_distance, RAY_SOLID);
}
// A shadow ray: whether a surface lies within max_distance.
fn trace_any(origin: vec3<f32>, direction: vec3<f32>, max_distance: f32) -> bool {
    return trace_any_layers(origin, direction, max_distance, RAY_SOLID);
}
)";

// ---- light sources ----

constexpr std::string_view k_light_struct = R"(struct RayLight {
    position: vec3<f32>,
    level: f32,
    color: vec3<f32>,
    material: u32,
}
)";

// Reads past the buffer give zero, so an empty buffer has zero cells per axis and reports no
// lights. The test `!(side > 0.0)` also turns away a NaN side before the division. The grid bounds
// are checked while the cell is still a float, before the conversion to unsigned could hide a
// negative. With 4 cells of side 8 and a point (9, 0, 17) from the grid's corner, the cell is (1,
// 0, 2) and the index 1 + 4 * (0 + 4 * 2) = 33; the count is the 33rd entry after word 8's start,
// and the list begins 33 list lengths after word 9's. Light positions are stored relative to that
// same corner, so ray_light adds it back.
constexpr std::string_view k_light_block = R"(// The light sources near the camera and a grid of the cells each reaches. Words: 0
// the count, 1 the cells per axis, 2 the cell side (float bits), 3 the list length
// per cell, 4-6 the grid's corner (camera-relative), 8 where the per-cell counts
// start, 9 where the lists start; from 16, eight words a light.
@group(3) @binding(80) var<storage, read> varneth_ray_lights: array<u32>;
fn varneth_ray_light_word(i: u32) -> u32 {
    if i >= arrayLength(&varneth_ray_lights) {
        return 0u;
    }
    return varneth_ray_lights[i];
}
fn varneth_ray_light_float(i: u32) -> f32 {
    return bitcast<f32>(varneth_ray_light_word(i));
}
fn varneth_ray_light_vec(i: u32) -> vec3<f32> {
    return vec3<f32>(varneth_ray_light_float(i), varneth_ray_light_float(i + 1u), varneth_ray_light_float(i + 2u));
}
fn ray_light_count() -> u32 {
    return min(varneth_ray_light_word(0u), 1024u);
}
// A light of level 0 past the count or past the buffer.
fn ray_light(i: u32) -> RayLight {
    var light: RayLight;
    if i >= ray_light_count() {
        return light;
    }
    let base = 16u + i * 8u;
    if base + 8u > arrayLength(&varneth_ray_lights) {
        return light;
    }
    light.position = varneth_ray_light_vec(4u) + varneth_ray_light_vec(base);
    light.level = varneth_ray_light_float(base + 3u);
    light.color = varneth_decode(varneth_ray_light_vec(base + 4u));
    light.material = varneth_ray_light_word(base + 7u);
    return light;
}
// The first index and the count (at most 24) of the sources reaching a point.
fn ray_lights_near(position: vec3<f32>) -> vec2<u32> {
    let n = varneth_ray_light_word(1u);
    let side = varneth_ray_light_float(2u);
    if n == 0u || !(side > 0.0) {
        return vec2<u32>(0u);
    }
    let at = floor((position - varneth_ray_light_vec(4u)) / side);
    if any(at < vec3<f32>(0.0)) || any(at >= vec3<f32>(f32(n))) {
        return vec2<u32>(0u);
    }
    let cell = vec3<u32>(at);
    let index = cell.x + n * (cell.y + n * cell.z);
    let count = min(varneth_ray_light_word(varneth_ray_light_word(8u) + index), 24u);
    return vec2<u32>(varneth_ray_light_word(9u) + index * varneth_ray_light_word(3u), count);
}
// The light at a list index; 0xffffffffu, no source, past the list.
fn ray_light_at(i: u32) -> u32 {
    if i >= arrayLength(&varneth_ray_lights) {
        return 0xffffffffu;
    }
    return varneth_ray_lights[i];
}
)";

// Goes after k_light_struct, which supplies RayLight, and needs no buffer binding. The answers are
// the ones the real block gives for an empty buffer: count 0, a zeroed light of level 0, an empty
// range, and 0xffffffff for no source. A pack's loop over the lights therefore builds and runs
// zero times.
constexpr std::string_view k_light_stub_block = R"(fn ray_light_count() -> u32 {
    return 0u;
}
fn ray_light(i: u32) -> RayLight {
    var light: RayLight;
    return light;
}
fn ray_lights_near(position: vec3<f32>) -> vec2<u32> {
    return vec2<u32>(0u);
}
fn ray_light_at(i: u32) -> u32 {
    return 0xffffffffu;
}
)";

// ---- the step callback ----

constexpr std::string_view k_step_constants_block = R"(// What a pack's ray_step answers: go on past the candidate, keep it as the nearest
// hit so far, end the query (bits).
const RAY_PASS: u32 = 0u;
const RAY_STOP: u32 = 1u;
const RAY_END: u32 = 2u;
)";

// The pack supplies `RayState` and `ray_step`. The layer comes from the instance number, with
// solid instances first, then translucent, then entities; both limits are end positions. With
// limits 10 and 14, instance 9 is solid, 12 translucent and 14 an entity, the later test
// overriding the earlier. The intersection travels inside the candidate so that each accessor
// fetches words or texels only when the pack asks. Entities return early with constants, because
// their custom index does not number a quad in the terrain store. An answer of 3 confirms the
// candidate and then ends the query; RAY_END alone keeps whatever was confirmed before.
constexpr std::string_view k_step_block = R"(struct RayCandidate {
    distance: f32,
    layer: u32,
    varneth_intersection: RayIntersection,
}
fn varneth_ray_candidate(intersection: RayIntersection) -> RayCandidate {
    var layer = RAY_SOLID;
    if intersection.instance_id >= varneth_ray_space.solid_instances {
        layer = RAY_TRANSLUCENT;
    }
+|    if intersection.instance_id >= varneth_ray_space.translucent_instances {
+|        layer = RAY_ENTITY;
+|    }
    return RayCandidate(intersection.t, layer, intersection);
}
fn varneth_candidate_triangle(c: RayCandidate) -> varneth_RayTriangle {
    let i = c.varneth_intersection;
    return varneth_ray_triangle(i.instance_custom_index, i.primitive_index, i.barycentrics);
}
fn varneth_candidate_layer(c: RayCandidate) -> u32 {
    return varneth_ray_word(varneth_candidate_triangle(c).corners.x + 5u);
}
fn varneth_candidate_sprite(c: RayCandidate) -> vec4<f32> {
    let triangle = varneth_candidate_triangle(c);
    return varneth_ray_texel(varneth_candidate_layer(c) & 0x7fffu, varneth_ray_uv(triangle));
}
fn candidate_stops(c: RayCandidate) -> bool {
+|    if c.layer == RAY_ENTITY {
+|        return varneth_ray_entity_stops(c.varneth_intersection);
+|    }
    let i = c.varneth_intersection;
    return varneth_ray_stops(i.instance_custom_index, i.primitive_index, i.barycentrics, c.layer == RAY_TRANSLUCENT);
}
fn candidate_albedo(c: RayCandidate) -> vec4<f32> {
+|    if c.layer == RAY_ENTITY {
+|        return vec4<f32>(0.0);
+|    }
    return varneth_decode_rgba(varneth_candidate_sprite(c));
}
fn candidate_tint(c: RayCandidate) -> vec4<f32> {
+|    if c.layer == RAY_ENTITY {
+|        return vec4<f32>(1.0);
+|    }
    let corner = varneth_candidate_triangle(c).corners.x;
?|    return vec4<f32>(varneth_decode(unpack4x8unorm(varneth_ray_look(corner / 24u).x).rgb), 1.0);
!|    return vec4<f32>(varneth_decode(unpack4x8unorm(varneth_ray_word(corner + 4u)).rgb), 1.0);
}
fn candidate_material(c: RayCandidate) -> u32 {
+|    if c.layer == RAY_ENTITY {
+|        return 0u;
+|    }
    let layer = varneth_candidate_layer(c) & 0x7fffu;
    return varneth_ray_layers[min(layer * 2u, arrayLength(&varneth_ray_layers) - 1u)];
}
fn candidate_tags(c: RayCandidate) -> u32 {
+|    if c.layer == RAY_ENTITY {
+|        return 0u;
+|    }
    let layer = varneth_candidate_layer(c) & 0x7fffu;
    return varneth_ray_layers[min(layer * 2u + 1u, arrayLength(&varneth_ray_layers) - 1u)];
}
fn candidate_fluid(c: RayCandidate) -> u32 {
+|    if c.layer == RAY_ENTITY {
+|        return 0u;
+|    }
    let corner = varneth_candidate_triangle(c).corners.x;
    return varneth_ray_word(corner + 4u) >> 24u;
}
fn varneth_ray_step_hit(intersection: RayIntersection, origin: vec3<f32>, direction: vec3<f32>) -> RayHit {
    return varneth_ray_hit(intersection, origin, direction);
}
// A ray query that hands every candidate, with the state, to the pack's ray_step: it
// confirms the candidate on RAY_STOP and ends the query on RAY_END.
fn trace_step(origin: vec3<f32>, direction: vec3<f32>, max_distance: f32, layers: u32,
    state: ptr<function, RayState>) -> RayHit {
-|    let mask = layers & 3u;
+|    let mask = layers & 7u;
    var query: ray_query;
    rayQueryInitialize(&query, varneth_ray_scene,
        RayDesc(RAY_FLAG_NONE, mask, 0.0, max(max_distance, 0.0), origin + varneth_ray_space.camera, direction));
    while rayQueryProceed(&query) {
        let answer = ray_step(varneth_ray_candidate(rayQueryGetCandidateIntersection(&query)), state);
        if (answer & RAY_STOP) != 0u {
            rayQueryConfirmIntersection(&query);
        }
        if (answer & RAY_END) != 0u {
            rayQueryTerminate(&query);
        }
    }
    return varneth_ray_step_hit(rayQueryGetCommittedIntersection(&query), origin, direction);
}
)";

// This RayCandidate has no intersection field, because RayIntersection is a type of the ray query
// extension, which the stub form does without. That is why two values are enough to construct one.
// The call under `if false` never runs, yet the WGSL type check still needs a `ray_step` that
// accepts a candidate and the state pointer and returns a value. Fields and accessors that packs
// may use have to be kept the same in both forms.
constexpr std::string_view k_step_stub_block = R"(struct RayCandidate {
    distance: f32,
    layer: u32,
}
fn candidate_stops(c: RayCandidate) -> bool {
    return false;
}
fn candidate_albedo(c: RayCandidate) -> vec4<f32> {
    return vec4<f32>(0.0);
}
fn candidate_tint(c: RayCandidate) -> vec4<f32> {
    return vec4<f32>(0.0);
}
fn candidate_material(c: RayCandidate) -> u32 {
    return 0u;
}
fn candidate_tags(c: RayCandidate) -> u32 {
    return 0u;
}
fn candidate_fluid(c: RayCandidate) -> u32 {
    return 0u;
}
// Misses, but holds the pack's ray_step to its signature.
fn trace_step(origin: vec3<f32>, direction: vec3<f32>, max_distance: f32, layers: u32,
    state: ptr<function, RayState>) -> RayHit {
    var hit: RayHit;
    hit.distance = -1.0;
    if false {
        _ = ray_step(RayCandidate(-1.0, 0u), state);
    }
    return hit;
}
)";

// ---- LabPBR ----

constexpr std::string_view k_pbr_block = R"(// The resource packs' normal and specular maps, one array each; a blank 1×1 without maps.
@group(3) @binding(12) var varneth_pbr_normals: texture_2d_array<f32>;
@group(3) @binding(13) var varneth_pbr_specular: texture_2d_array<f32>;
fn varneth_block_pbr_present() -> bool {
    return textureDimensions(varneth_pbr_normals).x > 1u;
}
fn varneth_block_pbr_size() -> vec2<f32> {
    return vec2<f32>(textureDimensions(varneth_pbr_normals));
}
// Maps smaller than the colour cover the same footprint with fewer texels.
fn varneth_block_pbr(uv: vec2<f32>, layer: u32, lod: f32, map: u32) -> vec4<f32> {
    let fallback = select(vec4<f32>(0.5, 0.5, 1.0, 1.0), vec4<f32>(0.0), map == 1u);
    if !varneth_block_pbr_present() || layer >= textureNumLayers(varneth_pbr_normals) {
        return fallback;
    }
    let scale = f32(textureDimensions(varneth_ray_sprites_0).x) / f32(textureDimensions(varneth_pbr_normals).x);
    let level = max(lod - log2(scale), 0.0);
    if map == 0u {
        return textureSampleLevel(varneth_pbr_normals, @sampler@, uv, layer, level);
    }
    return textureSampleLevel(varneth_pbr_specular, @sampler@, uv, layer, level);
}
)";

// The public name for the presence test, kept apart from k_pbr_block because it is added after
// either the real block or the stubs. Whichever text comes before it has to define
// varneth_block_pbr_present.
constexpr std::string_view k_pbr_presence_block = R"(fn block_pbr_maps() -> bool {
    return varneth_block_pbr_present();
}
)";

// `inside` keeps an upper edge in its own tile, where `fract` would wrap it to the far side: with
// 16 texels, uv 1.0 stays 1.0, floors to 16 and is clamped to texel 15. A uv of 2.25 loses 2 and
// becomes 0.25, texel 4, sampled at 4.5 / 16. Sampling a texel's centre makes a linear filter
// return that texel alone, and the level of -32 ends at 0 after the clamp in varneth_block_pbr.
// Misses and entity hits carry sprite 0, which would name a real block sprite, so they return the
// flat normal and zero specular first.
constexpr std::string_view k_hit_pbr_block = R"(// One texel of a map at a hit, whatever the stage's sampler filters.
fn varneth_hit_pbr(hit: RayHit, map: u32) -> vec4<f32> {
    let size = varneth_block_pbr_size();
    let inside = hit.uv - max(ceil(hit.uv) - 1.0, vec2<f32>(0.0));
    let texel = clamp(floor(inside * size), vec2<f32>(0.0), size - 1.0);
    return varneth_block_pbr((texel + 0.5) / size, hit.varneth_sprite, -32.0, map);
}
fn hit_normal_map(hit: RayHit) -> vec4<f32> {
    if hit.distance < 0.0 {
        return vec4<f32>(0.5, 0.5, 1.0, 1.0);
    }
+|    if hit.entity {
+|        return vec4<f32>(0.5, 0.5, 1.0, 1.0);
+|    }
    return varneth_hit_pbr(hit, 0u);
}
fn hit_specular_map(hit: RayHit) -> vec4<f32> {
    if hit.distance < 0.0 {
        return vec4<f32>(0.0);
    }
+|    if hit.entity {
+|        return vec4<f32>(0.0);
+|    }
    return varneth_hit_pbr(hit, 1u);
}
)";

}  // namespace

// Chooses one variant of a template line by line. Lines starting with `drop` vanish, lines
// starting with `keep` lose the marker, and the rest are copied as they are, including lines with
// some other pair's marker, so passes for different pairs can be chained. With keep `+|` and drop
// `-|`, the mask line using `3u` goes and the one using `7u` stays. A marker counts only in the
// first column. `drop` must not be empty, since every line starts with an empty prefix and would
// be removed.
std::string filter_marked(std::string_view text, std::string_view keep, std::string_view drop) {
    std::string out;
    // Filtering only removes characters, so the input's size is an upper bound and the string is
    // allocated at most once.
    out.reserve(text.size());
    while (!text.empty()) {
        auto end = text.find('\n');
        // The newline belongs to its line, so a dropped line leaves no blank one behind. A last
        // line without a newline runs to the end of the text and stays without one.
        std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        // Has to come before the `continue` below: a dropped line that was not consumed first
        // would be found again forever. `line` stays valid, because only the view moves and not
        // the characters.
        text.remove_prefix(line.size());
        if (line.starts_with(drop)) continue;
        // Only the marker is cut, so the indentation written after it is what the shader text
        // shows. One marker is removed per pass, and a template line therefore carries at most
        // one.
        if (line.starts_with(keep)) line.remove_prefix(keep.size());
        out += line;
    }
    return out;
}

// Builds the section by appending blocks in a fixed order: the RayHit struct, the trace functions,
// look, entities, layers, lights, the step callback and the material maps. WGSL lets module-scope
// names be used before they are declared, so blocks may refer to later ones; what matters is that
// each name is declared exactly once. Most features have a real text and a stub text with the same
// function signatures, chosen by `queries`, which keeps a pack's calls independent of the mode.
std::string ray_tracing_section(PreludeInputs const& in) {
    // Both other modes, None and Stubbed, take the stub texts here; whether a section is wanted at
    // all is for the caller to decide.
    bool queries = in.ray_mode == RayMode::Queries;
    // Resolves the `?|` and `!|` pair. The `?|` lines call varneth_ray_look and
    // varneth_ray_look_shade, so they may be kept only under the same flag that appends those
    // functions further down. Without a look, the tint comes from the corner colour in the vertex
    // words, and shade and ambient occlusion are 1.0.
    auto by_look = [&](std::string_view text) {
        return in.look ? filter_marked(text, "?|", "!|") : filter_marked(text, "!|", "?|");
    };
    // Resolves the `+|` and `-|` pair and the shaded tint token. Each block holding any of these
    // has to pass through here, or the marker or token would reach the WGSL compiler as text. The
    // order against by_look does not matter, since neither pass touches the other's markers.
    auto by_entity = [&](std::string_view text) {
        auto filtered = in.ray_entity ? filter_marked(text, "+|", "-|") : filter_marked(text, "-|", "+|");
        // The token follows the last argument of a RayHit constructor, so the replacement brings
        // its own comma: `layer@shaded_tint@)` becomes `layer, varneth_shaded)` or just `layer)`.
        // WGSL constructors are positional and need every member, so the same flag is given to
        // input_struct_text below; if the two disagreed, the constructor and the struct would no
        // longer match.
        return replace_token(std::move(filtered), "@shaded_tint@", in.shaded_tint ? ", varneth_shaded" : "");
    };
    // Takes the same flag as by_entity, because the `+|` line in varneth_ray_hit passes one more
    // constructor argument, `false`, for the entity member. Struct and constructor have to gain or
    // lose it together.
    auto hit = ray_hit_description(in.ray_entity);
    std::string text = input_struct_text(hit, false, false, in.shaded_tint);
    // The stub is copied into a string so that both arms of the conditional have one type.
    // by_entity receives a view of that temporary, which lives until the end of the full
    // expression, long enough for the filter to copy from it.
    text += by_entity(queries ? by_look(k_ray_scene_block) : std::string(k_trace_stub_block));
    // With stubs nothing reads a look, so leaving the block out also keeps its storage binding out
    // of the module.
    if (queries && in.look) {
        text += k_look_block;
        std::string cases;
        // Doubled braces are fmt's escape for single ones; the row for code 3 becomes `case 3u: {
        // return 0.8; }`.
        for (auto const& [code, shade] : k_look_shades) cases += fmt::format("        case {}u: {{ return {}; }}\n", code, shade);
        // WGSL requires a default clause in a switch, and here it also serves code 0, a quad
        // without a look, which leaves the tint at full brightness.
        text += fmt::format("fn varneth_ray_look_shade(code: u32) -> f32 {{\n    switch code {{\n{}"
                            "        default: {{ return 1.0; }}\n    }}\n}}\n",
                            cases);
    }
    // This block borrows varneth_RayTriangle from the scene block and takes RayIntersection
    // arguments, so it can exist only beside real queries. It has no marked lines; the filter runs
    // for the shaded tint token in varneth_ray_entity_hit.
    if (queries && in.ray_entity) text += by_entity(k_entity_stream_block);
    // Added in both modes, since packs name the layer constants and call `trace` whether or not
    // rays are real.
    text += by_entity(k_layers_block);
    // The struct is shared so that the real and stub functions return the same RayLight. Neither
    // light text has markers or tokens, so both are appended unfiltered.
    if (in.light_names) {
        text += k_light_struct;
        text += queries ? k_light_block : k_light_stub_block;
    }
    // Set this only for a pack that defines `ray_step` and `RayState`: the real and the stub text
    // both refer to them, and a module without them does not build. The constants come first for
    // both forms, because the pack's own ray_step returns them.
    if (in.step_names) {
        text += k_step_constants_block;
        text += by_entity(queries ? by_look(k_step_block) : std::string(k_step_stub_block));
    }
    // The material entry already carries the block-sampling functions, and adding them again would
    // declare the same names twice, which WGSL rejects.
    if (in.kind != StageKind::Material) {
        if (queries) {
            // k_pbr_block measures varneth_ray_sprites_0, which the scene block declares, so it is
            // limited to real queries. Its level is shifted by the size ratio: sprites of 16
            // texels with maps of 8 give log2(2) = 1, so level 3 becomes 2, while maps of 64 give
            // -2 and level 3 becomes 5. Both sampling calls hold the token, and the name put in
            // has to be a sampler that the stage's prelude declares.
            text += replace_token(std::string(k_pbr_block), "@sampler@",
                                  in.kind == StageKind::Entity ? "block_light_sampler" : "nearest_sampler");
        } else {
            text += block_sampling_stubs();
        }
        text += k_pbr_presence_block;
    }
    // Goes to every stage, material included, and so depends on varneth_block_pbr and
    // varneth_block_pbr_size coming from the branch above or from the material entry. Its `+|`
    // lines read `hit.entity`, a member present only when entities are traced, so the block needs
    // the filter even with stubs.
    text += by_entity(k_hit_pbr_block);
    return text;
}

}  // namespace varneth::shader_api
