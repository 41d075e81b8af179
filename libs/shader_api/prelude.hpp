// The engine's API prelude that every composed stage begins with: `Frame`, the stage's
// input struct and the other interface structs, the engine's bindings in group 3, and
// the helper functions a pack calls. It is the contract the engine's own shaders keep
// at run time; here it is what the stage check holds a pack to.
// Thread rule: pure functions.
#pragma once

#include <string>
#include <string_view>

#include "shader_api/composition.hpp"

namespace varneth::shader_api {

enum class RayMode : std::uint8_t { None = 0, Stubbed = 1, Queries = 2 };

struct PreludeInputs {
    StageKind kind = StageKind::Sky;
    RayMode ray_mode = RayMode::None;
    bool traces = false;
    bool has_resources = false;
    bool ray_entity = false;
    bool pack_fog = false;
    bool shaded_tint = false;
    bool moon_phase = false;
    bool light_source = false;
    bool full_lightmap = false;
    bool jitter = false;
    bool lit_tint = false;
    bool look = false;
    bool light_names = false;
    bool step_names = false;

    bool operator==(PreludeInputs const&) const = default;
};

// The prelude of one stage; it ends with a newline. Each text is made once in the
// process: every check of every stage asks for one of a few. A stage that traces in a pack
// with `[ray_tracing]` gets the ray-tracing section, and with real ray queries the
// module begins with "enable wgpu_ray_query;".
std::string build_prelude(PreludeInputs const& inputs);

// Every `token` of a template (such as "@shaded_tint@") replaced by `with`.
std::string replace_token(std::string text, std::string_view token, std::string_view with);

// The five block-sampling stubs the material entry carries.
std::string_view block_sampling_stubs();

}  // namespace varneth::shader_api
