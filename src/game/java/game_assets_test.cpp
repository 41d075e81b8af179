/*
 * Runs prepare_game_assets on a temporary tree of stored objects and index files, then reads back
 * what it laid out. A test stores objects, splices the hashes it gets back into an index's JSON,
 * and picks that index through the id in a version document. Whether the target folder exists
 * before the call decides the route: absent, the layout is staged and renamed into place; present,
 * only missing copies are added one by one. Creating or removing that folder is therefore part of
 * a test's setup, and the order of calls matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <set>

#include "base/files.hpp"
#include "base/process.hpp"
#include "game/java/game_assets.hpp"
#include "game/java/pinned_files.hpp"
#include "support/temp_root.hpp"

namespace varneth::java {
namespace {

using nlohmann::ordered_json;

// `root` has to stay the first member, since the two paths are initialised from it. Neither folder
// exists until a test or a layout makes it.
struct AssetGame {
    testing::TempRoot root;
    fs::path game = root.path() / "game";
    fs::path instance = root.path() / "instance";

    // Stores the object and returns its hash.
    std::string object(std::string const& bytes) {
        // The digest is both name and place: the first two digits give the folder, as the layout
        // code looks it up.
        std::string hash = sha1_hex(bytes);
        fs::path folder = game / "assets/objects" / hash.substr(0, 2);
        EXPECT_TRUE(base::create_folders(folder));
        EXPECT_TRUE(base::write_file_atomic(folder / hash, bytes));
        return hash;
    }
    // The JSON is stored unparsed, so a test can also plant a broken index.
    void index(std::string const& id, std::string const& json) {
        EXPECT_TRUE(base::create_folders(game / "assets/indexes"));
        EXPECT_TRUE(base::write_file_atomic(game / "assets/indexes" / (id + ".json"), json));
    }
};

TEST(PrepareGameAssets, LayoutsByTheIndexFlags) {
    AssetGame setup;
    std::string hash = setup.object("sound");
    // Only the first entry can be laid out. A hash of three characters and one that is a number
    // are passed over without an error.
    std::string objects = R"("objects":{"a/b.ogg":{"hash":")" + hash + R"(","size":5},"short":{"hash":"abc"},"odd":{"hash":7}})";
    setup.index("legacy", R"({"virtual":true,)" + objects + "}");
    // With both flags set, "map_to_resources" is looked at first and wins.
    setup.index("res", R"({"virtual":true,"map_to_resources":true,)" + objects + "}");
    setup.index("plain", "{" + objects + "}");

    fs::path legacy = setup.game / "assets/virtual/legacy";
    // A document without "assetIndex" falls back to the id "legacy".
    EXPECT_EQ(prepare_game_assets(ordered_json::parse(R"({"id":"v"})"), setup.game, setup.instance).value(), legacy);
    EXPECT_EQ(base::read_whole_file(legacy / "a/b.ogg").value(), "sound");
    EXPECT_FALSE(fs::exists(legacy / "short"));
    EXPECT_FALSE(fs::exists(legacy / "odd"));

    EXPECT_EQ(prepare_game_assets(ordered_json::parse(R"({"assetIndex":{"id":"res"}})"), setup.game, setup.instance).value(),
              setup.instance / "resources");
    EXPECT_EQ(base::read_whole_file(setup.instance / "resources/a/b.ogg").value(), "sound");

    // One index has neither flag and the other has no file; both give the plain assets folder, and
    // no layout is made.
    for (char const* id : {"plain", "missing"}) {
        SCOPED_TRACE(id);
        auto document = ordered_json{{"assetIndex", {{"id", id}}}};
        EXPECT_EQ(prepare_game_assets(document, setup.game, setup.instance).value(), setup.game / "assets");
    }
    EXPECT_FALSE(fs::exists(setup.game / "assets/virtual/plain"));
}

// A file already under an object's name keeps its content, whatever its size or bytes:
// in the instance's own resources folder it may be the player's. Only missing copies
// are made.
TEST(PrepareGameAssets, KeepsAnyFileAlreadyLaidOut) {
    AssetGame setup;
    std::string hash = setup.object("whole object");
    // All three names share one object, so only what already lies under a name can make a
    // difference. "same length!" has the object's 12 bytes, which shows that an equal size doesn't
    // lead to a comparison of contents.
    setup.index("res", R"({"map_to_resources":true,"objects":{"same":{"hash":")" + hash + R"(","size":12},"mine":{"hash":")" +
                           hash + R"(","size":12},"new":{"hash":")" + hash + R"("}}})");
    fs::path target = setup.instance / "resources";
    ASSERT_TRUE(base::create_folders(target));
    ASSERT_TRUE(base::write_file_atomic(target / "same", "same length!"));
    ASSERT_TRUE(base::write_file_atomic(target / "mine", "my own sound of another size"));
    auto laid = prepare_game_assets(ordered_json{{"assetIndex", {{"id", "res"}}}}, setup.game, setup.instance);
    ASSERT_TRUE(laid) << laid.error();
    EXPECT_EQ(base::read_whole_file(target / "same").value(), "same length!");
    EXPECT_EQ(base::read_whole_file(target / "mine").value(), "my own sound of another size");
    EXPECT_EQ(base::read_whole_file(target / "new").value(), "whole object");
}

// A first layout lands whole under its name, with nothing of the staging left beside
// it; a staging folder a crashed launch left is removed, one of a running launch kept.
TEST(PrepareGameAssets, AFirstLayoutLandsWholeAndCleansUpAfterACrash) {
    AssetGame setup;
    std::string sound = setup.object("sound"), music = setup.object(std::string(200'000, 'm'));
    setup.index("legacy", R"({"virtual":true,"objects":{"a/b.ogg":{"hash":")" + sound + R"("},"c/d/e.ogg":{"hash":")" +
                              music + R"("},"gone":{"hash":")" + std::string(40, 'b') + R"("}}})");
    fs::path virtual_folder = setup.game / "assets/virtual";
    ASSERT_TRUE(base::create_folders(virtual_folder));
    // A process that has ended and been waited for gives a number that no longer counts as alive,
    // as after a crash.
    auto ended = base::spawn({.program = "/bin/true"});
    ASSERT_TRUE(ended) << ended.error();
    pid_t gone_pid = ended->pid();
    ASSERT_TRUE(ended->wait());
    fs::path crashed = virtual_folder / fmt::format(".legacy.staging.{}.0", gone_pid);
    // This test's own process is alive, so its folder must survive. The sequence has to differ
    // from the one the new layout draws, because mkdir fails on a name already there.
    fs::path running = virtual_folder / fmt::format(".legacy.staging.{}.7", ::getpid());
    for (auto const& folder : {crashed, running}) {
        ASSERT_TRUE(base::create_folders(folder / "a"));
        ASSERT_TRUE(base::write_file_atomic(folder / "a/b.ogg", "half"));
    }
    // Under this mask a file opened with 0644 would end up 0600; only the explicit fchmod gives
    // the mode checked below. The mask belongs to the whole process, so it is put back before an
    // assertion can leave the test.
    auto old_mask = ::umask(077);
    auto laid = prepare_game_assets(ordered_json::object(), setup.game, setup.instance);
    ::umask(old_mask);
    ASSERT_TRUE(laid) << laid.error();
    EXPECT_EQ(base::read_whole_file(*laid / "a/b.ogg").value(), "sound");
    EXPECT_EQ(base::read_whole_file(*laid / "c/d/e.ogg").value(), std::string(200'000, 'm'));
    EXPECT_FALSE(fs::exists(*laid / "gone"));
    struct stat status {};
    ASSERT_EQ(::stat((*laid / "c/d/e.ogg").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    std::set<std::string> beside;
    for (auto const& entry : fs::directory_iterator(virtual_folder)) beside.insert(entry.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{"legacy", running.filename().string()}));
}

TEST(PrepareGameAssets, Failures) {
    AssetGame setup;
    std::string missing_hash(40, 'a');
    setup.index("gone", R"({"virtual":true,"objects":{"x":{"hash":")" + missing_hash + R"("}}})");
    setup.index("unsafe", R"({"virtual":true,"objects":{"../x":{"hash":")" + missing_hash + R"("}}})");
    setup.index("broken", R"({"virtual":)");
    struct Case {
        char const* id;
        std::string error;
    };
    // Errors are compared by their beginning, since the parser's own words follow the index path.
    // The bad name is refused before its object is looked up, so the missing object plays no part.
    // The id is checked with ".json" already added, which is why the quoted path carries it.
    for (Case const& c : {
             Case{"unsafe", R"(Unsafe path "../x" in the version file)"},
             Case{"broken", (setup.game / "assets/indexes/broken.json").string() + ": "},
             Case{"../up", R"(Unsafe path "../up.json" in the version file)"},
         }) {
        SCOPED_TRACE(c.id);
        auto document = ordered_json{{"assetIndex", {{"id", c.id}}}};
        auto error = prepare_game_assets(document, setup.game, setup.instance).error();
        EXPECT_TRUE(error.starts_with(c.error)) << error;
    }
    // What a first layout copied before a bad name stays, as copies made one by one did.
    std::string sound = setup.object("sound");
    // The index keeps its order, so "a" is copied before "../x" stops the walk, and the staged
    // folder is renamed before that failure is returned.
    setup.index("half", R"({"virtual":true,"objects":{"a":{"hash":")" + sound + R"("},"../x":{"hash":")" + sound + R"("}}})");
    EXPECT_FALSE(prepare_game_assets(ordered_json{{"assetIndex", {{"id", "half"}}}}, setup.game, setup.instance));
    EXPECT_EQ(base::read_whole_file(setup.game / "assets/virtual/half/a").value(), "sound");
    // An object the sound download never fetched is left out, and the game still starts,
    // in a first layout and in one already there.
    auto gone = prepare_game_assets(ordered_json{{"assetIndex", {{"id", "gone"}}}}, setup.game, setup.instance);
    ASSERT_TRUE(gone) << gone.error();
    EXPECT_FALSE(fs::exists(*gone / "x"));
    // The first call copied nothing and so made no folder. Making it by hand sends the second call
    // down the route that adds missing copies.
    ASSERT_TRUE(base::create_folders(*gone));
    gone = prepare_game_assets(ordered_json{{"assetIndex", {{"id", "gone"}}}}, setup.game, setup.instance);
    ASSERT_TRUE(gone) << gone.error();
    EXPECT_FALSE(fs::exists(*gone / "x"));
    // An object that is there but can't be copied ends the layout, naming the object
    // file, in either layout.
    auto object = setup.game / "assets/objects/aa" / missing_hash;
    // A folder now stands where the object file belongs. It can be looked up and even opened for
    // reading, so it is the check for a regular file that refuses it, with the same text on both
    // routes.
    ASSERT_TRUE(base::create_folders(object));
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "first layout" : "layout there");
        // Clears the layout made earlier, without which the first round would not be a first
        // layout.
        fs::remove_all(setup.game / "assets/virtual/gone");
        if (!first) {
            ASSERT_TRUE(base::create_folders(setup.game / "assets/virtual/gone"));
        }
        auto refused = prepare_game_assets(ordered_json{{"assetIndex", {{"id", "gone"}}}}, setup.game, setup.instance);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), object.string() + ": Is a directory");
    }
}

}  // namespace
}  // namespace varneth::java
