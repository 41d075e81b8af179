/*
 * Builds the Rust tokens that carry a published loop's slots into the mirror, and the new body of
 * the loop's entry. Each slot becomes a helper module and a marker type, and the slots nest into
 * one tuple type behind an alias. The body then runs the loop method over that alias, through
 * loop_generic_call. The first bad name or helper ends the work with an error, so no partial
 * result leaves.
 */
#include "mod_api_gen/patch/loop_helpers.hpp"

#include <fmt/core.h>

#include "base/text.hpp"
#include "mod_api_gen/crate_paths.hpp"
#include "mod_api_gen/patch/mirror_tree.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;

namespace {

// The leading `::` starts the path at an external crate, so it resolves the same at any module
// depth of the mirror.
constexpr std::string_view k_loops = "::varneth_client::game::published_loops";


}  // namespace

// The copied loop method lives in a trait named after the type and method, so dispatch calls it by
// that path with the receiver as first argument. For entry
// `varneth_client::game::world::World::tick` and method `run`, the text between the last two `::`
// is `World`, giving `__Fnr_World_run::run(game, slots)`; without dispatch it is
// `game.run(slots)`.
std::string loop_generic_call(PublishedLoop const& loop, bool dispatch, std::string const& receiver,
                              std::string const& argument) {
    if (!dispatch) {
        return fmt::format("{}.{}({})", receiver, loop.generic, argument);
    }
    std::string type;
    auto last = loop.entry.rfind("::");
    if (last != std::string::npos) {
        auto before = loop.entry.rfind("::", last == 0 ? 0 : last - 1);
        std::size_t start = before == std::string::npos ? 0 : before + 2;
        if (before != std::string::npos || last > 0) {
            type = stripped_text(std::string_view(loop.entry).substr(start, last - start));
        }
    }
    return fmt::format("__Fnr_{}_{}::{}({}, {})", type, loop.generic, loop.generic, receiver, argument);
}

Result<LoopHelper> loop_helper(FilledLoop const& filled, bool dispatch) {
    PublishedLoop const& loop = filled.loop;
    // The loop list comes from the game build's SDK: its loop method's name goes into
    // the generated source, so it must be a name and nothing more.
    if (!rs::parse_identifier(loop.generic)) {
        return fail("loop {}: its loop method `{}` is not a Rust name", loop.name, loop.generic);
    }
    std::string u = sanitize_identifier(loop.name);
    std::string hook = fmt::format("loop {}", loop.name);
    std::string chain = "()";
    LoopHelper helper;
    // Goes from the last slot to the first, because each step wraps the chain built so far. Slots
    // A and B give `(A, (B, ()))`, so the outermost slot is the one that runs first. The test
    // precedes the decrement, so index 0 is handled and an empty list is skipped.
    for (std::size_t i = filled.slots.size(); i-- > 0;) {
        LoopSlot const& slot = filled.slots[i];
        auto file = rs::parse_file("helper", slot.helper_source);
        if (!file) {
            // The parser names the file itself; the row is this text's subject.
            std::string message = file.error().substr(file.error().find(": ") + 2);
            return fail("{}:{}: its helper: {}", slot.mod_id, slot.id, message);
        }
        auto with = rs::parse_identifier(slot.with);
        if (!with) {
            return fail("{}:{}: with: {}", slot.mod_id, slot.id, with.error());
        }
        // The index keeps two slots of one loop apart even if they share a mod; the loop's name
        // keeps loops apart.
        std::string module = fmt::format("__fnr_loop_{}_{}", i, u);
        std::string marker = fmt::format("__FnrLoopMod_{}_{}", i, u);
        std::string part = fmt::format("{}::{}", slot.mod_id, slot.with);
        rs::append_tokens(helper.items, fixed_tokens(fmt::format(
            "#[doc = r\" A `[[native.loop]]` helper, compiled where the loop's code is.\"] #[doc(hidden)] "
            "#[allow(non_snake_case)] pub mod {} {{ use super::*; }}", module)));
        // The helper's items go inside the module's braces, before the closing one.
        rs::Tokens kept;
        for (auto const& item : rs::items_of((*file)->root())) {
            rs::append_tokens(kept, rs::tokens_of(item));
        }
        // `end() - 1` is the module's closing brace only while the module is the last thing
        // appended, so this must come before the marker is added.
        helper.items.insert(helper.items.end() - 1, kept.begin(), kept.end());
        rs::append_tokens(helper.items, fixed_tokens(fmt::format(
            "#[doc(hidden)] #[allow(non_camel_case_types)] pub struct {};", marker)));
        rs::append_tokens(helper.items, fixed_tokens(fmt::format(
            "impl {}::LoopMod for {} {{ const CALL: ::mod_api::content::crash::ModCall = "
            "::mod_api::content::crash::ModCall {{ id: {}, hook: {}, part: Some({}), }}; }}",
            k_loops, marker, base::quoted_text(slot.mod_id), base::quoted_text(hook), base::quoted_text(part))));
        chain = fmt::format("({}::Attributed<{}, {}::{}>, {})", k_loops, marker, module, slot.with, chain);
    }
    rs::append_tokens(helper.items, fixed_tokens(fmt::format(
        "#[doc(hidden)] #[allow(non_camel_case_types)] pub type __FnrLoopSlots_{} = {};", u, chain)));
    std::string body;
    if (filled.slots.empty()) {
        body = fmt::format("{{ {} }}", loop_generic_call(loop, dispatch, "self", "&mut ()"));
    } else {
        // The first closure runs the loop with the slots; the second calls the loop method with
        // the empty list and does not go through the dispatch path, even when `dispatch` is set.
        body = fmt::format("{{ self.run_published_loop({}, |game, slots: &mut __FnrLoopSlots_{}| {}, |game| "
                           "game.{}(&mut ()), ) }}",
                           base::quoted_text(loop.name), u, loop_generic_call(loop, dispatch, "game", "slots"),
                           loop.generic);
    }
    helper.body = fixed_tokens(body);
    return helper;
}

}  // namespace varneth::mod_api_gen
