/*
 * Checks the crate index and the path and manifest helpers on small Rust sources and manifests
 * written inside the tests. The index tests parse text with module_of, feed the items to
 * index_module under a chosen module path and then compare recorded imports or resolved owners.
 * The manifest tests write Cargo.toml files below a temporary root and read them back through the
 * functions under test. Most tests run a table of cases, with a trace that names the failing one.
 */
#include "mod_api_gen/crate_paths.hpp"

#include <gtest/gtest.h>

#include "base/toml.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

namespace rs = rust_syntax;

// The items come from the file's root, so both stay together for as long as a test uses the nodes.
struct Module {
    rs::SharedFile file;
    std::vector<rs::Item> items;
};

Module module_of(std::string text) {
    auto file = rs::parse_file("m.rs", std::move(text));
    EXPECT_TRUE(file) << file.error();
    return {*file, rs::items_of((*file)->root())};
}

TEST(CrateIndex, RecordsUseTrees) {
    CrateIndex index;
    // Covers the four ways a path can start: `super` and `crate` lead to "game", `self` to
    // "game::a", and `std` is kept as written.
    auto a = module_of("use super::b::Foo; use crate::c::*; use self::d::{e as f, self}; use std::fmt::{Display, Write as W};");
    index_module(index, "game::a", a.items);
    auto const& imports = index.modules.at("game::a");
    EXPECT_EQ(imports.names.at("Foo"), ImportTarget(LocalTarget{"game::b", "Foo"}));
    EXPECT_EQ(imports.names.at("f"), ImportTarget(LocalTarget{"game::a::d", "e"}));
    // The `self` in the group stands for the module `d`, which is not a type, so no name is
    // recorded.
    EXPECT_FALSE(imports.names.contains("self"));
    EXPECT_EQ(imports.names.at("Display"), ImportTarget(AsWrittenTarget{{"std", "fmt"}, "Display"}));
    EXPECT_EQ(imports.names.at("W"), ImportTarget(AsWrittenTarget{{"std", "fmt"}, "Write"}));
    ASSERT_EQ(imports.globs.size(), 1u);
    EXPECT_EQ(imports.globs[0], GlobTarget(LocalGlob{"game::c"}));

    // The root has no parent, so `super` stays in "game" and X is recorded there.
    auto root = module_of("use super::X; mod a {} enum Enum { Variant } use Enum::Variant;");
    index_module(index, "game", root.items);
    EXPECT_EQ(index.modules.at("game").names.at("X"), ImportTarget(LocalTarget{"game", "X"}));
    // Only `a` is indexed and Foo is not; a known first segment is enough for a module path.
    EXPECT_EQ(resolve_module_path(index, "game", {"a", "Foo"}), ModulePathResolution(std::string("game::a::Foo")));
    EXPECT_EQ(resolve_module_path(index, "game", {"Enum"}), ModulePathResolution(TypePath{}));
    // "game::x" is not indexed at all; the answer comes from the first segment being the crate's
    // name.
    EXPECT_EQ(resolve_module_path(index, "game::x", {"game", "a"}), ModulePathResolution(std::string("game::a")));
    EXPECT_EQ(resolve_module_path(index, "game", {"std", "fmt"}), ModulePathResolution(OutsidePath{}));
}

TEST(CrateIndex, ResolvesOwners) {
    using Kind = OwnerResolution::Kind;
    CrateIndex index;
    // The two modules import Foo from each other and neither declares it, so the search must end
    // by itself.
    index_module(index, "c", module_of("mod m1 { use crate::m2::Foo; } mod m2 { use crate::m1::Foo; }").items);
    index_module(index, "c::d1", module_of("pub struct Bar; pub struct Baz;").items);
    index_module(index, "c::d2", module_of("pub struct Bar;").items);
    index_module(index, "c::g", module_of("use crate::d1::*; use crate::d2::*;").items);
    // The glob of d1 appears twice and "c::h::x" does not exist. The repeat must not make Baz
    // ambiguous, nor the missing module hide it.
    index_module(index, "c::h", module_of("use crate::d1::*; use self::x::*; use crate::d1::*;").items);
    // The import of Own alone would give Outside; the declaration in the module has to win over
    // it.
    index_module(index, "c::o", module_of("struct Own; use other::Own; use std::fmt::Display;").items);
    struct Case {
        char const* module;
        char const* name;
        OwnerResolution expected;
    };
    // Bar is declared in both modules that "c::g" globs, so it is ambiguous, while Baz is only in
    // the first. Foo comes back to "c::m1" as Unresolved, which each import on the way back
    // reports as ImportedUnresolved.
    Case const cases[] = {
        {"c::m1", "Foo", {Kind::ImportedUnresolved, {}}},
        {"c::g", "Bar", {Kind::Ambiguous, {}}},
        {"c::g", "Baz", {Kind::DeclaredIn, "c::d1"}},
        {"c::h", "Baz", {Kind::DeclaredIn, "c::d1"}},
        {"c::o", "Own", {Kind::DeclaredIn, "c::o"}},
        {"c::o", "Display", {Kind::Outside, {}}},
        {"c::o", "Nothing", {Kind::Unresolved, {}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.name);
        // A new set for each case: the pair of "c::d1" and Baz left by the "c::g" case would make
        // the "c::h" case come out as Unresolved.
        std::set<std::pair<std::string, std::string>> visited;
        EXPECT_EQ(resolve_type_owner(index, c.module, c.name, visited), c.expected);
    }
}

TEST(CratePaths, DisplayPathsAndRecords) {
    auto m = module_of("fn tick() {} impl<'a> Clock for Timer<'a> { fn tick(&self) {} } impl Timer<'_> { fn f() {} } "
                       "impl fmt::Display for X {}");
    // The empty node stands for a free function, so no type appears in the path.
    EXPECT_EQ(replace_display_path("game::a", {}, "tick"), "game::a::tick");
    EXPECT_EQ(replace_display_path("game::a", m.items[1].node, "tick"), "game::a::<Timer<'_> as Clock>::tick");
    EXPECT_EQ(replace_display_path("game::a", m.items[2].node, "f"), "game::a::Timer<'_>::f");
    // The impl block has no body here; the function name is only put into the text and not looked
    // up. The path shortens the trait to its last segment, while trait_text keeps "fmt::Display".
    auto record = marked_function_record("game::a", m.items[3].node, "fmt");
    EXPECT_EQ(record.path, "game::a::<X as Display>::fmt");
    EXPECT_EQ(record.trait_text, "fmt::Display");
    // Same block as the display path above, but the record drops the "<'_>".
    EXPECT_EQ(marked_function_record("game::a", m.items[2].node, "f").path, "game::a::Timer::f");
}

TEST(CratePaths, TargetPathText) {
    struct Case {
        char const* target;
        char const* text;
    };
    // In the `<T>` case there is no " as ", so the brackets are simply stripped and leave an empty
    // segment, hence the four colons. The last two have no "::" and are only stripped.
    Case const cases[] = {
        {"varneth_client :: world::tick", "varneth_client::world::tick"},
        {"varneth_client::world::Chunk<T>::load", "varneth_client::world::Chunk::load"},
        {"varneth_client::world::<World<'a> as crate::sim::Tick<T>>::tick", "varneth_client::world::<World as Tick>::tick"},
        {"varneth_client::world::<T>::f", "varneth_client::world::::f"},
        {"main", "main"},
        {"Vec<T>", "Vec"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(target_path_text(c.target), c.text);
    }
}

TEST(CratePaths, LibraryNames) {
    testing::TempRoot root;
    struct Case {
        char const* manifest;
        char const* name;
    };
    // The first case shows `[lib] name` winning over the package name; in the last one it is a
    // number, so the package name is used.
    Case const cases[] = {
        {"[lib]\nname = \"fast-lib\"\n[package]\nname = \"x\"\n", "fast_lib"},
        {"[package]\nname = \"my-crate\"\n", "my_crate"},
        {"[lib]\nname = 3\n[package]\nname = \"a-b\"\n", "a_b"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.manifest);
        root.write("crate/Cargo.toml", c.manifest);
        EXPECT_EQ(crate_lib_name(root.path() / "crate").value(), c.name);
    }
    root.write("crate/Cargo.toml", "[lib]\n");
    EXPECT_EQ(crate_lib_name(root.path() / "crate").error(), (root.path() / "crate/Cargo.toml").string() + ": no package name");
    // The header is never closed, so this is a parse failure, and crate_lib_name asks for the
    // manifest's path in front of the message.
    root.write("crate/Cargo.toml", "[lib\n");
    EXPECT_TRUE(crate_lib_name(root.path() / "crate").error().starts_with((root.path() / "crate/Cargo.toml").string() + ": "));

    root.write("crates/varneth-client/Cargo.toml", "[package]\nname = \"varneth-client\"\n");
    auto game = locate_game_crate(root.path(), "varneth_client").value();
    EXPECT_EQ(game.library_file, root.path() / "crates/varneth-client/src/lib.rs");
    // The path climbs out of the crate folder and must be refused.
    root.write("crates/varneth-client/Cargo.toml", "[lib]\npath = \"../../etc/x.rs\"\n");
    EXPECT_FALSE(locate_game_crate(root.path(), "varneth_client"));
}

TEST(CratePaths, LibraryFileOfAGameCrate) {
    testing::TempRoot root;
    struct Case {
        char const* manifest;
        char const* library;  // below the crate folder
    };
    // In the last two cases `path` is not a string and `lib` is not a table; both count as no path
    // given.
    Case const cases[] = {
        {"[package]\nname = \"engine\"\n", "src/lib.rs"},
        {"[lib]\npath = \"code/root.rs\"\n", "code/root.rs"},
        {"[lib]\npath = 3\n", "src/lib.rs"},
        {"lib = 3\n", "src/lib.rs"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.manifest);
        root.write("crates/engine/Cargo.toml", c.manifest);
        auto game = locate_game_crate(root.path(), "engine");
        ASSERT_TRUE(game) << game.error();
        EXPECT_EQ(game->folder, root.path() / "crates/engine");
        EXPECT_EQ(game->library_file, root.path() / "crates/engine" / c.library);
    }
    // The folder does not exist, so reading fails before any parsing, and that error names the
    // manifest. The parse failure below carries the parser's message alone.
    auto missing = locate_game_crate(root.path(), "varneth_server");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with((root.path() / "crates/varneth-server/Cargo.toml").string() + ": "))
        << missing.error();
    root.write("crates/engine/Cargo.toml", "[lib\n");
    auto broken = locate_game_crate(root.path(), "engine");
    ASSERT_FALSE(broken);
    EXPECT_FALSE(broken.error().starts_with(root.path().string())) << broken.error();
}

TEST(CrateNames, UnconditionalDependencies) {
    // Dropped are `a-b` and `g`, the latter written under its own header. Kept are `c-d`, a plain
    // string, `e`, which is false, and `f`, whose "yes" is not a boolean.
    auto manifest = base::toml::parse(
        "[dependencies]\na-b = { version = \"1\", optional = true }\nc-d = \"2\"\ne = { optional = false }\n"
        "f = { optional = \"yes\" }\n[dependencies.g]\noptional = true\n");
    ASSERT_TRUE(manifest);
    auto const* table = manifest->find("dependencies");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(unconditional_dependency_crates(table->value.as_table()), (std::set<std::string>{"c_d", "e", "f"}));
    EXPECT_TRUE(unconditional_dependency_crates(nullptr).empty());
    EXPECT_EQ(crate_segment("::a::b"), "");
    // Each dash is replaced on its own; a run of them is not merged.
    EXPECT_EQ(crate_name_of("a--b"), "a__b");
}

}  // namespace
}  // namespace varneth::mod_api_gen
