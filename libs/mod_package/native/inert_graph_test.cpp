// The inert copy's manifests: what Cargo may still see of a crate once it is copied.
#include "mod_package/native/inert_graph.hpp"

#include <gtest/gtest.h>

#include <toml++/toml.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_package::native {
namespace {

TEST(InertGraph, ManifestsKeepOnlyWhatResolutionNeeds) {
    testing::TempRoot root;
    auto mod = root.path() / "mod";
    // Has one of each thing the copy must change, a build script, automatic binaries, a library
    // path and a binary, beside two plain version dependencies that must stay.
    root.write(mod / "Cargo.toml",
               "[package]\nname = \"demo\"\nbuild = \"build.rs\"\nautobins = true\n[lib]\npath = \"src/main.rs\"\n"
               "[[bin]]\nname = \"tool\"\n[dependencies]\nserde = \"1\"\n"
               "[target.'cfg(unix)'.dependencies]\nlibc = { version = \"0.2\" }\n");
    root.write(mod / "build.rs", "fn main() {}");
    ASSERT_TRUE(write_inert_crate_graph(mod, root.path() / "out").has_value());
    auto table = toml::parse(base::read_whole_file(root.path() / "out" / "Cargo.toml").value());
    // A missing key would give an empty optional, which isn't equal to false, so this also shows
    // that the key is written out.
    EXPECT_EQ(table["package"]["build"].value<bool>(), false);
    EXPECT_EQ(table["package"]["autobins"].value<bool>(), false);
    EXPECT_EQ(table["lib"]["path"].value<std::string>(), "inert.rs");
    // The root crate gets this table although its manifest had none.
    EXPECT_TRUE(table["workspace"].is_table());
    EXPECT_FALSE(table.contains("bin"));
    // Version dependencies come through unchanged, at the top level and in a target section alike.
    EXPECT_EQ(table["dependencies"]["serde"].value<std::string>(), "1");
    EXPECT_EQ(table["target"]["cfg(unix)"]["dependencies"]["libc"]["version"].value<std::string>(), "0.2");
    // The script exists in the mod, so its absence here shows that source files aren't copied.
    EXPECT_FALSE(std::filesystem::exists(root.path() / "out" / "build.rs"));

    struct Case {
        std::string manifest;
        std::string refusal;
    } const cases[] = {
        {"[package]\nname = \"d\"\n[patch.crates-io]\n", (mod / "Cargo.toml").string() + ": [patch] is refused"},
        {"[package]\nname = \"d\"\n[workspace]\n", (mod / "Cargo.toml").string() + ": [workspace] is refused"},
        {"[dependencies]\n", "Cargo.toml: missing package"},
        {"[package]\nname = \"d\"\n[target.x.dependencies]\ny = { branch = \"main\" }\n", "y: branch source is refused"},
    };
    // Each case overwrites the mod's manifest and is refused before anything is written for the
    // root crate. The last one has its dependency in a target section, which shows that those get
    // the same source check as the top level.
    for (auto const& each : cases) {
        SCOPED_TRACE(each.manifest);
        root.write(mod / "Cargo.toml", each.manifest);
        EXPECT_EQ(write_inert_crate_graph(mod, root.path() / "again").error(), each.refusal);
    }
    // A manifest that would be accepted, so that the refusal below can come only from the Cargo
    // configuration beside it.
    root.write(mod / "Cargo.toml", "[package]\nname = \"d\"\n");
    root.write(mod / ".cargo" / "config.toml", "[source.crates-io]\nreplace-with = \"evil\"\n");
    EXPECT_EQ(write_inert_crate_graph(mod, root.path() / "again").error(),
              mod.string() + ": Cargo source configuration is refused");
}

}  // namespace
}  // namespace varneth::mod_package::native
