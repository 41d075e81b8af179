// The records of `varneth-shaders.toml` as the pack wrote them, shared by the manifest
// reading and the checks that follow it.
// Thread rule: plain values.
#pragma once

namespace varneth::shader_api {

// `[ray_tracing]`: the two switches that add blocks to the prelude.
struct RayTracing {
    bool lights = false;
    bool step = false;
};

}  // namespace varneth::shader_api
