/*
 * Exercises how worlds and data packs in a game folder are listed, found, locked, backed up,
 * copied and trashed, on real files under a temporary root. The fixture writes three worlds and
 * one folder that is no world, and each of its tests calls the functions on that tree and then
 * looks at both their results and the disk. Two tests cut an operation off at one step after
 * another and check that what is left is whole or absent. Trash goes to a folder under the same
 * root through an environment variable, so the variable has to be set before anything is trashed.
 */
#include "game/worlds/worlds.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "archives/zip_archive.hpp"
#include "base/files.hpp"
#include "base/staging.hpp"
#include "game_files/nbt.hpp"
#include "support/cut_writes.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::worlds {
namespace {

using core::NbtCompound;
using core::NbtValue;

// A `level.dat` as the game writes it (gzip), with the fields the lists read.
void write_level(fs::path const& world, std::string const& name, std::int64_t played,
                 std::optional<std::string> version, std::int32_t game_type = 0, bool hardcore = false) {
    // The mode in the lists comes from two fields: GameType 1 shows as Creative, while hardcore 1
    // shows as Hardcore even with GameType 0. Without a version the whole Version compound is left
    // out, which the lists report as no version. A failing ASSERT leaves only this helper, not its
    // caller.
    NbtCompound data;
    data.insert_or_assign(core::nbt_string_from_text("LevelName"), core::nbt_string_from_text(name));
    data.insert_or_assign(core::nbt_string_from_text("LastPlayed"), NbtValue(played));
    data.insert_or_assign(core::nbt_string_from_text("GameType"), NbtValue(game_type));
    data.insert_or_assign(core::nbt_string_from_text("hardcore"), NbtValue(static_cast<std::int8_t>(hardcore ? 1 : 0)));
    if (version) {
        NbtCompound named;
        named.insert_or_assign(core::nbt_string_from_text("Name"), core::nbt_string_from_text(*version));
        data.insert_or_assign(core::nbt_string_from_text("Version"), NbtValue(std::move(named)));
    }
    NbtCompound root;
    root.insert_or_assign(core::nbt_string_from_text("Data"), NbtValue(std::move(data)));
    fs::create_directories(world);
    ASSERT_TRUE(core::write_nbt_file(world / "level.dat", {{}, NbtValue(std::move(root))}, core::NbtCompression::Gzip,
                                     core::k_nbt_limits));
}

// A game folder with three worlds, of which two share a text: "Old Days" is the name of the world
// in folder old and the folder of the world named Elsewhere. Tests that count worlds or expect a
// numbered copy rely on exactly this set.
class Worlds : public ::testing::Test {
protected:
    void SetUp() override {
        // The stand-in trash, so nothing reaches the user's own.
        ::setenv("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").c_str(), 1);
        // The played times 2'000, 1'000 and 500 fix the list order as new, old, Old Days, which
        // differs from the order of writing here.
        write_level(saves / "old", "Old Days", 1'000, "1.20.1", 1);
        write_level(saves / "new", "New World", 2'000, std::nullopt, 0, true);
        // Its folder is the other's name: a folder wins over a name.
        write_level(saves / "Old Days", "Elsewhere", 500, "1.21");
        // A folder in saves without a level.dat must not be listed, yet it still counts when a
        // test reads the directory itself.
        root.write(saves / "not-a-world/readme.txt", "no level.dat");
    }
    // The variable belongs to the process, so without this it would outlive the temporary root it
    // points into.
    void TearDown() override { ::unsetenv("VARNETH_LAUNCHER_TRASH"); }

    // Members are initialised in the order they are declared: game is built from root and saves
    // from game, so these three must keep this order.
    testing::TempRoot root;
    fs::path game = root.path() / "game";
    fs::path saves = game / "saves";
};

TEST_F(Worlds, ListsNewestFirstAndFindsByFolderThenName) {
    auto list = list_worlds(game);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].folder, "new");
    EXPECT_EQ(list[0].mode, "Hardcore");
    EXPECT_EQ(list[0].version, std::nullopt);
    EXPECT_EQ(list[1].name, "Old Days");
    EXPECT_EQ(list[1].mode, "Creative");
    EXPECT_EQ(list[1].version, "1.20.1");
    EXPECT_EQ(list[2].folder, "Old Days");

    // Each row is a text to look up and the folder it must lead to. "Old Days" fits one world's
    // folder and another's name, and the folder wins; "new world" fits no folder and finds New
    // World by name without regard to case.
    struct Case {
        std::string text;
        std::string folder;
    };
    for (auto const& each : std::vector<Case>{{"Old Days", "Old Days"}, {"new world", "new"}, {"old", "old"}}) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(find_world(game, each.text).value().folder, each.folder);
    }
    // The folder exists, but without a level.dat it is reported in the same way as a world that
    // isn't there.
    EXPECT_EQ(find_world(game, "not-a-world").error(), "No world not-a-world in " + saves.string());
    EXPECT_TRUE(list_worlds(root.path() / "nowhere").empty());
}

TEST_F(Worlds, ReadsTheModsALoaderAndVarnethSavedInTheLevel) {
    auto text = [](char const* t) { return NbtValue(core::nbt_string_from_text(t)); };
    // Wraps one value in a compound under one key. It serves both for the items of the lists and
    // for the tags that hold the lists.
    auto entry = [&](char const* key, NbtValue value) {
        NbtCompound compound;
        compound.insert_or_assign(core::nbt_string_from_text(key), std::move(value));
        return NbtValue(std::move(compound));
    };
    // The loader's list names mods under "ModId"; an entry without one, or whose id is
    // not a string, is passed over.
    core::NbtList loading;
    loading.push_back(entry("ModId", text("forge")));
    loading.push_back(entry("ModVersion", text("1.0")));
    loading.push_back(entry("ModId", NbtValue(std::int32_t{7})));
    loading.push_back(entry("ModId", text("glow")));
    core::NbtList content;
    content.push_back(entry("id", text("lanterns")));
    NbtCompound data;
    // The level ends up with Data.fml.LoadingModList and Data.varneth.ContentModList, whose
    // entries name a mod by "ModId" and by "id" respectively.
    data.insert_or_assign(core::nbt_string_from_text("fml"), entry("LoadingModList", NbtValue(std::move(loading))));
    data.insert_or_assign(core::nbt_string_from_text("varneth"), entry("ContentModList", NbtValue(std::move(content))));
    NbtCompound root_tag;
    root_tag.insert_or_assign(core::nbt_string_from_text("Data"), NbtValue(std::move(data)));
    // This level has no LevelName, so the lookup below has only the folder to go by.
    fs::create_directories(saves / "modded");
    ASSERT_TRUE(core::write_nbt_file(saves / "modded/level.dat", {{}, NbtValue(std::move(root_tag))},
                                     core::NbtCompression::Gzip, core::k_nbt_limits));

    auto world = find_world(game, "modded");
    ASSERT_TRUE(world) << world.error();
    // Loader mods come first, then content mods, each in list order: of the four loader entries
    // only forge and glow count, and lanterns follows.
    EXPECT_EQ(world->mods, (std::vector<std::string>{"forge", "glow", "lanterns"}));
    EXPECT_TRUE(find_world(game, "old")->mods.empty());
}

TEST_F(Worlds, AnOpenWorldIsNeitherBackedUpCopiedNorTrashed) {
    auto world = find_world(game, "old").value();
    // The lock lasts as long as this value, so it has to stay in scope until the last refusal is
    // checked.
    auto held = lock_world(world);
    ASSERT_TRUE(held) << held.error();
    // The sentence uses the world's name, Old Days, although its folder is old. All three
    // operations must give it word for word.
    std::string refusal = "The world Old Days is in use: it is open in the game, or being backed up, copied or moved "
                          "to the trash. Try again once that is done.";
    EXPECT_EQ(backup_world(game, world).error(), refusal);
    EXPECT_EQ(copy_world(world).error(), refusal);
    EXPECT_EQ(trash_world(world).error(), refusal);
    EXPECT_FALSE(fs::exists(game / "backups" / "x"));
    // The refused copy added no world and the refused trash took none away.
    EXPECT_EQ(list_worlds(game).size(), 3u);
}

TEST_F(Worlds, BackupCopyAndTrash) {
    auto world = find_world(game, "old").value();
    root.write(world.path / "region/r.0.0.mca", "chunks");
    auto zip = backup_world(game, world).value();
    EXPECT_EQ(zip.parent_path(), game / "backups");
    // The archive's name ends in the world's folder, and the entries inside it are stored under
    // that folder too.
    EXPECT_TRUE(zip.filename().string().ends_with("_old.zip"));
    auto archive = archives::ZipArchive::open(zip).value();
    EXPECT_TRUE(archive->find("old/region/r.0.0.mca"));
    EXPECT_TRUE(archive->find("old/level.dat"));

    auto copy = copy_world(world).value();
    // The copy is called after the world's name, not its folder. Old Days is already taken by the
    // third world's folder, so the copy becomes Old Days (1), and its level is renamed to match.
    EXPECT_EQ(copy.folder, "Old Days (1)");
    EXPECT_EQ(copy.name, "Old Days (1)");
    EXPECT_EQ(base::read_whole_file(copy.path / "region/r.0.0.mca").value(), "chunks");

    // Trashing comes last because the backup and the copy both read from this folder.
    ASSERT_TRUE(trash_world(world));
    EXPECT_FALSE(fs::exists(world.path));
    EXPECT_TRUE(fs::exists(root.path() / "trash/old/level.dat"));
}

// Gives each world as folder=name, sorted by bytes so that play times don't matter. Capitals sort
// before small letters and a space before "=", so "Old Days (1)=..." comes ahead of "Old
// Days=...".
std::vector<std::string> world_names(fs::path const& game) {
    std::vector<std::string> names;
    for (auto const& world : list_worlds(game)) names.push_back(world.folder + "=" + world.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Worlds, ACopyCutOffAtAnyStepIsNeverListedHalfMade) {
    auto world = find_world(game, "old").value();
    root.write(world.path / "region/r.0.0.mca", "chunks");
    std::vector<std::string> before{"Old Days=Elsewhere", "new=New World", "old=Old Days"};
    std::vector<std::string> after{"Old Days (1)=Old Days (1)", "Old Days=Elsewhere", "new=New World", "old=Old Days"};
    // Each round cuts the copy off one step later than the last, until a round in which it runs to
    // its end.
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        bool finished = testing::run_killed_at_step(step, [&] { best_effort(copy_world(world)); });
        // Listing must come before the directory is read, since listing is what clears the staged
        // leftovers the count below would otherwise include.
        auto listed = world_names(game);
        EXPECT_TRUE(listed == before || listed == after) << ::testing::PrintToString(listed);
        // The look above removed what the cut-off copy left staged.
        std::vector<std::string> entries;
        for (auto const& entry : fs::directory_iterator(saves)) entries.push_back(entry.path().filename().string());
        EXPECT_EQ(entries.size(), listed.size() + 1) << ::testing::PrintToString(entries);  // and not-a-world
        if (finished) break;
        // Stops the test from looping for ever should the copy never be reported as finished.
        ASSERT_LT(step, 30);
    }
    // The last round ran uninterrupted, so the three worlds must have become four.
    EXPECT_EQ(world_names(game).size(), 4u);
}

// Which leftovers a backup sweeps depends on name, age and process. An aged archive with a random
// suffix goes, and so does an aged temporary whose process is gone. A fresh one stays, one whose
// process still runs stays whatever its age, and so does a file that isn't named like a backup.
TEST_F(Worlds, ABackupRemovesTheArchivesOfBackupsCutOff) {
    auto world = find_world(game, "old").value();
    auto cut_off = root.write(game / "backups/2026-01-01_10.00.00_old.zip.a1B2c3", "half an archive");
    auto writing = root.write(game / "backups/2026-01-01_10.00.01_old.zip.Z9y8X7", "being written now");
    auto other = root.write(game / "backups/notes.txt.a1B2c3", "not an archive");
    // A backup's own temporary, of a process that is gone and of one that runs.
    auto killed = root.write(game / "backups/2026-01-01_10.00.02_old.zip.999999999.0.tmp", "half an archive");
    // The test's own process id stands in the name, so the writer counts as running.
    auto running = root.write(game / fmt::format("backups/2026-01-01_10.00.03_old.zip.{}.0.tmp", ::getpid()), "being written");
    // The file called writing is left out on purpose: its recent time is all that sets it apart
    // from cut_off.
    for (auto const& file : {cut_off, other, killed, running}) testing::make_older(file, std::chrono::minutes(10));
    ASSERT_TRUE(backup_world(game, world));
    EXPECT_FALSE(fs::exists(cut_off));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(writing));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(other));
}

// The last argument is the first number to try, and 0 means the bare name. From 0, "a.zip" and "a
// (1).zip" are taken, so the result is "a (2).zip"; from 1, "b" becomes "b (1)" even though "b" is
// free.
TEST(UniqueFileName, CleansTheBaseAndCounts) {
    testing::TempRoot root;
    root.write("a.zip", "");
    root.write("a (1).zip", "");
    EXPECT_EQ(unique_file_name(root.path(), "a", ".zip", 0), "a (2).zip");
    EXPECT_EQ(unique_file_name(root.path(), "b", ".zip", 0), "b.zip");
    EXPECT_EQ(unique_file_name(root.path(), "b", "", 1), "b (1)");
    // Spaces at the ends are dropped and "/" and ":" each become "_". A base with nothing left
    // after that falls back to World.
    EXPECT_EQ(unique_file_name(root.path(), " x/y:z ", "", 1), "x_y_z (1)");
    EXPECT_EQ(unique_file_name(root.path(), "  ", "", 1), "World (1)");
}

TEST_F(Worlds, DataPacksAreAddedListedAndTrashed) {
    auto world = find_world(game, "old").value();
    // The description is a text component, whose own text and extra parts are joined when listed:
    // "More " and "ores" give "More ores".
    auto meta = R"({"pack": {"pack_format": 48, "description": {"text": "More ", "extra": [{"text": "ores"}]}}})";
    testing::make_zip(root.path() / "ores.zip", {{"pack.mcmeta", meta}, {"data/ores/tags/a.json", "{}"}});
    testing::make_zip(root.path() / "look.zip", {{"pack.mcmeta", meta}, {"assets/x/a.png", ""}});
    testing::make_zip(root.path() / "bare.zip", {{"data/x.json", "{}"}});
    struct Refusal {
        std::string file;
        std::string error;
    };
    for (auto const& each : std::vector<Refusal>{
             {"look.zip", "look.zip has no data folder: it is a resource pack, not a data pack."},
             {"bare.zip", "bare.zip is not a pack: it has no pack.mcmeta."},
         }) {
        EXPECT_EQ(add_datapack(world.path, root.path() / each.file).error(), each.error);
    }
    // A refused pack must leave nothing behind that the world would list.
    EXPECT_TRUE(world_datapacks(world.path).value().empty());

    // An earlier pack of that name was turned off; the one added now is on.
    root.write(world.path / "datapacks.json", R"({"disabled": ["ores.zip", "gone.zip"], "kept": 1})");
    auto added = add_datapack(world.path, root.path() / "ores.zip").value();
    EXPECT_EQ(added.file, "ores.zip");
    EXPECT_EQ(added.description, "More ores");
    // Adding the same file again replaces nothing; the second copy takes the next free numbered
    // name.
    auto again = add_datapack(world.path, root.path() / "ores.zip").value();
    EXPECT_EQ(again.file, "ores (1).zip");
    auto listed = world_datapacks(world.path).value();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0].enabled && listed[1].enabled);

    // A pack is found without its .zip ending, but unlike a world's name its case has to match.
    EXPECT_EQ(find_datapack(world.path, "ores").value().file, "ores.zip");
    EXPECT_EQ(find_datapack(world.path, "ORES").error(),
              "No data pack ORES in " + (world.path / "datapacks").string());
    ASSERT_TRUE(trash_datapack(world.path, again));
    EXPECT_EQ(world_datapacks(world.path).value().size(), 1u);
    // Turning ores.zip back on removed only that entry. The entry for a pack that isn't there and
    // the unknown key both survive the rewrite.
    EXPECT_EQ(base::read_whole_file(world.path / "datapacks.json").value(),
              "{\n  \"disabled\": [\n    \"gone.zip\"\n  ],\n  \"kept\": 1\n}\n");
}

// A kill at any step of a data pack's add leaves it whole under its name or not there at
// all, never a cut-off zip that the world lists as on; the next add sweeps what the
// cut-off one staged.
TEST_F(Worlds, AKilledDataPackAddLeavesThePackWholeOrAbsent) {
    auto world = find_world(game, "old").value();
    auto meta = R"({"pack": {"pack_format": 48, "description": "Ores"}})";
    // Stored, not deflated, and large enough that its copy takes several writes.
    std::string noise(256 * 1024, '\0');
    // The i / 13 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is 19.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + i / 13) & 0xff);
    testing::make_zip(root.path() / "ores.zip", {{"pack.mcmeta", meta}, {"data/ores/big.bin", noise}});
    auto const source = base::read_whole_file(root.path() / "ores.zip").value();
    auto const folder = world.path / "datapacks";
    int left_staged = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        bool finished = testing::run_killed_at_step(step, [&] { best_effort(add_datapack(world.path, root.path() / "ores.zip")); });
        bool placed = fs::exists(folder / "ores.zip");
        if (placed) {
            EXPECT_EQ(base::read_whole_file(folder / "ores.zip").value(), source);
        }
        // A kill at an early step can come before the folder exists. With an error code the
        // iterator is then simply empty, where the other overload would throw.
        std::error_code none;
        for (auto const& entry : fs::directory_iterator(folder, none)) {
            left_staged += base::is_staging_name(entry.path().filename().string()) ? 1 : 0;
        }
        auto listed = world_datapacks(world.path).value();
        // A staged leftover must not be listed, so the list holds one pack exactly when the final
        // name exists.
        ASSERT_EQ(listed.size(), placed ? 1u : 0u);
        auto again = add_datapack(world.path, root.path() / "ores.zip");
        ASSERT_TRUE(again) << again.error();
        // The path comes from the result because this add gets a numbered name when the cut-off
        // one had already placed its pack.
        EXPECT_EQ(base::read_whole_file(again->path).value(), source);
        for (auto const& entry : fs::directory_iterator(folder)) {
            EXPECT_FALSE(base::is_staging_name(entry.path().filename().string())) << entry.path();
        }
        // Each round has to start without packs or settings, or later rounds would meet names
        // taken by earlier ones.
        fs::remove_all(folder);
        fs::remove(world.path / "datapacks.json", none);
        if (finished) break;
        ASSERT_LT(step, 40);
    }
    EXPECT_GT(left_staged, 0);  // some kills fell while the copy was still staged
}

// A data pack folder is copied as a world is: a FIFO in it is never opened and a link out
// of it never followed; either refuses the copy with a sentence and leaves nothing.
TEST_F(Worlds, ADataPackFolderCopyWaitsOnNoFifoAndFollowsNoLinkOut) {
    auto world = find_world(game, "old").value();
    auto pack = root.path() / "dp";
    root.write(pack / "pack.mcmeta", R"({"pack": {}})");
    root.write(pack / "data/x/a.json", "{}");
    root.write("secret", "key");
    struct Case {
        std::string made;
        std::string error;
    };
    for (auto const& each : std::vector<Case>{
             {"pipe", "Could not copy dp: " + (pack / "data/pipe").string() + ": not a file or a folder"},
             {"link", "Could not copy dp: The link " + (pack / "data/link").string() +
                          " leads out of the data pack, which a data pack copy doesn't follow."},
         }) {
        SCOPED_TRACE(each.made);
        // Opening a FIFO to read waits for a writer, so a copy that opened this one would hang
        // here rather than fail.
        if (each.made == "pipe") {
            ASSERT_EQ(::mkfifo((pack / "data/pipe").c_str(), 0600), 0);
        } else {
            fs::create_symlink(root.path() / "secret", pack / "data/link");
        }
        EXPECT_EQ(add_datapack(world.path, pack).error(), each.error);
        // The check covers staged names as well, so even a partial copy under a temporary name
        // would fail it.
        EXPECT_TRUE(fs::is_empty(world.path / "datapacks"));
        // Takes the offending entry out again, so that the next case is refused for its own and
        // the add after the loop succeeds.
        fs::remove(pack / ("data/" + each.made));
    }
    ASSERT_TRUE(add_datapack(world.path, pack));
    EXPECT_EQ(base::read_whole_file(world.path / "datapacks/dp/data/x/a.json").value(), "{}");
}

TEST_F(Worlds, EveryWorldIsLockedTogetherOrNone) {
    // A folder with only a session.lock is locked along with the worlds, though it has no
    // level.dat to be listed by.
    root.write(saves / "being-made/session.lock", "");
    auto all = lock_worlds(game);
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(all->size(), 4u);  // three worlds and one the game is making; not the folder without either
    // The locks exclude each other even within one process, so this second attempt is refused
    // while `all` holds the first.
    EXPECT_EQ(lock_world(find_world(game, "new").value()).error(),
              "The world New World is in use: it is open in the game, or being backed up, copied or moved to the "
              "trash. Try again once that is done.");
    all->clear();
    auto held = lock_world(find_world(game, "new").value());
    ASSERT_TRUE(held);
    // One world in use makes the whole call fail, with that world's own sentence. A missing game
    // folder is no failure and gives an empty set.
    EXPECT_EQ(lock_worlds(game).error(),
              "The world New World is in use: it is open in the game, or being backed up, copied or moved to the "
              "trash. Try again once that is done.");
    EXPECT_TRUE(lock_worlds(root.path() / "no-game").value().empty());
}

}  // namespace
}  // namespace varneth::worlds
