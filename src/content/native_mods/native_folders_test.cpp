// Build folders, the SDK's address, library identities and built mod references.
#include "content/native_mods/native_folders.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/mod_tools_error.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

namespace fs = std::filesystem;

TEST(NativeFolders, SdkBaseFollowsTheVariable) {
    testing::TempRoot root;
    struct Case {
        std::string value;
        std::string base;  // or the refusal
    };
    std::vector<Case> cases{
        {"", "https://github.com/varneth-labs/varneth/releases/download"},
        {"https://mirror.example/sdk///", "https://mirror.example/sdk"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"ftp://mirror.example/sdk", "VARNETH_SDK_BASE must be an http or https address, not ftp://mirror.example/sdk."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        root.env().set("VARNETH_SDK_BASE", c.value);
        auto base = sdk_base_url();
        EXPECT_EQ(base ? *base : base.error(), c.base);
    }
    EXPECT_EQ(build_binary_name(BuildKind::Server), "varneth-engine");
    EXPECT_EQ(native_builds_dir(BuildKind::Server, "b1"), launcher_home_canonical() / "native/server-builds/b1");
}

TEST(NativeFolders, LibraryIdentitiesSkipTheMissingAndPutPatchesLast) {
    testing::TempRoot root;
    fs::path patch = root.write("out/libvarneth_patch.so", "patch bytes");
    fs::path tides = root.write("out/libtides.so", "tides bytes");
    fs::path bare = root.write("out/libbare.so", "no identity");
    root.write("out/libvarneth_patch.identity.json",
               R"({"mod":"varneth_patch","kind":"patch","file":"libvarneth_patch.so","identity":"c x 0 1.99.1","sha256":""})");
    root.write("out/libtides.identity.json",
               R"({"mod":"tides","kind":"mod","file":"libtides.so","identity":"c tides 1.0 1.99.1","sha256":""})");
    std::vector<fs::path> libraries{patch, bare, tides};
    auto read = read_library_identities(libraries);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].mod, "tides");
    EXPECT_EQ((*read)[0].sha256, base::digest_hex(base::DigestKind::Sha256, "tides bytes"));
    EXPECT_EQ((*read)[1].kind, "patch");
    EXPECT_EQ(identity_file_of("out/noext"), fs::path("out/noext.identity.json"));

    root.write("out/libtides.identity.json", R"({"mod":"tides"})");
    EXPECT_EQ(read_library_identities(libraries).error(), "missing field `file`");
}

TEST(NativeFolders, BuiltModReferencesNeedTextsForIdAndVersion) {
    using nlohmann::ordered_json;
    EXPECT_EQ(built_mod_ref(ordered_json{{"id", "tides"}, {"version", 1}}), std::nullopt);
    auto with_digest = built_mod_ref(ordered_json{{"id", "tides"}, {"version", "1.0"}, {"sha256", "ab"}});
    ASSERT_TRUE(with_digest);
    EXPECT_EQ(with_digest->id, "tides");
    EXPECT_EQ(with_digest->version, "1.0");
    EXPECT_EQ(with_digest->sha256, "ab");
}

TEST(ModToolsErrorText, SizesAndKinds) {
    EXPECT_EQ(megabytes_label(0), "1 MB");
    EXPECT_EQ(megabytes_label(1'000'001), "2 MB");
    EXPECT_EQ(megabytes_label(1'048'576), "2 MB");
    using Kind = ModToolsError::Kind;
    EXPECT_EQ(mod_tools_error_text(ModToolsError{Kind::Offline, "v0.2.99", 120'000'000}),
              "The launcher is offline and the mod tools for v0.2.99 aren't downloaded yet (120 MB). Connect to the "
              "internet and try again.");
    EXPECT_EQ(mod_tools_error_text(ModToolsError{Kind::TooOld, "v0.2.99", {}, "1.99.0"}),
              "The mod tools for v0.2.99 are older than this launcher can build with. Pick a newer version.\n(Rust "
              "1.99.0; this launcher builds with 1.99.1)");
    EXPECT_EQ(mod_tools_error_text(ModToolsError{Kind::Cancelled}), "Build cancelled");
}

}  // namespace
}  // namespace varneth::native_mods
