/*
 * Checks the source index against a workspace written to a temporary folder. The first test reads
 * the crates once and sends many written paths through resolve_path on that one index, then looks
 * at the stored type declarations. The second makes sure a broken manifest fails the read instead
 * of dropping the crate.
 */
#include "mod_api_gen/internals/source_index.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

// The folders exercise the crate filter: `tools` lacks the prefix, and `varneth-missing` names a
// root file that does not exist, so neither may show up. `varneth-foo` has a different package
// name, to show that the folder name is used.
void write_index_workspace(testing::TempRoot& root) {
    root.write("crates/varneth-foo/Cargo.toml", "[package]\nname = \"other\"\n");
    root.write("crates/varneth-foo/src/lib.rs", "pub struct Foo;\n");
    root.write("crates/varneth-bar-dir/Cargo.toml", "[lib]\nname = \"bar\"\n");
    root.write("crates/varneth-bar-dir/src/lib.rs", "pub struct Baz;\n");
    root.write("crates/tools/Cargo.toml", "[package]\nname = \"tools\"\n");
    root.write("crates/tools/src/lib.rs", "pub struct T;\n");
    root.write("crates/varneth-missing/Cargo.toml", "[lib]\npath = \"src/none.rs\"\n");
    root.write("crates/varneth-client/Cargo.toml", "[package]\nname = \"varneth-client\"\n");
    // The root file holds one case for each kind of import: a renamed `extern crate self`, two
    // modules that glob-import each other, one name imported under two cfg conditions, and a group
    // with a renamed `self`.
    root.write("crates/varneth-client/src/lib.rs",
               "extern crate self as me;\npub mod geom;\npub mod a;\npub mod b;\n"
               "mod g1 { pub use super::g2::*; }\nmod g2 { pub use super::g1::*; }\n"
               "#[cfg(unix)] use crate::a::Thing;\n#[cfg(windows)] use crate::b::Thing;\n"
               "use self::inner::{self as other, Item};\npub mod inner { pub struct Item; }\npub struct Top;\n");
    root.write("crates/varneth-client/src/geom.rs", "pub enum Mode { Fast }\npub union U { a: u8 }\n");
    root.write("crates/varneth-client/src/a.rs", "pub struct Thing;\n");
    root.write("crates/varneth-client/src/b.rs", "pub struct Thing;\n");
}

TEST(SourceIndex, WrittenPathsResolveToDeclarations) {
    testing::TempRoot root;
    write_index_workspace(root);
    auto index = read_workspace_crates(root.path());
    ASSERT_TRUE(index) << index.error();
    std::vector<std::string> crates;
    for (auto const& [name, file] : index->crates) {
        crates.push_back(name);
    }
    // In name order, as the crates sit in a std::map.
    EXPECT_EQ(crates, (std::vector<std::string>{"bar", "varneth_client", "varneth_foo"}));

    struct Case {
        std::string module, path;
        Resolution expected;
    };
    std::string const c = "varneth_client";
    // The flag is true where an import was followed. `Top` seen from `geom` has false, since the
    // fallback to the crate root is no import. `Nothing` in `g1` goes round both globs and must
    // end with an empty result.
    std::vector<Case> const cases{
        {c + "::geom", "Mode::Fast", {{c + "::geom::Mode::Fast", false}}},
        {c + "::geom", "U::a", {}},
        {c + "::geom", "Vec", {}},
        {c + "::geom", "Top", {{c + "::Top", false}}},
        {c, "std::sync::Arc", {{"std::sync::Arc", false}}},
        {c, "core::fmt::Debug", {{"core::fmt::Debug", false}}},
        {c, "::std::sync::Arc", {}},
        {c, "Thing", {{c + "::a::Thing", true}, {c + "::b::Thing", true}}},
        {c, "super::X", {}},
        {c + "::g1", "Nothing", {}},
        {c, "other", {{c + "::inner", true}}},
        {c, "Item", {{c + "::inner::Item", true}}},
        {c, "me::Top", {{c + "::Top", true}}},
        {c, "bar::Baz", {{"bar::Baz", false}}},
        {c, "::varneth_foo::Foo", {{"varneth_foo::Foo", false}}},
        {c, "winit::keyboard::KeyCode", {{"winit::keyboard::KeyCode", false}}},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.module + " " + k.path);
        // New for each row: a set kept from an earlier row would turn a repeated pair into an
        // empty result.
        VisitedPaths visited;
        auto found = resolve_path(*index, k.module, k.path, visited);
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(*found, k.expected);
    }
    // Present only because the lookups above have loaded the client crate.
    EXPECT_EQ(index->types.at(c + "::geom::Mode").front().module, c + "::geom");
    // A union is known as a name in its module but is not stored as a type.
    EXPECT_FALSE(index->types.contains(c + "::geom::U"));
}

TEST(SourceIndex, AManifestThatIsNoTomlEndsTheRead) {
    testing::TempRoot root;
    write_index_workspace(root);
    // Replaces the valid manifest with a table header that is never closed.
    root.write("crates/varneth-foo/Cargo.toml", "[package\n");
    auto index = read_workspace_crates(root.path());
    ASSERT_FALSE(index);
    // The crate's locator reads the manifest first and gives the reader's own text.
    EXPECT_EQ(index.error(), "expected `]` after the table name");
}

}  // namespace
}  // namespace varneth::mod_api_gen
