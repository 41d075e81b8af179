// Exports of a fixture instance as zip and .mrpack, with a loopback stand-in for
// Modrinth's version records.
#include "content/export/export.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "game_files/nbt.hpp"
#include "game/server_list/server_list.hpp"
#include "support/canned_server.hpp"
#include "support/cut_writes.hpp"
#include "support/temp_root.hpp"

namespace varneth::instance_export {
namespace {

using testing::TempRoot;

// The map hands the entries back sorted by name, so the tests can compare names without depending
// on the order the archive was written in.
std::map<std::string, std::string> read_zip(fs::path const& path) {
    std::map<std::string, std::string> entries;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(archive, nullptr);
    // EXPECT_NE records the failure but lets the function go on, so this return keeps a null
    // archive out of the calls below; the caller then sees an empty map.
    if (!archive) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string bytes(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        entries[stat.name] = bytes;
    }
    zip_close(archive);
    return entries;
}

core::NbtCompound compound(std::vector<core::NbtEntry> entries) {
    return core::NbtCompound(std::move(entries));
}

// The player's identity sits in two places, `singleplayer_uuid` under Data and `UUID` inside
// Player. Health and LevelName are there as controls: an export that dropped the whole Player
// compound or rewrote too much would lose them.
std::string level_dat() {
    auto player = compound({{u"UUID", core::NbtIntArray{1, 2, 3, 4}}, {u"Health", 20.0f}});
    auto data = compound({{u"LevelName", core::NbtString(u"Home")},
                          {u"singleplayer_uuid", core::NbtIntArray{5, 6, 7, 8}},
                          {u"Player", std::move(player)}});
    auto bytes = core::nbt_write({u"", compound({{u"Data", std::move(data)}})}, core::k_nbt_limits).value();
    return core::nbt_deflate(bytes, core::NbtCompression::Gzip).value();
}

// Written without compression, unlike `level_dat()`. One entry carries the hidden byte set to 1,
// so a filtered list must shrink from two entries to one.
std::string servers_dat() {
    core::NbtList list{compound({{u"name", core::NbtString(u"Shown")}, {u"ip", core::NbtString(u"a")}}),
                       compound({{u"name", core::NbtString(u"Secret")}, {u"hidden", std::int8_t{1}}})};
    return core::nbt_write({u"", compound({{u"servers", std::move(list)}})}, core::k_nbt_limits).value();
}

// An instance with something of everything an export takes or leaves out.
fs::path fixture_home(TempRoot& root) {
    auto home = root.path() / "home-of-instance";
    // The CRLF line ends matter: the zip test expects the remaining lines back byte for byte, so a
    // filter that normalised line ends would fail.
    root.write("home-of-instance/options.txt", "fov:90\r\nlastServer:mc.example\r\nlang:en\r\n");
    root.write("home-of-instance/servers.dat", servers_dat());
    root.write("home-of-instance/logs/latest.log", "log");
    root.write("home-of-instance/screenshots/a.png", "png");
    root.write("home-of-instance/accounts.json", "{}");
    root.write("home-of-instance/config/.hidden", "h");
    root.write("home-of-instance/config/mod.toml", "x=1");
    root.write("home-of-instance/resourcepacks/pack.zip", "pack bytes");
    root.write("home-of-instance/saves/w/level.dat", level_dat());
    root.write("home-of-instance/saves/w/playerdata/p.dat", "p");
    root.write("home-of-instance/saves/w/session.lock", "");
    // A `stats` folder below `data`, not at the top of the world. It must be kept, which shows
    // that per-player folder names are matched only at the world's top level.
    root.write("home-of-instance/saves/w/data/stats/kept.dat", "s");
    // A complete world that the zip test does not ask for; it must stay out of the archive
    // although it is shareable.
    root.write("home-of-instance/saves/other/level.dat", level_dat());
    auto secret = root.write("outside/.ssh/id_ed25519", "secret");
    // The link's own name, `keys`, is not hidden, so only the rule about links leading outside the
    // home can keep the key file out.
    EXPECT_EQ(::symlink(secret.parent_path().c_str(), (home / "config/keys").c_str()), 0);
    return home;
}

TEST(Export, ZipLeavesOutLogsAccountsAndPlayers) {
    TempRoot root;
    auto home = fixture_home(root);
    auto output = root.path() / "out" / "My World.zip";
    // What an export killed part-way left for this output goes; a file of the user's
    // that only looks alike stays.
    auto killed = root.write(fmt::format("out/My World.zip.{}.0.tmp", testing::gone_process()), "half an archive");
    auto users = root.write("out/My World.zip.old.tmp", "the user's");
    // Both files get the same age, so age can't be what spares the user's one; the difference has
    // to come from the name.
    for (auto const& file : {killed, users}) testing::make_older(file, std::chrono::minutes(10));
    auto report = export_instance({.home = home, .name = "My World", .format = ExportFormat::Zip,
                                   .worlds = {"w"}, .output = output}).value();
    EXPECT_EQ(report.linked, 0u);
    auto entries = read_zip(output);
    std::vector<std::string> names;
    for (auto const& [name, bytes] : entries) names.push_back(name);
    // Six names out of everything the fixture writes. The exact comparison also proves the
    // absences: logs, screenshots, accounts, `.hidden`, the linked folder, `playerdata`,
    // `session.lock` and the world `other`.
    EXPECT_EQ(names, (std::vector<std::string>{"config/mod.toml", "options.txt", "resourcepacks/pack.zip",
                                               "saves/w/data/stats/kept.dat", "saves/w/level.dat", "servers.dat"}));
    // A zip has no index of its own, so the count of copied files equals the count of entries.
    EXPECT_EQ(report.copied, names.size());
    // Only the `lastServer` line goes; its neighbours keep their order and their CRLF.
    EXPECT_EQ(entries["options.txt"], "fov:90\r\nlang:en\r\n");
    // Inflating is capped at 1 << 20 bytes, 1 MiB, far more than the small fixture needs.
    auto level = core::nbt_read(core::nbt_inflate(entries["saves/w/level.dat"], 1 << 20).value(), core::k_nbt_limits)
                     .value().document;
    auto const* data = core::nbt_get(level.value, "Data");
    // An assertion that ends the test, because the lines below dereference `data`.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(core::nbt_get(*data, "singleplayer_uuid"), nullptr);
    EXPECT_EQ(core::nbt_get(*core::nbt_get(*data, "Player"), "UUID"), nullptr);
    EXPECT_NE(core::nbt_get(*core::nbt_get(*data, "Player"), "Health"), nullptr);
    EXPECT_NE(core::nbt_get(*data, "LevelName"), nullptr);
    auto servers = core::nbt_read(entries["servers.dat"], core::k_nbt_limits).value().document;
    EXPECT_EQ(core::nbt_get(servers.value, "servers")->get_if<core::NbtList>()->size(), 1u);
    // Nothing but the archive is left in its folder: no temporary of this run or the killed one.
    std::vector<std::string> left;
    // A directory iterator gives names in no set order, hence the sort before the comparison.
    for (auto const& entry : fs::directory_iterator(root.path() / "out")) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"My World.zip", "My World.zip.old.tmp"}));
}

TEST(Export, MrpackListsUnchangedModrinthPacks) {
    TempRoot root;
    auto home = fixture_home(root);
    // Hashes the same ten bytes that `fixture_home` writes to the pack. The digest goes into both
    // the installed record and the server's reply, so record, file and download all agree; the
    // reply's size of 10 is the length of "pack bytes".
    auto digest = base::digest_hex(base::DigestKind::Sha512, "pack bytes");
    root.write("home-of-instance/mod-browser.json", R"({"entries": [{"source": "modrinth", "project": "p",
        "slug": "p", "title": "P", "kind": "resource-pack", "version": "AbC123", "number": "1",
        "file": "resourcepacks/pack.zip", "checksum": "SHA-512:)" + digest + R"(", "page": "", "dependency": false}]})");
    testing::CannedServer server;
    server.reply("/version/AbC123", R"({"id": "AbC123", "files": [{"url": "https://cdn.example/pack.zip",
            "filename": "pack.zip", "size": 10, "hashes": {"sha1": "5a1", "sha512": ")" + digest + R"("}}]})");
    // Has to be set before `installed_browser_entries` runs, since that calls the resolver, which
    // then asks the loopback server for version AbC123.
    root.env().set("VARNETH_ENDPOINT_MODRINTH_API", server.base_url());
    auto listed = installed_browser_entries(home, modrinth_file_for_entry);
    ASSERT_EQ(listed.size(), 1u);
    auto output = root.path() / "a.mrpack";
    auto report = export_instance({.home = home, .name = "A", .format = ExportFormat::Mrpack, .listed = listed,
                                   .output = output}).value();
    EXPECT_EQ(report.linked, 1u);
    auto entries = read_zip(output);
    // A listed pack must not be copied as well. Files that are copied go under `overrides/`, as
    // the next check shows for `options.txt`.
    EXPECT_FALSE(entries.contains("overrides/resourcepacks/pack.zip"));
    EXPECT_TRUE(entries.contains("overrides/options.txt"));
    // Compared as whole text, so key order and indentation count too. A change to how the index is
    // written needs this literal changed with it.
    EXPECT_EQ(entries["modrinth.index.json"], R"({
  "formatVersion": 1,
  "game": "minecraft",
  "versionId": "1",
  "name": "A",
  "summary": "A, exported from Varneth.",
  "files": [
    {
      "path": "resourcepacks/pack.zip",
      "hashes": {
        "sha1": "5a1",
        "sha512": ")" + digest + R"("
      },
      "env": {
        "client": "required",
        "server": "unsupported"
      },
      "downloads": [
        "https://cdn.example/pack.zip"
      ],
      "fileSize": 10
    }
  ],
  "dependencies": {
    "minecraft": "26.3"
  }
})");
    // An edited pack no longer matches its record and is copied instead.
    root.write("home-of-instance/resourcepacks/pack.zip", "edited");
    EXPECT_TRUE(installed_browser_entries(home, modrinth_file_for_entry).empty());
}

TEST(Export, RefusalsAndNames) {
    TempRoot root;
    auto home = root.path() / "empty";
    fs::create_directories(home);
    auto output = root.path() / "x.zip";
    EXPECT_EQ(export_instance({.home = home, .name = "New", .format = ExportFormat::Zip, .output = output}).error(),
              "New has nothing to share yet: no settings, packs, mods or worlds.");
    // The home is still empty, yet the answer is about the world: picked worlds are checked before
    // the test for having nothing to share. The name `../w` would lead out of `saves`, and is
    // refused like an unknown world.
    EXPECT_EQ(export_instance({.home = home, .name = "New", .format = ExportFormat::Zip, .worlds = {"../w"},
                               .output = output}).error(),
              "New has no world ../w.");
    // Neither refusal may leave a file at the output path.
    EXPECT_FALSE(fs::exists(output));
    // The slash and the colon each become a dash while the space stays, so "A/B: C" turns into
    // "A-B- C".
    EXPECT_EQ(free_export_path(root.path(), "A/B: C", ExportFormat::Mrpack), root.path() / "A-B- C.mrpack");
    root.write("A-B- C.mrpack", "");
    // The plain name was taken by the line above, so numbering starts, and it starts at 2.
    EXPECT_EQ(free_export_path(root.path(), "A/B: C", ExportFormat::Mrpack), root.path() / "A-B- C (2).mrpack");
}

}  // namespace
}  // namespace varneth::instance_export
