// Target copies: for one mixin target, a copy of the game function the mixins tool will
// patch, placed in the mirror of its game module, and an installer that hands the copy
// to the game's replacement slot through its hook (`__fnr_{name}`, for a trait method
// `__fnr_as_{Trait}_{name}`). A free function is copied as it is; a method through an
// extension trait implemented for its type. A published loop's entry gets its helper; a
// loop method is written over the loop's slot list and has no installer.
// Thread rule: one generation's thread, with its context.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "mod_api_gen/patch/loop_helpers.hpp"
#include "mod_api_gen/patch/mirror_tree.hpp"
#include "mod_api_gen/patch/mixin_error.hpp"
#include "mod_api_gen/source/function_lists.hpp"

namespace varneth::mod_api_gen {

struct CopyRecord {
    std::string target;
    std::string copy_path;
    std::optional<std::string> install_call;
    bool operator==(CopyRecord const&) const = default;
};

struct CopyRequest {
    std::string const& target;
    std::string const& patched_crate;
    FunctionList const& index;
    std::vector<FilledLoop> const& loops;
    std::set<std::string> const& targeted_loops;
};

// Copies the target into the tree and gives its record, or its one refusal.
Result<CopyRecord, MixinFailure> copy_target(GeneratorContext& context, MirrorTree& tree, CopyRequest const& request);

// Whether an attribute travels with a copy: `doc`, `allow`, `cfg`, `expect`, `warn`.
bool is_copied_attribute(rust_syntax::Attribute const& attribute);

}  // namespace varneth::mod_api_gen
