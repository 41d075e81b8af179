// The stand-in trash folder and the desktop's home trash.
#include "services/desktop/trash.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files.hpp"
#include "support/cut_writes.hpp"
#include "support/temp_root.hpp"

namespace varneth::desktop {
namespace {

using testing::TempRoot;

// Each round writes work/a.txt anew, because the round before moved it away. The text written is
// the name expected in the trash, so reading it back proves which file landed where: in the third
// round "a.txt" and "a.txt 2" are taken, and "a.txt 3" is the first free name.
TEST(Trash, StandInFolderNumbersTakenNames) {
    TempRoot root;
    auto trash = root.path() / "trash";
    root.env().set("VARNETH_LAUNCHER_TRASH", trash.string());
    for (auto expected : {"a.txt", "a.txt 2", "a.txt 3"}) {
        SCOPED_TRACE(expected);
        auto file = root.write("work/a.txt", expected);
        ASSERT_TRUE(move_to_trash(file).has_value());
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(base::read_whole_file(trash / expected).value(), expected);
    }
    // Trimming trailing separators stops at one character, so "/" stays as it is, has no file name
    // and is refused before any rename.
    auto root_move = move_to_trash("/");
    ASSERT_FALSE(root_move.has_value());
    EXPECT_EQ(root_move.error(), "Nothing to move");
    EXPECT_FALSE(move_to_trash(root.path() / "missing").has_value());
}

TEST(Trash, HomeTrashKeepsWhereItCameFrom) {
    TempRoot root;
    // The empty value selects the desktop trash, and XDG_DATA_HOME places that trash inside the
    // temporary root, away from the user's own.
    root.env().set("VARNETH_LAUNCHER_TRASH", "");
    root.env().set("XDG_DATA_HOME", (root.path() / "data").string());
    auto folder = root.write("work/my world/options.txt", "x").parent_path();
    ASSERT_TRUE(move_to_trash(folder).has_value());
    EXPECT_FALSE(std::filesystem::exists(folder));
    auto trash = root.path() / "data" / "Trash";
    EXPECT_TRUE(std::filesystem::exists(trash / "files" / "my world" / "options.txt"));
    auto info = base::read_whole_file(trash / "info" / "my world.trashinfo").value();
    // Slashes stay and the space becomes %20. The root's path is compared unencoded, so the check
    // relies on it holding only characters that the encoding keeps.
    EXPECT_NE(info.find("Path=" + (root.path() / "work").string() + "/my%20world\n"), std::string::npos) << info;
}

// A name whose item or information file stands (another program's, or one left by a
// kill) is passed over; an item taken back leaves neither behind.
TEST(Trash, HomeTrashPassesOverTakenNamesAndGivesBack) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", "");
    root.env().set("XDG_DATA_HOME", (root.path() / "data").string());
    auto trash = root.path() / "data" / "Trash";
    // "w" is blocked by its information file alone and "w 2" by its item alone, so both lookups
    // are needed to arrive at "w 3". The sweep spares this file because it is new, lacks the
    // launcher's own line and records no path.
    root.write(trash / "info" / "w.trashinfo", "another program's");
    root.write(trash / "files" / "w 2", "another item");
    auto folder = root.write("work/w/level.dat", "level").parent_path();
    auto moved = move_to_trash(folder);
    ASSERT_TRUE(moved.has_value()) << moved.error();
    EXPECT_EQ(moved->item, trash / "files" / "w 3");
    EXPECT_EQ(moved->info, trash / "info" / "w 3.trashinfo");
    EXPECT_EQ(base::read_whole_file(trash / "files" / "w 3" / "level.dat").value(), "level");
    EXPECT_TRUE(std::filesystem::exists(moved->info));
    // Names passed over must not gain their missing half, or a foreign entry would be paired with
    // the wrong item.
    EXPECT_FALSE(std::filesystem::exists(trash / "files" / "w"));
    EXPECT_FALSE(std::filesystem::exists(trash / "info" / "w 2.trashinfo"));

    ASSERT_TRUE(take_back_from_trash(*moved, folder));
    EXPECT_EQ(base::read_whole_file(folder / "level.dat").value(), "level");
    EXPECT_FALSE(std::filesystem::exists(moved->item));
    EXPECT_FALSE(std::filesystem::exists(moved->info));
}

// A trashing cut off between its information file and its move leaves an information
// file that names nothing. The next trashing, of anything, sweeps it; another
// program's, still young and maybe its move under way, stays.
TEST(Trash, AnInformationFileLeftByAKillGoesAtTheNextTrashingOfAnything) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", "");
    root.env().set("XDG_DATA_HOME", (root.path() / "data").string());
    auto trash = root.path() / "data" / "Trash";
    // The sweep judges age by the file's modification time, not by DeletionDate. Just written,
    // without the launcher's line and recording another path, this file has to survive.
    auto theirs = root.write(trash / "info" / "theirs.trashinfo",
                             "[Trash Info]\nPath=/elsewhere/theirs\nDeletionDate=2026-01-01T00:00:00\n");
    auto first = root.write("work/first/level.dat", "level").parent_path();
    // The kill moves one step later each round until a cut leaves the information file under its
    // final name. Rounds share one trash, so each also meets what earlier cuts left. The assertion
    // ends the loop should a trashing run to its end without such a cut.
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        ASSERT_FALSE(testing::run_killed_at_step(step, [&] { best_effort(move_to_trash(first)); }))
            << "the trashing was never cut off between its information file and its move";
        if (std::filesystem::exists(trash / "info" / "first.trashinfo")) break;
    }
    // An information file alone doesn't tell on which side of the move the cut fell; the item
    // still in its old place does.
    ASSERT_TRUE(std::filesystem::exists(first));
    auto second = root.write("work/second/level.dat", "level").parent_path();
    auto moved = move_to_trash(second);
    ASSERT_TRUE(moved) << moved.error();
    // This trashing records another path, so the file goes because it carries the launcher's line
    // and nobody holds its lock, not because it is a retry.
    EXPECT_FALSE(std::filesystem::exists(trash / "info" / "first.trashinfo"));
    EXPECT_TRUE(std::filesystem::exists(theirs));
    EXPECT_TRUE(std::filesystem::exists(trash / "info" / "second.trashinfo"));
    // Cuts before the information file got its name can leave temporaries, which the same sweep
    // has to clear.
    for (auto const& entry : std::filesystem::directory_iterator(trash / "info")) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    }
    // The one left by the kill is trashed again under its own name.
    ASSERT_TRUE(move_to_trash(first));
    EXPECT_EQ(base::read_whole_file(trash / "files" / "first" / "level.dat").value(), "level");
}

// /dev/shm is its own volume on Linux, so a file there cannot go to the home trash.
TEST(Trash, OtherVolumeGoesToItsOwnTrash) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", "");
    root.env().set("XDG_DATA_HOME", (root.path() / "data").string());
    struct stat shm, data;
    std::filesystem::path volume = "/dev/shm";
    // On a single device the item would go to the home trash and the branch under test would not
    // run.
    if (::stat(volume.c_str(), &shm) != 0 || ::stat(root.path().c_str(), &data) != 0 || shm.st_dev == data.st_dev) {
        GTEST_SKIP() << "no second volume at /dev/shm";
    }
    auto trash = volume / (".Trash-" + std::to_string(::geteuid()));
    // A trash folder already there may hold the user's own items, which the clean-up at the end
    // would delete, so the test leaves it alone.
    if (::lstat(trash.c_str(), &shm) == 0) {
        GTEST_SKIP() << trash << " exists already";
    }
    auto name = "varneth-trash-test-" + std::to_string(::getpid());
    auto file = volume / name;
    ASSERT_TRUE(base::write_file_atomic(file, "x").has_value());

    // With a link at the trash's name, mkdir reports that the name exists and lstat then sees a
    // link instead of a folder, so the move is refused.
    std::filesystem::create_directory_symlink(root.path(), trash);
    auto refused = move_to_trash(file);
    // The link goes before the assertions, since a failed ASSERT leaves the test at once and would
    // leave it on the volume. Only the link is removed, not the folder it points to.
    std::filesystem::remove(trash);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("not a private trash folder"), std::string::npos) << refused.error();
    EXPECT_TRUE(std::filesystem::exists(file));

    // With the name free again, the same call creates the folder itself and succeeds.
    auto moved = move_to_trash(file);
    EXPECT_TRUE(moved.has_value()) << moved.error();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(trash / "files" / name));
    auto info = base::read_whole_file(trash / "info" / (name + ".trashinfo"));
    // The path is recorded relative to the volume's top: /dev/shm/<name> below /dev/shm gives just
    // <name>. An information file that can't be read counts as empty text and fails the check.
    EXPECT_NE(info.value_or("").find("Path=" + name + "\n"), std::string::npos);
    std::filesystem::remove_all(trash);
}

}  // namespace
}  // namespace varneth::desktop
