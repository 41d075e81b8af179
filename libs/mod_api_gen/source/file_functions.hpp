// The functions of one game source file under the path texts mixins name them by, and
// the check that a mixin target is one the pinned build lists with unchanged source.
// Path texts: "{module}::{name}" for a free function (an inline module adds its name),
// "{module}::{Type}::{name}" for an inherent method and "{module}::<{Type} as
// {Trait}>::{name}" for a trait method, Type without generic arguments or white space
// and Trait the last segment of the trait path.
// Thread rule: plain functions; the classification reads one file on the caller's thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_api_gen/patch/mixin_error.hpp"
#include "mod_api_gen/source/function_lists.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

// One function found in a file.
struct FoundFunction {
    rust_syntax::Node node;        // the function_item
    std::string module;            // its module path, inline modules included
    rust_syntax::Node impl_block;  // the impl_item around a method, else null
    Function record;               // module and file as the file's, span and digests
};

// The file as the function index lists it.
struct FileContext {
    std::string file;    // relative to the game source root, '/'-joined
    std::string module;  // the file's module path
    std::string_view text;
};

using FoundFunctions = std::map<std::string, std::vector<FoundFunction>>;

// Whether the records get their digests; a lookup by span needs none, and printing and
// hashing every signature of a file per lookup would double its cost.
enum class RecordDigests { Yes, No };

// Appends every function of the file's items, in file order, under its path text.
void collect_function_candidates(std::string const& module, std::vector<rust_syntax::Item> const& items,
                                 FileContext const& context, FoundFunctions& found,
                                 RecordDigests digests = RecordDigests::Yes);

// Whether the target is a function the index lists, read under `root` with the bytes
// the index recorded: the crate known, not refused, the listed file inside the source
// and its span's digest unchanged. Reads no cache and changes nothing.
Result<void, MixinFailure> resolve_mixin_target(FunctionList const& index, std::filesystem::path const& root,
                                                std::string_view target);

}  // namespace varneth::mod_api_gen
