// The manifest head the shader-pack tests build their packs on: a valid pack of API 0.2.
#pragma once

#include <string>

namespace varneth::shader_api {

inline std::string const k_head = "schema = 1\nid = \"pack\"\nname = \"Pack\"\nversion = \"1.0\"\napi = \"0.2\"\n";

}  // namespace varneth::shader_api
