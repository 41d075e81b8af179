// The observation-only equipment host's implementation of a host trait: reading
// methods forward to the game's implementation, mutating ones panic, and eight entity
// and living queries about the host's own row are answered from the row.
// Thread rule: plain functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_api_gen/host_vocabulary.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

// "let _ = {pattern};" for each typed parameter, the receiver left out, run together.
std::string discard_statements(rust_syntax::Node function);

// The `impl` block of trait `trait_name` for the equipment host.
Result<std::string> equipment_host_block(std::string_view trait_name, std::vector<HostMethod> const& methods);

}  // namespace varneth::mod_api_gen
