// The checked model of a shader pack's `varneth-shaders.toml` and its one reader.
// `read_shader_manifest` reads the records (records.hpp), applies the version gates
// and every rule between and within sections, and returns `PackManifest` or one
// sentence that begins "varneth-shaders.toml: ". Options and pages are validated here
// too (`check_option`, `check_pages`).
// Thread rule: pure functions; a PackManifest is a plain value, never changed once built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "shader_api/records.hpp"
#include "shader_api/resources.hpp"

namespace varneth::shader_api {

struct BoolOption {
    bool default_value = false;
};
struct FloatOption {
    float default_value = 0, min = 0, max = 0, step = 0;
};
struct IntOption {
    std::int32_t default_value = 0, min = 0, max = 0;
};
struct ChoiceOption {
    std::vector<std::string> values;
    std::size_t default_index = 0;
};
using OptionKind = std::variant<BoolOption, FloatOption, IntOption, ChoiceOption>;

struct PackOption {
    std::string id;
    std::string name;
    std::string description;
    OptionKind kind;
};

struct OptionRef {
    std::size_t option = 0;
};
struct PageLink {
    std::size_t page = 0;
};
struct Blank {};
using PageItem = std::variant<OptionRef, PageLink, Blank>;

struct PackPage {
    std::string id;
    std::string name;
    std::string description;
    std::uint8_t columns = 2;
    std::vector<PageItem> items;
};

struct PackTexture {
    std::string id;
    std::string file;
    bool linear = true;
    bool repeat = true;
};

struct JitterOff {};
struct JitterOn {};
struct FromOption {
    std::string id;
};
using JitterSetting = std::variant<JitterOff, JitterOn, FromOption>;

struct PackShadow {
    std::uint32_t resolution = 2048;
    float distance = 128.0f;
    std::vector<std::uint32_t> solid_materials;
    std::optional<std::string> option, resolution_option, distance_option;
};

struct PackDisplacement {
    float distance = 12.0f;
    std::uint32_t cells = 16;
    std::optional<std::string> option, cells_option, steps_option;
};

struct PackManifest {
    std::string id;
    std::string name;
    std::string version;
    std::string description;
    std::optional<std::string> license;
    std::vector<std::string> authors;
    std::vector<std::string> shared;
    std::optional<Stage> sky, material, vertex, weather, tonemap, entity;
    std::vector<Stage> post;
    std::vector<Stage> before_world;
    std::vector<PackResource> resources;
    std::vector<OptionReset> resets;
    // `[kept]` reach, present exactly when a resource is kept with the world.
    std::optional<std::uint32_t> world_reach;
    std::vector<PackOption> options;
    std::vector<PackPage> pages;
    std::vector<SpriteTag> tags;
    std::vector<Material> materials;
    std::vector<PackTexture> textures;
    std::vector<LightColor> lights;
    std::vector<ParticleLight> particle_lights;
    bool linear_blend = false;
    bool bt2020 = false;
    bool pack_fog = false;
    JitterSetting jitter = JitterOff{};
    bool material_coverage_by_pack = false;
    bool entity_coverage_by_pack = false;
    bool entity_surface = false;
    std::optional<float> budget_gpu_ms;
    // Present with `[reflection]`, holding its optional option id.
    std::optional<std::optional<std::string>> reflection;
    std::optional<PackShadow> shadow;
    std::optional<PackDisplacement> displacement;
    std::optional<RayTracing> ray_tracing;
    bool motion = false;
    bool post_opaque = false;
};

Result<PackManifest> read_shader_manifest(std::string_view text);

// Every WGSL path the pack uses, each once: `shared`, then each stage's `files` and
// `file` in the order sky, material, vertex, weather, post, tonemap, entity,
// before_world.
std::vector<std::string> wgsl_files(PackManifest const& manifest);

// One option, or the message without the "option {id}: " the manifest puts before it.
Result<PackOption> check_option(RawOption const& option);
// The pages, or the whole message (without the manifest prefix).
Result<std::vector<PackPage>> check_pages(std::vector<RawPage> const& pages, std::vector<PackOption> const& options);

}  // namespace varneth::shader_api
