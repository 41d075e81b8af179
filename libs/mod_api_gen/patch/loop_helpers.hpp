// Loop helpers: when a published loop's entry is copied into the mirror, the mods'
// `[[native.loop]]` slots that fill it come along as helper modules, marker types that
// say which mod a call belongs to, and the slot list type, and the entry's body runs the
// loop with that list. The game side (`::varneth_client::game::published_loops`) and
// the crash record (`::mod_api::content::crash::ModCall`) are named, not checked.
// Thread rule: plain functions.
#pragma once

#include <string>
#include <vector>

#include "base/result.hpp"
#include "mod_api_gen/loops/published_loops.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

struct LoopSlot {
    std::string mod_id;
    std::string id;
    std::string helper_source;  // the whole helper file
    std::string with;           // the helper's item the loop runs
};

struct FilledLoop {
    PublishedLoop loop;
    std::vector<LoopSlot> slots;  // in running order
};

struct LoopHelper {
    rust_syntax::Tokens items;
    rust_syntax::Tokens body;  // the entry's new body, braces included
};

// `dispatch`: the loop method is itself a mixin target, so calls go through its copy.
// Failures: "{mod}:{row}: its helper: {message}", "{mod}:{row}: with: {message}", and
// "loop {name}: its loop method `{generic}` is not a Rust name" for a loop list that
// names no method.
Result<LoopHelper> loop_helper(FilledLoop const& filled, bool dispatch);

// One call of the loop method on `receiver` with `argument`.
std::string loop_generic_call(PublishedLoop const& loop, bool dispatch, std::string const& receiver,
                              std::string const& argument);

}  // namespace varneth::mod_api_gen
