/*
 * Builds a small fake game installation on disk for tests of the preparation code. make_test_game
 * writes the jars, library, asset store and version manifest, in an order set by their hashes: a
 * file must exist before another can name its digest, so the lock comes last. stage_test_game then
 * copies those results into the local layout, and ship_exporters separately adds exporter sources
 * with a matching prebuilt bundle. File contents are mostly short placeholder texts, but the
 * digests recorded for them are computed from the real bytes.
 */
#include "support/test_game.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "prepare/exporters.hpp"
#include "prepare/files.hpp"
#include "support/zip_maker.hpp"

namespace varneth::prepare::test_game {

namespace {

std::string sha1_of(fs::path const& path) {
    return hash_file(path, "sha1").value();
}

// A class file with an empty constant pool, no members and no attributes.
std::string minimal_class() {
    // The length is passed because the text contains zero bytes; without it the string would end
    // after the first four. The 14 zeros are seven two-byte fields: access flags, this class,
    // super class, and the counts of interfaces, fields, methods and attributes.
    return std::string("\xCA\xFE\xBA\xBE\x00\x00\x00\x3D\x00\x01", 10) + std::string(14, '\0');
}

// A square PNG header of the given width, enough for the panorama check.
std::string png(unsigned width) {
    // Sixteen bytes: the 8-byte signature, the 4-byte chunk length and the chunk name. The
    // explicit length keeps the zeros.
    std::string bytes("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
    // The first round writes the width and the second the height, both big-endian: 8 becomes 00 00
    // 00 08 each time.
    for (int round = 0; round < 2; ++round) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((width >> shift) & 0xFF);
        }
    }
    return bytes + "rest";
}

// Writes the asset objects and their index; the index's text.
std::string write_asset_store(fs::path const& assets) {
    std::vector<std::pair<std::string, std::string>> objects = {
        {"minecraft/sounds.json", R"({"ambient": {}})"},
        {"minecraft/sounds/ambient/cave1.ogg", "ogg bytes"},
        {"minecraft/font/include/unifont.json", "{}"},
        {"minecraft/font/unifont.zip", "zip bytes"},
        {"minecraft/resourcepacks/programmer_art.zip", "programmer art"},
        {"minecraft/resourcepacks/high_contrast.zip", "high contrast"},
        {"pack.mcmeta", R"({"pack": {}})"},
        {"minecraft/lang/de_de.json", R"({"a": "Ein A"})"},
        {"minecraft/textures/gui/title/background/panorama_overlay.png", "overlay"},
        {"icons/icon_16x16.png", "icon"},
    };
    for (int i = 0; i < 6; ++i) {
        // The face number at the end makes the six contents differ. Identical contents would share
        // one hash and so a single object file.
        objects.emplace_back("minecraft/textures/gui/title/background/panorama_" + std::to_string(i) + ".png",
                             png(8) + std::to_string(i));
    }
    std::string index = R"({"objects": {)";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Objects are stored by content: a hash starting with "ab" goes to objects/ab/ under its
        // full hash, and only the index knows the readable name.
        auto hash = base::digest_hex(base::DigestKind::Sha1, objects[i].second);
        auto file = assets / "objects" / hash.substr(0, 2) / hash;
        fs::create_directories(file.parent_path());
        // EXPECT is used because ASSERT needs a function returning void. A failed write is
        // recorded and the function carries on.
        EXPECT_TRUE(write_file(file, objects[i].second).has_value());
        // Adds one member, with a comma before all but the first. The entry for pack.mcmeta ends
        // in "size": 12, the length of its text. Nothing is escaped, so names must not contain
        // quotes or backslashes.
        index += (i == 0 ? "" : ", ") + std::string("\"") + objects[i].first + R"(": {"hash": ")" + hash +
                 R"(", "size": )" + std::to_string(objects[i].second.size()) + "}";
    }
    index += "}}";
    fs::create_directories(assets / "indexes");
    // The file name must match the assetIndex id "17" that make_test_game puts in the manifest.
    EXPECT_TRUE(write_file(assets / "indexes/17.json", index).has_value());
    return index;
}

// Overwriting lets a game be staged again over an earlier copy, for instance after a test has
// changed a source file.
void copy_into(fs::path const& from, fs::path const& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace

TestGame make_test_game(varneth::testing::TempRoot& temp, std::string const& server_url,
                        std::string const& client_version_json) {
    // Only paths are set here. `local` is not created by this function; stage_test_game fills it.
    TestGame game;
    game.root = temp.path() / "varneth";
    game.minecraft = temp.home() / ".minecraft";
    game.local = game.root / ".local/minecraft/1.21";
    fs::path const versions = game.minecraft / "versions/1.21";
    fs::create_directories(versions);
    fs::create_directories(temp.path() / "store");

    // Both jars carry the same data: one resource of every world-generation kind.
    std::vector<std::pair<std::string, std::string>> data = {
        {"data/minecraft/tags/block/logs.json", R"({"values": []})"},
        {"data/minecraft/damage_type/fall.json", R"({"scaling": "never"})"},
        {"data/minecraft/structure/village/house.nbt", "structure"},
    };
    // Every folder gets the same one.json. tags/block therefore holds two files, this one and the
    // logs.json from above.
    for (auto folder : {"worldgen/noise", "worldgen/density_function", "worldgen/material_rule",
                        "worldgen/material_condition", "worldgen/noise_settings", "worldgen/carver", "worldgen/biome",
                        "worldgen/world_preset", "worldgen/feature", "worldgen/placed_feature",
                        "worldgen/block_state_provider", "tags/worldgen/biome", "tags/worldgen/feature", "tags/block",
                        "tags/fluid", "worldgen/processor_list", "worldgen/template_pool", "worldgen/structure",
                        "worldgen/structure_set"}) {
        data.emplace_back(std::string("data/minecraft/") + folder + "/one.json", R"({"one": 1})");
    }
    // A copy, since `data` is needed again for the server jar. Each jar puts its own entries in
    // front of the shared ones.
    auto client_entries = data;
    client_entries.insert(client_entries.begin(), {{"net/minecraft/client/Main.class", minimal_class()},
                                                   {"version.json", client_version_json},
                                                   {"pack.png", "png"},
                                                   {"assets/minecraft/lang/en_us.json", R"({"a": "A"})"},
                                                   {"assets/minecraft/textures/block/stone.png", "stone"}});
    auto server_entries = data;
    server_entries.insert(server_entries.begin(), {"net/minecraft/server/Main.class", minimal_class()});
    game.client_jar = versions / "1.21.jar";
    varneth::testing::make_zip(game.client_jar, client_entries);
    // The inner jar is written as a file of its own first, then read back, so the bytes embedded
    // in the outer jar are exactly those on disk.
    game.inner_jar = temp.path() / "store/server-1.21.jar";
    varneth::testing::make_zip(game.inner_jar, server_entries);
    std::string const inner = base::read_whole_file(game.inner_jar).value();
    std::string const server_library = "server library";
    game.server_jar = temp.path() / "store/server.jar";
    // The server jar is a bundle. Each list line holds a SHA-256, an id and a path, separated by
    // tabs, and the path is relative to META-INF/versions or META-INF/libraries. Hash and path
    // must agree with the entries embedded below them.
    varneth::testing::make_zip(
        game.server_jar,
        {{"META-INF/versions.list", sha256_hex(inner) + "\t1.21\t1.21/server-1.21.jar\n"},
         {"META-INF/libraries.list", sha256_hex(server_library) + "\tcom.example:server:1.0\t" +
                                         game.server_library_path + "\n"},
         {"META-INF/versions/1.21/server-1.21.jar", inner},
         {"META-INF/libraries/" + game.server_library_path, server_library}});

    std::string const client_library = "client library";
    auto library_file = game.minecraft / "libraries" / game.client_library_path;
    fs::create_directories(library_file.parent_path());
    EXPECT_TRUE(write_file(library_file, client_library).has_value());

    std::string const index = write_asset_store(game.minecraft / "assets");
    // The optional url piece closes the sha1 string and opens its own, and the piece after it
    // closes whichever is open. With "U" the result is "sha1": "...", "url": "U"; with an empty
    // server_url the sha1 is simply closed and no url member appears. The URL is inserted
    // unescaped. Both jars, the index and the client library must be final by now, because their
    // SHA-1 values are fixed here.
    std::string const manifest = R"({"id": "1.21", "assetIndex": {"id": "17", "sha1": ")" +
                                 base::digest_hex(base::DigestKind::Sha1, index) + R"("}, "downloads": {"client": {"sha1": ")" + sha1_of(game.client_jar) +
                                 R"("}, "server": {"sha1": ")" + sha1_of(game.server_jar) +
                                 (server_url.empty() ? "" : R"(", "url": ")" + server_url) + R"("}}, "javaVersion": {"majorVersion": 17}, "libraries": [{"name": "org.example:lib:1.0", "downloads": {"artifact": {"path": ")" +
                                 game.client_library_path + R"(", "sha1": ")" +
                                 base::digest_hex(base::DigestKind::Sha1, client_library) + R"("}}}]})";
    EXPECT_TRUE(write_file(versions / "1.21.json", manifest).has_value());

    fs::create_directories(game.root);
    // Comes after the manifest is written, because the lock holds the manifest's hash too.
    write_lock(game);
    return game;
}

// Hashes the files as they are on disk now, so both jars and the version JSON must exist. Calling
// it again after changing one of them brings the lock back in line.
void write_lock(TestGame const& game) {
    std::string const lock = R"({"minecraft": {"version": "1.21", "java_major": 17, "client_sha1": ")" +
                             sha1_of(game.client_jar) + R"(", "server_sha1": ")" + sha1_of(game.server_jar) +
                             R"(", "manifest_sha1": ")" + sha1_of(game.version_json()) + R"("}})";
    EXPECT_TRUE(write_file(game.root / "research-lock.json", lock).has_value());
}

// The exporter sources a version ships (their text only matters to the stamps) and a
// shipped exporter bundle for them, so no javac is needed.
void ship_exporters(fs::path const& root) {
    fs::path parity = root / exporters::k_parity;
    for (auto name : {"VanillaHeightmapOracle", "VanillaBlockLandingOracle", "VanillaEntityAttributeOracle",
                      "VanillaPlayerHealthOracle", "VanillaDamageSourceOracle", "VanillaCollisionOracle",
                      "VanillaFaceVisibilityOracle", "VanillaGameplayFactsExporter", "VanillaEntityTypesExporter",
                      "VanillaBlockBehaviourExporter", "VanillaDataFixTablesExporter", "VanillaCommandParseOracle",
                      "VanillaCreativeTabsExporter", "VanillaSimpleBlockOracle", "VanillaStructureBlockExporter",
                      "VanillaBlockStateBindingOracle", "VanillaEntityModelExporter", "VanillaMobDataExporter",
                      "VanillaCuboidModelOracle", "VanillaMovementRegistryOracle", "ParityData", "PrepareWorker"}) {
        // A failed ASSERT leaves only this function, so the caller continues unless it checks for
        // a fatal failure itself.
        ASSERT_TRUE(write_if_changed(parity / (std::string(name) + ".java"), std::string("class ") + name + " {}\n").has_value());
    }
    fs::path bundle = root / "exporters";
    for (auto side : {"server", "client"}) {
        // The class file's content is just the side's name, so the server and client copies
        // differ.
        ASSERT_TRUE(write_if_changed(bundle / side / "dev/varnethlab/parity/PrepareWorker.class", side).has_value());
    }
    // Built last, once the sources and class files are in place, so the key and the outputs are
    // computed from the finished tree. The manifest itself does not exist yet when outputs() looks
    // at the bundle.
    auto manifest = pyjson::Value::object();
    manifest.insert("key", pyjson::Value::string(exporters::key(root).value()));
    manifest.insert("classes", exporters::outputs(bundle).value());
    ASSERT_TRUE(write_json_file(bundle / "manifest.json", manifest).has_value());
}

// Needs a game from make_test_game, whose files are the sources of the copies. The inner jar is
// taken from its separate file, so nothing has to be unpacked.
void stage_test_game(TestGame const& game) {
    copy_into(game.minecraft / "versions/1.21/1.21.json", game.local / "manifest.json");
    copy_into(game.client_jar, game.local / "jars/client.jar");
    copy_into(game.server_jar, game.local / "jars/server.jar");
    copy_into(game.inner_jar, game.local / "jars/server-game.jar");
    copy_into(game.minecraft / "libraries" / game.client_library_path,
              game.local / "libraries/client" / game.client_library_path);
    fs::create_directories(game.local / "libraries/server" / fs::path(game.server_library_path).parent_path());
    // The server library exists only inside the server jar, so it is written out again. The text
    // must stay equal to `server_library` in make_test_game, or it will no longer match the hash
    // in libraries.list.
    EXPECT_TRUE(write_file(game.local / "libraries/server" / game.server_library_path, "server library").has_value());
    EXPECT_TRUE(write_file(game.local / "prepared.json", R"({"manifest_source": "mojang", "server_source": "jar"})")
                    .has_value());
}

}  // namespace varneth::prepare::test_game
