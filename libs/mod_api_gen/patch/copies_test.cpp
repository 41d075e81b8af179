/*
 * Runs copy_target on one small indexed crate and checks the printed copy, its record and its
 * refusal. The cases share one context and one tree, so each successful copy is appended to the
 * same mirror module and the newest is its last item. The order of the calls therefore matters to
 * the checks. The loop rows are there to show which copies need a helper's source and which do
 * not.
 */
#include "mod_api_gen/patch/copies.hpp"

#include <gtest/gtest.h>

#include "support/source_index_fixture.hpp"
#include "rust_syntax/syntax.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

TEST(TargetCopies, NamesAttributesAndLoopHelpers) {
    testing::TempRoot root;
    root.write("crates/varneth-client/Cargo.toml", "[package]\nname = \"varneth-client\"\n");
    root.write("crates/varneth-client/src/lib.rs", "pub mod game;\n");
    root.write("crates/varneth-client/src/game.rs", "pub mod world;\n");
    root.write("crates/varneth-client/src/game/world.rs",
               "pub struct World;\n"
               "/// Kept.\n#[inline]\n#[cfg(test)]\n#[must_use]\n#[allow(dead_code)]\npub fn marked() {}\n"
               "impl crate::game::world::World { pub fn long(&self) {} }\n"
               "impl World { pub fn tick(&mut self) { self.run(&mut ()) } pub fn run<S>(&mut self, s: &mut S) {}\n"
               "  pub fn step<S: Default>(&mut self) -> Vec<S> { let a = S::default(); let b: S::Item; "
               "let c = <S as Default>::default(); ::S::x(); S::<X>::x(); crate::S; U::x(); let d = S; vec![] } }\n");
    auto index = fixture::index_of_source(root.path());
    auto context = index_context(root.path(), index).value();
    MirrorTree tree;
    // Both helper sources, `fn (`, do not parse on purpose. Copying the loop methods `run` and
    // `step` still succeeds, because they need the slot list's name and not the helper; copying
    // the entry `tick` has to parse the helper and fails.
    std::vector<FilledLoop> loops{
        {{"tick", "varneth_client::game::world::World::tick", "run", "Slot", "client"}, {{"m", "r", "fn (", "X"}}},
        {{"frame", "varneth_client::game::world::World::frame", "step", "Slot", "client"}, {{"m", "r", "fn (", "X"}}}};
    std::set<std::string> none;
    // CopyRequest holds references, so the string made from the literal has to live until
    // copy_target returns, which it does within this one expression.
    auto copy = [&](std::string const& target) {
        return copy_target(context, tree, {target, "varneth_patched", index, loops, none});
    };

    auto marked = copy("varneth_client::game::world::marked");
    ASSERT_TRUE(marked) << marked.error().why;
    // This reference is taken once and read after each later copy, so `items.back()` below means
    // the copy made last.
    auto const& node = tree["varneth_client"].children["game"].children["world"];
    // Only doc, cfg, allow, expect and warn travel with a copy.
    EXPECT_TRUE(rust_syntax::print(node.items.back())
                    .starts_with("# [doc = \" Kept.\"] # [cfg (test)] # [allow (dead_code)] pub fn marked () { }"))
        << rust_syntax::print(node.items.back());

    // The impl names its type by a full path, so the target repeats that path after the module's
    // own. In the trait's name the separators become underscores: `crate::game::world::World` and
    // `long` give `__Fnr_crate_game_world_World_long`.
    auto written_long = copy("varneth_client::game::world::crate::game::world::World::long");
    ASSERT_TRUE(written_long) << written_long.error().why;
    EXPECT_EQ(written_long->copy_path,
              "varneth_patched::game::world::<crate::game::world::World as __Fnr_crate_game_world_World_long>::long");
    EXPECT_EQ(written_long->install_call, "varneth_patched::game::world::__fnr_install_crate_game_world_World_long()");

    // A loop method: its type parameter becomes the loop's slot list, and it has no installer.
    auto method = copy("varneth_client::game::world::World::run");
    ASSERT_TRUE(method) << method.error().why;
    EXPECT_EQ(method->install_call, std::nullopt);
    EXPECT_NE(rust_syntax::print(node.items.back()).find("fn run (& mut self , s : & mut __FnrLoopSlots_tick) { }"), std::string::npos)
        << rust_syntax::print(node.items.back());

    // The slot list stands for the type parameter as a type and in paths through it;
    // a path that doesn't go through the parameter stays.
    auto through = copy("varneth_client::game::world::World::step");
    ASSERT_TRUE(through) << through.error().why;
    auto step = rust_syntax::print(node.items.back());
    for (auto const* text :
         {"fn step (& mut self) -> Vec < __FnrLoopSlots_frame > {", "< __FnrLoopSlots_frame > :: default ()",
          "< __FnrLoopSlots_frame > :: Item", "< __FnrLoopSlots_frame as Default > :: default ()", ":: S :: x",
          "S :: < X > :: x", "crate :: S", "U :: x", "let d = S ;"}) {
        EXPECT_NE(step.find(text), std::string::npos) << text << "\n" << step;
    }

    // `tick` is the loop's entry, so its helper is built and the parse error comes back under the
    // row's name, `m:r`.
    auto helper = copy("varneth_client::game::world::World::tick");
    ASSERT_FALSE(helper);
    EXPECT_EQ(helper.error().code, MixinCode::LoopHelper);
    EXPECT_TRUE(helper.error().why.starts_with("m:r: its helper: ")) << helper.error().why;
    // The refused entry adds no copy.
    EXPECT_EQ(node.defined_names.count("__Fnr_World_tick"), 0u);
}

}  // namespace
}  // namespace varneth::mod_api_gen
