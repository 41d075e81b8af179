// The shader pack the shader-check benchmark times, held in memory: 20 stages of
// every kind (compute and before-world passes, ray tracing with lights and the step
// callback, four kept resources) and about 5,000 lines of WGSL. The tests translate
// its composed stages for the graphics back ends too.
// Thread rule: pure functions.
#pragma once

#include "shader_api/pack_files.hpp"

namespace varneth::shader_api {

PackFiles generated_pack_files();

}  // namespace varneth::shader_api
