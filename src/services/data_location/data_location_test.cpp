#include "services/data_location/data_location.hpp"

#include "services/data_location/paths.hpp"
#include "support/location_fixture.hpp"

namespace varneth::data_location {
namespace {

std::string lock_refusal(fs::path const& location) {
    return "Cannot lock " + (location.parent_path() / "migration.lock").string() +
           ": lock acquisition failed because the operation would block; close other launchers and "
           "stop games/builds before retrying";
}

TEST_F(LocationTest, BrokenFileAtStartUpRunsOnDefaultsWithAProblem) {
    write_location_text(R"({"version": 2, "roots": {"launcher": "/a", "game": "/b", "build": "/a"}})");
    std::string const first_line =
        "Cannot open the data folder: Unsupported data location version 2 in " + location_file().string();

    // A data move running elsewhere holds the lock exclusively: a second line.
    auto move = open_migration_lock(location_file(), base::LockMode::Exclusive).value();
    EXPECT_EQ(open_data_location().error(), first_line + "\n" + lock_refusal(location_file()));
    move.unlock();

    reset();
    EXPECT_EQ(open_data_location().error(), first_line);
    EXPECT_EQ(data_location_problem(), first_line);
    EXPECT_EQ(data_location_problem(), first_line);
    EXPECT_EQ(data_location::launcher_home(), default_launcher());
    EXPECT_EQ(data_roots().value(), std::nullopt);
    // The shared lock is held now: a move is kept away.
    EXPECT_FALSE(open_migration_lock(location_file(), base::LockMode::Exclusive));
}

TEST_F(LocationTest, OverriddenRootsTakeNoLockAndHaveNoProblem) {
    write_location_text("broken");
    root.env().set("VARNETH_LAUNCHER_HOME", (root.path() / "l").string());
    root.env().set("VARNETH_HOME", (root.path() / "g").string());
    EXPECT_TRUE(open_data_location());
    EXPECT_EQ(lock_data_location_shared().value(), std::nullopt);
    EXPECT_FALSE(fs::exists(location_file().parent_path() / "migration.lock"));
}

TEST_F(LocationTest, RetryClearsTheProblemOnceTheFileIsFixed) {
    write_location_text("{");
    ASSERT_FALSE(open_data_location());
    Roots roots{root.path() / "m/launcher", root.path() / "m/game", root.path() / "m/launcher"};
    record(roots);
    ASSERT_TRUE(retry_data_location());
    EXPECT_EQ(data_location_problem(), std::nullopt);
    EXPECT_EQ(data_location::launcher_home(), roots.launcher);

    write_location_text(R"({"version": 3, "roots": {"launcher": "/a", "game": "/b", "build": "/a"}})");
    auto again = retry_data_location();
    std::string const bare = "Unsupported data location version 3 in " + location_file().string();
    EXPECT_EQ(again.error(), bare);
    EXPECT_EQ(data_location_problem(), bare);
    EXPECT_EQ(data_location::launcher_home(), default_launcher());
}

TEST_F(LocationTest, UseTheDefaultFolderMovesTheFileAside) {
    EXPECT_TRUE(forget_data_location());  // nothing to move
    reset();
    write_location_text("{ broken");
    root.write(location_file().parent_path().lexically_relative(root.path()) / "location.json.old", "older");
    ASSERT_FALSE(open_data_location());
    ASSERT_TRUE(forget_data_location());
    EXPECT_FALSE(fs::exists(location_file()));
    EXPECT_EQ(base::read_whole_file(location_file().string() + ".old").value(), "{ broken");
    EXPECT_EQ(data_location_problem(), std::nullopt);
    EXPECT_EQ(data_roots().value(), std::nullopt);
}

TEST_F(LocationTest, AdoptingALinkedLauncherFolder) {
    fs::path real = root.path() / "other-disk/launcher";
    fs::create_directories(real);
    fs::create_directories(default_launcher().parent_path());
    fs::create_directory_symlink(real, default_launcher());
    EXPECT_EQ(linked_launcher_folder(), real);

    // Another launcher on the same location file refuses the adoption at once.
    auto other = open_migration_lock(location_file(), base::LockMode::Shared).value();
    ASSERT_TRUE(open_data_location());
    EXPECT_EQ(adopt_linked_launcher_folder().error(), lock_refusal(location_file()));
    other.unlock();

    // Alone, this launcher's own shared lock does not stand in the way, and stays held.
    ASSERT_TRUE(adopt_linked_launcher_folder());
    auto recorded = read_location_file_raw(location_file()).value();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->launcher, real);
    EXPECT_EQ(recorded->build, real);
    EXPECT_EQ(recorded->game, default_game());
    EXPECT_TRUE(fs::is_directory(default_game()));
    EXPECT_FALSE(open_migration_lock(location_file(), base::LockMode::Exclusive));
}

TEST_F(LocationTest, AdoptionRefusals) {
    fs::create_directories(default_launcher());
    EXPECT_EQ(linked_launcher_folder(), std::nullopt);
    EXPECT_EQ(adopt_linked_launcher_folder().error(),
              "The launcher data folder is not a link: " + default_launcher().string());
    root.env().set("VARNETH_HOME", (root.path() / "g").string());
    EXPECT_EQ(adopt_linked_launcher_folder().error(),
              "Data folders are set by VARNETH_LAUNCHER_HOME or VARNETH_HOME");
}

}  // namespace
}  // namespace varneth::data_location
