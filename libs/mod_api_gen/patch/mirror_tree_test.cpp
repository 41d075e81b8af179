/*
 * Runs the mirror tree, along with the loop helpers, the reach scan and the path and `use` tree
 * functions it works with, on small pieces of Rust and compares what comes out. Tests that need
 * game source write a crate into a temporary root and open a context on it; where the set of
 * modules has to change, they write the files and open it again. Expected code has a space between
 * most tokens because it is compared as rs::print writes it, not as it was laid out in the source.
 */
#include "mod_api_gen/patch/mirror_tree.hpp"

#include <gtest/gtest.h>

#include "mod_api_gen/patch/loop_helpers.hpp"
#include "mod_api_gen/patch/names.hpp"
#include "mod_api_gen/patch/reach/reach.hpp"
#include "rust_syntax/syntax.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

namespace rs = rust_syntax;

std::string const k_tree_src = "crates/varneth-client/src/";

// Builds the smallest crate with the modules `game` and `game::world`. The text passed as `game`
// must itself declare `world`, since lib.rs declares just `game`. The root has to outlive the
// context, because sources are read from it later.
GeneratorContext tree_context(testing::TempRoot& root, std::string const& game, std::string const& world) {
    root.write("crates/varneth-client/Cargo.toml", "[package]\nname = \"varneth-client\"\n");
    root.write(k_tree_src + "lib.rs", "pub mod game;\n");
    root.write(k_tree_src + "game.rs", game);
    root.write(k_tree_src + "game/world.rs", world);
    return open_game_source(root.path()).value();
}

TEST(MirrorTree, PlacesNamesAndFlattens) {
    MirrorTree tree;
    // The path is asked for twice and must lead to one node, so both items end up in it. The bare
    // crate path below stands for the root node, which keeps its single item.
    node_at_module_path(tree, "varneth_client::world::chunk", "varneth_client").items.push_back({rs::ident("a")});
    node_at_module_path(tree, "varneth_client::world::chunk", "varneth_client").items.push_back({rs::ident("b")});
    node_at_module_path(tree, "varneth_client", "varneth_client").items.push_back({rs::ident("root")});
    EXPECT_EQ(tree["varneth_client"].children["world"].children["chunk"].items.size(), 2u);
    EXPECT_EQ(tree["varneth_client"].items.size(), 1u);

    struct Case {
        std::string crate, mirror;
    };
    // The last two rows pin the edges of the prefix rule: a repeated `varneth_` is removed
    // completely, and a name made of nothing but the prefix leaves an empty suffix.
    for (auto const& c : std::vector<Case>{{"varneth_client", "varneth_patched"}, {"varneth_core", "varneth_patched_core"},
                                           {"other_lib", "varneth_patched_other_lib"},
                                           {"varneth_varneth_x", "varneth_patched_x"}, {"varneth_", "varneth_patched_"}}) {
        EXPECT_EQ(mirror_crate_name("varneth_patched", c.crate), c.mirror);
    }

    MirrorModule node;
    node.items = {{rs::ident("A")}, {rs::ident("B")}};
    // `b` is filled before `a`, yet `D` is expected before `C`: children come out in name order,
    // not in the order of insertion.
    node.children["b"].items = {{rs::ident("C")}};
    node.children["a"].items = {{rs::ident("D")}};
    EXPECT_EQ(rs::print(flatten_mirror_module(node)), "A B D C");

    std::set<std::string> names;
    collect_identifiers(rs::lex("fn f(x: Vec<u8>) { g!(y) }").value(), names);
    // The keyword `fn` is in the set, and so are the macro's name `g` and its argument `y`.
    // Punctuation is not.
    EXPECT_EQ(names, (std::set<std::string>{"Vec", "f", "fn", "g", "u8", "x", "y"}));
    EXPECT_EQ(sanitize_identifier("loop tick-2"), "loop_tick_2");
    // The letter takes two bytes in UTF-8 but must give one underscore.
    EXPECT_EQ(sanitize_identifier("é"), "_");
}

TEST(MirrorTree, UseTreeNames) {
    // `from_crate` holds the names directly below `crate`, `roots` the first names that paths
    // start from, other crates included, and `bound` the names the item brings into its module, in
    // source order.
    struct Case {
        std::string use;
        std::set<std::string> from_crate, roots;
        std::vector<std::string> bound;
    };
    // In `use crate::{a, b::c, d as e}` the crate root must supply `a`, `b` and `d`, while the
    // module gains `a`, `c` and `e`. A glob yields nothing in the three columns, and `super` or
    // `self` gives no root name.
    std::vector<Case> const cases{
        {"use crate::net::Packet;", {"net"}, {"net"}, {"Packet"}},
        {"use crate::{a, b::c, d as e};", {"a", "b", "d"}, {"a", "b", "d"}, {"a", "c", "e"}},
        {"use crate::*;", {}, {}, {}},
        {"use std::fmt;", {}, {"std"}, {"fmt"}},
        {"use {crate::a, std::b};", {"a"}, {"a", "std"}, {"a", "b"}},
        {"use crate::a::b as c;", {"a"}, {"a"}, {"c"}},
        {"use super::x;", {}, {}, {"x"}},
        {"use self::y;", {}, {}, {"y"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.use);
        auto item = rs::parse_item(c.use).value();
        auto tree = rs::use_item_of(item.node).tree;
        std::set<std::string> from_crate;
        crate_use_names(tree, false, from_crate);
        std::set<std::string> roots;
        use_tree_root_names(tree, roots);
        EXPECT_EQ(from_crate, c.from_crate);
        EXPECT_EQ(roots, c.roots);
        EXPECT_EQ(use_tree_bound_names(tree), c.bound);
    }
}

TEST(MirrorTree, ModulePathsResolve) {
    testing::TempRoot root;
    auto context = tree_context(root, "pub mod world;\npub mod x;\n", "mod inner { mod deeper {} }\n");
    root.write(k_tree_src + "game/x.rs", "");
    // `x.rs` did not exist when the context was first opened, so it is opened again before
    // `game::x` is looked up.
    context = open_game_source(root.path()).value();
    std::string const world = "varneth_client::game::world";
    struct Case {
        std::vector<std::string> segments;
        std::optional<std::string> module;
    };
    // Paths start from `world`, and an empty one is `world` itself. Two `super` reach the crate
    // root, so four lead out of the crate and give nothing. `self` is accepted at the front, also
    // before `super`, but not after `inner`.
    std::vector<Case> const cases{
        {{}, world},
        {{"self"}, world},
        {{"crate"}, "varneth_client"},
        {{"super", "x"}, "varneth_client::game::x"},
        {{"super", "super", "super", "super"}, std::nullopt},
        {{"inner", "deeper"}, world + "::inner::deeper"},
        {{"inner", "self"}, std::nullopt},
        {{"varneth_client", "game"}, std::nullopt},
        {{"self", "super", "x"}, "varneth_client::game::x"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.segments));
        EXPECT_EQ(resolve_module_path(context, world, c.segments), c.module);
    }
    EXPECT_EQ(resolve_module_path(context, "varneth_client", {"crate"}), "varneth_client");
    // A path that begins with the crate's name is recognized here, although resolve_module_path
    // gives nothing for the same segments in the table above.
    EXPECT_TRUE(names_game_module(context, world, {"varneth_client", "game"}));
    EXPECT_FALSE(names_game_module(context, world, {"nowhere"}));
    EXPECT_EQ(child_module_path(context, world, "inner"), world + "::inner");
    EXPECT_EQ(child_module_path(context, "varneth_client::game", "x"), "varneth_client::game::x");
    // `x` is a sibling of `world`, and the lookup of children does not search upwards.
    EXPECT_EQ(child_module_path(context, world, "x"), std::nullopt);
}

// Writes a variant as its condition, or `-` for none, followed by its file names when it has a
// file list. `unix unix.rs` is thus a copy made from one file, while plain `unix` would be the
// whole module under a gate.
std::vector<std::string> variant_texts(std::vector<ModuleVariant> const& variants) {
    std::vector<std::string> out;
    for (auto const& variant : variants) {
        std::string text = variant.condition ? rs::print(*variant.condition) : "-";
        if (variant.files) {
            for (auto const& file : *variant.files) {
                text += " " + file.filename().string();
            }
        }
        out.push_back(text);
    }
    return out;
}

TEST(MirrorTree, CfgVariants) {
    struct Case {
        std::string game;
        std::map<std::string, std::string> files;
        std::vector<std::string> variants;
    };
    // One file with two gated declarations merges the gates, and an ungated second declaration
    // cancels them. Gated `path` attributes split the module by file, and with `cfg_attr` the
    // outer gate is joined to the inner one. In the last row the `include!` makes no rival source,
    // so the ungated declaration leaves the module whole.
    std::vector<Case> const cases{
        {"#[cfg(unix)] mod imp;\n#[cfg(windows)] mod imp;\n", {{"game/imp.rs", ""}}, {"any (unix , windows)"}},
        {"#[cfg(unix)] mod imp;\nmod imp;\n", {{"game/imp.rs", ""}}, {"-"}},
        {"#[cfg(unix)] #[path = \"game/imp/unix.rs\"] mod imp;\n#[cfg(windows)] #[path = \"game/imp/windows.rs\"] mod imp;\n",
         {{"game/imp/unix.rs", ""}, {"game/imp/windows.rs", ""}},
         {"unix unix.rs", "windows windows.rs"}},
        {"#[cfg(unix)] #[cfg_attr(feature = \"a\", path = \"game/a.rs\")] #[cfg_attr(feature = \"b\", path = \"game/b.rs\")] "
         "mod sys;\n",
         {{"game/a.rs", ""}, {"game/b.rs", ""}},
         {"all (unix , feature = \"a\") a.rs", "all (unix , feature = \"b\") b.rs"}},
        {"#[path = \"game/first.rs\"] mod both;\n",
         {{"game/first.rs", "include!(\"second.rs\");\n"}, {"game/second.rs", ""}},
         {"-"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.game);
        testing::TempRoot root;
        root.write("crates/varneth-client/Cargo.toml", "[package]\nname = \"varneth-client\"\n");
        root.write(k_tree_src + "lib.rs", "pub mod game;\n");
        root.write(k_tree_src + "game.rs", c.game);
        for (auto const& [name, text] : c.files) {
            root.write(k_tree_src + name, text);
        }
        auto context = open_game_source(root.path()).value();
        // The module to ask for is picked by searching the case's text, with `imp` as the default.
        // A case that declares another name needs its own branch here.
        std::string child = c.game.find("mod sys") != std::string::npos    ? "sys"
                            : c.game.find("mod both") != std::string::npos ? "both"
                                                                           : "imp";
        EXPECT_EQ(variant_texts(module_cfg_variants(context, "varneth_client::game::" + child)), c.variants);
    }
    {
        // Without declarations the files' own markers decide; a file without one makes
        // the module unconditional, and a `_tests` module is test code.
        testing::TempRoot root;
        auto context = tree_context(root, "pub mod world;\n", "// game-module-cfg: unix\n");
        // `game.rs` declares no `twin`, so the file list is filled in by hand. That leaves the
        // declarations empty and sends both files to their markers, `unix` from world.rs and
        // `windows` from w2.rs.
        context.module_files["varneth_client::game::twin"] = {root.path() / k_tree_src / "game/world.rs",
                                                              root.write(k_tree_src + "game/w2.rs", "// game-module-cfg: windows\n")};
        EXPECT_EQ(variant_texts(module_cfg_variants(context, "varneth_client::game::twin")),
                  (std::vector<std::string>{"unix world.rs", "windows w2.rs"}));
        // The file is empty, so its condition comes from the `_tests` ending of its name.
        EXPECT_EQ(module_file_cfg(context, root.write(k_tree_src + "game/a_tests.rs", "")).has_value(), true);
        // The marker wins over the name, which would have made this file test code.
        EXPECT_FALSE(module_file_cfg(context, root.write(k_tree_src + "game/b_tests.rs", "// game-module-cfg: always\n")));
        // One space before the marker is enough for it not to count, and the name `c` adds no
        // condition.
        EXPECT_FALSE(module_file_cfg(context, root.write(k_tree_src + "game/c.rs", " // game-module-cfg: unix\n")));
    }
}

TEST(MirrorTree, EmittedBodies) {
    testing::TempRoot root;
    auto context = tree_context(root, "pub mod world;\nsome_macro! { x }\npub fn f() {}\nfn g() {}\n",
                                "use a::{b, c};\nuse a::{b as b};\nuse d::*;\nuse self::chunk;\nuse crate::util::chunk as other;\n"
                                "pub mod chunk {}\npub fn chunk_fn() {}\n#[cfg(unix)] pub fn twin() {}\n"
                                "#[cfg(windows)] pub fn twin() {}\n#[test] fn checked() {}\n"
                                "pub mod gated {\n    #![cfg(unix)]\n    pub fn inside() {}\n}\n");
    MirrorModule world;
    // With `b` defined by the mirror, `use a::{b, c}` must shrink to `c` and `use a::{b as b}`
    // must vanish from the output.
    world.defined_names = {"b"};
    // Indexing creates an empty child node. It is enough to replace the re-export of `chunk` and
    // to drop `use self::chunk`, while the import renamed to `other` binds another name and stays.
    world.children["chunk"];
    // The empty braces leave `needed` null, so no import is removed for lack of use. Bridges are
    // on, and their `use` line is expected in `chunk` as well.
    auto body = emit_mirror_module(context, "varneth_client::game::world", world, true, {});
    ASSERT_TRUE(body) << body.error();
    // The order is part of the check: bridges, re-exports, imports, then the child. The two `twin`
    // lines keep their opposite gates, and the `#[test]` function is not re-exported.
    EXPECT_EQ(rs::print(*body),
              "use crate :: __fnr_bridges :: * ; "
              "pub use :: varneth_client :: game :: world :: chunk_fn ; "
              "# [cfg (unix)] pub use :: varneth_client :: game :: world :: twin ; "
              "# [cfg (windows)] pub use :: varneth_client :: game :: world :: twin ; "
              // A module gated from inside its body is re-exported under the same gate.
              "# [cfg (unix)] pub use :: varneth_client :: game :: world :: gated ; "
              "use a :: { c } ; use d :: * ; use crate :: util :: chunk as other ; pub mod chunk { use crate :: __fnr_bridges "
              ":: * ; }");

    // The game module calls a macro at item level: everything comes in; the crate root
    // re-exports only what is public.
    MirrorModule game;
    auto game_body = emit_mirror_module(context, "varneth_client::game", game, false, {});
    ASSERT_TRUE(game_body) << game_body.error();
    EXPECT_TRUE(rs::print(*game_body).starts_with("pub use :: varneth_client :: game :: * ;"));
    root.write(k_tree_src + "lib.rs", "pub mod game;\npub fn f() {}\nfn g() {}\n");
    // lib.rs has changed on disk, and a new context reads it afresh instead of relying on what the
    // first one already holds.
    auto fresh = open_game_source(root.path()).value();
    MirrorModule crate_root;
    // `g` is private in the source. Listing it here is what brings it into the output beside the
    // public `game` and `f`.
    crate_root.reexported_names = {"g"};
    EXPECT_EQ(rs::print(emit_mirror_module(fresh, "varneth_client", crate_root, false, {}).value()),
              "pub use :: varneth_client :: game ; pub use :: varneth_client :: f ; pub use :: varneth_client :: g ;");
}

TEST(LoopHelpers, ItemsAndBodies) {
    PublishedLoop const loop{"client-tick", "varneth_client::game::w::W<'a>::tick", "run", "Slot", "client"};
    // Without slots the slot type is `()` and the body calls the loop method directly. The hyphen
    // of `client-tick` turns into an underscore wherever the name becomes part of an identifier.
    auto empty = loop_helper({loop, {}}, false).value();
    EXPECT_EQ(rs::print(empty.items),
              "# [doc (hidden)] # [allow (non_camel_case_types)] pub type __FnrLoopSlots_client_tick = () ;");
    EXPECT_EQ(rs::print(empty.body), "{ self . run (& mut ()) }");
    // With the second argument true, the call goes through the path `__Fnr_W_run::run` with `self`
    // as an argument, instead of being a method call.
    EXPECT_EQ(rs::print(loop_helper({loop, {}}, true).value().body), "{ __Fnr_W_run :: run (self , & mut ()) }");

    // The quote in the mod's name is there for the escaping check further down, where it has to
    // appear as `\"` inside the generated string literals.
    LoopSlot const first{"m\"od", "a", "pub struct A;", "A"};
    LoopSlot const second{"mod", "b", "pub struct B;", "B"};
    auto two = loop_helper({loop, {first, second}}, false).value();
    std::string items = rs::print(two.items);
    // The helper modules are written from the last slot to the first, but the slot type nests the
    // other way: slot 0 is outermost, slot 1 lies inside it, and `()` closes the chain.
    EXPECT_LT(items.find("__fnr_loop_1_client_tick"), items.find("__fnr_loop_0_client_tick"));
    EXPECT_NE(items.find("pub type __FnrLoopSlots_client_tick = (:: varneth_client :: game :: published_loops :: "
                         "Attributed < __FnrLoopMod_0_client_tick , __fnr_loop_0_client_tick :: A > , (:: varneth_client "
                         ":: game :: published_loops :: Attributed < __FnrLoopMod_1_client_tick , "
                         "__fnr_loop_1_client_tick :: B > , ())) ;"),
              std::string::npos)
        << items;
    EXPECT_NE(items.find("id : \"m\\\"od\" , hook : \"loop client-tick\" , part : Some (\"m\\\"od::A\") ,"), std::string::npos);
    // With slots present the body hands over two closures, one running the loop with the slots and
    // one with `()`, under the loop's original hyphenated name.
    EXPECT_EQ(rs::print(two.body), "{ self . run_published_loop (\"client-tick\" , | game , slots : & mut "
                                   "__FnrLoopSlots_client_tick | game . run (slots) , | game | game . run (& mut ()) ,) }");

    struct Case {
        std::vector<LoopSlot> slots;
        std::string error;
    };
    // `tick::run` is a path and `2nd` starts with a digit, so neither can serve as the name. In
    // the last row `x` and `y` are both broken and `y` is reported, because the slots are handled
    // from the last one.
    std::vector<Case> const cases{
        {{first, {"m", "w", "pub struct W;", "tick::run"}}, "m:w: with: "},
        {{first, {"m", "w", "pub struct W;", "2nd"}}, "m:w: with: "},
        {{{"m", "x", "fn (", "X"}, second, {"m", "y", "fn (", "Y"}}, "m:y: its helper: "},
    };
    for (auto const& c : cases) {
        auto failed = loop_helper({loop, c.slots}, false);
        ASSERT_FALSE(failed);
        EXPECT_TRUE(failed.error().starts_with(c.error)) << failed.error();
    }
    // A loop list whose loop method is no name: refused, not written into the source.
    auto odd = loop;
    odd.generic = "run(\"";
    // The slot list is empty here, so the loop method's name is checked even when there is nothing
    // to attach.
    EXPECT_EQ(loop_helper({odd, {}}, false).error(), "loop " + loop.name + ": its loop method `run(\"` is not a Rust name");
}

TEST(Reach, ReachedModulesGetNodes) {
    testing::TempRoot root;
    auto context = tree_context(root, "pub mod world;\npub mod a;\npub mod pubs;\n", "pub fn f() {}\n");
    root.write(k_tree_src + "game/a.rs", "pub mod b;\npub mod c;\n");
    root.write(k_tree_src + "game/a/c.rs", "use ::std::collections::*;\npub fn g() {}\n");
    root.write(k_tree_src + "game/a/b.rs", "use super::hidden::X;\npub fn func() {}\n");
    root.write(k_tree_src + "game/pubs.rs", "pub use crate::game::a::b::func;\n");
    // The context from tree_context was opened before `a`, its children and `pubs` had files, so
    // it is opened again with the module tree complete.
    context = open_game_source(root.path()).value();
    MirrorModule client;
    // The reference is used across the calls below, which add siblings of `world`. That works
    // because inserting into a std::map leaves its existing elements in place.
    auto& world = client.children["game"].children["world"];
    world.items.push_back(rs::lex("fn copy() { crate::game::a::b::func(); }").value());
    reach_mirror_modules(context, "varneth_client", client);
    // A function of `a::b` is named: no node for it.
    EXPECT_FALSE(client.children["game"].children.contains("a"));

    world.items.push_back(rs::lex("fn other() { let x = crate::game::a::b::X; }").value());
    reach_mirror_modules(context, "varneth_client", client);
    // `X` comes into `a::b` by a private `use`: the module is mirrored.
    ASSERT_TRUE(client.children["game"].children.contains("a"));
    EXPECT_TRUE(client.children["game"].children["a"].children.contains("b"));
    // `pubs` re-exports `func`, but the copied code does not go through it, so it gets no node.
    EXPECT_FALSE(client.children["game"].children.contains("pubs"));
    // A name `a::c` neither defines nor imports by name may come by its private glob of
    // another crate: mirrored too.
    EXPECT_FALSE(client.children["game"].children["a"].children.contains("c"));
    // `HashMap` is not written anywhere in `a::c`; the module has just its glob of
    // `std::collections` and the function `g`.
    world.items.push_back(rs::lex("fn third() { let m = crate::game::a::c::HashMap::new(); }").value());
    reach_mirror_modules(context, "varneth_client", client);
    EXPECT_TRUE(client.children["game"].children["a"].children.contains("c"));

    // `$crate` counts as `crate`, other metavariables and single names not at all.
    auto found = scan_reached_paths(rs::lex("$crate::x::y; $other::z::w; Foo; ::std::x; mod m { super::p::q; r::s; }").value());
    std::vector<std::string> texts;
    for (auto const& path : found) {
        std::string text;
        for (auto const& segment : path.segments) {
            text += (text.empty() ? "" : "::") + segment;
        }
        texts.push_back(text);
    }
    // `super::p::q` stands inside `mod m`, so seen from the scanned module it is `self::p::q`.
    // `::std::x` and `r::s` are expected to be left out.
    EXPECT_EQ(texts, (std::vector<std::string>{"crate::x::y", "self::p::q"}));
}

}  // namespace
}  // namespace varneth::mod_api_gen
