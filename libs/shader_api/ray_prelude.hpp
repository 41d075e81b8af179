// The ray-tracing section of the API prelude: `RayHit`, the trace functions (real ray
// queries over the engine's scene, or stubs that always miss), the light sources, the
// per-candidate step callback and the LabPBR maps at a hit. Several blocks are
// templates whose marked lines are kept or dropped by the look and entity-layer
// choices.
// Thread rule: pure functions.
#pragma once

#include <string>
#include <string_view>

#include "shader_api/prelude.hpp"

namespace varneth::shader_api {

// Every line of `text` (with its newline): one beginning with `drop` is left out, one
// beginning with `keep` is kept without the marker, any other is kept as it is.
std::string filter_marked(std::string_view text, std::string_view keep, std::string_view drop);

// The section for a stage that traces in a pack with `[ray_tracing]` (the ray mode is
// not `None`).
std::string ray_tracing_section(PreludeInputs const& inputs);

}  // namespace varneth::shader_api
