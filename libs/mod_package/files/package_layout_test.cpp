/*
 * Writes small package folders into a temporary root and compares the text check_package_layout
 * returns for them. Most cases break one rule each, so together they pin the wording and part of
 * the order of the checks. A second test runs collect_native_sources over a source project that
 * contains folders to skip.
 */
#include "mod_package/files/package_layout.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::mod_package::files {
namespace {

namespace fs = std::filesystem;

// Declares no code section, and a folder holding just this file passes; most cases below add to
// it.
std::string const s_layout_manifest =
    "id = \"demo\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n";

TEST(PackageLayout, ChecksFoldersInOrder) {
    testing::TempRoot temp;
    auto folder = [&](std::string const& name) {
        temp.write(name + "/varneth-mod.toml", s_layout_manifest);
        return temp.path() / name;
    };
    auto outcome = [](fs::path const& path) {
        auto package = check_package_layout(path);
        return package ? "ok" : package.error();
    };
    EXPECT_EQ(outcome(folder("plain")), "ok");

    auto native = folder("native-file");
    temp.write("native-file/native", "x");
    EXPECT_EQ(outcome(native), "native: unsupported package path");

    auto src = folder("src-file");
    temp.write("src-file/src", "x");
    EXPECT_EQ(outcome(src), "src: unsupported package path");

    auto code = folder("src-folder");
    // An empty src is enough: its presence alone clashes with a manifest that declares no code.
    fs::create_directories(code / "src");
    EXPECT_EQ(outcome(code), "inconsistent code declaration ([native] or [wasm]) and source");

    auto big_icon = folder("big-icon");
    // 262,145 is 256 × 1024 + 1, one byte past the limit. The content is no PNG, so the size must
    // be tested before decoding.
    temp.write("big-icon/icon.png", std::string(262145, 'x'));
    EXPECT_EQ(outcome(big_icon), "icon.png exceeds 256 KiB");

    auto link_icon = folder("link-icon");
    // The link's target is also too big; the expected text shows that the file type is checked
    // ahead of the size.
    fs::create_symlink(big_icon / "icon.png", link_icon / "icon.png");
    EXPECT_EQ(outcome(link_icon), "icon.png: unsupported file type in a content mod");

    auto big = temp.path() / "big-manifest";
    // The file comes to 32 MiB + 1 byte: the manifest, one `#`, and 32 MiB less the manifest's
    // length in filler.
    temp.write("big-manifest/varneth-mod.toml", s_layout_manifest + "#" + std::string((32u << 20) - s_layout_manifest.size(), 'a'));
    EXPECT_EQ(outcome(big), "varneth-mod.toml: over 32 MiB");

    auto latin = temp.path() / "latin";
    // 0xE9 opens a three-byte UTF-8 sequence but a quote follows, so the text is invalid UTF-8.
    temp.write("latin/varneth-mod.toml", "id = \"\xe9\"");
    EXPECT_EQ(outcome(latin), "varneth-mod.toml: stream did not contain valid UTF-8");

    auto layouts = folder("layouts");
    temp.write("layouts/layouts.json", "{\"l\": {\"T\": \"0123456789abcdef\"}}");
    auto package = check_package_layout(layouts);
    ASSERT_TRUE(package) << package.error();
    EXPECT_EQ(package->layouts.at("l").at("T"), "0123456789abcdef");

    // The target passed its check just above, so the link itself causes the refusal.
    fs::create_symlink(layouts, temp.path() / "linked");
    EXPECT_EQ(outcome(temp.path() / "linked"), (temp.path() / "linked").string() + ": unsupported file type in a content mod");
}

TEST(PackageLayout, CollectsSourceProjects) {
    testing::TempRoot temp;
    auto root = temp.path() / "mod";
    temp.write("mod/Cargo.toml", "[package]");
    temp.write("mod/src/lib.rs", "fn a() {}");
    temp.write("mod/src/target/skip.rs", "x");
    temp.write("mod/target/debug/x.rs", "x");
    temp.write("mod/assets/demo/a.png", "x");
    temp.write("mod/icon.png", "x");
    temp.write("mod/varneth-mod.toml", s_layout_manifest);
    auto sources = collect_native_sources(root);
    ASSERT_TRUE(sources) << sources.error();
    // Cargo.toml and src/lib.rs; icon.png and varneth-mod.toml are passed over without an error.
    EXPECT_EQ(sources->size(), 2u);
    EXPECT_EQ(sources->at("src/lib.rs"), "fn a() {}");

    temp.write("mod/examples/demo.rs", "x");
    EXPECT_EQ(collect_native_sources(root).error(), "unexpected package path: examples/demo.rs");
}

}  // namespace
}  // namespace varneth::mod_package::files
