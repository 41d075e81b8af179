#include "shader_api/pack_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::shader_api {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

TEST(ShaderPackFiles, ArchiveEntryCountIsRefusedFolderEntriesIncluded) {
    testing::TempRoot root;
    Entries entries{{"a/", ""}, {"b/", ""}};
    for (int i = 0; i < 511; ++i) {
        entries.emplace_back("f" + std::to_string(i) + ".wgsl", "x");
    }
    auto path = root.path() / "many.vshader";
    testing::make_zip(path, entries);
    EXPECT_EQ(read_pack_archive(path).error(), "over 512 files in the package");
    entries.pop_back();
    testing::make_zip(path, entries);
    auto files = read_pack_archive(path);
    ASSERT_TRUE(files) << files.error();
    EXPECT_EQ(files->size(), 510u);
}

TEST(ShaderPackFiles, ArchiveSizeLimits) {
    testing::TempRoot root;
    std::string const mebibyte(1 << 20, 'x');
    struct Case {
        char const* what;
        Entries entries;
        char const* error;  // nullptr: read
    };
    std::vector<Case> cases;
    cases.push_back({"an entry of 1 MiB", {{"a.png", mebibyte}}, nullptr});
    cases.push_back({"an entry one byte over", {{"a.png", mebibyte + "x"}}, "a.png is over 1024 KiB"});
    Entries nearly_full;
    for (int i = 0; i < 7; ++i) {
        nearly_full.emplace_back("f" + std::to_string(i), mebibyte);
    }
    nearly_full.emplace_back("g", std::string((1 << 20) - 10, 'y'));
    nearly_full.emplace_back("h", std::string(11, 'z'));
    cases.push_back({"less than 1 MiB left", nearly_full, "the pack is over 8 MiB"});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = root.path() / "pack.vshader";
        testing::make_zip(path, c.entries);
        auto files = read_pack_archive(path);
        if (c.error == nullptr) {
            EXPECT_TRUE(files) << files.error();
        } else {
            ASSERT_FALSE(files);
            EXPECT_EQ(files.error(), c.error);
        }
    }
}

TEST(ShaderPackFiles, ArchiveThatIsNoZip) {
    testing::TempRoot root;
    auto path = root.write("pack.vshader", "not a zip");
    EXPECT_TRUE(read_pack_archive(path).error().starts_with(path.string() + ": not a .vshader (zip): "));
    EXPECT_TRUE(read_pack_archive(root.path() / "absent.vshader").error().starts_with((root.path() / "absent.vshader").string() + ": "));
}

TEST(ShaderPackFiles, FolderSkipsHiddenNamesAndKeepsLinksInside) {
    testing::TempRoot root;
    auto pack = root.path() / "pack";
    root.write("pack/varneth-shaders.toml", "schema = 1");
    root.write("pack/.DS_Store", "x");
    root.write("pack/__MACOSX/._sky.wgsl", "x");
    root.write("pack/lib/noise.wgsl", "fn noise() {}");
    fs::create_directory_symlink("..", pack / "lib" / "up");  // leads back into the pack
    auto files = read_pack_folder(pack);
    ASSERT_TRUE(files) << files.error();
    std::vector<std::string> names;
    for (auto const& [name, bytes] : *files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"lib/noise.wgsl", "varneth-shaders.toml"}));

    root.write("secret.txt", "outside");
    fs::create_symlink(root.path() / "secret.txt", pack / "lib" / "leak.wgsl");
    EXPECT_EQ(read_pack_folder(pack).error(), "lib/leak.wgsl links outside the pack");
}

TEST(ShaderPackFiles, FolderLimits) {
    testing::TempRoot root;
    for (int i = 0; i < 513; ++i) {
        root.write("many/f" + std::to_string(i), "");
    }
    EXPECT_EQ(read_pack_folder(root.path() / "many").error(), "over 512 files in the package");
    root.write("big/a", std::string((8 << 20) + 1, 'x'));
    EXPECT_EQ(read_pack_folder(root.path() / "big").error(), "a is over 8 MiB");
}

TEST(ShaderPackFiles, TellsAPackFromOtherFiles) {
    testing::TempRoot root;
    fs::create_directories(root.path() / "x.vshader");
    EXPECT_FALSE(is_shader_pack(root.path() / "x.vshader"));
    EXPECT_TRUE(is_shader_pack(root.write("y.vshader", "anything")));
    EXPECT_FALSE(is_shader_pack(root.write("Pack.VSHADER", "")));
    EXPECT_FALSE(is_shader_pack(root.write("vshader", "")));
    root.write("folder/varneth-shaders.toml", "");
    EXPECT_TRUE(is_shader_pack(root.path() / "folder"));
}

}  // namespace
}  // namespace varneth::shader_api
