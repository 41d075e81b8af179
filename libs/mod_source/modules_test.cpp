/*
 * Checks the attribute rules on single parsed items, then the whole walk on a small crate written
 * to a temporary folder. The crate combines the ways a module can reach a file, so one expected
 * list covers names, folders, predicates and order together. Later checks reuse that crate with
 * gated code skipped, with a missing root and with a broken file.
 */
#include "mod_source/modules.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::mod_source {
namespace {

namespace rs = rust_syntax;

// Hands the tree out through `keep`, so that it stays alive while the caller uses the attributes
// taken from its first item.
std::vector<Attribute> attributes_of(std::string const& item, rs::SharedFile& keep) {
    keep = rs::parse_file("a.rs", item).value();
    return rs::items_of(keep->root()).front().attributes;
}

TEST(ModuleAttributes, TestAndCfgRules) {
    struct Case {
        char const* item;
        bool test_only;
        bool cfg;
        std::vector<std::string> texts;
    };
    // The expected texts have the printer's spacing, so `not(test)` comes back as `not (test)`.
    // The path form `core::prelude::v1::test` is not a single identifier and doesn't count as test
    // code.
    Case const cases[] = {
        {"#[test] fn f() {}", true, false, {}},
        {"#[bench] fn f() {}", true, false, {}},
        {"#[cfg(test)] mod t;", true, true, {}},
        {"#[cfg(not(test))] mod t;", false, true, {"not (test)"}},
        {"#[cfg(all(test, x))] mod t;", false, true, {"all (test , x)"}},
        {"#[core::prelude::v1::test] fn f() {}", false, false, {}},
        {"#[cfg(all(unix, feature = \"x\"))] #[cfg(feature = \"gpu\")] mod t;", false, true,
         {"all (unix , feature = \"x\")", "feature = \"gpu\""}},
        {"#[cfg_attr(unix, path = \"u.rs\")] mod t;", false, true, {}},
        {"fn f() {}", false, false, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.item);
        rs::SharedFile keep;
        auto attributes = attributes_of(c.item, keep);
        EXPECT_EQ(is_test_only(attributes), c.test_only);
        EXPECT_EQ(is_cfg_attribute(attributes), c.cfg);
        EXPECT_EQ(cfg_texts(attributes), c.texts);
    }
    rs::SharedFile keep;
    // The escape `\x2E` is a dot, so the second path must come out decoded as `w.rs`. The third
    // has a number for its path and gives no pair.
    auto paths = cfg_attr_paths(attributes_of(
        "#[cfg_attr(unix, path = \"u.rs\")] #[cfg_attr(windows, path = \"w\\x2Ers\")] #[cfg_attr(x, path = 3)] mod sys;", keep));
    EXPECT_EQ(paths, (std::vector<std::pair<std::string, std::string>>{{"unix", "u.rs"}, {"windows", "w.rs"}}));
}

TEST(ModuleWalk, FindsChildFiles) {
    testing::TempRoot root;
    fs::path src = root.path() / "src";
    root.write("src/lib.rs",
               "#[path = \"impl/x.rs\"] mod b;\nmod a;\nmod inner { mod deep; include!(\"gen.rs\"); }\n"
               "#[cfg(test)] mod tests;\n#[cfg(unix)] mod gated;\n"
               "#[cfg_attr(unix, path = \"u.rs\")]\n#[cfg_attr(windows, path = \"w.rs\")]\nmod sys;\nmod missing;\n");
    root.write("src/impl/x.rs", "mod c;\n");
    root.write("src/impl/c.rs", "");
    root.write("src/a.rs", "mod b;\n");
    root.write("src/a/b/mod.rs", "");
    root.write("src/inner/deep.rs", "");
    root.write("src/gen.rs", "");
    root.write("src/tests.rs", "");
    root.write("src/gated.rs", "#![cfg(feature = \"x\")]\nmod below;\n");
    root.write("src/gated/below.rs", "");
    root.write("src/u.rs", "");
    root.write("src/w.rs", "");

    auto all = walk_crate_modules("k", src / "lib.rs", src, CfgGated::Keep).value();
    // Sorted by path component. `k::inner` appears with `gen.rs` because the include belongs to
    // the inline module, while `tests.rs` and the undeclared-on-disk `missing` leave no record.
    std::vector<WalkedModule> expected = {
        {"k::a::b", src / "a/b/mod.rs", {}},
        {"k::a", src / "a.rs", {}},
        {"k::gated::below", src / "gated/below.rs", {"unix", "feature = \"x\""}},
        {"k::gated", src / "gated.rs", {"unix", "feature = \"x\""}},
        {"k::inner", src / "gen.rs", {}},
        {"k::b::c", src / "impl/c.rs", {}},
        {"k::b", src / "impl/x.rs", {}},
        {"k::inner::deep", src / "inner/deep.rs", {}},
        {"k", src / "lib.rs", {}},
        {"k::sys", src / "u.rs", {"unix"}},
        {"k::sys", src / "w.rs", {"windows"}},
    };
    EXPECT_EQ(all, expected);

    auto filtered = walk_crate_modules("k", src / "lib.rs", src, CfgGated::Skip).value();
    // The four that go are `gated.rs`, its child `below.rs`, and the two `sys` files.
    EXPECT_EQ(filtered.size(), expected.size() - 4);

    EXPECT_TRUE(walk_crate_modules("k", src / "none.rs", src, CfgGated::Keep).value().empty());
    // Overwrites a module that the root still declares, so the parse failure of a child must
    // surface as the failure of the whole walk, led by that child's path.
    root.write("src/a.rs", "fn f(");
    auto broken = walk_crate_modules("k", src / "lib.rs", src, CfgGated::Keep);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with((src / "a.rs").string() + ": line 1")) << broken.error();
}

}  // namespace
}  // namespace varneth::mod_source
