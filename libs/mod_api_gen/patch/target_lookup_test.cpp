/*
 * Exercises the two lookup functions for what they accept and for the exact error text of what
 * they refuse. The index checks run on indexes built in memory, with no source on disk. The target
 * checks write one small Rust file under a temporary root, record its digest in the index and look
 * functions up by byte span. The last lookup follows a change to that file, with a context built
 * anew from the same index.
 */
#include "mod_api_gen/patch/target_lookup.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

std::string const k_lookup_file = "crates/varneth-client/src/game/w.rs";
// Two functions share the name `pair`, so a name alone can't pick one and the byte span has to
// decide. The second one's span is 26..57: its `#[cfg(windows)]` starts at byte 26, and the
// newline before `impl` is at byte 57.
std::string const k_lookup_world = "#[cfg(unix)]\nfn pair() {}\n#[cfg(windows)]\nfn pair() { 2 }\nimpl W { fn f(&self) {} }\n";

FunctionList index_of(testing::TempRoot& root) {
    root.write(k_lookup_file, k_lookup_world);
    FunctionList index;
    index.crates["varneth_client"].library = "varneth_client";
    // The digest is taken from the same string that was written, so file and index agree until a
    // test rewrites the file.
    index.crates["varneth_client"].modules["varneth_client::game::w"] = {
        {k_lookup_file, base::digest_hex(base::DigestKind::Sha256, k_lookup_world)}};
    return index;
}

TEST(TargetLookup, ChecksTheIndexBeforeUse) {
    struct Case {
        std::string crate, library, module, function_module, error;
    };
    // An empty error means the index is accepted. A keyword passes in its raw form, `r#match`, and
    // is refused bare, as in `varneth_client::mod`.
    std::vector<Case> const cases{
        {"varneth_client", "varneth_client", "varneth_client::w", "varneth_client::w", ""},
        {"varneth_client", "r#type", "varneth_client::r#match", "varneth_client::r#match", ""},
        {"varneth-client", "varneth_client", "varneth-client", "varneth-client",
         "functions.json: crate `varneth-client` or its library `varneth_client` is not a Rust name"},
        {"varneth_client", "_", "varneth_client", "varneth_client",
         "functions.json: crate `varneth_client` or its library `_` is not a Rust name"},
        {"varneth_client", "varneth_client", "varneth_client::", "varneth_client",
         "functions.json: `varneth_client::` is not a module path of crate `varneth_client`"},
        {"varneth_client", "varneth_client", "varneth_client::mod", "varneth_client",
         "functions.json: `varneth_client::mod` is not a module path of crate `varneth_client`"},
        {"varneth_client", "varneth_client", "other::world", "varneth_client",
         "functions.json: `other::world` is not a module path of crate `varneth_client`"},
        {"varneth_client", "varneth_client", "varneth_client::w", "varneth_client::x",
         "functions.json: function `varneth_client::x::f` is in `varneth_client::x`, which is not a module the index "
         "lists"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.module);
        FunctionList index;
        index.crates[c.crate].library = c.library;
        index.crates[c.crate].modules[c.module] = {};
        // The function's path text is the same in every row; only its module varies. The first row
        // puts `varneth_client::x::f` in `varneth_client::w` and passes, so the check goes by the
        // module field and not by the path.
        index.functions["varneth_client::x::f"].module = c.function_module;
        auto checked = check_function_index(index);
        if (c.error.empty()) {
            EXPECT_TRUE(checked) << checked.error();
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), c.error);
        }
    }
    // With no crates there are no listed modules, so even a lone function is refused.
    FunctionList empty;
    empty.functions["a::f"].module = "a";
    EXPECT_EQ(check_function_index(empty).error(),
              "functions.json: function `a::f` is in `a`, which is not a module the index lists");
}

TEST(TargetLookup, FindsTheFunctionAtItsRecordedBytes) {
    testing::TempRoot root;
    FunctionList index = index_of(root);
    auto second = k_lookup_world.find("#[cfg(windows)]");
    auto second_end = k_lookup_world.find("\nimpl");
    index.functions["varneth_client::game::w::pair"] = {"varneth_client::game::w", k_lookup_file, second, second_end, "", ""};
    // Bytes 0..5 of the file hold `#[cfg`, which is no function, so this entry has a readable file
    // and a matching digest but a wrong span.
    index.functions["varneth_client::game::w::W::f"] = {"varneth_client::game::w", k_lookup_file, 0, 5, "", ""};
    index.functions["varneth_client::game::w::outside"] = {"varneth_client::game::w", "./x.rs", 0, 5, "", ""};
    auto context = index_context(root.path(), index).value();

    auto found = find_target_function(index, context, "varneth_client::game::w::pair");
    ASSERT_TRUE(found) << found.error().why;
    // The recorded span starts at the attribute, while the node found starts at `fn`.
    EXPECT_EQ(found->function.node.text(), "fn pair() { 2 }");

    struct Case {
        std::string target, why;
    };
    // The second row asks for `W<T>::f` and the error names `W::f`: generic arguments are dropped
    // before the index is searched.
    std::vector<Case> const cases{
        {"varneth_client::game::w::gone", "no function `varneth_client::game::w::gone` in functions.json"},
        {"varneth_client::game::w::W<T>::f",
         k_lookup_file + " has no function `varneth_client::game::w::W::f` at bytes 0..5, where this game build's functions.json "
                  "has it"},
        {"varneth_client::game::w::outside", "functions.json names `./x.rs`, which is not a path inside the game's source"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.target);
        auto failed = find_target_function(index, context, c.target);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().code, MixinCode::Source);
        EXPECT_EQ(failed.error().why, c.why);
    }

    // A one-byte edit of the file: its digest no longer matches the index.
    root.write(k_lookup_file, k_lookup_world + " ");
    // The added space comes after the last function, so the span of `pair` still fits and the
    // digest alone can tell the files apart.
    auto fresh = index_context(root.path(), index).value();
    EXPECT_EQ(find_target_function(index, fresh, "varneth_client::game::w::pair").error().why,
              (root.path() / k_lookup_file).string() + " differs from this game build's functions.json: the source is not the build's");
}

}  // namespace
}  // namespace varneth::mod_api_gen
