/*
 * Writes a small game crate to a temporary folder, collects the functions of one module from the
 * same text and asks about all cases in a single call. The expected texts are compared whole, so a
 * reworded refusal fails here too.
 */
#include "mod_api_gen/patch/replaceable.hpp"

#include <gtest/gtest.h>

#include "rust_syntax/syntax.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

std::string const k_checked_src = "crates/varneth-client/src/";

TEST(Replaceable, FirstReasonWins) {
    testing::TempRoot root;
    root.write("crates/varneth-client/Cargo.toml", "[package]\nname = \"varneth-client\"\n");
    root.write(k_checked_src + "lib.rs", "pub mod game;\n");
    // `visible` is defined in `game::macros`, which is not above `game::w`, yet `plain` may use
    // it; `#[macro_use]` is what brings it up into `game`.
    root.write(k_checked_src + "game.rs", "pub mod w;\n#[macro_use] mod macros;\n");
    root.write(k_checked_src + "game/macros.rs", "macro_rules! visible { () => {} }\n");
    root.write(k_checked_src + "other.rs", "macro_rules! elsewhere { () => {} }\n");
    // `generic` breaks two rules, with a type parameter in its signature and a `static` in its
    // body; the signature reason must win. `locals` has only the `static`, which shows that the
    // body check does run for methods.
    std::string const world =
        "pub struct W; pub struct G<T>(T);\n"
        "pub fn plain() { visible!(); }\n"
        "pub fn uses_elsewhere() { elsewhere!(); }\n"
        "pub fn lifetimes<'a>(x: &'a u8) -> &'a u8 { x }\n"
        "pub fn generic<T>(t: T) { static S: u8 = 0; }\n"
        "pub fn opaque(x: impl Sized) {}\n"
        "pub const fn constant() {}\n"
        "impl<T> G<T> { pub fn method(&self) {} }\n"
        "#[cfg(unix)] impl W { pub fn gated(&self) {} }\n"
        "impl W { pub fn walk<S>(&mut self, s: &mut S) {} pub fn locals(&self) { static Z: u8 = 0; } }\n";
    root.write(k_checked_src + "game/w.rs", world);
    auto context = open_game_source(root.path()).value();
    auto file = rust_syntax::parse_file("w.rs", world).value();
    FoundFunctions found;
    collect_function_candidates("varneth_client::game::w", rust_syntax::items_of(file->root()),
                                {"w.rs", "varneth_client::game::w", file->text()}, found);
    std::string const m = "varneth_client::game::w::";
    std::string const forbidden = "it is not replaceable: `const`, `async`, `unsafe`, `self` by value, `impl Trait` or "
                                  "`!` in its signature, `#[inline(always)]`, or compiled only under a `cfg`";
    // Expected only for `G::method`, whose type parameter sits on the `impl`; parameters on the
    // function itself already give the text above.
    std::string const generic = "it is generic over types or takes `impl Trait`: one copy can't stand for every instance";
    struct Case {
        std::string path;
        bool loop_entry;
        std::optional<std::string> why;
    };
    // `W::walk` is asked twice in the same batch, and only `loop_entry` differs, so the flag alone
    // must turn the refusal into acceptance.
    std::vector<Case> const cases{
        {"plain", false, std::nullopt},
        {"uses_elsewhere", false, "its body uses `elsewhere!`, a macro defined outside its module's path"},
        {"lifetimes", false, std::nullopt},
        {"generic", false, forbidden},
        {"opaque", false, forbidden},
        {"constant", false, forbidden},
        {"G::method", false, generic},
        {"W::gated", false, "its `impl` is compiled only under a `cfg`"},
        {"W::walk", false, forbidden},
        {"W::walk", true, std::nullopt},
        {"W::locals", false, "its body declares a `static`: a copy would have a second one"},
    };
    // All in one pass, as the functions pass asks: each answer is its own function's.
    std::vector<ReplaceableQuestion> questions;
    for (auto const& c : cases) {
        // The question holds a pointer into `found`, which must stay unchanged until the check
        // returns. `at` throws if a path was not collected, so a misspelt case can't pass
        // unnoticed.
        questions.push_back({&found.at(m + c.path).front(), c.loop_entry});
    }
    auto reasons = check_replaceable(context, questions);
    // Stops the test on a size mismatch, since the loop below indexes `cases` by the size of
    // `reasons`.
    ASSERT_EQ(reasons.size(), cases.size());
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(reasons[i], cases[i].why);
    }
}

}  // namespace
}  // namespace varneth::mod_api_gen
