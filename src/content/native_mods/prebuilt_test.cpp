// The prebuilt game's manifest and the identity files of built libraries.
#include "content/native_mods/prebuilt.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "content/native_mods/native_folders.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

// The table goes through the folder reader, format check included. The checks after it call the
// identity reader directly, which asks for no format key.
TEST(Prebuilt, TheFormatIsReadFirstAndOnlySixGoesOn) {
    testing::TempRoot root;
    struct Case {
        std::string manifest;
        std::string outcome;
    };
    // Left without braces so that each case can put keys before or after it. In a raw string `\n`
    // stays two characters, which JSON then reads as a line break inside `rustc`.
    std::string identity = R"("commit":"c1","rustc":"rustc 1.99.1\nhost","target":"x86_64-unknown-linux-gnu","side":"client")";
    // The first case shows `package_format` winning over a differing `format_version`. The array
    // `[6, 5]` passes the format check, its first element being read as `package_format`, and
    // fails only when the identity reader takes that same 6 for `commit`.
    std::vector<Case> cases{
        {R"({"package_format":6,"format_version":5,)" + identity + "}", "ok c1"},
        {R"({"format_version":6,)" + identity + "}", "ok c1"},
        {"{" + identity + "}", "SDK format 0 is too old; install a newer SDK (format 6)"},
        {R"({"package_format":7,)" + identity + "}",
         "SDK format 7 is newer than this launcher's supported format 6; update the launcher"},
        {R"([6, 5])", "varneth-prebuilt.json: invalid type: integer `6`, expected a string"},
        {R"({"package_format":6,)" + identity + R"(,"native_links":[{"name":"z","version":"1","library":"l","extra":1}]})",
         "varneth-prebuilt.json: unknown field `extra`, expected one of `name`, `version`, `library`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.manifest);
        // Each case overwrites the same file, so nothing carries over from the one before.
        root.write("prebuilt/varneth-prebuilt.json", c.manifest);
        auto read = read_prebuilt_manifest(root.path() / "prebuilt");
        std::string outcome = read ? "ok " + read->commit : read.error();
        std::string shown = c.outcome;
        // Errors that name the file hold its full path, which changes with the temporary root, so
        // the folder is put in front of the expected text here.
        if (shown.starts_with("varneth-prebuilt.json")) {
            shown = (root.path() / "prebuilt" / shown).string();
        }
        // A matching start is enough, which leaves room for detail after the expected text.
        EXPECT_TRUE(outcome == shown || outcome.starts_with(shown)) << outcome;
    }
    auto full = read_prebuilt_identity(R"({)" + identity +
                                       R"(,"facade_crates":["b","a","b"],"registry_patches":{"z":1,"a":[2]},"slices":{"runtime":["r.so"],"api":[]}})");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->facade_crates, (std::set<std::string>{"a", "b"}));
    // `z` stands first in the text; the sorted map puts `a` first.
    EXPECT_EQ(full->registry_patches->begin()->first, "a");
    EXPECT_EQ(full->slices->runtime, std::vector<std::string>{"r.so"});
    EXPECT_FALSE(full->native_links);
    // Null is refused for a list, although it means none for `slices`.
    EXPECT_FALSE(read_prebuilt_identity(R"({)" + identity + R"(,"link_args":null})"));

    // Only the four required keys: the lists empty, the rest none; an empty patch map
    // is still a map, and null slices are no slices.
    for (auto const* extra : {"", R"(,"slices":null,"registry_patches":{})"}) {
        SCOPED_TRACE(extra);
        auto bare = read_prebuilt_identity("{" + identity + extra + "}").value();
        EXPECT_TRUE(bare.link_args.empty() && bare.facade_crates.empty() && bare.game_features.empty());
        EXPECT_FALSE(bare.registry_lock || bare.native_links || bare.slices);
        // Only the second text has the `registry_patches` key, so a value is expected exactly when
        // `extra` isn't empty.
        EXPECT_EQ(bare.registry_patches.has_value(), std::string_view(extra).size() > 0);
    }
    // Each text is appended to an identity that reads well without it, so the failure comes from
    // the added part: a repeated key, null or an object for a list, a number among names, a
    // missing `api`, and a required key given twice.
    for (auto const* bad : {R"(,"registry_patches":{"a":1,"a":2})", R"(,"game_features":null)",
                            R"(,"facade_crates":{})", R"(,"slices":{"runtime":[],"api":[1]})",
                            R"(,"slices":{"runtime":[]})", R"(,"commit":"again")"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(read_prebuilt_identity("{" + identity + bad + "}"));
    }
}

TEST(Prebuilt, IdentityFilesNameTheirBuild) {
    testing::TempRoot root;
    // The content doesn't matter: the identity file is made from the library's path and the
    // arguments, without opening the library.
    fs::path library = root.write("out/libtides.so", "elf");
    ASSERT_TRUE(write_identity_files(library, "c1", "tides", "1.2.0", LibraryKind::Mod));
    EXPECT_EQ(base::read_whole_file(root.path() / "out/libtides.identity.json").value(),
              R"({"file":"libtides.so","sha256":"","kind":"mod","mod":"tides","identity":"c1 tides 1.2.0 1.99.1"})");
    fs::path patch = root.write("out/libvarneth_patch.so", "elf");
    ASSERT_TRUE(write_identity_files(patch, "c2", "varneth_patch", "0", LibraryKind::Patch));
    // Passed with the patch first, yet `tides` is expected at index 0, so the result doesn't
    // follow the order of the input.
    std::vector<fs::path> both{patch, library};
    auto read = read_library_identities(both).value();
    EXPECT_EQ(read[0].mod, "tides");
    EXPECT_EQ(read[1].identity, "c2 varneth_patch 0 1.99.1");
}

}  // namespace
}  // namespace varneth::native_mods
