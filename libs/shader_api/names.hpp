// The questions the pack checks ask about a name or a path written in a manifest: may
// a pack use it as a WGSL identifier, an output name or a path, and is it already a
// name of the engine's post-pass prelude or of the WGSL language. They read nothing
// but their arguments and cannot fail.
// Thread rule: pure functions.
#pragma once

#include <string_view>

#include "shader_api/records.hpp"

namespace varneth::shader_api {

// 1 to 64 characters: an ASCII letter, then ASCII letters, digits or `_`; never a name
// of 8 or more characters beginning with `varneth_` (those are the engine's).
bool is_wgsl_identifier(std::string_view text);

// A relative path of `/`-separated segments, each non-empty, not beginning with `.`,
// made only of ASCII letters, digits, `-`, `_` and `.`.
bool is_plain_path(std::string_view text);

// 1 to 32 bytes: `a`-`z`, then `a`-`z`, `0`-`9` or `_`; never beginning `varneth_`.
bool is_output_name(std::string_view text);

// A name the post-pass prelude of this pack already uses: the fixed engine names, the
// ray-tracing names by the pack's `[ray_tracing]` and its switches, the motion names
// when the pack has `[motion]`, and every WGSL keyword and reserved word.
bool is_engine_name(std::string_view text, RayTracing const* ray_tracing, bool motion);

}  // namespace varneth::shader_api
