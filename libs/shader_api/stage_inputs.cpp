/*
 * Describes the WGSL structs shared between engine and pack, and prints them as shader text. The
 * Frame struct comes from a constant table of names, types and byte offsets: rows are filtered by
 * the features in use, then printed with explicit sizes wherever WGSL's own layout would miss the
 * table's offset. Stage inputs come from a second constant list, looked up by name and printed
 * with optional fields added at the end. The ray hit is built on request, since one of its fields
 * depends on a flag.
 */
#include "shader_api/stage_inputs.hpp"

#include <fmt/core.h>

#include <array>
#include <cstdlib>

namespace varneth::shader_api {

namespace {

// What must be in use for a row of the Frame table to be printed; included maps each value to a
// flag of FrameFields.
enum class FrameCondition { Always, RayTracing, Resources, MoonPhase, FullLightmap, Jitter };

struct FrameRow {
    std::string_view name;
    std::string_view type;
    // Bytes from the start of Frame. It stays the same whether or not the optional rows before it
    // are printed.
    std::uint32_t offset;
    FrameCondition condition;
};

// Rows must stay in rising order of offset, because frame_struct_text measures each gap to the
// next row. A vec3 takes 12 bytes, so a scalar can fill the rest of its 16: camera_position at 256
// is followed by time at 268. The count has to follow the rows, since a number too large would
// leave blank rows at the end.
constexpr std::array<FrameRow, 65> k_frame = {{
    {"view", "mat4x4<f32>", 0, FrameCondition::Always},
    {"projection", "mat4x4<f32>", 64, FrameCondition::Always},
    {"view_inverse", "mat4x4<f32>", 128, FrameCondition::Always},
    {"projection_inverse", "mat4x4<f32>", 192, FrameCondition::Always},
    {"camera_position", "vec3<f32>", 256, FrameCondition::Always},
    {"time", "f32", 268, FrameCondition::Always},
    {"sun_direction", "vec3<f32>", 272, FrameCondition::Always},
    {"day_time", "f32", 284, FrameCondition::Always},
    {"moon_direction", "vec3<f32>", 288, FrameCondition::Always},
    {"game_time", "f32", 300, FrameCondition::Always},
    {"sky_color", "vec3<f32>", 304, FrameCondition::Always},
    {"rain", "f32", 316, FrameCondition::Always},
    {"fog_color", "vec3<f32>", 320, FrameCondition::Always},
    {"thunder", "f32", 332, FrameCondition::Always},
    {"resolution", "vec2<f32>", 336, FrameCondition::Always},
    {"eye_light", "vec2<f32>", 344, FrameCondition::Always},
    {"render_distance", "f32", 360, FrameCondition::Always},
    {"far", "f32", 364, FrameCondition::Always},
    {"night_vision", "f32", 368, FrameCondition::Always},
    {"blindness", "f32", 372, FrameCondition::Always},
    {"darkness", "f32", 376, FrameCondition::Always},
    {"brightness", "f32", 380, FrameCondition::Always},
    {"eye_in", "u32", 384, FrameCondition::Always},
    {"dimension", "i32", 388, FrameCondition::Always},
    {"frame_index", "u32", 392, FrameCondition::Always},
    {"hide_gui", "u32", 396, FrameCondition::Always},
    {"precipitation", "u32", 400, FrameCondition::Always},
    {"temperature", "f32", 404, FrameCondition::Always},
    {"downfall", "f32", 408, FrameCondition::Always},
    {"wetness", "f32", 412, FrameCondition::Always},
    {"previous_view_projection", "mat4x4<f32>", 416, FrameCondition::Always},
    {"camera_motion", "vec3<f32>", 480, FrameCondition::Always},
    {"delta_time", "f32", 492, FrameCondition::Always},
    {"eye_light_smooth", "vec2<f32>", 496, FrameCondition::Always},
    {"in_water", "f32", 504, FrameCondition::Always},
    {"in_lava", "f32", 508, FrameCondition::Always},
    {"water_plane", "f32", 512, FrameCondition::Always},
    {"has_reflection", "u32", 516, FrameCondition::Always},
    {"reflection_resolution", "vec2<f32>", 520, FrameCondition::Always},
    {"mods", "array<vec4<f32>, 8>", 528, FrameCondition::Always},
    {"light_direction", "vec3<f32>", 656, FrameCondition::Always},
    {"has_shadow", "u32", 668, FrameCondition::Always},
    {"shadow_view_proj", "mat4x4<f32>", 672, FrameCondition::Always},
    {"shadow_distance", "f32", 736, FrameCondition::Always},
    {"shadow_distortion", "f32", 740, FrameCondition::Always},
    {"shadow_resolution", "f32", 744, FrameCondition::Always},
    {"shadow_center_texel", "f32", 748, FrameCondition::Always},
    {"hdr", "u32", 752, FrameCondition::Always},
    {"headroom", "f32", 756, FrameCondition::Always},
    {"paper_white", "f32", 760, FrameCondition::Always},
    {"peak", "f32", 764, FrameCondition::Always},
    {"black_level", "f32", 768, FrameCondition::Always},
    {"primaries", "u32", 772, FrameCondition::Always},
    {"has_ray_tracing", "u32", 776, FrameCondition::RayTracing},
    {"ray_distance", "f32", 780, FrameCondition::RayTracing},
    {"luminance", "vec3<f32>", 784, FrameCondition::Always},
    {"view_epoch", "u32", 796, FrameCondition::Resources},
    {"world_epoch", "u32", 800, FrameCondition::Resources},
    {"reset_reasons", "u32", 804, FrameCondition::Resources},
    {"fog_environment", "vec2<f32>", 808, FrameCondition::Always},
    {"fog_render", "vec2<f32>", 816, FrameCondition::Always},
    {"moon_phase", "u32", 824, FrameCondition::MoonPhase},
    {"full_lightmap", "vec3<f32>", 832, FrameCondition::FullLightmap},
    {"jitter", "vec2<f32>", 848, FrameCondition::Jitter},
    {"previous_jitter", "vec2<f32>", 856, FrameCondition::Jitter},
}};

// The order of fields is a contract: the entry templates build these structs with positional
// constructors, so moving a field here means moving its argument there. Optional fields are left
// out and appended by input_struct_text. The list is built on first use and lives until the
// program ends.
std::vector<StructDescription> const& interface_structs() {
    static std::vector<StructDescription> const structs = {
    {"SkyInput", "", {
        {"direction", "vec3<f32>", ""},
        {"color", "vec4<f32>", ""},
    }},
    {"MaterialInput", "", {
        {"albedo", "vec4<f32>", ""},
        {"tint", "vec4<f32>", ""},
        {"shade", "f32", ""},
        {"ao", "f32", ""},
        {"light", "vec2<f32>", ""},
        {"lightmap", "vec3<f32>", ""},
        {"position", "vec3<f32>", ""},
        {"uv", "vec2<f32>", ""},
        {"translucent", "bool", ""},
        {"tags", "u32", ""},
        {"material", "u32", ""},
        {"screen", "vec2<f32>", ""},
        {"face", "u32", ""},
        {"fluid", "u32", ""},
        {"emission", "f32", ""},
        {"normal", "vec3<f32>", ""},
        {"tangent", "vec4<f32>", ""},
        {"colored_light", "vec3<f32>", ""},
        {"displaced", "f32", ""},
    }},
    {"VertexInput", "", {
        {"position", "vec3<f32>", ""},
        {"uv", "vec2<f32>", ""},
        {"material", "u32", ""},
        {"light", "vec2<f32>", ""},
        {"tint", "vec4<f32>", ""},
        {"shade", "f32", ""},
        {"ao", "f32", ""},
        {"face", "u32", ""},
        {"fluid", "u32", ""},
    }},
    {"WeatherInput", "", {
        {"color", "vec4<f32>", ""},
        {"light", "vec2<f32>", ""},
        {"position", "vec3<f32>", ""},
        {"snow", "bool", ""},
    }},
    {"PostInput", "", {
        {"uv", "vec2<f32>", ""},
        {"pixel", "vec2<f32>", ""},
        {"color", "vec4<f32>", ""},
        {"depth", "f32", ""},
    }},
    {"TonemapInput", "", {
        {"uv", "vec2<f32>", ""},
        {"pixel", "vec2<f32>", ""},
        {"color", "vec3<f32>", ""},
    }},
    {"EntityInput", "", {
        {"albedo", "vec4<f32>", ""},
        {"tint", "vec4<f32>", ""},
        {"overlay", "vec4<f32>", ""},
        {"lightmap", "vec3<f32>", ""},
        {"shade", "f32", ""},
        {"position", "vec3<f32>", ""},
        {"full_light", "bool", ""},
        {"normal", "vec3<f32>", ""},
        {"kind", "u32", ""},
        {"colored_light", "vec3<f32>", ""},
        {"translucent", "bool", ""},
        {"light", "vec2<f32>", ""},
        {"uv", "vec2<f32>", ""},
        {"screen", "vec2<f32>", ""},
    }},
    {"ComputeInput", "", {
        {"cell", "vec3<u32>", ""},
        {"local", "u32", ""},
        {"size", "vec3<u32>", ""},
        {"in_bounds", "bool", ""},
    }},
    {"Surface", "", {
        {"color", "vec4<f32>", ""},
    }},
    {"DisplacementInput", "", {
        {"position", "vec3<f32>", ""},
        {"normal", "vec3<f32>", ""},
        {"uv", "vec2<f32>", ""},
        {"material", "u32", ""},
        {"height", "f32", ""},
    }},
    };
    return structs;
}

// Decides whether a row belongs in this Frame, one flag per condition.
bool included(FrameCondition condition, FrameFields fields) {
    switch (condition) {
        case FrameCondition::Always: return true;
        case FrameCondition::RayTracing: return fields.ray_tracing;
        case FrameCondition::Resources: return fields.has_resources;
        case FrameCondition::MoonPhase: return fields.moon_phase;
        case FrameCondition::FullLightmap: return fields.full_lightmap;
        case FrameCondition::Jitter: return fields.jitter;
    }
    // Reached only by a value outside the enumeration; such a row would be kept.
    return true;
}

std::string field_line(std::string_view name, std::string_view type) {
    return fmt::format("    {}: {},\n", name, type);
}

}  // namespace

// The pointer leads into the static list and stays valid, while an unknown name gives null. RayHit
// and Frame are not in that list.
StructDescription const* interface_struct(std::string_view name) {
    for (auto const& description : interface_structs()) {
        if (description.name == name) return &description;
    }
    return nullptr;
}

// Builds a fresh description with 17 fields, or 18 with entity set.
StructDescription ray_hit_description(bool entity) {
    StructDescription hit{"RayHit", "What `trace`, `trace_layers` and `trace_step` return.", {
        {"distance", "f32", "Negative on a miss."},
        {"position", "vec3<f32>", ""},
        {"normal", "vec3<f32>", "Turned toward the ray's origin."},
        {"uv", "vec2<f32>", ""},
        {"albedo", "vec4<f32>", ""},
        {"tint", "vec4<f32>", ""},
        {"shade", "f32", ""},
        {"ao", "f32", ""},
        {"light", "vec2<f32>", ""},
        {"material", "u32", ""},
        {"tags", "u32", ""},
        {"emission", "f32", ""},
        {"fluid", "u32", ""},
        {"translucent", "bool", ""},
        {"back", "bool", "The ray met the face from behind."},
    }};
    // The entity field goes in before tangent, so it shifts the last two fields; code that
    // constructs a RayHit by position has to follow the same flag.
    if (entity) {
        hit.fields.push_back({"entity", "bool", "The hit is an entity."});
    }
    hit.fields.push_back({"tangent", "vec4<f32>", ""});
    hit.fields.push_back({"varneth_sprite", "u32", "Where the hit's sprite is stored."});
    return hit;
}

// The text ends in a closing brace and a newline, and input_struct_text counts on exactly those
// two characters.
std::string struct_text(StructDescription const& description) {
    std::string text = fmt::format("struct {} {{\n", description.name);
    for (auto const& field : description.fields) {
        text += field_line(field.name, field.type);
    }
    return text + "}\n";
}

// Prints an input struct with its optional fields. They come after the fixed ones in the order
// light source, lit tint, shaded tint, which is the order of the markers in the material entry.
std::string input_struct_text(StructDescription const& description, bool light_source, bool lit_tint,
                              bool shaded_tint) {
    std::string text = struct_text(description);
    // Cuts off the closing brace and newline so that more fields can follow; the return puts them
    // back.
    text.resize(text.size() - 2);
    if (light_source && description.name == "EntityInput") {
        text += field_line("light_source_tier", "u32");
    }
    if (light_source && description.name == "MaterialInput") {
        text += field_line("light_source_tier", "u32");
        text += field_line("light_source_whole", "bool");
        text += field_line("light_source_threshold", "f32");
    }
    if (lit_tint && description.name == "MaterialInput") {
        text += field_line("lit_tint", "vec3<f32>");
    }
    // Unlike the fields above, this one is not tied to a struct's name, so the caller chooses
    // which structs pass true.
    if (shaded_tint) {
        text += field_line("shaded_tint", "vec4<f32>");
    }
    return text + "}\n";
}

// Dropping a row leaves a hole in the offsets, which frame_struct_text closes with a size
// attribute.
std::vector<FrameField> frame_fields(FrameFields fields) {
    std::vector<FrameField> out;
    for (auto const& row : k_frame) {
        if (included(row.condition, fields)) out.push_back({row.name, row.type, row.offset});
    }
    return out;
}

// Prints Frame so that each field lands on its table offset even when optional fields before it
// are missing. Without resources, luminance at 784 is followed by fog_environment at 808; WGSL
// alone would place that at 800, so luminance is printed with a size of 24.
std::string frame_struct_text(FrameFields fields) {
    auto included_fields = frame_fields(fields);
    std::string text = "struct Frame {\n";
    for (std::size_t index = 0; index < included_fields.size(); ++index) {
        auto const& field = included_fields[index];
        text += "    ";
        // The last field has no successor to line up with, so it gets no size.
        if (index + 1 < included_fields.size()) {
            auto const& next = included_fields[index + 1];
            auto [size, alignment] = wgsl_type_layout(field.type);
            auto next_alignment = wgsl_type_layout(next.type).second;
            // Where WGSL would put the next field: the end of this one, rounded up to the next
            // one's alignment. With eye_light at 344 and 8 bytes long, a following f32 would land
            // on 352.
            std::uint32_t natural = (field.offset + size + next_alignment - 1) / next_alignment * next_alignment;
            (void)alignment;
            // The size is the whole distance to the next offset, padding included. As
            // render_distance sits at 360 and not 352, eye_light gets a size of 16.
            if (natural != next.offset) {
                text += fmt::format("@size({}) ", next.offset - field.offset);
            }
        }
        text += fmt::format("{}: {},\n", field.name, field.type);
    }
    return text + "}\n";
}

// Gives size and alignment in bytes by WGSL's rules. For vec3 they differ, 12 against 16, which is
// what lets a scalar follow it directly. A new type in the Frame table needs a line here, or
// printing a Frame that contains it aborts the program.
std::pair<std::uint32_t, std::uint32_t> wgsl_type_layout(std::string_view type) {
    if (type == "f32" || type == "u32" || type == "i32") return {4, 4};
    if (type == "vec2<f32>") return {8, 8};
    if (type == "vec3<f32>") return {12, 16};
    if (type == "vec4<f32>") return {16, 16};
    if (type == "mat4x4<f32>") return {64, 16};
    if (type == "array<vec4<f32>, 8>") return {128, 16};
    // Only the static Frame table reaches here; another type is a fault of that table.
    fmt::print(stderr, "no layout for {}\n", type);
    std::abort();
}

}  // namespace varneth::shader_api
