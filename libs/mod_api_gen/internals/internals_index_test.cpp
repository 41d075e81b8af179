/*
 * Runs the internals index over a small workspace written to a temporary root. The tests cover the
 * whole path from the list to the rewritten files, the exact signature texts and hashes, failures
 * that must leave the source untouched, and the owners found for replaceable trait methods. All of
 * them start from the same workspace and then overwrite the file they are about. Tests of the
 * written result go through widen_game_internals, while those of the entries alone call
 * index_game_internals and write no edits.
 */
#include "mod_api_gen/internals/internals_index.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

std::string const k_client_src = "crates/varneth-client/src/";

// Lays out a game crate with two dependencies, one plain and one optional. The function in
// game/w.rs names a type from each, so one becomes a reachable shape and the other an opaque one.
// varneth-core also holds a replaceable method whose trait lives in another module, which gives
// the trait owner phase something to widen. `list` becomes the internals list as it stands.
void write_index_workspace(testing::TempRoot& root, std::string const& list) {
    root.write("crates/varneth-client/Cargo.toml",
               "[package]\nname = \"varneth-client\"\n[dependencies]\nvarneth-core = { path = \"../varneth-core\" }\n"
               "opt_dep = { path = \"../varneth-opt\", optional = true }\n"
               "[target.'cfg(unix)'.dependencies]\nvarneth-extra = \"1\"\n");
    // The shebang makes the allowance go to the second line. `entry` and `world` are private
    // modules, but only `world` is reached through a listed path.
    root.write(k_client_src + "lib.rs", "#!/usr/bin/env run-me\npub mod game;\nmod entry;\nmod world;\n");
    root.write(k_client_src + "entry.rs", "fn start() {}\n");
    root.write(k_client_src + "game.rs", "pub mod w;\n");
    root.write(k_client_src + "game/w.rs", "use varneth_core::Pos;\nuse opt_dep::Opt;\npub fn tick(p: Pos, o: Opt) {}\n");
    // `private` gets listed by a test while `untouched` never is, so the pair shows that a request
    // opens one item and not its neighbours.
    root.write(k_client_src + "world.rs", "pub(crate) struct Chunk;\nfn private() {}\nfn untouched() {}\n");
    root.write("crates/varneth-mod-api-gen/Cargo.toml", "[package]\nname = \"varneth-mod-api-gen\"\n");
    root.write("crates/varneth-mod-api-gen/src/lib.rs", "");
    root.write("crates/varneth-mod-api-gen/internals.txt", list);
    root.write("crates/varneth-core/Cargo.toml", "[package]\nname = \"varneth-core\"\n");
    root.write("crates/varneth-core/src/lib.rs",
               "pub struct Pos { x: f32 }\npub mod traits { pub trait Tick { fn tick(&self); } }\n"
               "pub mod imp { use crate::traits::Tick; pub struct A;\n"
               "impl Tick for A { #[varneth_mod_api_macros::replaceable] fn tick(&self) {} } }\n");
    // The library name differs from the directory name, so the crate has to be found through its
    // manifest and not by its folder.
    root.write("crates/varneth-opt/Cargo.toml", "[lib]\nname = \"opt_dep\"\n");
    root.write("crates/varneth-opt/src/lib.rs", "pub struct Opt(u8);\n");
}

std::string read_text(testing::TempRoot& root, std::string const& relative) {
    return base::read_whole_file(root.path() / relative).value();
}

TEST(InternalsIndex, IndexesWidensAndMarksTheSource) {
    testing::TempRoot root;
    // The list holds a comment line, an empty line, a trailing comment before a CRLF ending, and a
    // last line without a newline; the two requests must come through all of that.
    write_index_workspace(root, "# internals\n\nvarneth_client::world::Chunk   # the chunk\r\nvarneth_client::world::private");
    auto outcome = widen_game_internals(root.path(), true);
    ASSERT_TRUE(outcome) << outcome.error();

    // The kind is part of the key because one path can name items of different kinds. The cfg is
    // left out, so this map suits only sources without cfg variants of one item.
    std::map<std::string, InternalEntry> by_path;
    for (auto const& entry : outcome->entries) {
        by_path[entry.path + " " + entry.kind] = entry;
    }
    // These come from the different sources of requests: the entry module, the game tree, the list
    // together with the module on its path, and the module of the replaceable method with a type
    // declared in it.
    for (auto const* expected : {"varneth_client::entry::start fn", "varneth_client::game::w::tick fn",
                                 "varneth_client::world mod", "varneth_client::world::Chunk struct",
                                 "varneth_client::world::private fn", "varneth_core::imp mod",
                                 "varneth_core::imp::A struct"}) {
        EXPECT_TRUE(by_path.contains(expected)) << expected;
    }
    EXPECT_FALSE(by_path.contains("varneth_client::world::untouched fn"));
    auto const& tick = by_path.at("varneth_client::game::w::tick fn");
    // The refs map each name as the signature writes it to the full path its import leads to.
    EXPECT_EQ(tick.refs, (std::map<std::string, std::string>{{"Opt", "opt_dep::Opt"}, {"Pos", "varneth_core::Pos"}}));
    auto const& pos = by_path.at("varneth_core::Pos struct");
    // Pos was reached only through the signature of `tick`, hence shape_only. Its crate is a plain
    // dependency of the game, so it stays open, and the signature shows its private field.
    EXPECT_TRUE(pos.shape_only);
    EXPECT_FALSE(pos.opaque_reason);
    EXPECT_EQ(pos.signature, "struct Pos { x : f32 }");
    EXPECT_EQ(by_path.at("opt_dep::Opt struct").opaque_reason, "not an unconditional game dependency");
    // Cutting varneth_core::traits::Tick gives its module, then the crate name, which is not
    // listed.
    EXPECT_EQ(outcome->trait_owner_paths, (std::set<std::string>{"varneth_core::traits", "varneth_core::traits::Tick"}));

    // The attribute goes after the shebang line, before the first widening's edit there.
    std::string lib = read_text(root, k_client_src + "lib.rs");
    // `mod entry;` stays private because entry.rs is opened directly and no path is walked through
    // lib.rs to reach it. `mod world;` lies on the path of a listed item, so it is widened and
    // marked.
    EXPECT_EQ(lib, "#!/usr/bin/env run-me\n#![allow(deprecated)]\npub mod game;\nmod entry;\n"
                   "#[deprecated(note = \"varneth-internal:mod:varneth_client::world\")]\npub mod world;\n");
    EXPECT_EQ(read_text(root, k_client_src + "world.rs"),
              "#[deprecated(note = \"varneth-internal:struct:varneth_client::world::Chunk\")]\npub struct Chunk;\n"
              "#[deprecated(note = \"varneth-internal:fn:varneth_client::world::private\")]\npub fn private() {}\n"
              "fn untouched() {}\n");
    // The trait's module and the reachable shape are widened and marked too; the
    // replaceable method's impl is left as it is.
    EXPECT_EQ(read_text(root, "crates/varneth-core/src/lib.rs"),
              "#![allow(deprecated)]\n#[deprecated(note = \"varneth-internal:struct:varneth_core::Pos\")]\n"
              "pub struct Pos { #[deprecated(note = \"varneth-internal:field:varneth_core::Pos::x\")]\npub x: f32 }\n"
              "#[deprecated(note = \"varneth-internal:mod:varneth_core::traits\")]\n"
              "pub mod traits { #[deprecated(note = \"varneth-internal:trait:varneth_core::traits::Tick\")]\n"
              "pub trait Tick { fn tick(&self); } }\n"
              "#[deprecated(note = \"varneth-internal:mod:varneth_core::imp\")]\n"
              "pub mod imp { use crate::traits::Tick; #[deprecated(note = \"varneth-internal:struct:varneth_core::imp::A\")]\n"
              "pub struct A;\nimpl Tick for A { #[varneth_mod_api_macros::replaceable] fn tick(&self) {} } }\n");
    // Only a lower bound, since files that carry nothing but marks or an allowance count as well.
    EXPECT_GT(outcome->files_written, 3u);
    // private and start; Pos's field; world; Chunk.
    EXPECT_EQ(outcome->widenings,
              (std::map<std::string, std::uint64_t>{{"field", 1}, {"fn", 2}, {"mod", 1}, {"struct", 1}}));
}

// Signature texts as the game's own tooling prints them, and their hashes.
TEST(InternalsIndex, SignaturesPrintAsTheGameToolingDoes) {
    // The source is picked for the places where token printing is easy to get wrong: lifetimes
    // after `&`, nested generics, tokens inside a macro call, an inner attribute in a block, and
    // an empty `where`. The hash is compared beside the text because a difference of one space
    // would change it and make an unchanged internal look changed.
    testing::TempRoot root;
    write_index_workspace(root, "");
    root.write(k_client_src + "game/w.rs",
               "#![allow(unused)]\n"
               "//! The world's pieces.\n"
               "pub const LIMIT: &'static str = \"x\";\n"
               "/// A slot.\n"
               "pub struct Slot<'a>(&'a [u8], pub Vec<u8>, Option<&'a str>);\n"
               "impl<'a> Slot<'a> { pub fn first(&self) -> &&'a [u8] { &self.0 } }\n"
               "pub fn view<'x>(v: &'x [u8]) -> &'x u8 { &v[0] }\n"
               "pub fn bytes(b: [u8; std::mem::size_of::<u64>()]) {}\n"
               "pub fn each(f: Box<dyn for<'a> Fn(&'a u8)>) {}\n"
               "pub fn sized(x: [u8; count!(&'a x, a,+b)], y: [u8; { #![allow(unused)] 4 }]) -> u8 where { 0 }\n"
               "#[cfg(all(unix, feature=\"gpu\"))] #[inline] pub fn gpu<T>(t: T) -> T { t }\n"
               "macro_rules! count { ($($x:tt)*) => { 0 }; }\n");
    // The empty list leaves only what the game tree and the marked functions bring in, and
    // indexing is enough here since the entries are checked and not the files.
    auto built = index_game_internals(root.path(), "internals.txt", "", false);
    ASSERT_TRUE(built) << built.error();
    std::map<std::string, InternalEntry> by_path;
    for (auto const& [key, entry] : built->entries) {
        // Shapes and items of other modules are dropped, so that the set comparison at the end
        // covers just this file.
        if (entry.path.starts_with("varneth_client::game::w::")) {
            by_path[entry.path + " " + entry.kind] = entry;
        }
    }
    struct Row {
        char const* key;
        char const* cfg;
        char const* signature;
        char const* hash;
    };
    // A signature leaves out visibility, attributes, function bodies and the value of a const, so
    // changing those keeps the hash. The empty `where` of `sized` goes as well. A field's
    // signature is its type alone, a method's carries the impl header, and the cfg condition
    // stands in its own column. Inside `count!` the lifetime stays joined as `&'a`, while
    // elsewhere it prints as `& 'a`.
    Row const rows[] = {
        {"varneth_client::game::w::LIMIT const", "", "const LIMIT : & 'static str",
         "15cb9f69f2e572f6a7c07a56126d919566e3ac62243144cf4d088c4f2ae0f682"},
        {"varneth_client::game::w::Slot struct", "", "struct Slot < 'a > (& 'a [u8] , Vec < u8 > , Option < & 'a str >) ;",
         "253e292f2291e296aa6d0efaa13495ed367e1a3447fa2aa9f48497a4d2e3a157"},
        {"varneth_client::game::w::Slot<'_>::0 field", "", "& 'a [u8]",
         "2bd2ff759a5eee169748ce402170ad1086cf3c225db54cb902a1d22c19149f2d"},
        {"varneth_client::game::w::Slot<'_>::1 field", "", "Vec < u8 >",
         "8e81517684bfac9cce6c0c9e70688a6bce765f8ff480717108c9fe4cb32d1568"},
        {"varneth_client::game::w::Slot<'_>::2 field", "", "Option < & 'a str >",
         "879e276d449554b582d74fea654df8823bc5b4140adda3e28f07081b326ae217"},
        {"varneth_client::game::w::Slot<'_>::first method", "", "impl < 'a > Slot < 'a > { fn first (& self) -> & & 'a [u8] }",
         "4215d1b5e787c176563808d065b36a739871b3d47e9be7158ae0536243a2cbe2"},
        {"varneth_client::game::w::bytes fn", "", "fn bytes (b : [u8 ; std :: mem :: size_of :: < u64 > ()])",
         "1ef29ca1a295dbbb23e74d721e651913597e12caebc4c09c661117a98ad6d257"},
        {"varneth_client::game::w::each fn", "", "fn each (f : Box < dyn for < 'a > Fn (& 'a u8) >)",
         "3e457ecc7a9e5f3e4099defb0a083a3cd27f929456f89ff9b1af297aad1403c4"},
        {"varneth_client::game::w::gpu fn", "all (unix , feature = \"gpu\")", "fn gpu < T > (t : T) -> T",
         "3ee87efef93ca71f281ef61ca481c1078f2a9c0ad6ebb8172cd17c725a394e31"},
        {"varneth_client::game::w::sized fn", "", "fn sized (x : [u8 ; count ! (&'a x , a ,+ b)] , y : [u8 ; { # ! [allow (unused)] 4 }]) -> u8",
         "c5e80c448a3d3341f6d5fd950f4e4bbd35ff21463f216afc71d49f412a037a22"},
        {"varneth_client::game::w::view fn", "", "fn view < 'x > (v : & 'x [u8]) -> & 'x u8",
         "19eaeacfcc95860acb1d31c0b6dc21c24e2483e9cf270c7ea836fccb6c971c9c"},
    };
    std::set<std::string> expected;
    for (auto const& row : rows) {
        SCOPED_TRACE(row.key);
        expected.insert(row.key);
        auto found = by_path.find(row.key);
        ASSERT_NE(found, by_path.end());
        EXPECT_EQ(found->second.cfg, row.cfg);
        EXPECT_EQ(found->second.signature, row.signature);
        EXPECT_EQ(found->second.hash, row.hash);
    }
    std::set<std::string> listed;
    for (auto const& [key, entry] : by_path) {
        listed.insert(key);
    }
    // Comparing whole sets also catches an entry too many: the macro `count` must not be listed.
    EXPECT_EQ(listed, expected);
}

TEST(InternalsIndex, AFailureWritesNoFile) {
    struct Case {
        std::string list, broken_file, broken_text, error;
    };
    std::vector<Case> const cases{
        {"# one\nvarneth_client::world::Chunk\n  varneth_client::world::Missing  # gone\n", "", "",
         "internals.txt:3: varneth_client::world::Missing: item not found"},
        // A shape's crate that doesn't read ends the shape phase.
        {"", "crates/varneth-opt/src/lib.rs", "pub struct Opt(u8);\nmod broken;\n", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.list);
        testing::TempRoot root;
        write_index_workspace(root, c.list);
        if (!c.broken_file.empty()) {
            root.write(c.broken_file, c.broken_text);
            // The second case adds `mod broken;` to the optional crate; this is the file behind
            // it, which doesn't parse.
            root.write("crates/varneth-opt/src/broken.rs", "fn (\n");
        }
        // These two files would be changed by a run that succeeds, so comparing them before and
        // after shows whether anything was written.
        std::string before = read_text(root, k_client_src + "world.rs") + read_text(root, k_client_src + "lib.rs");
        auto outcome = widen_game_internals(root.path(), true);
        ASSERT_FALSE(outcome);
        if (!c.error.empty()) {
            EXPECT_EQ(outcome.error(), c.error);
        } else {
            // The error begins with the broken file's path, which depends on the temporary root
            // and so can't stand in the table. What the parser says after it is not checked.
            EXPECT_TRUE(outcome.error().starts_with((root.path() / "crates/varneth-opt/src/broken.rs").string() + ": "))
                << outcome.error();
        }
        EXPECT_EQ(read_text(root, k_client_src + "world.rs") + read_text(root, k_client_src + "lib.rs"), before);
    }
}

TEST(InternalsIndex, TraitOwnersOfReplaceableMethods) {
    struct Case {
        std::string core;
        std::string error;  // empty for success
        std::set<std::string> owners;
    };
    std::string const marked = "#[varneth_mod_api_macros::replaceable] fn go(&self) {}";
    std::string const cannot = "#[varneth_mod_api_macros::replaceable] on varneth_core::imp::<A as Go>::go: cannot "
                               "resolve the trait owner's declaration";
    // In order: a trait neither declared nor imported is refused; one declared in the method's own
    // module succeeds and needs no owner; one imported from another crate is refused, since it
    // can't be widened here; and one in nested modules yields the trait and both modules above it,
    // without the crate root.
    std::vector<Case> const cases{
        {"pub mod imp { pub struct A; impl Go for A { " + marked + " } }", cannot, {}},
        {"pub mod imp { pub trait Go { fn go(&self); } pub struct A; impl Go for A { " + marked + " } }", "", {}},
        {"pub mod imp { use other_dep::Go; pub struct A; impl Go for A { " + marked + " } }", cannot, {}},
        {"pub mod a { pub mod b { pub trait Go { fn go(&self); } } }\n"
         "pub mod imp { use crate::a::b::Go; pub struct A; impl Go for A { " + marked + " } }",
         "", {"varneth_core::a", "varneth_core::a::b", "varneth_core::a::b::Go"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.core);
        testing::TempRoot root;
        write_index_workspace(root, "");
        // Pos has to stay in the replaced file because game/w.rs still imports it, and the shape
        // phase resolves that import.
        root.write("crates/varneth-core/src/lib.rs", "pub struct Pos { x: f32 }\n" + c.core + "\n");
        auto built = index_game_internals(root.path(), "internals.txt", "", false);
        // An empty string stands for success, so one comparison covers both outcomes and prints
        // the error when a case fails unexpectedly.
        EXPECT_EQ(built ? std::string() : built.error(), c.error);
        if (built) {
            EXPECT_EQ(built->trait_owner_paths, c.owners);
        }
    }
}

}  // namespace
}  // namespace varneth::mod_api_gen
