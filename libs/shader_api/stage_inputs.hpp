// What a stage may read, as WGSL structs of the prelude: the uniform `Frame`, the input
// struct each stage's function receives, `Surface`, `DisplacementInput` and `RayHit`.
// Fields that cost the engine work exist only where the pack asks for them (its
// manifest sections, or a word in one of its WGSL files), so the texts are built from
// flags. `Frame` keeps fixed byte offsets: a field left out leaves a gap that `@size`
// on the field before it fills.
// Thread rule: pure functions over static tables.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varneth::shader_api {

struct FieldDescription {
    std::string_view name;
    std::string_view type;  // WGSL type text
    std::string_view doc;
};

struct StructDescription {
    std::string_view name;
    std::string_view doc;
    std::vector<FieldDescription> fields;
};

// The stage input structs (`SkyInput` … `ComputeInput`), `Surface` and
// `DisplacementInput`, by name; none for another name.
StructDescription const* interface_struct(std::string_view name);

// `RayHit` in its 17-field form, or its 18-field form with `entity`.
StructDescription ray_hit_description(bool entity);

// "struct {name} {", a line "    {field}: {type}," per field, and "}".
std::string struct_text(StructDescription const& description);

// `struct_text` with the optional fields appended: the light-source fields (all three
// to `MaterialInput`, `light_source_tier` to `EntityInput`), `lit_tint` to
// `MaterialInput`, and `shaded_tint` to whichever struct the caller passes it for.
std::string input_struct_text(StructDescription const& description, bool light_source, bool lit_tint,
                              bool shaded_tint);

struct FrameFields {
    bool ray_tracing = false;
    bool has_resources = false;
    bool moon_phase = false;
    bool full_lightmap = false;
    bool jitter = false;
};

// The uniform `Frame` with the optional fields the flags allow, at their fixed offsets.
std::string frame_struct_text(FrameFields fields);

// `Frame`'s fields in order with their fixed byte offsets (all 65).
struct FrameField {
    std::string_view name;
    std::string_view type;
    std::uint32_t offset;
};
std::vector<FrameField> frame_fields(FrameFields fields);

// (size, alignment) in bytes of a type `Frame` uses; a programming error for others.
std::pair<std::uint32_t, std::uint32_t> wgsl_type_layout(std::string_view type);

}  // namespace varneth::shader_api
