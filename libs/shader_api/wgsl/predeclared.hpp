// The names WGSL declares before any module: types, built-in functions, the words of
// template lists (address spaces, access modes, texel formats), and the ray-query
// names that `enable wgpu_ray_query;` adds.
// Thread rule: pure functions.
#pragma once

#include <string_view>

namespace varneth::shader_api::wgsl {

// The 121 built-in functions of WGSL (without the ray-query ones).
bool is_builtin_function(std::string_view name);
bool is_predeclared_type(std::string_view name);
// Address spaces, access modes and texel formats.
bool is_enumerant(std::string_view name);
// The types, functions and constants of the ray-query extension.
bool is_ray_query_name(std::string_view name);

bool is_derivative_function(std::string_view name);
// Sampling that picks its level of detail from derivatives.
bool is_implicit_lod_sampling(std::string_view name);
bool is_barrier_function(std::string_view name);
// A function that reads a texture: sampling, gathering or loading.
bool is_texture_read(std::string_view name);
// A function whose first two arguments are a texture and its sampler.
bool takes_texture_and_sampler(std::string_view name);

}  // namespace varneth::shader_api::wgsl
