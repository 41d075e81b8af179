// Other programs' pack files read leniently into the port's Pack.
#include "port_pack/pack_readers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/temp_root.hpp"

namespace varneth::port_pack {
namespace {

using Json = nlohmann::ordered_json;
using Names = std::vector<std::string>;

// Each row pairs a manifest entry with the path it must give and whether both ids were usable.
// Nothing is converted: the text "12" and the number 1.5 both read as 0, as -1 does. The last row
// shows that an entry which is an array reads like an object without keys.
TEST(PackReaders, ManifestEntries) {
    struct Case {
        char const* entry;
        char const* path;
        bool pair;
    } cases[] = {
        {R"({"projectID": 12, "fileID": 345})", "mods/curseforge-12-345", true},
        {R"({"projectID": 12})", "mods/curseforge-12-0", false},
        {R"({"projectID": -1, "fileID": 3})", "mods/curseforge-0-3", false},
        {R"({"projectID": 1.5, "fileID": 3})", "mods/curseforge-0-3", false},
        {R"({"projectID": "12", "fileID": 3})", "mods/curseforge-0-3", false},
        {R"([])", "mods/curseforge-0-0", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.entry);
        auto file = curseforge_entry_file(Json::parse(c.entry));
        EXPECT_EQ(file.path, c.path);
        EXPECT_EQ(file.curseforge.has_value(), c.pair);
    }
    auto file = mrpack_entry_file(Json::parse(R"({"path": "mods/a.jar", "hashes": {"sha512": "x"},
        "downloads": ["https://a", 3, "https://b"]})"));
    // The 3 between the two addresses is dropped, and the strings around it keep their order.
    EXPECT_EQ(file.downloads, (Names{"https://a", "https://b"}));
    // A sha512 alone must not end up in the sha1 field.
    EXPECT_FALSE(file.sha1);
    EXPECT_EQ(file.client, "");
    EXPECT_EQ(mrpack_entry_file(Json::parse(R"({"hashes": {"sha1": "ab"}, "env": {"client": "required"}})")).sha1, "ab");
    EXPECT_EQ(mrpack_entry_file(Json::parse("{}")).path, "");
}

TEST(PackReaders, ModrinthIndex) {
    // Under "config" two names count, a.toml and the deeper sub/b.toml. The folder entry
    // "overrides/config/", the bare "overrides" and mods/x.jar, which is below neither prefix, add
    // nothing, and options.txt comes in through client-overrides.
    Names names = {"overrides/config/a.toml", "overrides/config/sub/b.toml", "overrides/config/",
                   "client-overrides/options.txt", "overrides", "mods/x.jar"};
    // The neoforge version is a number, so it reads as missing and forge is taken, ahead of
    // fabric-loader.
    auto pack = pack_from_modrinth_index(Json::parse(R"({"name": "P", "dependencies": {"minecraft": "1.21.1",
        "neoforge": 21, "forge": "47.2.0", "fabric-loader": "0.16"}, "files": [{"path": "mods/a.jar"}]})"),
                                         names).value();
    EXPECT_EQ(pack.format, "mrpack");
    EXPECT_EQ(pack.loader, "forge");
    EXPECT_EQ(pack.loader_version, "47.2.0");
    EXPECT_EQ(pack.minecraft, "1.21.1");
    EXPECT_EQ(pack.files.size(), 1U);
    EXPECT_EQ(pack.overrides, (std::map<std::string, std::uint64_t>{{"config", 2}, {"options.txt", 1}}));
    // A `files` that is no array gives an empty list rather than an error, and the joined strings
    // check three fields for emptiness at once.
    auto bare = pack_from_modrinth_index(Json::parse(R"({"files": 3})"), {}).value();
    EXPECT_EQ(bare.minecraft + bare.loader + bare.loader_version, "");
    EXPECT_TRUE(bare.files.empty());
    EXPECT_EQ(pack_from_modrinth_index(Json::parse(R"({"formatVersion": 2, "files": []})"), {}).error(),
              "modrinth.index.json: formatVersion 2; this launcher reads 1");
}

// Only an explicit `"primary": false` rules a loader out: in the second row forge is passed over
// and neoforge, which has no such key, is taken. The id is split into loader and version, so
// "fabric" without a dash leaves the version empty.
TEST(PackReaders, CurseForgeManifest) {
    struct Case {
        char const* loaders;
        char const* loader;
        char const* version;
    } cases[] = {
        {R"([{"id": "neoforge-21.1.77", "primary": false}])", "", ""},
        {R"([{"id": "forge-1", "primary": false}, {"id": "neoforge-21.1.77"}])", "neoforge", "21.1.77"},
        {R"([{"id": "fabric", "primary": true}])", "fabric", ""},
        {R"([{"id": 3}])", "", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.loaders);
        // The doubled braces are fmt's way to write a literal brace; the single pair takes the
        // row's loader array.
        auto pack = read_curseforge_manifest(
            Json::parse(fmt::format(R"({{"minecraft": {{"version": "1.21.1", "modLoaders": {}}}}})", c.loaders)), {});
        EXPECT_EQ(pack.loader, c.loader);
        EXPECT_EQ(pack.loader_version, c.version);
        EXPECT_EQ(pack.minecraft, "1.21.1");
    }
    // The manifest names "extra" as its folder, so only the first name counts and config comes to
    // 1, not 2.
    Names names = {"extra/config/a", "overrides/config/b"};
    auto pack = read_curseforge_manifest(Json::parse(R"({"name": "C", "overrides": "extra",
        "files": [{"projectID": 1, "fileID": 2}]})"), names);
    EXPECT_EQ(pack.overrides, (std::map<std::string, std::uint64_t>{{"config", 1}}));
    EXPECT_EQ(pack.files[0].curseforge, (std::pair<std::uint64_t, std::uint64_t>{1, 2}));
}

// Folder a has the app's own file, b has to fall back to the manifest, and c has neither. In a,
// "fabric-0.15.11-1.20.1" must lose the trailing game version to give 0.15.11.
TEST(PackReaders, InstanceVersions) {
    testing::TempRoot root;
    root.write("a/minecraftinstance.json",
               R"({"gameVersion": "1.20.1", "baseModLoader": {"name": "fabric-0.15.11-1.20.1"}})");
    // An empty gameVersion counts as none, and the forge-1 beside it must not leak into the
    // manifest's result.
    root.write("b/minecraftinstance.json", R"({"gameVersion": "", "baseModLoader": {"name": "forge-1"}})");
    // The three leading bytes are a UTF-8 byte order mark, which the reader has to accept before
    // the JSON.
    root.write("b/manifest.json", "\xEF\xBB\xBF" R"({"minecraft": {"version": "1.21", "modLoaders": [{"id": "neoforge-21.0.1"}]}})");
    root.write("c/other.json", "{}");
    EXPECT_EQ(read_instance_versions(root.path() / "a"), (InstanceVersions{"1.20.1", "fabric", "0.15.11"}));
    EXPECT_EQ(read_instance_versions(root.path() / "b"), (InstanceVersions{"1.21", "neoforge", "21.0.1"}));
    EXPECT_FALSE(read_instance_versions(root.path() / "c"));
}

TEST(PackReaders, ModList) {
    EXPECT_EQ(read_modlist(Json::parse("[]")).error(), "modlist.json: not an object");
    // The raw string needs the delimiter j because the text itself contains a closing bracket
    // followed by a quote, after "(modloader)".
    auto pack = read_modlist(Json::parse(R"j({
        "z": {"jarName": "z.jar", "modrinthHash": "", "modId": "z", "version": "1"},
        "pack.zip": {},
        "Pack.ZIP": {},
        "loader": {"jarName": "NeoForge (modloader)", "version": "neoforge-21.1.77"}})j")).value();
    EXPECT_EQ(pack.loader, "neoforge");
    EXPECT_EQ(pack.loader_version, "21.1.77");
    EXPECT_EQ(pack.minecraft, "1.21.1");
    // Four entries give three files, since the loader entry only sets the loader. An entry without
    // a jarName goes by its key, and the .zip ending is matched by case: pack.zip is a data pack,
    // Pack.ZIP a mod. The assert guards the indexing below.
    ASSERT_EQ(pack.files.size(), 3U);
    EXPECT_EQ(pack.files[0].path, "datapacks/pack.zip");
    EXPECT_EQ(pack.files[1].path, "mods/Pack.ZIP");
    EXPECT_EQ(pack.files[2].path, "mods/z.jar");
    EXPECT_FALSE(pack.files[2].sha1);
    EXPECT_EQ(pack.files[2].mod_id, "z");
    // A Forge version says nothing here about Minecraft, so that field stays empty.
    auto forge = read_modlist(Json::parse(R"j({"f": {"jarName": "Forge (modloader)", "version": "forge-47.2.0"}})j"));
    EXPECT_EQ(forge->loader, "forge");
    EXPECT_EQ(forge->minecraft, "");

    for (auto [version, minecraft] : {std::pair{"21.1.77", "1.21.1"}, {"21.0.167", "1.21"}, {"20.4.237", "1.20.4"},
                                      {"26.1.0.5", "26.1"}, {"26.1.2", "26.1.2"}, {"26.1", "26.1"}, {"21", ""}}) {
        EXPECT_EQ(minecraft_of_neoforge(version), minecraft) << version;
    }
}

}  // namespace
}  // namespace varneth::port_pack
