// The shader pack the shader-check benchmark times, held in memory: 20 stages of
// every kind (compute and before-world passes, ray tracing with lights and the step
// callback, four kept resources) and about 5,000 lines of WGSL. The tests translate
// its composed stages for the graphics back ends too, walking them as stages_of does.
// Thread rule: pure functions.
#pragma once

#include <string>
#include <vector>

#include "shader_api/composition.hpp"
#include "shader_api/manifest.hpp"
#include "shader_api/pack_files.hpp"

namespace varneth::shader_api {

PackFiles generated_pack_files();

// One stage of a pack as compose_stage takes it.
struct StageRef {
    StageKind kind;
    std::string file;
    std::size_t index = 0;
};

// Every stage of a pack: the single stages, the before-world passes, then the
// `[[post]]` entries.
std::vector<StageRef> stages_of(PackManifest const& manifest);

}  // namespace varneth::shader_api
