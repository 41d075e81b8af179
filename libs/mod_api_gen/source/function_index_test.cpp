/*
 * Runs the index builder on a small Cargo workspace written to a temporary folder and checks what
 * it lists, refuses and leaves out. The fixture source holds one item for each path or signature
 * case, so the expectations can be worked out from its text. One test swaps single files of that
 * workspace to provoke failures and compares the whole error text. The last test needs no files:
 * it fills a list by hand and settles it against a set of slots and a set of loop functions.
 */
#include "mod_api_gen/source/function_index.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

// Ends in a slash, so file paths are made by plain concatenation.
std::string const k_client = "crates/varneth-client/";
std::string const k_geom = "crates/varneth-client/src/game/geom.rs";
// Spans and digests below are computed from this text, so it may be edited, but the searched
// pieces "/// Moves" and the first "{}" after it must still frame `step`. The two `native`
// functions share one path, and so do the two `name` methods, because the path of an impl drops
// the type arguments: `Wrapper<u8>` and `Wrapper<u16>` both give `Wrapper::name`.
std::string const k_geom_text =
    "use std::fmt;\n"
    "pub struct Point;\n"
    "/// Moves one step.\n"
    "pub fn step() {}\n"
    "#[cfg(unix)]\npub fn native() {}\n"
    "#[cfg(windows)]\npub fn native() {}\n"
    "pub struct Wrapper<T>(T);\n"
    "impl Wrapper<u8> { pub fn name(&self) {} }\n"
    "impl Wrapper<u16> { pub fn name(&self) {} }\n"
    "impl fmt::Display for Point { fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result { Ok(()) } }\n"
    "pub mod inner { pub fn deep() {} }\n"
    "#[cfg(test)]\nmod tests { pub fn hidden() {} }\n"
    "pub fn generic<T>(t: T) {}\n"
    "pub fn borrow<'a>(p: &'a Point) -> &'a Point { p }\n";

std::string sha(std::string_view bytes) { return base::digest_hex(base::DigestKind::Sha256, bytes); }

// Three crates and one folder without a manifest. The game crate needs no markers, `varneth-core`
// has one marked and one unmarked function, and `varneth-extra` has none marked. Tests that need a
// broken workspace overwrite a file after this call.
void write_workspace(testing::TempRoot& root) {
    root.write(k_client + "Cargo.toml", "[package]\nname = \"varneth-client\"\n");
    root.write(k_client + "src/lib.rs", "pub mod game;\n");
    root.write(k_client + "src/game.rs", "pub mod geom;\n");
    root.write(k_geom, k_geom_text);
    // The library name differs from the package name on purpose, to tell apart the key of the
    // crate and its `library` field.
    root.write("crates/varneth-core/Cargo.toml", "[package]\nname = \"varneth-core\"\n[lib]\nname = \"core_lib\"\n");
    root.write("crates/varneth-core/src/lib.rs",
               "#[varneth_mod_api_macros::replaceable]\npub fn hook() {}\npub fn unmarked() {}\n");
    root.write("crates/varneth-extra/Cargo.toml", "[package]\nname = \"varneth-extra\"\n");
    root.write("crates/varneth-extra/src/lib.rs", "pub fn plain() {}\n");
    root.write("crates/notes/README", "not a crate\n");
}

// Keys come out in map order, which is sorted for the maps used here, so tests can compare against
// a sorted literal and notice extra entries as well as lost ones.
std::vector<std::string> keys_of(auto const& map) {
    std::vector<std::string> keys;
    for (auto const& [key, value] : map) {
        keys.push_back(key);
    }
    return keys;
}

TEST(FunctionIndexBuild, ListsRefusesAndDropsFunctions) {
    testing::TempRoot root;
    write_workspace(root);
    auto list = build_function_index(root.path(), {});
    ASSERT_TRUE(list) << list.error();

    // Every crate folder is listed; only the game crate and marked crates with modules.
    EXPECT_EQ(keys_of(list->crates), (std::vector<std::string>{"varneth_client", "varneth_core", "varneth_extra"}));
    // The crate is keyed `varneth_core`, with the dash turned into an underscore, while `library`
    // follows the `[lib]` name.
    EXPECT_EQ(list->crates["varneth_core"].library, "core_lib");
    EXPECT_EQ(list->crates["varneth_extra"].library, "varneth_extra");
    // Without a marked function the crate is still listed, but no module files are recorded for
    // it.
    EXPECT_TRUE(list->crates["varneth_extra"].modules.empty());
    EXPECT_EQ(list->crates["varneth_client"].modules["varneth_client::game::geom"],
              (std::vector<ModuleFile>{{k_geom, sha(k_geom_text)}}));

    std::string const m = "varneth_client::game::geom::";
    // The doc comment opens the span; the inline module keeps the file's module path.
    std::size_t step_start = k_geom_text.find("/// Moves");
    // The end is exclusive, hence the 2 for the braces. With the text above, `step` starts at byte
    // 32 (14 for the `use` line, 18 for `Point`) and ends at 68 (20 for the doc line, 16 for the
    // function).
    std::size_t step_end = k_geom_text.find("{}", step_start) + 2;
    Function const& step = list->functions.at(m + "step");
    EXPECT_EQ(step.module, "varneth_client::game::geom");
    EXPECT_EQ(step.file, k_geom);
    EXPECT_EQ(step.start, step_start);
    EXPECT_EQ(step.end, step_end);
    EXPECT_EQ(step.sha256, sha(k_geom_text.substr(step_start, step_end - step_start)));
    // The hashed signature leaves out `pub` and the body and has spaces between tokens, so the
    // spacing in the source has no effect on it.
    EXPECT_EQ(step.signature_hash, sha("fn step ()"));
    // Hashed as the game's syntax library prints the signature.
    EXPECT_EQ(list->functions.at(m + "borrow").signature_hash, sha("fn borrow < 'a > (p : & 'a Point) -> & 'a Point"));
    EXPECT_EQ(list->functions.at(m + "inner::deep").module, "varneth_client::game::geom");
    EXPECT_TRUE(list->functions.contains("varneth_core::hook"));

    // One reason text serves both a cfg-gated pair and two impls whose paths fall together.
    std::string const ambiguous = "several functions have this path (a cfg-gated pair, for one)";
    EXPECT_EQ(list->refused.at(m + "native"), (Refused{MixinCode::TargetAmbiguous, ambiguous}));
    EXPECT_EQ(list->refused.at(m + "Wrapper::name"), (Refused{MixinCode::TargetAmbiguous, ambiguous}));
    EXPECT_EQ(list->refused.at(m + "generic").code, MixinCode::NotReplaceable);

    // The trait method is decided under its qualified path, whichever way.
    std::string const fmt = m + "<Point as Display>::fmt";
    EXPECT_TRUE(list->functions.contains(fmt) || list->refused.contains(fmt));
    // Test modules and unmarked functions of other crates leave no trace.
    for (auto const& gone : {m + "tests::hidden", std::string("varneth_core::unmarked"), std::string("varneth_extra::plain")}) {
        EXPECT_FALSE(list->functions.contains(gone) || list->refused.contains(gone)) << gone;
    }
    // Building the index leaves this set empty.
    EXPECT_TRUE(list->staged_exports.empty());

    // A published loop's function keeps its generics.
    auto with_loop = build_function_index(root.path(), {m + "generic"});
    ASSERT_TRUE(with_loop) << with_loop.error();
    EXPECT_TRUE(with_loop->functions.contains(m + "generic"));
}

TEST(FunctionIndexBuild, EndsTheRunAtTheFirstFault) {
    struct Case {
        std::string file, text, error;
    };
    std::string const marker = "#[varneth_mod_api_macros::replaceable]";
    // The first case keeps the marked `hook` but takes the package name from the manifest, so the
    // crate can't be passed over. The other two put the marker on trait methods: twice under one
    // path, then once on a single implementation. In a marked crate these end the run, where the
    // same clash in the game crate is just a refusal.
    std::vector<Case> const cases{
        {"crates/varneth-core/Cargo.toml", "[package]\nversion = \"1.0.0\"\n",
         "varneth_core: it has " + marker + " functions, but its sources can't be read"},
        {"crates/varneth-core/src/lib.rs",
         "pub struct A; pub trait T { fn go(&self); }\n"
         "impl T for A { #[varneth_mod_api_macros::replaceable] fn go(&self) {} }\n"
         "impl T for A { #[varneth_mod_api_macros::replaceable] fn go(&self) {} }\n",
         marker + " on varneth_core::<A as T>::go: several implementations share this replacement target"},
        {"crates/varneth-core/src/lib.rs",
         "pub struct A; pub trait T { fn go(&self); }\n"
         "impl T for A { #[varneth_mod_api_macros::replaceable] fn go(&self) {} }\n",
         marker + " on varneth_core::<A as T>::go: its trait implementation has no replacement installer (foreign "
                  "trait)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.error);
        testing::TempRoot root;
        write_workspace(root);
        // Must follow write_workspace, which would otherwise put the sound file back over the
        // faulty one.
        root.write(c.file, c.text);
        auto list = build_function_index(root.path(), {});
        ASSERT_FALSE(list);
        EXPECT_EQ(list.error(), c.error);
    }
}

TEST(FunctionIndexBuild, SettlesSlotlessFunctions) {
    FunctionList list;
    for (auto const* path : {"m::slotted", "m::looped", "m::bare"}) {
        // The values are placeholders given in field order: module, file, start, end, signature
        // hash, digest. Settling goes by the path alone.
        list.functions[path] = Function{"m", "m.rs", 0, 1, "s", "h"};
    }
    // One path has a slot, one is a loop function without a slot, and one is neither, so only
    // `m::bare` may move.
    demote_slotless_functions(list, {"m::slotted"}, {"m::looped"});
    EXPECT_EQ(keys_of(list.functions), (std::vector<std::string>{"m::looped", "m::slotted"}));
    EXPECT_EQ(list.refused.at("m::bare"),
              (Refused{MixinCode::NotReplaceable, "the game build gives it no replacement slot"}));
}

}  // namespace
}  // namespace varneth::mod_api_gen
