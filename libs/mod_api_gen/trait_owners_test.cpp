/*
 * Checks the owner classification, the trait name scan and the import names on short Rust texts.
 * The classification cases share an index of two modules and add the module under test to a copy
 * of it, so what one case declares is not seen by the next. The workspace scan runs on real
 * folders, with a link among them.
 */
#include "mod_api_gen/trait_owners.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

namespace rs = rust_syntax;

// Some cases break more than one rule and so pin the order of the checks: `unsafe impl !Tick` must
// be told as negative, and `impl Display for crate::m::Foo` as path-written although `Display` is
// not a known trait.
TEST(TraitOwners, Classification) {
    struct Case {
        char const* module;
        char const* impl;
        char const* reason;  // empty for none
    };
    // Module "c::a" declares Foo; "c::d1" and "c::d2" both declare Dup.
    Case const cases[] = {
        {"", "impl Display for Foo {}", "foreign trait"},
        {"", "impl Tick for Foo {}", ""},
        {"", "impl Tick for &Foo {}", "non-path trait owner"},
        {"", "impl Tick for crate::m::Foo {}", "path-written trait owner"},
        {"", "impl Display for crate::m::Foo {}", "path-written trait owner"},
        {"", "unsafe impl !Tick for Foo {}", "negative trait impl"},
        {"", "unsafe impl Tick for Foo {}", "unsafe trait impl"},
        {"", "impl Tick<u8> for Foo {}", "trait generic arguments"},
        {"use other_crate::Bar;", "impl Tick for Bar {}", "imported trait owner"},
        {"", "impl Tick for Dup {}", "ambiguous trait owner"},
        {"", "impl Tick for u32 {}", "foreign trait owner"},
        {"", "impl Foo {}", ""},
        {"", "impl Tick for ::Foo {}", ""},
        {"", "impl Tick for Foo<u8> {}", ""},
        {"", "impl a::b::Tick for Foo {}", ""},
        {"", "impl Tick for (Foo, Foo) {}", "non-path trait owner"},
        {"use std::fmt::Foo;", "impl Tick for Foo {}", "imported trait owner"},
    };
    CrateIndex index;
    auto d1 = rs::parse_file("d1.rs", "struct Dup;").value();
    auto d2 = rs::parse_file("d2.rs", "struct Dup;").value();
    index_module(index, "c::d1", rs::items_of(d1->root()));
    index_module(index, "c::d2", rs::items_of(d2->root()));
    std::set<std::string> traits{"Tick"};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.impl);
        CrateIndex local = index;
        // `Foo` comes first and the `impl` last in the text, so `items.back()` below is the block
        // to classify whether or not the case has a `use` item.
        auto parsed = rs::parse_file("a.rs", std::string("struct Foo; ") + c.module + " " + c.impl);
        ASSERT_TRUE(parsed) << parsed.error();
        auto items = rs::items_of((*parsed)->root());
        index_module(local, "c::a", items);
        auto reason = classify_trait_impl("c::a", items.back().node, traits, local, outside_import_names(items));
        EXPECT_EQ(reason ? std::string(*reason) : std::string(), c.reason);
    }
    // Classified against the shared index, where `c::a` has no entry. `Dup` is declared by two
    // other modules and is ambiguous. `Foo` is declared nowhere, yet the trait is checked before
    // the owner's class comes in, so the sentence names the foreign trait.
    auto file = rs::parse_file("a.rs", "impl Tick for Dup {} impl Display for Foo {}").value();
    auto items = rs::items_of(file->root());
    EXPECT_EQ(trait_impl_refusal("c::a", items[0].node, traits, index, {}),
              "its trait implementation has no replacement installer: owner type name `Dup` is ambiguous in the crate: "
              "more than one module declares it, and the `impl`'s module neither declares it nor imports it from one "
              "of them");
    EXPECT_EQ(trait_impl_refusal("c::a", items[1].node, traits, index, {}),
              "its trait implementation has no replacement installer (foreign trait)");
}

TEST(TraitOwners, TraitNameScan) {
    std::set<std::string> names;
    scan_trait_text("/// trait Doc is here\n    trait Indented {\npub(crate) trait Crate\npub(crate) unsafe trait No\n"
                    "trait Top {\npub unsafe trait Yes {}",
                    names);
    EXPECT_EQ(names, (std::set<std::string>{"Crate", "Indented", "Top", "Yes"}));
    names.clear();
    // A name runs over letters and digits of any script and stops at other characters.
    scan_trait_text("trait Z\xc3\xa4hlwerk2\xe2\x80\x94note\ntrait Tick\xc2\xa0{}\ntrait \xe2\x86\x92No", names);
    EXPECT_EQ(names, (std::set<std::string>{"Tick", "Z\xc3\xa4hlwerk2"}));

    testing::TempRoot root;
    // The empty root has no `crates` folder, which must fail and not give an empty set.
    EXPECT_FALSE(workspace_trait_names(root.path()));
    root.write("crates/a/src/lib.rs", "pub trait Tick {}\n");
    root.write("crates/a/src/deep/x.rs", "trait Deep {}\n");
    // Crate `b` has no `src` folder and must not spoil the run. The link made next leads from
    // `deep` back to `src`, so a walk that did not remember its folders would go round in it.
    root.write("crates/b/Cargo.toml", "");
    fs::create_directory_symlink(root.path() / "crates/a/src", root.path() / "crates/a/src/deep/loop");
    EXPECT_EQ(workspace_trait_names(root.path()).value(), (std::set<std::string>{"Deep", "Tick"}));
}

TEST(TraitOwners, OutsideImportNames) {
    auto file = rs::parse_file("a.rs", "use {crate::a::Foo, std::fmt::Debug}; use crate::a::Bar; use x::{y as z, *};")
                    .value();
    // `Foo` is in the set although its path starts with `crate`, because its item begins with a
    // group; `Bar` is left out because its item begins with `crate` itself. The renamed `y`
    // appears as `z`.
    EXPECT_EQ(outside_import_names(rs::items_of(file->root())), (std::set<std::string>{"Debug", "Foo", "z"}));
    // `self` in a group is a name of its own; a leading `::` is not looked at; a raw
    // name keeps its prefix; nested modules are not looked into.
    file = rs::parse_file("a.rs", "use std::io::{self, Read}; use ::core::cell::Cell; use r#dyn::r#Box; "
                                  "use self::m::Own; use super::Up; mod inner { use q::Deep; }")
               .value();
    EXPECT_EQ(outside_import_names(rs::items_of(file->root())),
              (std::set<std::string>{"Cell", "Read", "r#Box", "self"}));
}

}  // namespace
}  // namespace varneth::mod_api_gen
