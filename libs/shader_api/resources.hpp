// A pack's kept resources and the passes around them: the `[[resource]]`
// declarations turned into validated resources within their memory bounds, `[kept]`
// and the options that reset them, the compute passes (`[[before_world]]` and compute
// `[[post]]` entries) with their bounded grids, which resources every pass reads and
// writes, and the chain of `[[post]]` outputs with its target budget. Every check
// returns its result or one finished sentence without the manifest's prefix; the
// first failure ends it.
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "shader_api/records.hpp"

namespace varneth::shader_api {

// In index order; the index fixes the WGSL text and the element size.
enum class BufferElement : std::uint8_t { U32, AtomicU32, F32, Vec4U32, Vec4F32 };
enum class TexelFormat : std::uint8_t { Rgba16float, R32float, Rgba32float, Rgba32uint, R32uint };

std::string_view element_text(BufferElement element);
std::string_view format_text(TexelFormat format);
std::uint32_t texel_bytes(TexelFormat format);
bool is_integer_format(TexelFormat format);

struct ResourceBuffer {
    std::uint64_t bytes = 0;
    BufferElement element = BufferElement::U32;
};
struct FixedTexture {
    std::uint32_t width = 0, height = 0;
    TexelFormat format = TexelFormat::Rgba16float;
};
// A texture a factor of the render size (1, 0.5 or 0.25): the R-relative textures.
struct RelativeTexture {
    float scale = 1.0f;
    TexelFormat format = TexelFormat::Rgba16float;
};
using ResourceKind = std::variant<ResourceBuffer, FixedTexture, RelativeTexture>;

// A validated `[[resource]]`; the list keeps declaration order, which fixes bindings.
struct PackResource {
    std::string name;
    ResourceKind kind;
    bool keep_world = false;

    bool is_texture() const { return !std::holds_alternative<ResourceBuffer>(kind); }
};

struct OptionReset {
    std::string option;
    bool world = false;
};

struct ResourcePlan {
    std::vector<PackResource> resources;
    std::vector<Stage> before_world;
    std::vector<OptionReset> resets;
    // Present exactly when a resource is kept with the world.
    std::optional<std::uint32_t> world_reach;
};

// An intermediate texture a `[[post]]` pass writes and later passes read.
struct PostTarget {
    std::string name;
    float scale = 1.0f;
};

// The resources, `[kept]`, the passes' rules in their fixed order, then the options'
// resets, given as (option id, `resets` text) in option order.
struct ResourceInputs {
    std::optional<RawKept> kept;
    std::vector<RawResource> resources;
    std::vector<Stage> before_world;
    std::vector<Stage> const* post = nullptr;
    RayTracing const* ray_tracing = nullptr;
    bool motion = false;
    std::vector<std::pair<std::string, std::string>> resets;
};
Result<ResourcePlan> check_resources(ResourceInputs inputs);

// A drawing stage's `reads` against the plan; `phrase` names the stage in the
// sentence ("the terrain draws").
Result<void> check_stage_reads(Stage const& stage, ResourcePlan const& plan, std::string_view phrase);

// The `[[post]]` outputs that name resources; the R-relative textures in declaration
// order when they pass.
Result<std::vector<std::pair<std::string, RelativeTexture>>> check_post_resource_outputs(
    std::vector<Stage> const& post, std::vector<PackResource> const& resources);

// The chain of `[[post]]` outputs: scales, names, the last pass, the count and the
// budget of all intermediate targets together.
Result<void> check_post_outputs(std::vector<Stage> const& post, RayTracing const* ray_tracing, bool motion,
                                std::vector<PackResource> const& resources);

// The distinct outputs in order of first appearance, resources left out, each with the
// scale of the first pass that writes it.
std::vector<PostTarget> post_targets(std::vector<Stage> const& post, std::vector<PackResource> const& resources);

// The compute pass rules.
Result<void> check_before_world_passes(std::vector<Stage> const& before_world);
Result<void> check_compute_posts(std::vector<Stage> const& post);
Result<void> check_compute_grid(Stage const& stage);
// Whole workgroups counted in full; "pixels" counts 3840×2160×1 cells.
std::uint64_t compute_invocations(std::vector<Stage> const& before_world, std::vector<Stage> const& post);
Result<void> check_frame_invocations(std::vector<Stage> const& before_world, std::vector<Stage> const& post);
Result<void> check_pass_access(Stage const& stage, std::vector<PackResource> const& resources);

// One binding of a resource in a stage: its current copy read or written, or a
// texture's previous frame.
enum class ResourceAccess : std::uint8_t { Read, Write, Previous };
struct ResourceBinding {
    std::size_t resource = 0;
    std::uint32_t binding = 0;
    ResourceAccess access = ResourceAccess::Read;
};
std::vector<ResourceBinding> stage_resource_bindings(std::vector<PackResource> const& resources, Stage const& stage);
// The group-3 declarations of those bindings, a line each.
std::string declare_stage_resources(std::vector<PackResource> const& resources, Stage const& stage);

}  // namespace varneth::shader_api
