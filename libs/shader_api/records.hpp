// The records of `varneth-shaders.toml` as the pack wrote them: the whole manifest
// (`Raw`), the pack's identity alone (`Declared`), and every section's record. They
// hold what the TOML reading decides (types, required keys, defaults, absence kept
// apart from written values); every rule on values belongs to the manifest check.
// Thread rule: plain values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/toml_record.hpp"

namespace varneth::shader_api {

// `[ray_tracing]`: the two switches that add blocks to the prelude.
struct RayTracing {
    bool lights = false;
    bool step = false;
};

// A compute pass's grid: one cell per pixel, or [x, y, z] cells.
struct DispatchPixels {
    friend bool operator==(DispatchPixels, DispatchPixels) = default;
};
using StageDispatch = std::variant<DispatchPixels, std::array<std::uint32_t, 3>>;

struct Stage {
    std::string file;
    std::vector<std::string> files;
    std::optional<std::string> name;
    std::optional<bool> fog;
    std::optional<std::string> coverage;
    std::optional<bool> surface;
    std::optional<bool> clouds;
    std::optional<bool> sun;
    std::optional<bool> moon;
    std::optional<bool> stars;
    std::optional<float> sun_path_rotation;
    std::optional<float> scale;
    std::optional<std::string> output;
    bool compute = false;
    std::optional<StageDispatch> dispatch;
    std::optional<std::array<std::uint32_t, 3>> workgroup;
    std::vector<std::string> reads;
    std::vector<std::string> writes;
};

// `jitter` of `[frame]`: a flag, or the id of the option that decides it.
struct OptionId {
    std::string id;
};
using RawJitter = std::variant<bool, OptionId>;

struct RawFrame {
    std::optional<std::string> blend;
    std::optional<std::string> primaries;
    std::optional<std::string> fog;
    std::optional<RawJitter> jitter;
};

struct RawBudget {
    std::optional<double> gpu_ms;
};

struct RawOption {
    std::string id;
    std::string name;
    std::string description;
    std::string type;
    // Kept whole with their TOML kind; the option check holds them to `type`.
    base::toml::Value default_value;
    std::optional<base::toml::Value> min;
    std::optional<base::toml::Value> max;
    std::optional<double> step;
    std::optional<std::vector<std::string>> values;
    std::optional<std::string> resets;
};

struct RawPage {
    std::string id;
    std::string name;
    std::string description;
    std::uint8_t columns = 2;
    std::vector<std::string> items;
};

struct RawTexture {
    std::string id;
    std::string file;
    std::optional<std::string> filter;
    std::optional<std::string> wrap;
};

struct RawResource {
    std::string name;
    std::optional<std::uint64_t> buffer;
    std::optional<std::string> element;
    std::optional<std::string> format;
    std::optional<std::array<std::uint32_t, 2>> size;
    std::optional<float> scale;
    std::string keep;
};

struct RawKept {
    std::uint32_t reach = 0;
};

struct Shadow {
    std::uint32_t resolution = 2048;
    float distance = 128.0f;
    std::vector<std::uint32_t> solid_materials;
    std::optional<std::string> option;
    std::optional<std::string> resolution_option;
    std::optional<std::string> distance_option;
};

struct RawDisplacement {
    float distance = 12.0f;
    std::uint32_t cells = 16;
    std::optional<std::string> option;
    std::optional<std::string> cells_option;
    std::optional<std::string> steps_option;
};

struct Reflection {
    std::optional<std::string> option;
};

struct Motion {};

using Colour = std::array<float, 3>;

struct SpriteTag {
    std::string id;
    std::vector<std::string> sprites;
};

struct Material {
    std::uint32_t id = 0;
    std::vector<std::string> sprites;
    std::vector<std::string> blocks;
    bool translucent = false;
};

struct LightColor {
    Colour color{};
    std::vector<std::string> blocks;
};

struct ParticleLight {
    std::vector<std::string> particles;
    Colour color{};
    float reach = 0;
};

// The whole manifest as written: its 34 keys.
struct Raw {
    std::uint32_t schema = 0;
    std::string id;
    std::string name;
    std::string version;
    std::string api;
    std::string description;
    std::vector<std::string> authors;
    std::optional<std::string> license;
    std::vector<std::string> shared;
    std::optional<Stage> sky;
    std::optional<Stage> material;
    std::optional<Stage> vertex;
    std::optional<Stage> weather;
    std::vector<Stage> post;
    std::optional<Stage> tonemap;
    std::optional<Stage> entity;
    std::optional<RawFrame> frame;
    std::vector<RawOption> options;
    std::vector<RawPage> pages;
    std::vector<SpriteTag> tags;
    std::vector<Material> materials;
    std::vector<RawTexture> textures;
    std::vector<LightColor> lights;
    std::vector<ParticleLight> particle_lights;
    RawBudget budget;
    std::optional<Reflection> reflection;
    std::optional<Shadow> shadow;
    std::optional<RawDisplacement> displacement;
    std::optional<RayTracing> ray_tracing;
    std::optional<Motion> motion;
    bool post_opaque = false;
    std::optional<RawKept> kept;
    std::vector<RawResource> resource;
    std::vector<Stage> before_world;
};

// The pack's identity alone; every other key is skipped, whatever its value.
struct Declared {
    std::string id;
    std::string version;
    std::string api;
};

// The manifest text read into `Raw`, or the TOML reader's failure with its position.
base::toml::ReadResult<Raw> read_raw_manifest(std::string_view text);
base::toml::ReadResult<Declared> read_declared(std::string_view text);

// The failure as the manifest's callers show it: "varneth-shaders.toml: " and the
// reader's report (position, source line, carets and message), without a last newline.
std::string manifest_read_failure(base::toml::ReadError const& error);

}  // namespace varneth::shader_api
