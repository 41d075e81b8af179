/*
 * Runs the loop finder on small game crates written to a temporary folder and compares the records
 * or the exact error text. `write_game` lays out the crate, and `world_with` builds the source of
 * its one `impl` from an attribute, an entry body and a loop method. The three shared constants
 * together form a loop that is accepted, so each refused row changes just one of them and its
 * reason can come from nothing else.
 */
#include "mod_api_gen/loops/published_loops.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

std::string const k_client = "crates/varneth-client/";

// A game crate whose `game` module has the one child `w` with the given text.
void write_game(testing::TempRoot& root, std::string const& world) {
    root.write(k_client + "Cargo.toml", "[package]\nname = \"varneth-client\"\n");
    root.write(k_client + "src/lib.rs", "pub mod game;\n");
    root.write(k_client + "src/game.rs", "pub mod w;\n");
    root.write(k_client + "src/game/w.rs", world);
}

// The entry is named `tick` and sits directly below the attribute, which therefore marks it. The
// loop method follows in the same `impl`, where the finder looks for it.
std::string world_with(std::string const& attribute, std::string const& entry_body, std::string const& loop) {
    return "pub struct W<'a>(&'a u8);\nimpl<'a> W<'a> {\n    " + attribute + "\n    pub fn tick(&mut self) " +
           entry_body + "\n    " + loop + "\n}\n";
}

std::string const k_attribute = "#[varneth_loop(name = \"tick\", side = \"client\")]";
std::string const k_body = "{ self.run(&mut ()) }";
std::string const k_loop = "fn run<S: Slot>(&mut self, slots: &mut S) { slots.go(); }";

TEST(PublishedLoops, FindsAndDescribesALoop) {
    testing::TempRoot root;
    // Packs the accepted variations into one case: a qualified marker path, `side` ahead of
    // `name`, an unknown key, a trailing comma and a second `name`, which loses to the first. The
    // lifetime and const parameters do not count against the single type parameter.
    write_game(root, world_with("#[crate::varneth_loop(side = \"server\", name = \"a\", name = \"b\", x = 1,)]",
                                k_body, "fn run<'x, S: for<'b> Slot<'b>, const N: usize>(&mut self, s: &mut S) {}"));
    auto loops = find_published_loops(root.path());
    ASSERT_TRUE(loops) << loops.error();
    ASSERT_EQ(loops->size(), 1u);
    // The bound loses its space on the way: `for<'b> Slot<'b>` is stored as `for<'b>Slot<'b>`.
    EXPECT_EQ((*loops)[0], (PublishedLoop{"a", "varneth_client::game::w::W<'a>::tick", "run", "for<'b>Slot<'b>", "server"}));
    EXPECT_EQ(parse_loop_entry_path((*loops)[0]), "varneth_client::game::w::W<'a>::run");
}

TEST(PublishedLoops, RefusesEntriesThatBreakTheRules) {
    // The label in an error is module and method without the type, unlike the entry path of a
    // record.
    std::string const head = "#[varneth_loop] on varneth_client::game::w::tick: ";
    struct Case {
        std::string attribute, body, loop, reason;
    };
    // The rows follow the order of the checks only loosely; what matters is that the two fields
    // left at their constants would pass.
    std::vector<Case> const cases{
        {"#[varneth_loop(name = \"tick\")]", k_body, k_loop, "no side"},
        {"#[varneth_loop(side = \"client\")]", k_body, k_loop, "no name"},
        {"#[varneth_loop(name = 1, side = \"client\")]", k_body, k_loop, "no name"},
        {"#[varneth_loop]", k_body, k_loop, "expected attribute arguments in parentheses: #[varneth_loop(...)]"},
        {k_attribute, "{ self.run(&mut ()); }", k_loop, "its body must be one call, `self.<loop>(&mut ())`"},
        {k_attribute, "{ { self.run(&mut ()) } }", k_loop, "its body must be one call, `self.<loop>(&mut ())`"},
        {k_attribute, "{ self.run(&()) }", k_loop, "its body must be one call, `self.<loop>(&mut ())`"},
        {k_attribute, "{ self.run(&mut (), 1) }", k_loop, "its body must be one call, `self.<loop>(&mut ())`"},
        {k_attribute, "{ Self::run(self, &mut ()) }", k_loop, "its body must be one call, `self.<loop>(&mut ())`"},
        {k_attribute, "{ self.walk(&mut ()) }", k_loop, "no method `walk` in its `impl`"},
        {k_attribute, k_body, "fn run<S: Slot + Send>(&mut self, s: &mut S) {}", "`run` must be generic over its slot alone"},
        {k_attribute, k_body, "fn run<S: Slot, T: Slot>(&mut self, s: &mut S) {}", "`run` must be generic over its slot alone"},
        {k_attribute, k_body, "fn run(&mut self) {}", "`run` must be generic over its slot alone"},
        {k_attribute, k_body, "fn run<S: Slot>(&mut self, s: &mut S) { let f = || other.tick(); }",
         "`run` calls the entry again"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.attribute + " " + c.body + " " + c.loop);
        // A new folder for each row, so no row sees files of the one before.
        testing::TempRoot root;
        write_game(root, world_with(c.attribute, c.body, c.loop));
        auto loops = find_published_loops(root.path());
        // Asserted rather than expected, because the next line reads an error that a success does
        // not have.
        ASSERT_FALSE(loops);
        EXPECT_EQ(loops.error(), head + c.reason);
    }
}

TEST(PublishedLoops, WhatTheSearchSkipsAndWhatEndsIt) {
    {
        // A call of the entry's name inside a macro is not seen; a mark in a comment finds nothing.
        testing::TempRoot root;
        // The loop method would be refused for calling `tick` if the call stood outside `log!`.
        // `free` follows the comment that mentions the marker and still does not count, so one
        // loop is found.
        write_game(root, world_with(k_attribute, k_body,
                                    "fn run<S: Slot>(&mut self, s: &mut S) { log!(self.tick()); }") +
                             "// varneth_loop\nfn free() {}\n");
        auto loops = find_published_loops(root.path());
        ASSERT_TRUE(loops) << loops.error();
        EXPECT_EQ(loops->size(), 1u);
    }
    {
        testing::TempRoot root;
        // Without the marker's word the file is skipped before parsing, and finding no loop is a
        // success with an empty list.
        write_game(root, "fn tick() {}\n");
        EXPECT_EQ(find_published_loops(root.path()).value(), std::vector<PublishedLoop>{});
    }
    {
        testing::TempRoot root;
        // Attribute, body and loop method are all acceptable here, so the trait alone causes the
        // refusal.
        write_game(root, "struct W;\nimpl Tick for W {\n    " + k_attribute + "\n    fn tick(&mut self) " + k_body +
                             "\n    " + k_loop + "\n}\n");
        EXPECT_EQ(find_published_loops(root.path()).error(),
                  "#[varneth_loop] on varneth_client::game::w::tick: an entry is an inherent method");
    }
    {
        testing::TempRoot root;
        write_game(root, world_with(k_attribute, k_body, k_loop));
        // Replaces the module list so that both `w` and `z` are walked. Each entry passes by
        // itself and the types differ; the clash is in the published name, seen only after all
        // modules are read.
        root.write(k_client + "src/game.rs", "pub mod w;\npub mod z;\n");
        root.write(k_client + "src/game/z.rs", "struct Z;\nimpl Z {\n    " + k_attribute + "\n    fn tick(&mut self) " +
                                                   k_body + "\n    " + k_loop + "\n}\n");
        EXPECT_EQ(find_published_loops(root.path()).error(), "two functions publish the loop tick");
    }
}

}  // namespace
}  // namespace varneth::mod_api_gen
