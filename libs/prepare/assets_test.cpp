/*
 * Runs the asset import against temporary folders, mostly as tables of cases that each change one
 * thing. The object tests build an `AssetCopy` by hand beside a small object store, so a single
 * index entry or stored file can be spoiled at a time. The import tests use a generated
 * installation instead, and the store test edits its version JSON and pins it again before opening
 * the store. The marker checks need neither store nor index, only files in a client folder. Errors
 * and log lines are compared by their text, so rewording a message in the library means changing
 * it here too.
 */
#include "prepare/assets.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "base/digest.hpp"
#include "support/test_game.hpp"

namespace varneth::prepare {
namespace {

using test_game::TestGame;

// The callback holds `this`, so a `Lines` must outlive each callback taken from it and stay at the
// same address meanwhile.
struct Lines {
    std::vector<std::string> lines;
    LogCallback log() {
        return [this](std::string const& line) { lines.push_back(line); };
    }
};

std::string sha1(std::string_view bytes) {
    return base::digest_hex(base::DigestKind::Sha1, bytes);
}

// The size is a JSON value rather than a number so that a case can give text or -1 where a byte
// count belongs.
pyjson::Value asset(std::string const& hash, pyjson::Value size) {
    return pyjson::Value::object({{"hash", pyjson::Value::string(hash)}, {"size", std::move(size)}});
}

std::string capitals(std::string text) {
    for (auto& c : text) {
        // `toupper` is undefined for negative values other than EOF, hence the step through
        // unsigned char; the digits of a hash pass unchanged.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// In the cases where a second entry is at fault, sounds.json itself is good and comes first in the
// index. A copier that placed files while still checking would already have written it, which is
// what the check for its absence catches.
TEST(AssetObjects, EachObjectIsCheckedBeforeAnyIsPlaced) {
    std::string const sound = "sound";
    // The size 5 is the length of "sound". The names share one hash, so a single stored file
    // serves a whole group.
    auto good = [&](std::string name) { return pyjson::Member{std::move(name), asset(sha1(sound), pyjson::Value::integer(5))}; };
    struct Case {
        char const* what;
        pyjson::Object objects;
        // Runs once the good object is stored and before the copy, so it can remove or overwrite
        // that object.
        std::function<void(fs::path const& store)> damage;
        std::string error;  // empty: placed
    };
    auto none = [](fs::path const&) {};
    // The 39-character hash is the real one of 40 without its first digit. The name with ".."
    // still begins like a sound, so it is the name check that has to stop it. The hash in capitals
    // has to lead to the file stored under the lower-case name.
    std::vector<Case> cases = {
        {"a plain group", {good("minecraft/sounds.json"), good("minecraft/sounds/a.ogg")}, none, ""},
        {"required name missing", {good("minecraft/sounds/a.ogg")}, none,
         "minecraft/sounds.json is missing from the asset index"},
        {"size of -1", {good("minecraft/sounds.json"), {"minecraft/sounds/b.ogg", asset(sha1(sound), pyjson::Value::integer(-1))}},
         none, "minecraft/sounds/b.ogg has no size in the asset index"},
        {"size as text", {good("minecraft/sounds.json"), {"minecraft/sounds/b.ogg", asset(sha1(sound), pyjson::Value::string("5"))}},
         none, "minecraft/sounds/b.ogg has no size in the asset index"},
        {"no hash", {good("minecraft/sounds.json"), {"minecraft/sounds/b.ogg", pyjson::Value::object()}}, none,
         "minecraft/sounds/b.ogg has no hash in the asset index"},
        {"a name leaving the folder", {good("minecraft/sounds.json"), good("minecraft/sounds/../../x")}, none,
         "Unsafe asset name minecraft/sounds/../../x in the asset index"},
        {"a hash in capitals names the lower-case object",
         {good("minecraft/sounds.json"), {"minecraft/sounds/a.ogg", asset(capitals(sha1(sound)), pyjson::Value::integer(5))}},
         none, ""},
        {"a hash of 39 characters", {good("minecraft/sounds.json"), {"minecraft/sounds/b.ogg", asset(sha1(sound).substr(1), pyjson::Value::integer(5))}},
         none, "Bad asset hash " + sha1(sound).substr(1) + " in the asset index"},
        {"a missing object", {good("minecraft/sounds.json")},
         [&](fs::path const& store) { fs::remove(store / "objects" / sha1(sound).substr(0, 2) / sha1(sound)); },
         "Missing asset object"},
        {"an altered object", {good("minecraft/sounds.json")},
         [&](fs::path const& store) {
             // Opening the stream truncates the file, and the temporary closes at the end of the
             // statement, so the copy reads the new content. It is seven bytes against the five in
             // the index.
             std::ofstream(store / "objects" / sha1(sound).substr(0, 2) / sha1(sound)) << "altered";
         },
         "Corrupt asset object"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        varneth::testing::TempRoot temp;
        auto store = temp.path() / "assets";
        // An object lies in a folder named by the first two digits of its hash, under the full
        // hash.
        temp.write("assets/objects/" + sha1(sound).substr(0, 2) + "/" + sha1(sound), sound);
        c.damage(store);
        AssetCopy copy{store, temp.path() / "client", c.objects, {}};
        Lines lines;
        auto copied = copy_asset_objects(copy, is_sound_asset, "Sound", {"minecraft/sounds.json"}, lines.log());
        if (c.error.empty()) {
            ASSERT_TRUE(copied.has_value()) << copied.error();
            // Both passing cases select two entries of five bytes, and ten bytes round to 0.0 MB.
            EXPECT_EQ(lines.lines, std::vector<std::string>{"Sound assets ready: 2 files, 0.0 MB"});
            EXPECT_EQ(base::read_whole_file(temp.path() / "client/assets/minecraft/sounds/a.ogg").value(), sound);
        } else {
            ASSERT_FALSE(copied.has_value());
            // Compared by its start, so the cases for a missing and an altered object need not
            // spell out any detail after the first words.
            EXPECT_TRUE(copied.error().starts_with(c.error)) << copied.error();
            EXPECT_FALSE(fs::exists(temp.path() / "client/assets/minecraft/sounds.json"));
            EXPECT_TRUE(lines.lines.empty());
        }
    }
}

TEST(AssetObjects, RepeatedNamesTakeTheLaterObjectAndRunsCopyOnce) {
    varneth::testing::TempRoot temp;
    // The later object is 1,500,000 bytes so that the logged size proves its unit: 1.5 MB counts
    // in millions, where units of 1,048,576 would give 1.4. It also tells the two objects apart,
    // since the first would log 0.0 MB.
    std::string const first = "first", later = std::string(1'500'000, 'x');
    temp.write("assets/objects/" + sha1(first).substr(0, 2) + "/" + sha1(first), first);
    temp.write("assets/objects/" + sha1(later).substr(0, 2) + "/" + sha1(later), later);
    // The member list can hold the same name twice. The later entry wins and the name counts as
    // one file, hence "1 files" below.
    AssetCopy copy{temp.path() / "assets", temp.path() / "client",
                   {{"minecraft/sounds.json", asset(sha1(first), pyjson::Value::integer(5))},
                    {"minecraft/sounds.json", asset(sha1(later), pyjson::Value::integer(1'500'000))}},
                   {}};
    Lines lines;
    ASSERT_TRUE(copy_asset_objects(copy, is_sound_asset, "Sound", {}, lines.log()).has_value());
    EXPECT_EQ(base::read_whole_file(temp.path() / "client/assets/minecraft/sounds.json").value(), later);
    // With the store gone, the second run can only succeed on what the first one put in place. It
    // still logs the same count and size.
    fs::remove_all(temp.path() / "assets");
    ASSERT_TRUE(copy_asset_objects(copy, is_sound_asset, "Sound", {}, lines.log()).has_value());
    EXPECT_EQ(lines.lines, std::vector<std::string>(2, "Sound assets ready: 1 files, 1.5 MB"));
}

TEST(ClientAssetImport, TheStoreOpensOnlyForAPinnedIndex) {
    struct Case {
        char const* what;
        std::function<void(pyjson::Value& index)> change;
        std::string error;
    };
    auto set_index = [](pyjson::Value value) {
        // The value is captured by copy because `change` runs long after the argument it came from
        // is gone.
        return [value](pyjson::Value& json) { json.insert("assetIndex", value); };
    };
    // The expected errors name the id, so a bad id has to be refused before the sha1 "x" is
    // compared with anything.
    auto index_with_id = [](std::string id) {
        return pyjson::Value::object({{"id", pyjson::Value::string(id)}, {"sha1", pyjson::Value::string("x")}});
    };
    // The id becomes part of a file name, as 17 does in indexes/17.json. Separators of either
    // kind, ".." and an empty id are therefore refused.
    std::vector<Case> cases = {
        {"no assetIndex", [](pyjson::Value& j) {
             // The members are a plain list of pairs, so removal goes by search. The generated
             // JSON must contain assetIndex, since erasing the end iterator is undefined.
             auto& m = *j.as_object();
             m.erase(std::find_if(m.begin(), m.end(), [](auto const& p) { return p.first == "assetIndex"; }));
         }, "The version JSON has no assetIndex"},
        {"assetIndex as text", set_index(pyjson::Value::string("17")), "The version JSON's assetIndex has no id"},
        {"no sha1", set_index(pyjson::Value::object({{"id", pyjson::Value::string("17")}})),
         "The version JSON's assetIndex has no sha1"},
        {"id a/b", set_index(index_with_id("a/b")), "Unsafe asset index id a/b"},
        {"id ..", set_index(index_with_id("..")), "Unsafe asset index id .."},
        {"id with a backslash", set_index(index_with_id("a\\b")), "Unsafe asset index id a\\b"},
        {"id /x", set_index(index_with_id("/x")), "Unsafe asset index id /x"},
        {"empty id", set_index(index_with_id("")), "Unsafe asset index id "},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        varneth::testing::TempRoot temp;
        auto game = test_game::make_test_game(temp);
        auto json = read_json_file(game.version_json()).value();
        c.change(json);
        ASSERT_TRUE(write_json_file(game.version_json(), json).has_value());
        // Pins the edited JSON; otherwise the file would no longer match its pin and the
        // assetIndex checks would not be what fails.
        test_game::write_lock(game);
        Lines lines;
        auto copy = open_asset_copy(game.root, std::nullopt, game.minecraft.string(), {}, lines.log());
        EXPECT_EQ(copy.error(), c.error);
        EXPECT_FALSE(fs::exists(game.root / ".local/varneth-client"));
    }
}

// The steps build on one another: the sounds come in alone, the optional groups follow, and only
// then is the client folder complete.
TEST(ClientAssetImport, GroupsComeInByNameAndOptionalOnesOnlyWarn) {
    varneth::testing::TempRoot temp;
    auto game = test_game::make_test_game(temp);
    Lines lines;
    auto client = game.root / ".local/varneth-client/1.21";
    EXPECT_EQ(missing_client_assets(client).size(), 5u);
    // Group names are matched with their case, and an unknown one is refused before the client
    // folder is created.
    EXPECT_EQ(import_asset_group("Sounds", game.root, std::nullopt, game.minecraft.string(), {}, lines.log()).error(),
              "no assets called Sounds");
    EXPECT_FALSE(fs::exists(client));
    ASSERT_EQ(import_sounds(game.root, game.minecraft.string(), lines.log()).value(), client);
    // Kept to show that opening the store again leaves an index file that is already there
    // unwritten.
    auto index_time = fs::last_write_time(client / "asset-index.json");

    auto copy = open_asset_copy(game.root, std::nullopt, game.minecraft.string(), {}, lines.log()).value();
    EXPECT_EQ(fs::last_write_time(client / "asset-index.json"), index_time);
    import_optional_assets(&copy, lines.log());
    // The languages are the last optional group, so their line ends the log when the groups run in
    // order.
    EXPECT_EQ(lines.lines.back(), "Language assets ready: 2 files, 0.0 MB");
    EXPECT_TRUE(missing_client_assets(client).empty());
    EXPECT_TRUE(asset_already_placed(copy, "assets/minecraft/lang/de_de.json").value());
    // The first name is not under assets/. The other two are of kinds this check does not answer
    // for, whether or not the files are in the client folder.
    for (auto resource : {"data/minecraft/x.json", "assets/minecraft/sounds.json",
                          "assets/minecraft/resourcepacks/programmer_art.zip"}) {
        EXPECT_FALSE(asset_already_placed(copy, resource).value()) << resource;
    }

    // Without the installation's index the copy in the client folder serves.
    fs::remove(game.minecraft / "assets/indexes/17.json");
    EXPECT_TRUE(open_asset_copy(game.root, std::nullopt, game.minecraft.string(), {}, lines.log()).has_value());

    lines.lines.clear();
    // The reason alone stands in the variant here, so each of the four groups reports the same
    // text in a line of its own. The sounds are not among them.
    import_optional_assets(std::string("the store is gone"), lines.log());
    std::vector<std::string> expected;
    for (auto const* title : {"Title panorama", "Unifont glyphs", "Programmer Art and High Contrast", "Languages"}) {
        // A step the user can take: no program they do not have.
        expected.push_back(std::string(title) + " not imported: the store is gone; Play adds it from your Minecraft "
                                                "folder, or run varneth-launcher prepare again");
    }
    EXPECT_EQ(lines.lines, expected);
}

TEST(ClientAssetChecks, MarkerFilesTellWhatIsMissing) {
    std::string const background = "assets/minecraft/textures/gui/title/background/";
    // Builds the first 24 bytes of a PNG: the 8-byte signature, the chunk length 13, "IHDR", then
    // width and height. The length 16 is passed explicitly because the literal contains NUL bytes
    // that would otherwise end it.
    auto square = [](unsigned width, unsigned height) {
        std::string bytes("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
        for (unsigned value : {width, height}) {
            // Most significant byte first, as PNG stores numbers: 256 becomes 00 00 01 00.
            for (int shift = 24; shift >= 0; shift -= 8) {
                bytes += static_cast<char>((value >> shift) & 0xFF);
            }
        }
        return bytes;
    };
    struct Case {
        char const* what;
        std::function<void(varneth::testing::TempRoot&)> change;
        bool panorama_missing;
    };
    // Each change spoils one file of a complete set. A 512 by 512 square is fine alone but differs
    // from the other five at 1024. The JPEG has 44 bytes, more than the 24 of a header, so it is
    // not refused for being short.
    std::vector<Case> cases = {
        {"six squares and an overlay", [](auto&) {}, false},
        {"one 1 by 1", [&](auto& t) { t.write("client/" + background + "panorama_2.png", square(1, 1)); }, true},
        {"one 256 by 128", [&](auto& t) { t.write("client/" + background + "panorama_0.png", square(256, 128)); }, true},
        {"two sizes", [&](auto& t) { t.write("client/" + background + "panorama_5.png", square(512, 512)); }, true},
        {"a JPEG", [&](auto& t) { t.write("client/" + background + "panorama_3.png", "\xFF\xD8\xFF\xE0" + std::string(40, '\0')); }, true},
        {"no overlay", [&](auto& t) { fs::remove(t.path() / "client" / background / "panorama_overlay.png"); }, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        varneth::testing::TempRoot temp;
        for (int i = 0; i < 6; ++i) {
            temp.write("client/" + background + "panorama_" + std::to_string(i) + ".png", square(1024, 1024));
        }
        // The text is no image, yet the untouched set counts as complete: the overlay only has to
        // exist.
        temp.write("client/" + background + "panorama_overlay.png", "overlay");
        c.change(temp);
        EXPECT_EQ(lacks_panorama(temp.path() / "client"), c.panorama_missing);
    }

    varneth::testing::TempRoot temp;
    auto client = temp.path() / "client";
    using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;
    EXPECT_EQ(missing_client_assets(client),
              (Pairs{{"packs", "the built-in packs"}, {"panorama", "the title panorama"}, {"fonts", "the Unifont glyphs"},
                     {"languages", "the languages"}, {"sounds", "the sounds"}}));
    // One pack archive does not complete the packs, which stay in the list below.
    temp.write("client/assets/minecraft/resourcepacks/programmer_art.zip", "");
    // A folder under the marker's name does not count, so the sounds stay missing.
    fs::create_directories(client / "assets/minecraft/sounds.json");
    // An empty file is enough for the fonts, and likewise pack.mcmeta for the languages.
    temp.write("client/assets/minecraft/font/unifont.zip", "");
    temp.write("client/assets/pack.mcmeta", "");
    EXPECT_EQ(missing_client_assets(client),
              (Pairs{{"packs", "the built-in packs"}, {"panorama", "the title panorama"}, {"sounds", "the sounds"}}));
}

}  // namespace
}  // namespace varneth::prepare
