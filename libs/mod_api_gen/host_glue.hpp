// The game's implementation of every host trait of the mod API, generated from the
// host vocabulary: per method an access check, the conversion of the mod API's values
// into the game's, the call into the game and the conversion of the result back.
// Thread rule: plain functions; reads the vocabulary on the caller's thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_api_gen/host_vocabulary.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

// True when some type written as a path inside `type` (bounds aside) ends in one of `names`.
bool mentions_type(rust_syntax::Node type, std::vector<std::string_view> const& names);

// The `use` lines for `PathBuf` and `Arc` when the file names them as one-segment types.
std::string std_import_lines(rust_syntax::Node file);

// The host glue text of one method of trait `trait_name`.
Result<std::string> host_method_text(HostMethod const& method);

// The whole host glue of the workspace at `root`, pretty-printed. Rerun lines of the
// vocabulary go to `rerun_lines`.
Result<std::string> generate_host_glue(std::filesystem::path const& root,
                                       std::function<void(std::string_view)> const& rerun_lines);

}  // namespace varneth::mod_api_gen
