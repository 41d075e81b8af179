/*
 * Answers a batch of questions in three passes over vectors that share one index: a threaded look
 * at each signature, a sequential look at the module, crate and `impl` around it, then a threaded
 * scan of each body. A function refused in one pass skips the later ones, so its answer is the
 * first reason met. The middle pass alone touches the context, and it hands the body pass the
 * macros that function may not use.
 */
#include "mod_api_gen/patch/replaceable.hpp"

#include <fmt/core.h>

#include "mod_api_gen/eligibility.hpp"
#include "mod_api_gen/patch/body_copy.hpp"
#include "mod_api_gen/trait_owners.hpp"
#include "mod_api_gen/walkers.hpp"
#include "mod_api_gen/work_threads.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;

namespace {

bool has_non_lifetime_generics(Node owner) {
    Node generics = owner ? owner.field("type_parameters") : Node();
    if (!generics) {
        return false;
    }
    for (Node parameter : generics.named_children()) {
        std::string_view kind = parameter.kind();
        if (kind != "lifetime_parameter" && kind != "lifetime" && kind != "attribute_item" && kind != "line_comment" &&
            kind != "block_comment") {
            return true;
        }
    }
    return false;
}

// The names of the `macro_rules!` definitions among the items; a macro item without a
// name is passed over.
std::set<std::string> macro_definition_names(std::vector<rs::Item> const& macros) {
    std::set<std::string> names;
    for (auto const& definition : macros) {
        if (Node name = definition.node.field("name")) {
            names.emplace(name.text());
        }
    }
    return names;
}

// Collects the definitions of the module and of each module above it: for `a::b::c` the prefix
// grows through `a`, `a::b` and `a::b::c`. The result is kept per module, so later functions of
// the same module cost one lookup.
std::set<std::string> const& macros_in_scope(GeneratorContext& context, std::string const& module) {
    if (auto found = context.macros_in_scope.find(module); found != context.macros_in_scope.end()) {
        return found->second;
    }
    std::set<std::string> names;
    std::string prefix;
    std::string_view rest = module;
    while (true) {
        auto cut = rest.find("::");
        prefix += (prefix.empty() ? "" : "::") + std::string(rest.substr(0, cut));
        names.merge(macro_definition_names(module_macro_definitions(context, prefix)));
        // The last piece must leave the loop here: `cut + 2` on npos would wrap around to 1 and
        // the loop would go on with a cut-off name.
        if (cut == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(cut + 2);
    }
    return context.macros_in_scope.emplace(module, std::move(names)).first->second;
}

struct ContextVerdict {
    std::optional<std::string> refusal;
    std::set<std::string> restricted_macros;  // unexported macros not in the module's scope
};

// A loop entry passes both generics checks, so `walk<S>` is refused when asked plainly and
// accepted as a loop entry. The exclusion check comes first and sees the function's own
// parameters, which leaves the second text to cases such as a plain method inside `impl<T> G<T>`.
std::optional<std::string> signature_refusal(FoundFunction const& function, bool loop_entry) {
    rs::Item item = rs::item_of(function.node);
    if (function_exclusion_reason(item, loop_entry ? OwnGenerics::Ignore : OwnGenerics::Count)) {
        return "it is not replaceable: `const`, `async`, `unsafe`, `self` by value, `impl Trait` or `!` in its "
               "signature, `#[inline(always)]`, or compiled only under a `cfg`";
    }
    if (!loop_entry && (has_non_lifetime_generics(function.node) || has_non_lifetime_generics(function.impl_block))) {
        return "it is generic over types or takes `impl Trait`: one copy can't stand for every instance";
    }
    return std::nullopt;
}

// Reads and fills caches in the context without a lock, so it must stay on the context's thread.
// The macro set is filled before any refusal, but matters only when there is none.
ContextVerdict context_refusal(GeneratorContext& context, FoundFunction const& function) {
    ContextVerdict verdict;
    auto const& in_scope = macros_in_scope(context, function.module);
    for (auto const& name : context.unexported_macros) {
        if (!in_scope.contains(name)) {
            verdict.restricted_macros.insert(name);
        }
    }
    if (function.impl_block) {
        if (Node trait = function.impl_block.field("trait")) {
            if (names_associated_constant(function.node, trait)) {
                verdict.refusal = "its signature names a trait-associated constant through Self";
                return verdict;
            }
            auto items = module_items(context, function.module);
            if (!items) {
                verdict.refusal = items.error();
                return verdict;
            }
            auto outside = outside_import_names((*items)->items);
            // `a::b::c` gives `a`; a path without `::` is the crate root and is taken whole, since
            // find then returns npos.
            std::string crate = function.module.substr(0, function.module.find("::"));
            // Loaded at the first trait impl that gets this far and reused afterwards. A failure
            // isn't stored, so the next such function tries again.
            if (!context.game_crate_facts) {
                auto traits = workspace_trait_names(context.game_root);
                if (!traits) {
                    verdict.refusal = traits.error();
                    return verdict;
                }
                context.game_crate_facts = std::move(*traits);
            }
            auto record = crate_record(context, crate);
            if (!record) {
                verdict.refusal = record.error();
                return verdict;
            }
            verdict.refusal = trait_impl_refusal(function.module, function.impl_block, *context.game_crate_facts,
                                                 **record, outside);
            if (verdict.refusal) {
                return verdict;
            }
        }
        // The signature check is given only the function's own item, so a `cfg` on the block
        // around it has to be caught here, for inherent and trait impls alike.
        for (auto const& attribute : rs::item_of(function.impl_block).attributes) {
            if (attribute.single_identifier() == "cfg") {
                verdict.refusal = "its `impl` is compiled only under a `cfg`";
                return verdict;
            }
        }
    }
    return verdict;
}

// A function without a body has nothing to copy and gets no refusal here.
std::optional<std::string> body_refusal(FoundFunction const& function, std::set<std::string> const& restricted_macros) {
    if (Node body = function.node.field("body")) {
        return body_copy_refusal(body, &restricted_macros);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::optional<std::string>> check_replaceable(GeneratorContext& context,
                                                          std::span<ReplaceableQuestion const> questions) {
    std::vector<std::optional<std::string>> reasons(questions.size());
    std::vector<std::set<std::string>> restricted(questions.size());
    // `std::vector<bool>` packs its flags into shared words, so writes to different elements from
    // several threads would race. It is written in the sequential loop alone and only read by the
    // last pass.
    std::vector<bool> body(questions.size(), false);
    auto threads = work_threads_for(questions.size(), 64);
    // Each index writes its own element of `reasons`, so the threads need no lock.
    for_each_index(questions.size(), threads, [&](std::size_t i) {
        reasons[i] = signature_refusal(*questions[i].function, questions[i].loop_entry);
    });
    for (std::size_t i = 0; i < questions.size(); ++i) {
        if (!reasons[i]) {
            auto verdict = context_refusal(context, *questions[i].function);
            reasons[i] = std::move(verdict.refusal);
            restricted[i] = std::move(verdict.restricted_macros);
            body[i] = !reasons[i];
        }
    }
    // Only entries still without a reason have their flag set, so an earlier reason is never
    // overwritten.
    for_each_index(questions.size(), threads, [&](std::size_t i) {
        if (body[i]) {
            reasons[i] = body_refusal(*questions[i].function, restricted[i]);
        }
    });
    return reasons;
}

}  // namespace varneth::mod_api_gen
