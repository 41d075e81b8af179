#include "mod_package/native/native_crates.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::mod_package::native {
namespace {

base::toml::Table parse(std::string const& text) { return base::toml::parse(text).value(); }

TEST(NativeCrates, TheSdkComesOnlyFromThePinnedFolder) {
    std::string const fix = "then any cargo varneth-mod command fetches the pinned SDK there";
    struct Case {
        char const* label;
        std::string entry;  // one line of [dependencies]
        std::string expected;
    };
    Case const cases[] = {
        {"a bare version", "varneth-mod-api = \"1\"",
         "E_SDK_SOURCE: varneth-mod-api: a version names no source, so Cargo would take varneth-mod-api from "
         "crates.io, where anyone can publish that name; write varneth-mod-api = { path = "
         "\".varneth/sdk/api/crates/varneth-mod-api\" }, " + fix},
        {"the pinned folder", "varneth-mod-api = { path = \".varneth/sdk/api/crates/varneth-mod-api\" }", "sdk"},
        {"git beside the path",
         "varneth-mod-api = { git = \"https://example.org/x\", path = \".varneth/sdk/api/crates/varneth-mod-api\" }",
         "E_SDK_SOURCE: varneth-mod-api: the SDK is no longer named by git; write varneth-mod-api = { path = "
         "\".varneth/sdk/api/crates/varneth-mod-api\" }, " + fix},
        {"a registry", "varneth-mod-points = { version = \"1\", registry = \"mine\" }",
         "E_SDK_SOURCE: varneth-mod-points: registry does not name the SDK; write varneth-mod-points = { path = "
         "\".varneth/sdk/api/crates/varneth-mod-points\" }, " + fix},
        {"a renamed internals crate", "api = { package = \"varneth-internals\", path = \"../elsewhere\" }",
         "E_SDK_SOURCE: api: the path must be \".varneth/sdk/api/crates/varneth-internals\", the pinned SDK the mod "
         "tool fetches; write api = { path = \".varneth/sdk/api/crates/varneth-internals\" }, " + fix},
        {"another crate", "serde = { git = \"https://example.org/serde\" }", "other"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        auto cargo = parse("[dependencies]\n" + c.entry + "\n");
        auto const& entry = cargo.find("dependencies")->value.as_table()->entries.front();
        auto checked = check_sdk_dependency(entry.key, entry.value);
        EXPECT_EQ(checked ? (*checked ? "sdk" : "other") : checked.error(), c.expected);
    }
}

TEST(NativeCrates, AnswersAboutManifestsAndPackages) {
    auto cargo = parse("[dependencies]\nvarneth-mod-api = \"1\"\n"
                       "[target.'cfg(unix)'.dependencies]\nvarneth-internals = \"1\"\n");
    EXPECT_TRUE(depends_on_mod_api(cargo));
    EXPECT_TRUE(any_target_has_crate(cargo, "varneth-internals"));
    EXPECT_FALSE(any_target_has_crate(cargo, "varneth-mod-api"));

    manifest::Manifest manifest;
    EXPECT_EQ(native_declaration_label(manifest, nullptr), std::nullopt);
    EXPECT_EQ(native_declaration_label(manifest, &cargo), "internals");
    manifest.native = manifest::Native{};
    manifest.native->loop.resize(1);
    manifest.native->bridge.resize(1);
    EXPECT_EQ(native_declaration_label(manifest, &cargo), "[[native.bridge]]");

    testing::TempRoot temp;
    testing::make_zip(temp.path() / "native.vmod", {{"varneth-mod.toml", ""}, {"rust/lib.rs", ""}});
    testing::make_zip(temp.path() / "plain.vmod", {{"varneth-mod.toml", ""}, {"assets/a/b.png", ""}});
    ASSERT_TRUE(base::write_file_atomic(temp.path() / "text.vmod", "not a zip"));
    EXPECT_TRUE(package_has_native_code(temp.path() / "native.vmod"));
    EXPECT_FALSE(package_has_native_code(temp.path() / "plain.vmod"));
    EXPECT_FALSE(package_has_native_code(temp.path() / "text.vmod"));
    EXPECT_FALSE(package_has_native_code(temp.path()));
}

TEST(NativeCrates, LacksNativeCode) {
    testing::TempRoot root;
    EXPECT_FALSE(lacks_native_code(root.path(), "varneth-mods/a.vmod"));
    EXPECT_FALSE(lacks_native_code(root.path(), "varneth-native-mods/a.zip"));
    EXPECT_TRUE(lacks_native_code(root.path(), "varneth-native-mods/missing.vmod"));
}

}  // namespace
}  // namespace varneth::mod_package::native
