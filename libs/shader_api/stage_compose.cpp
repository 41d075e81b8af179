// The composition of a stage's module as the stage check sees it: the engine's entry
// templates of each stage kind, filled for the names the pack uses, the stage's record
// in the manifest, the pack's textures declared in group 3, and the parts composed
// around the pack's files; and the look choice its real ray queries read.
#include "shader_api/stage_check.hpp"

#include <fmt/core.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shader_api/prelude.hpp"
#include "shader_api/stage_check_detail.hpp"

namespace varneth::shader_api {

namespace {

// ---- entry templates ----

constexpr std::string_view k_sky_entry = R"(struct VarnethSkyIn {
    @builtin(position) position: vec4<f32>,
    @location(0) direction: vec3<f32>,
    @location(1) color: vec4<f32>,
}
@fragment
fn varneth_fs_sky(in: VarnethSkyIn) -> @location(0) vec4<f32> {
    return varneth_encode_rgba(sky(SkyInput(normalize(in.direction), varneth_decode_rgba(in.color))));
}
)";

// The MaterialInput constructor is positional, so its arguments follow the struct's field order,
// and the three markers stand in the order input_struct_text appends its optional fields. The
// nested select gives fluid 0 for a quad that is no fluid, 1 for a translucent fluid and 2 for an
// opaque one. The two constants before the markers fill colored_light and displaced.
constexpr std::string_view k_material_entry = R"(struct VarnethMaterialIn {
    @builtin(position) position: vec4<f32>,
    @location(0) albedo: vec4<f32>,
    @location(1) tint: vec4<f32>,
    @location(2) light: vec2<f32>,
    @location(3) lightmap: vec3<f32>,
    @location(4) world: vec3<f32>,
    @location(5) uv: vec2<f32>,
    @location(6) @interpolate(flat) translucent: u32,
    @location(7) @interpolate(flat) tags: u32,
    @location(8) @interpolate(flat) face: u32,
    @location(9) @interpolate(flat) fluid_quad: u32,
    @location(10) @interpolate(flat) emission: f32,
    @location(11) @interpolate(flat) material: u32,
    @location(12) shaded: vec4<f32>,
    @location(13) @interpolate(flat) shade: f32,
    @location(14) ao: f32,
}
@fragment
fn varneth_fs_material(in: VarnethMaterialIn) -> @location(0) vec4<f32> {
    let fluid = select(0u, select(2u, 1u, in.translucent != 0u), in.fluid_quad != 0u);
    let normal = varneth_material_normal(in.world);
    let tangent = varneth_material_tangent(in.world, in.uv, normal);
    let varneth_shaded = varneth_decode_rgba(in.shaded);
    let input = MaterialInput(varneth_decode_rgba(in.albedo), varneth_decode_rgba(in.tint), in.shade, in.ao,
        in.light, varneth_decode(in.lightmap), in.world, in.uv, in.translucent != 0u, in.tags, in.material,
        in.position.xy / frame.resolution, in.face, fluid, in.emission, normal, tangent,
        vec3<f32>(0.0), 0.0@light_source@@lit_tint@@shaded_tint@);
    return varneth_encode_rgba(material(input).color);
}
)";

// Both small numbers come out of flags: the low three bits are the face, the top two the fluid.
// For example 0x40000005 gives face 5 and fluid 1. What the pack's vertex() returns is used as a
// position and goes through view and projection here.
constexpr std::string_view k_vertex_entry = R"(@vertex
fn varneth_vs_vertex(@location(0) position: vec3<f32>, @location(1) uv: vec2<f32>, @location(2) light: vec2<f32>,
    @location(3) tint: vec4<f32>, @location(4) material_id: u32, @location(5) flags: u32, @location(6) shade: f32,
    @location(7) ao: f32, @location(8) shaded: vec4<f32>) -> @builtin(position) vec4<f32> {
    let varneth_shaded = varneth_decode_rgba(shaded);
    let input = VertexInput(position, uv, material_id, light, varneth_decode_rgba(tint), shade, ao,
        flags & 7u, flags >> 30u@shaded_tint@);
    return frame.projection * frame.view * vec4<f32>(vertex(input), 1.0);
}
)";

// WGSL lets no bool pass between shader stages, so snow arrives as a flat u32 and becomes a bool
// in the constructor call.
constexpr std::string_view k_weather_entry = R"(struct VarnethWeatherIn {
    @builtin(position) position: vec4<f32>,
    @location(0) color: vec4<f32>,
    @location(1) light: vec2<f32>,
    @location(2) world: vec3<f32>,
    @location(3) @interpolate(flat) snow: u32,
}
@fragment
fn varneth_fs_weather(in: VarnethWeatherIn) -> @location(0) vec4<f32> {
    return varneth_encode_rgba(weather(WeatherInput(varneth_decode_rgba(in.color), in.light, in.world, in.snow != 0u)));
}
)";

// Three vertices without a vertex buffer cover the screen: indices 0, 1 and 2 give p = (0,0),
// (2,0) and (0,2), hence clip corners (-1,-1), (3,-1) and (-1,3). The uv flips y so that 0 is the
// top row. The last line of the fragment function forces alpha to 1, and compose swaps that line
// for passes that write a target.
constexpr std::string_view k_post_entry = R"(struct VarnethPostOut {
    @builtin(position) position: vec4<f32>,
    @location(0) uv: vec2<f32>,
}
@vertex
fn varneth_vs_post(@builtin(vertex_index) i: u32) -> VarnethPostOut {
    let p = vec2<f32>(f32((i << 1u) & 2u), f32(i & 2u));
    var out: VarnethPostOut;
    out.position = vec4<f32>(p * 2.0 - 1.0, 0.0, 1.0);
    out.uv = vec2<f32>(p.x, 1.0 - p.y);
    return out;
}
@fragment
fn varneth_fs_post(in: VarnethPostOut) -> @location(0) vec4<f32> {
    let color = textureSampleLevel(previous, linear_sampler, in.uv, 0.0);
    let result = post(PostInput(in.uv, in.position.xy, color, depth_at(in.uv)));
    return vec4<f32>(result.rgb, 1.0);
}
)";
// Must stay letter for letter the return line inside k_post_entry. If the two drift apart, the
// find in compose misses and the replace there throws out_of_range.
constexpr std::string_view k_post_result = "return vec4<f32>(result.rgb, 1.0);";

// The compute entry of a pass: its workgroup size, and its grid's size in cells for
// the pass to test its cell against.
std::string compute_entry(Stage const& stage) {
    // A stage without a workgroup size runs one invocation per group.
    auto [x, y, z] = stage.workgroup.value_or(std::array<std::uint32_t, 3>{1, 1, 1});
    std::string size = "vec3<u32>(vec2<u32>(frame.resolution), 1u)";
    if (stage.dispatch) {
        // Only a dispatch given as three cell counts replaces the size; other forms, and no
        // dispatch at all, keep the frame's resolution with a depth of 1.
        if (auto const* cells = std::get_if<std::array<std::uint32_t, 3>>(&*stage.dispatch)) {
            size = fmt::format("vec3<u32>({}u, {}u, {}u)", (*cells)[0], (*cells)[1], (*cells)[2]);
        }
    }
    // Whole workgroups can overrun the grid: 100 cells in groups of 8 take 13 groups, or 104
    // invocations, and cells 100 to 103 then get false as the last ComputeInput field. Doubled
    // braces are fmt's escape for a literal brace.
    return fmt::format("@compute @workgroup_size({}, {}, {})\n"
                       "fn varneth_cs_compute(@builtin(global_invocation_id) cell: vec3<u32>, "
                       "@builtin(local_invocation_index) local: u32) {{\n"
                       "    let size = {};\n"
                       "    compute(ComputeInput(cell, local, size, all(cell < size)));\n"
                       "}}\n",
                       x, y, z, size);
}

// Uses the same three-vertex triangle as the post entry. The pack's result goes through
// varneth_sanitize before min caps each channel at frame.headroom, so with a headroom of 4.0 a
// channel of 6.5 is written as 4.0.
constexpr std::string_view k_tonemap_entry = R"(struct VarnethTonemapOut {
    @builtin(position) position: vec4<f32>,
    @location(0) uv: vec2<f32>,
}
@vertex
fn varneth_vs_tonemap(@builtin(vertex_index) i: u32) -> VarnethTonemapOut {
    let p = vec2<f32>(f32((i << 1u) & 2u), f32(i & 2u));
    var out: VarnethTonemapOut;
    out.position = vec4<f32>(p * 2.0 - 1.0, 0.0, 1.0);
    out.uv = vec2<f32>(p.x, 1.0 - p.y);
    return out;
}
@fragment
fn varneth_fs_tonemap(in: VarnethTonemapOut) -> @location(0) vec4<f32> {
    let color = textureSampleLevel(previous, linear_sampler, in.uv, 0.0);
    let mapped = tonemap(TonemapInput(in.uv, in.position.xy, varneth_sanitize(color.rgb)));
    return vec4<f32>(min(varneth_sanitize(mapped), vec3<f32>(frame.headroom)), 1.0);
}
)";

// Only the light source marker appears here, because input_struct_text gives EntityInput one
// optional field of its own. The arguments are positional and must keep the order of EntityInput
// in interface_structs; the zero vector fills colored_light.
constexpr std::string_view k_entity_entry = R"(struct VarnethEntityIn {
    @builtin(position) position: vec4<f32>,
    @location(0) albedo: vec4<f32>,
    @location(1) tint: vec4<f32>,
    @location(2) overlay: vec4<f32>,
    @location(3) lightmap: vec3<f32>,
    @location(4) shade: f32,
    @location(5) world: vec3<f32>,
    @location(6) light: vec2<f32>,
    @location(7) uv: vec2<f32>,
    @location(8) @interpolate(flat) full_light: u32,
    @location(9) @interpolate(flat) kind: u32,
    @location(10) @interpolate(flat) translucent: u32,
}
@fragment
fn varneth_fs_entity(in: VarnethEntityIn) -> @location(0) vec4<f32> {
    let input = EntityInput(varneth_decode_rgba(in.albedo), varneth_decode_rgba(in.tint),
        varneth_decode_rgba(in.overlay), varneth_decode(in.lightmap), in.shade, in.world, in.full_light != 0u,
        varneth_entity_normal(in.world), in.kind, vec3<f32>(0.0), in.translucent != 0u, in.light, in.uv,
        in.position.xy / frame.resolution@light_source@);
    return varneth_encode_rgba(entity(input).color);
}
)";

// The returned depth pushes the vertex inward, against its normal: a depth of 0.25 on a face with
// normal (0,1,0) lowers it by 0.25. This is a second entry point, which compose adds to the
// material module when the manifest has a displacement stage.
constexpr std::string_view k_displacement_entry = R"(@vertex
fn varneth_vs_displacement(@location(0) position: vec3<f32>, @location(1) normal: vec3<f32>,
    @location(2) uv: vec2<f32>, @location(3) material_id: u32, @location(4) height: f32)
    -> @builtin(position) vec4<f32> {
    let depth = displacement(DisplacementInput(position, normal, uv, material_id, height));
    return frame.projection * frame.view * vec4<f32>(position - normal * depth, 1.0);
}
)";

// Unprojects the screen point at depth 0 and combines it with the third column of the inverse
// projection, which is how the unprojected point changes with depth. The result runs along the ray
// toward falling depth. Nothing is divided by far.w, so a projection whose far plane lies at
// infinity, where far.w is 0, still gives a direction.
constexpr std::string_view k_view_direction_block = R"(// The world-space ray through a screen point, unaffected by the view's translation.
fn varneth_view_direction(uv: vec2<f32>) -> vec3<f32> {
    let far = frame.projection_inverse * vec4<f32>(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
    let a = frame.projection_inverse[2];
    let direction = far.xyz * a.w - a.xyz * far.w;
    return normalize((frame.view_inverse * vec4<f32>(direction, 0.0)).xyz);
}
)";

// The order of the tests decides the kind. A zero delta_time means no history, then a set z means
// the object's own motion is stored in xy. At depth 0 the stored xy serves as camera motion unless
// w is set; on a surface a set w means new. Otherwise the point is rebuilt from depth and
// projected with last frame's matrix: a surface now at u 0.50 and then at 0.48 gives a delta of
// -0.02. The second clamp keeps the read inside a motion texture smaller than the depth texture.
constexpr std::string_view k_motion_block = R"(@group(3) @binding(14) var scene_motion: texture_2d<f32>;
const MOTION_CAMERA: u32 = 0u;
const MOTION_OBJECT: u32 = 1u;
const MOTION_NEW: u32 = 2u;
const MOTION_NO_HISTORY: u32 = 3u;
struct MotionData {
    delta: vec2<f32>,
    kind: u32,
}
// Where the surface at a texel was last frame, less where it is, in top-left UV.
fn motion_at(texel: vec2<i32>) -> MotionData {
    let depth_size = vec2<i32>(textureDimensions(scene_depth));
    let at = clamp(texel, vec2<i32>(0), depth_size - vec2<i32>(1));
    let motion_size = vec2<i32>(textureDimensions(scene_motion));
    let m = textureLoad(scene_motion, clamp(at, vec2<i32>(0), motion_size - vec2<i32>(1)), 0);
    let depth = textureLoad(scene_depth, at, 0);
    if frame.delta_time == 0.0 {
        return MotionData(vec2<f32>(0.0), MOTION_NO_HISTORY);
    }
    if m.z > 0.5 {
        return MotionData(m.xy, MOTION_OBJECT);
    }
    if depth == 0.0 {
        if m.w > 0.5 {
            return MotionData(vec2<f32>(0.0), MOTION_NO_HISTORY);
        }
        return MotionData(m.xy, MOTION_CAMERA);
    }
    if m.w > 0.5 {
        return MotionData(vec2<f32>(0.0), MOTION_NEW);
    }
    let uv = (vec2<f32>(at) + 0.5) / vec2<f32>(depth_size);
    let view = frame.projection_inverse * vec4<f32>(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, depth, 1.0);
    let point = (frame.view_inverse * vec4<f32>(view.xyz / view.w, 0.0)).xyz + frame.camera_motion;
    let clip = frame.previous_view_projection * vec4<f32>(point, 1.0);
    if clip.w <= 0.0 {
        return MotionData(vec2<f32>(0.0), MOTION_NO_HISTORY);
    }
    let then = vec2<f32>(clip.x / clip.w * 0.5 + 0.5, 0.5 - clip.y / clip.w * 0.5);
    return MotionData(then - uv, MOTION_CAMERA);
}
)";

// Folds the unit normal onto a square with y as the pole: (0,1,0) becomes (0,0) and (0,-1,0)
// becomes (1,1). Both halves are packed into the bits of one float. The floor of 1e-6 avoids
// dividing by zero for a zero normal. A private variable starts as zeros, so w = 1 tells a surface
// that was set from one that was not.
constexpr std::string_view k_entity_surface_block = R"(var<private> varneth_surface: vec4<f32>;
// Keeps the entity's surface for the post stage's surface_at, as the material stage does.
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

// Optional names the pack mentions. Each flag adds struct fields or constructor arguments, so the
// prelude and the entries of one module have to be built from the same values.
struct NameUses {
    bool shaded_tint = false;
    bool moon_phase = false;
    bool light_source = false;
    bool full_lightmap = false;
    bool jitter = false;
    bool lit_tint = false;
    bool ray_entity = false;
};

// Looks through the WGSL files of the whole manifest, not those of one stage, so a name mentioned
// in the sky file also switches the flag on when the post stage is composed.
NameUses name_uses(ShaderPack const& pack, PackWords const& words) {
    auto files = wgsl_files(pack.manifest);
    NameUses uses;
    uses.shaded_tint = words.any_of(files, {"shaded_tint"});
    uses.moon_phase = words.any_of(files, {"moon_phase"});
    // One of the three names is enough to bring in the whole group, since the fields are added
    // together.
    uses.light_source = words.any_of(files, {"light_source_tier", "light_source_whole", "light_source_threshold"});
    uses.full_lightmap = words.any_of(files, {"full_lightmap"});
    // Both jitter fields of Frame hang on this one flag, so either name adds the pair.
    uses.jitter = words.any_of(files, {"jitter", "previous_jitter"});
    uses.lit_tint = words.any_of(files, {"lit_tint"});
    uses.ray_entity = words.any_of(files, {"RAY_ENTITY"});
    return uses;
}

// Replaces each marker with extra constructor arguments, or with nothing when the pack does not
// use the name, so the argument count keeps matching the struct from input_struct_text. A template
// without markers comes back unchanged.
std::string fill_entry_placeholders(std::string_view entry, NameUses const& uses, StageKind kind) {
    std::string text(entry);
    text = replace_token(std::move(text), "@shaded_tint@", uses.shaded_tint ? ", varneth_shaded" : "");
    text = replace_token(std::move(text), "@lit_tint@", uses.lit_tint ? ", varneth_decode(in.shaded.rgb * in.lightmap)" : "");
    // MaterialInput takes three fields here, tier, whole and threshold, while EntityInput takes
    // only the tier.
    std::string_view light = !uses.light_source ? "" : kind == StageKind::Material ? ", 0u, false, 0.0" : ", 0u";
    return replace_token(std::move(text), "@light_source@", light);
}

// Compute and BeforeWorld fall to the empty default, since compose writes their entry from the
// stage record with compute_entry.
std::string_view entry_template(StageKind kind) {
    switch (kind) {
        case StageKind::Sky: return k_sky_entry;
        case StageKind::Material: return k_material_entry;
        case StageKind::Vertex: return k_vertex_entry;
        case StageKind::Weather: return k_weather_entry;
        case StageKind::Post: return k_post_entry;
        case StageKind::Tonemap: return k_tonemap_entry;
        case StageKind::Entity: return k_entity_entry;
        default: return "";
    }
}

// Returns a reference into the manifest, so the manifest must outlive it. The default stands for
// Entity; the kinds kept in lists must be sorted out beforehand, as stage_record does, or they
// would get the entity stage.
std::optional<Stage> const& single_stage(PackManifest const& m, StageKind kind) {
    switch (kind) {
        case StageKind::Sky: return m.sky;
        case StageKind::Material: return m.material;
        case StageKind::Vertex: return m.vertex;
        case StageKind::Weather: return m.weather;
        case StageKind::Tonemap: return m.tonemap;
        default: return m.entity;
    }
}

}  // namespace

// Finds the manifest record of a stage, as a copy. Kinds with a single slot return that slot,
// possibly empty, without comparing the file.
std::optional<Stage> stage_record(PackManifest const& manifest, StageKind kind, std::string const& file,
                                  bool by_index, std::size_t index) {
    if (kind != StageKind::Post && kind != StageKind::Compute && kind != StageKind::BeforeWorld) {
        return single_stage(manifest, kind);
    }
    // Post and Compute passes share the manifest's post list, so the compute flag has to be
    // compared along with the file.
    auto const& list = kind == StageKind::BeforeWorld ? manifest.before_world : manifest.post;
    bool compute = kind == StageKind::Compute;
    // One file may serve several passes with different settings, and the index tells them apart.
    // An index past the end, or one whose record names another file, gives no record rather than a
    // neighbour's. Without an index the first match wins.
    if (by_index) {
        if (index < list.size() && list[index].file == file && list[index].compute == compute) return list[index];
        return std::nullopt;
    }
    for (auto const& stage : list) {
        if (stage.file == file && stage.compute == compute) return stage;
    }
    return std::nullopt;
}

namespace {

// The pack's `[[textures]]` in group 3: the i-th at binding 16 + i, its sampler at 24 + i.
std::string declare_pack_textures(std::vector<PackTexture> const& textures) {
    // The numbering has room for eight textures: a ninth would take binding 24, which is the first
    // sampler's.
    std::string text;
    for (std::size_t i = 0; i < textures.size(); ++i) {
        text += fmt::format("@group(3) @binding({}) var {}: texture_2d<f32>;\n", 16 + i, textures[i].id);
        text += fmt::format("@group(3) @binding({}) var {}_sampler: sampler;\n", 24 + i, textures[i].id);
    }
    return text;
}

}  // namespace

namespace detail {

// Tells whether an entry point reads a hit's tint, shade or ao, either as a member of RayHit or,
// when the step names are in use, by reaching candidate_tint through its calls.
bool hit_look_read(wgsl::ModuleInfo const& info, bool step_names) {
    auto reaches_candidate_tint = [&](wgsl::FunctionInfo const& entry) {
        // Starting with the entry itself, this set lets each function be queued once, however many
        // callers share it.
        std::set<std::string> seen{entry.name};
        std::vector<wgsl::FunctionInfo const*> work{&entry};
        while (!work.empty()) {
            auto const* function = work.back();
            work.pop_back();
            for (auto const& callee : function->calls) {
                // Compared before the lookup, so the call counts even if the module info holds no
                // function of that name. Other callees without a record are passed over.
                if (callee == "candidate_tint") return true;
                if (auto const* next = info.function(callee); next && seen.insert(callee).second) work.push_back(next);
            }
        }
        return false;
    };
    for (auto const& function : info.functions) {
        // Helpers are not roots: one that no entry point calls does not make candidate_tint count
        // as reached.
        if (function.stage == wgsl::ShaderStage::None) continue;
        for (auto const& read : function.member_reads) {
            if (read == "RayHit.tint" || read == "RayHit.shade" || read == "RayHit.ao") return true;
        }
        if (step_names && reaches_candidate_tint(function)) return true;
    }
    return false;
}

// Builds the module in three steps: gather the files, work out which names and ray features they
// use, then join prelude, files and entries as separate parts. The arguments stubbed and look
// carry answers the caller already has; both only matter for a tracing stage with real queries.
ComposedStage compose(ShaderPack const& pack, PackWords const& words, StageKind kind, std::string const& file,
                      bool by_index, std::size_t index, bool queries, wgsl::ModuleInfo const* stubbed,
                      std::optional<bool> look) {
    auto const& m = pack.manifest;
    auto record = stage_record(m, kind, file, by_index, index);
    std::vector<std::string> files;
    // The stage's own file may also be listed as shared. It is left out here and added once below,
    // because WGSL rejects a module that declares a name twice.
    for (auto const& path : m.shared) {
        if (path != file) files.push_back(path);
    }
    if (record) {
        for (auto& path : extra_files(*record, file, m.shared)) files.push_back(std::move(path));
    }
    files.push_back(file);
    // The material module also takes in the vertex stage's files, except those the material record
    // or the shared list has already brought.
    if (kind == StageKind::Material && m.vertex) {
        auto keep = [&](std::string const& path) {
            bool in_material = record && std::find(record->files.begin(), record->files.end(), path) != record->files.end();
            bool shared = std::find(m.shared.begin(), m.shared.end(), path) != m.shared.end();
            return !in_material && !shared;
        };
        for (auto const& path : m.vertex->files) {
            if (keep(path)) files.push_back(path);
        }
        if (keep(m.vertex->file)) files.push_back(m.vertex->file);
    }
    NameUses uses = name_uses(pack, words);
    PreludeInputs inputs;
    inputs.kind = kind;
    // Without ray tracing in the manifest the ray inputs keep their defaults.
    if (m.ray_tracing) {
        bool lights = m.ray_tracing->lights;
        bool step = m.ray_tracing->step;
        inputs.ray_mode = queries ? RayMode::Queries : RayMode::Stubbed;
        switch (kind) {
            case StageKind::Material:
            case StageKind::Entity:
            case StageKind::Compute:
            // These stages count as tracing only if their gathered files mention ray names; the
            // post stage below always does when the pack has ray tracing.
            case StageKind::BeforeWorld: inputs.traces = uses_ray_names(files, words, lights, step); break;
            case StageKind::Post: inputs.traces = true; break;
            default: break;
        }
        inputs.ray_entity = inputs.traces && uses.ray_entity;
        inputs.light_names = inputs.traces && lights && uses_light_names(files, words);
        inputs.step_names = inputs.traces && step && uses_step_names(files, words);
        if (inputs.traces && queries) {
            // A known look is taken first, then one worked out from the stubbed module. Failing
            // both, the stage is composed again with queries off and that source is examined. The
            // inner call cannot reach this branch, so the recursion stops after one level.
            inputs.look = look      ? *look
                          : stubbed ? hit_look_read(*stubbed, inputs.step_names)
                                    : reads_hit_look(compose(pack, words, kind, file, by_index, index, false, nullptr).source,
                                                     inputs.step_names);
        }
    }
    inputs.has_resources = !m.resources.empty();
    inputs.pack_fog = m.pack_fog;
    inputs.shaded_tint = uses.shaded_tint;
    inputs.moon_phase = uses.moon_phase;
    inputs.light_source = uses.light_source;
    inputs.full_lightmap = uses.full_lightmap;
    inputs.jitter = uses.jitter;
    inputs.lit_tint = uses.lit_tint;
    // The prelude gets the same name flags that later fill the entry markers, which keeps structs
    // and constructor calls in step.
    std::string prelude = build_prelude(inputs);
    prelude += declare_pack_textures(m.textures);
    if (kind == StageKind::Post || kind == StageKind::Compute) {
        std::vector<std::string> targets;
        for (auto const& target : post_targets(m.post, m.resources)) targets.push_back(target.name);
        prelude += texture_bindings(targets, 0);
        if (m.post_opaque) {
            prelude += "@group(3) @binding(8) var opaque_depth: texture_depth_2d;\n"
                       "@group(3) @binding(15) var opaque_color: texture_2d<f32>;\n";
        }
        // A plain substring search over the gathered files, so a longer name that contains this
        // one also brings the block in.
        bool view_direction = std::any_of(files.begin(), files.end(), [&](auto const& path) {
            return words.text(path).find("varneth_view_direction") != std::string_view::npos;
        });
        if (view_direction) prelude += k_view_direction_block;
    }
    // Added for the post stage alone; a compute pass shares the targets above but gets no
    // motion_at.
    if (kind == StageKind::Post && m.motion) prelude += k_motion_block;
    if (kind == StageKind::Entity && m.entity_surface) prelude += k_entity_surface_block;
    if (record) prelude += declare_stage_resources(m.resources, *record);

    ComposedStage stage;
    // The prelude goes first and the entries last, each as its own part beside the pack's files.
    // WGSL resolves module-level names in any order, so files may use each other's functions
    // whatever their position.
    push_part(stage, "<prelude>", prelude);
    for (auto const& path : files) push_part(stage, path, words.text(path));
    std::string entries;
    // The displacement entry is appended after the markers are filled, as it has none.
    if (kind == StageKind::Material && m.displacement) {
        entries = fill_entry_placeholders(std::string(block_sampling_stubs()) + std::string(k_material_entry), uses,
                                          kind) +
                  std::string(k_displacement_entry);
    } else if (kind == StageKind::Material) {
        entries = fill_entry_placeholders(std::string(block_sampling_stubs()) + std::string(k_material_entry), uses, kind);
    } else if ((kind == StageKind::Compute || kind == StageKind::BeforeWorld) && record) {
        entries = compute_entry(*record);
    } else if (kind == StageKind::Post && record && record->output) {
        // A pass that writes an intermediate target keeps its alpha.
        entries = std::string(k_post_entry);
        // For an intermediate target the whole result is returned, so an alpha of 0.3 is stored as
        // 0.3 instead of 1.
        auto at = entries.find(k_post_result);
        entries.replace(at, k_post_result.size(), "return result;");
    } else {
        // Also reached by a compute or before-world stage without a record, which then gets empty
        // entries.
        entries = fill_entry_placeholders(entry_template(kind), uses, kind);
    }
    push_part(stage, "<entries>", entries);
    return stage;
}

}  // namespace detail


// Scans the pack's files anew on each call and passes neither a look nor a stubbed module, so a
// tracing stage with queries on is composed twice.
ComposedStage compose_stage(ShaderPack const& pack, StageKind kind, std::string const& file, bool by_index,
                            std::size_t index, bool queries) {
    return detail::compose(pack, PackWords(pack.files), kind, file, by_index, index, queries, nullptr);
}

}  // namespace varneth::shader_api
