// Mixin targets against the function index: the index checked once before use (every
// crate, library and module a Rust path, every function in a listed module), and a
// target's function found in the pinned source at the very bytes the index records.
// Thread rule: plain functions over the caller's context.
#pragma once

#include <string_view>

#include "base/result.hpp"
#include "mod_api_gen/patch/mixin_error.hpp"
#include "mod_api_gen/source/context.hpp"
#include "mod_api_gen/source/file_functions.hpp"
#include "mod_api_gen/source/function_lists.hpp"

namespace varneth::mod_api_gen {

// The index unchanged, or the first fault: "functions.json: crate `{}` or its library
// `{}` is not a Rust name", "functions.json: `{}` is not a module path of crate `{}`",
// "functions.json: function `{}` is in `{}`, which is not a module the index lists".
Result<FunctionList> check_function_index(FunctionList index);

// A target's function with the parsed file it lives in.
struct TargetFunction {
    rust_syntax::SharedFile file;
    FoundFunction function;
};

// The function the index lists under the target's path text, read anew from its file
// and matched by its span; every failure is E_MIXIN_SOURCE.
Result<TargetFunction, MixinFailure> find_target_function(FunctionList const& index, GeneratorContext& context,
                                                          std::string_view target);

}  // namespace varneth::mod_api_gen
