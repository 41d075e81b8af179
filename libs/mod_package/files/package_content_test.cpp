/*
 * Checks content listing and capped reading against folders and archives built on the spot. The
 * archives can declare sizes that differ from their data, and one is patched byte by byte after it
 * was written. Expected errors are compared as whole texts, so a changed wording in the package
 * code, or in the manifest rules and Zip reader it calls, shows up here.
 */
#include "mod_package/files/package_content.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::mod_package::files {
namespace {

namespace fs = std::filesystem;

TEST(PackageContent, ReadsOneFileThroughItsCap) {
    testing::TempRoot temp;
    auto path = temp.path() / "p.vmod";
    // Declares 100 bytes, inflates to 40 MiB: the read stops one byte past 16 MiB.
    testing::make_zip_entries(path, {{"assets/demo/bomb.bin", std::string(40u << 20, '\0'), std::nullopt, 100, true},
                             {"assets/demo/ok.txt", "hello"},
                             {"assets/demo/max.bin", std::string(16u << 20, 'x'), std::nullopt, std::nullopt, true}});
    auto archive = archives::ZipArchive::open(path);
    ASSERT_TRUE(archive) << archive.error();
    PackageLocation location{path, *archive};
    EXPECT_EQ(read_content_file(location, "assets/demo/bomb.bin").error(), "assets/demo/bomb.bin is over 16 MiB");
    EXPECT_EQ(read_content_file(location, "assets/demo/ok.txt").value(), "hello");
    // Exactly 16 MiB is the largest size accepted; the folder file below is one byte longer and
    // fails.
    EXPECT_EQ(read_content_file(location, "assets/demo/max.bin").value().size(), 16u << 20);
    // The name is refused by check_asset_path before the archive is searched, so the error is not
    // "file not found".
    EXPECT_EQ(read_content_file(location, "textures/a.png").error(), "\"textures/a.png\" is not a plain assets/ or data/ path");

    temp.write("folder/assets/demo/big.bin", std::string((16u << 20) + 1, 'x'));
    EXPECT_EQ(read_content_file({temp.path() / "folder", nullptr}, "assets/demo/big.bin").error(),
              "assets/demo/big.bin is over 16 MiB");
}

TEST(PackageContent, ListsFoldersAndArchives) {
    testing::TempRoot temp;
    manifest::CheckedPackage package;
    auto folder = temp.path() / "pkg";
    fs::create_directories(folder);
    // With neither assets/ nor data/ present, the walk finds nothing and the package passes as
    // empty.
    EXPECT_TRUE(check_package_content(folder, package).value().names.empty());
    temp.write("pkg/assets/demo/a.png", "x");
    fs::create_symlink(folder / "assets/demo/a.png", folder / "assets/demo/link.png");
    // The link points to an ordinary file in the same folder and is refused all the same. The walk
    // runs before the manifest rules, so this error comes ahead of the namespace error expected
    // next.
    EXPECT_EQ(check_package_content(folder, package).error(),
              (folder / "assets/demo/link.png").string() + ": unsupported file type in a content mod");
    fs::remove(folder / "assets/demo/link.png");
    // The manifest's id is not yet "demo", so assets/demo is not among the mod's own namespaces.
    // Once the id is set below, the same folder passes.
    EXPECT_EQ(check_package_content(folder, package).error(),
              "assets/demo/a.png: a mod adds files in its own namespaces (assets// and those listed in namespaces), to "
              "vanilla and convention (c) tags, to the villagers' work-block tags "
              "(data/varneth/tags/block/villager_secondary_poi/<job>.json, <job> of [a-z0-9_]), or to vanilla's "
              "atlases");
    package.manifest.id = "demo";
    EXPECT_EQ(check_package_content(folder, package).value().names, std::vector<std::string>{"assets/demo/a.png"});

    auto flat = temp.path() / "flat";
    temp.write("flat/assets", "x");
    // A regular file in the place of the assets folder is an error, unlike a missing one.
    EXPECT_EQ(collect_folder_content(flat).error(), (flat / "assets").string() + ": unsupported file type in a content mod");

    auto path = temp.path() / "p.vmod";
    // None of these is a content file: one is a folder entry and the other two lie outside assets/
    // and data/.
    testing::make_zip_entries(path, {{"assets/demo/", ""}, {"tools/readme.txt", "x"}, {"varneth-mod.toml", ""}});
    EXPECT_TRUE(check_package_content(path, package).value().names.empty());
    // The entry holds one byte but declares one over the limit, so it is refused by its declared
    // size, before any content is read.
    testing::make_zip_entries(path, {{"assets/demo/big.bin", "x", std::nullopt, (16u << 20) + 1}});
    EXPECT_EQ(check_package_content(path, package).error(), "assets/demo/big.bin is over 16 MiB");
}

TEST(PackageContent, RefusesAnArchiveWhoseLocalHeaderNamesAnotherFile) {
    testing::TempRoot temp;
    manifest::CheckedPackage package;
    package.manifest.id = "demo";
    auto path = temp.path() / "p.vmod";
    testing::make_zip_entries(path, {{"assets/demo/a.png", "x"}, {"varneth-mod.toml", ""}});
    // The untouched archive passes first, which ties the later failure to the patched name alone.
    EXPECT_EQ(check_package_content(path, package).value().names, std::vector<std::string>{"assets/demo/a.png"});
    // The central directory lists a texture; a reader that walks the local headers
    // would unpack a file of another name.
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A Zip local header has 30 fixed bytes before the name, and the first entry starts at offset
    // 0. Both names are 17 bytes long, so no other offset or length in the archive shifts, and the
    // central directory keeps the .png name.
    bytes.replace(30, 17, "assets/demo/a.exe");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(check_package_content(path, package).error(),
              "invalid Zip archive: \"assets/demo/a.png\": its local header names \"assets/demo/a.exe\"");
}

TEST(PackageContent, NamespaceClash) {
    // Both "shared" and "y" clash; "shared" is reported because it comes earlier in the first
    // mod's list, though the second mod lists "y" first.
    EXPECT_EQ(find_namespace_clash({"a", {"x", "shared", "y"}}, {"b", {"y", "shared"}}).value_or(""),
              "mods a and b both use the namespace shared; turn one of them off");
    EXPECT_FALSE(find_namespace_clash({"a", {"x"}}, {"b", {"y"}}));
}

}  // namespace
}  // namespace varneth::mod_package::files
