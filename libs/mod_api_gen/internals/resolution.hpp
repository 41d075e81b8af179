// The source side of an internals run: each game source file opened once per run (read,
// its generated module lists expanded, parsed, its type definitions widened), and a path
// text of the internals list followed from its crate's root file through the module
// files, the way the language finds them, to the module, item or type member it names,
// which is then collected. Every module passed on the way is recorded too.
// Thread rule: one run's builder on its thread; files are read on it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_api_gen/internals/records.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

// The file's position in the builder's list, opening it the first time.
Result<std::size_t> open_source_file(InternalsBuilder& builder, std::filesystem::path const& path);

// With `whole_module` the path names a module whose whole content is collected.
Result<void> resolve_internal_path(InternalsBuilder& builder, std::filesystem::path const& root,
                                   std::string_view path_text, bool whole_module);

// Every item with its members, then the files the items `include!`.
Result<void> index_module_items(InternalsBuilder& builder, std::size_t file, std::string const& module_path,
                                std::vector<rust_syntax::Item> const& items);

}  // namespace varneth::mod_api_gen
