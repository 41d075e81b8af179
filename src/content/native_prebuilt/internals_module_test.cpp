// A mod's declared internals module: the refusals, the re-export through a member's
// owner, the module tree, and the all-internals form.
#include "content/native_prebuilt/internals_module.hpp"

#include <gtest/gtest.h>

namespace varneth::native_prebuilt {
namespace {

using mod_package::manifest::Internal;
using mod_package::manifest::Manifest;

// The parameters put signature before cfg, while the aggregate below takes cfg first, so the two
// swap places. Every entry gets the hash "h", which a test must differ from to see a changed
// internal.
ListedInternal entry(std::string path, std::string kind, std::string signature = "", std::string cfg = "",
                     bool shape_only = false) {
    return {std::move(path), std::move(kind), std::move(cfg), std::move(signature), "h", shape_only};
}

ListedInternals index() {
    return {
        entry("varneth_client::world::Block", "struct"),
        entry("varneth_client::world::gen::Noise", "struct"),
        entry("varneth_client::Tick", "type"),
        entry("varneth_client::world::Block::light", "method"),
        entry("varneth_client::world::Shape", "enum"),
        entry("varneth_client::world::Shape::Cube::side", "field"),
        entry("varneth_client::world", "mod"),
        entry("varneth_client::Gated", "fn", "", "unix"),
        entry("varneth_client::Hidden", "struct", "", "", true),
        entry("varneth_client::Twice", "fn"),
        entry("varneth_client::Twice", "static"),
        entry("varneth_client::Thing<T>::make", "method"),
        entry("varneth_client::Thing", "struct"),
        entry("varneth_client::Trait for World", "fn", "impl Trait for World"),
        entry("varneth_client::\u205f world::\u1680Block", "struct"),
    };
}

Manifest manifest_with(std::vector<Internal> internals) {
    Manifest manifest;
    manifest.id = "m";
    // An engaged native table is what makes declared_internals_source go on from checking to
    // re-exporting.
    manifest.native.emplace();
    manifest.internals = std::move(internals);
    return manifest;
}

TEST(InternalsModule, DeclaredSourceAndRefusals) {
    auto listed = index();
    // Four declarations give three `pub use` lines, because `Block::light` resolves to `Block`,
    // which is already in the set. `Tick` sits at the root, and root items come before
    // sub-modules.
    auto good = declared_internals_source(
        listed, manifest_with({{"varneth_client::world::Block", {}, {}},
                               {"varneth_client::world::gen::Noise", {}, {}},
                               {"varneth_client::Tick", {}, {}},
                               {"varneth_client::world::Block::light", {}, {}}}));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->text,
              "//! This mod's declared game internals, generated from its pinned build.\n"
              "pub use varneth_client::Tick;\n"
              "pub mod world {\n"
              "    pub use varneth_client::world::Block;\n"
              "    pub mod gen {\n"
              "        pub use varneth_client::world::gen::Noise;\n"
              "    }\n"
              "}\n");
    EXPECT_EQ(good->crates, (std::set<std::string>{"varneth_client"}));

    struct Case {
        std::string path;
        std::optional<std::string> hash;
        std::string code;
    };
    // `Hidden` is listed but shape-only, and still counts as missing. `Twice` is ambiguous because
    // a `fn` and a `static` share the path. `Tick` fails on "other" against the stored "h".
    // `world` passes the resolver and is refused later, by reexport_path.
    std::vector<Case> cases{
        {"varneth_client::Nope", {}, "E_INTERNAL_MISSING"},
        {"varneth_client::Hidden", {}, "E_INTERNAL_MISSING"},
        {"varneth_client::Gated", {}, "E_INTERNAL_GATED"},
        {"varneth_client::Twice", {}, "E_INTERNAL_AMBIGUOUS"},
        {"varneth_client::Tick", "other", "E_INTERNAL_CHANGED"},
        {"varneth_client::world", {}, "E_INTERNAL_PATH"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        // The third field is the expected hash; the second stays empty, so nothing narrows down
        // which `Twice` is meant.
        auto refused = declared_internals_source(listed, manifest_with({{c.path, {}, c.hash}}));
        ASSERT_FALSE(refused);
        auto text = native_mods::internals_error_text(refused.error());
        EXPECT_EQ(text.substr(0, c.code.size()), c.code) << text;
    }
    // Checked, not re-exported, without a native table.
    auto plain = manifest_with({{"varneth_client::Tick", {}, {}}});
    plain.native.reset();
    EXPECT_EQ(declared_internals_source(listed, plain)->text,
              "//! This mod's declared game internals, generated from its pinned build.\n");
}

TEST(InternalsModule, ReexportPathsAndTheAllInternalsForm) {
    auto listed = index();
    struct Case {
        std::size_t at;
        std::string expected;
    };
    std::vector<Case> cases{
        {3, "varneth_client::world::Block"},      // a method through its type
        {5, "varneth_client::world::Shape"},      // a variant's field through its enum
        {11, "varneth_client::Thing"},  // generic arguments dropped
        {6, "E_INTERNAL_PATH"},                   // a module
        {14, "varneth_client::world::Block"},     // Unicode spaces dropped
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        auto path = reexport_path(listed, listed[c.at]);
        // 15 is the length of "E_INTERNAL_PATH", so a refusal compares by its code alone and a
        // success by the full path.
        EXPECT_EQ(path ? *path : native_mods::internals_error_text(path.error()).substr(0, 15), c.expected);
    }
    // A reference type parses as a type but can't follow `pub use`.
    auto reference = entry("&varneth_client::world::Block", "type");
    auto refused = reexport_path(listed, reference);
    ASSERT_FALSE(refused);
    EXPECT_EQ(native_mods::internals_error_text(refused.error()),
              "E_INTERNAL_PATH: &varneth_client::world::Block cannot be re-exported as a declared internal; declare "
              "its types or free functions instead.");
    // `Nope` would be refused as missing by declared_internals_source; success here shows that the
    // manifest's declarations are ignored.
    auto all = internals_declarations(listed, manifest_with({{"varneth_client::Nope", {}, {}}}));
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->text.starts_with("#![allow(deprecated)]\n//! This mod's declared game internals"));
    // Ambiguous as a declaration, `Twice` is fine here: both entries give the same line.
    EXPECT_NE(all->text.find("pub use varneth_client::Twice;"), std::string::npos);
    // The four absences cover different skip rules: a cfg, shape_only, the method kind, and an
    // impl signature on a `fn`.
    EXPECT_EQ(all->text.find("Gated"), std::string::npos);
    EXPECT_EQ(all->text.find("Hidden"), std::string::npos);
    EXPECT_EQ(all->text.find("light"), std::string::npos);
    EXPECT_EQ(all->text.find("Trait for"), std::string::npos);
}

}  // namespace
}  // namespace varneth::native_prebuilt
