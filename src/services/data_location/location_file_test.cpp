/*
 * Exercises the location file from writing to lookup: its text and permissions, the failures of
 * reading it, the variables that go before it, and the lock beside it. The tests put roots or raw
 * text in the fixture's location file, then ask either `read_location_file`, which reads the path
 * it is given, or `data_roots`, whose outcome is kept for the process. A test that changes the
 * file or the variables after `data_roots` has answered must reset that outcome before asking
 * again.
 */
#include "services/data_location/location_file.hpp"

#include <sys/stat.h>

#include "services/data_location/paths.hpp"
#include "support/location_fixture.hpp"

namespace varneth::data_location {
namespace {

// A missing file is a success that holds nothing, not a failure, so both lookups fall through to
// the default folders.
TEST_F(LocationTest, NoFileMeansTheDefaultFolders) {
    EXPECT_EQ(data_roots().value(), std::nullopt);
    EXPECT_EQ(data_location::launcher_home(), default_launcher());
    EXPECT_EQ(data_location::varneth_home(), default_game());
}

TEST_F(LocationTest, WrittenFileReadsBackPrivatelyAndWhole) {
    Roots roots{root.path() / "moved/launcher", root.path() / "moved/game", root.path() / "moved/launcher"};
    record(roots);
    auto text = base::read_whole_file(location_file()).value();
    EXPECT_EQ(text, fmt::format("{{\n  \"version\": 1,\n  \"roots\": {{\n    \"launcher\": \"{}\",\n"
                                "    \"game\": \"{}\",\n    \"build\": \"{}\"\n  }}\n}}",
                                roots.launcher.string(), roots.game.string(), roots.build.string()));
    struct stat info {};
    ASSERT_EQ(::stat(location_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // New content goes through a sibling file and a rename; a temporary left behind would show up
    // here as a second name.
    for (auto const& entry : fs::directory_iterator(location_file().parent_path())) {
        EXPECT_EQ(entry.path().filename(), "location.json");
    }
    EXPECT_EQ(read_location_file(location_file()).value(), roots);
    // Keys a newer launcher may add are passed over, at the top and among the roots.
    write_location_text(fmt::format(R"({{"version": 1, "note": [1], "roots": {{"launcher": "{}", "cache": "/c", "game": "{}", "build": "{}"}}}})",
                                    roots.launcher.string(), roots.game.string(), roots.build.string()));
    EXPECT_EQ(read_location_file(location_file()).value(), roots);
    record(roots);
    EXPECT_EQ(data_roots().value(), roots);
    EXPECT_EQ(data_location::launcher_home(), roots.launcher);
    EXPECT_EQ(data_location::build_home(), roots.build);
}

TEST_F(LocationTest, BadFilesFailWithTheirSentence) {
    fs::path game = root.path() / "unplugged/game";
    fs::create_directories(root.path() / "l");
    // Cases with this start differ in the detail that follows it. The loop leaves that detail
    // unchecked but also demands the closing advice for them.
    std::string const invalid = "Invalid " + location_file().string() + ": ";
    struct Case {
        char const* name;
        std::string text;
        std::string error_start;
    } cases[] = {
        {"version 2",
         R"({"version": 2, "roots": {"launcher": "/a", "game": "/b", "build": "/a"}})",
         "Unsupported data location version 2 in " + location_file().string()},
        {"no roots", R"({"version": 1})", invalid},
        {"not JSON", "{", invalid},
        {"a missing root", R"({"version": 1, "roots": {"launcher": "/a", "build": "/a"}})", invalid},
        {"missing game folder",
         fmt::format(R"({{"version": 1, "roots": {{"launcher": "{0}/l", "game": "{1}", "build": "{0}/l"}}}})",
                     root.path().string(), game.string()),
         "Data folder " + game.string() + " is missing; reconnect its drive or restore location.json"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        write_location_text(c.text);
        auto read = read_location_file(location_file());
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().substr(0, c.error_start.size()), c.error_start) << read.error();
        if (c.error_start == invalid) {
            EXPECT_TRUE(read.error().ends_with("; restore this file or the previous data folder"));
        }
    }
}

TEST_F(LocationTest, LocationFileVariable) {
    root.env().set("VARNETH_LAUNCHER_LOCATION_FILE", "rel/x.json");
    EXPECT_EQ(location_file_path().error(), "Use an absolute path without '..': rel/x.json");
    EXPECT_EQ(data_roots().error(), "Use an absolute path without '..': rel/x.json");
    // An empty value counts as unset, so the usual place applies again. From here on
    // `location_file_path` alone is asked, because `data_roots` already holds the failure from
    // above.
    root.env().set("VARNETH_LAUNCHER_LOCATION_FILE", "");
    EXPECT_EQ(location_file_path().value(), location_file());
    root.env().set("VARNETH_LAUNCHER_LOCATION_FILE", (root.path() / "elsewhere/loc.json").string());
    EXPECT_EQ(location_file_path().value(), root.path() / "elsewhere/loc.json");
}

TEST_F(LocationTest, OverriddenRootsNeverReadTheFile) {
    write_location_text("broken");
    root.env().set("VARNETH_HOME", (root.path() / "game-from-env").string());
    EXPECT_EQ(data_location::varneth_home(), root.path() / "game-from-env");
    EXPECT_FALSE(data_roots());  // one variable alone still reads the file
    // `launcher_home` has no variable of its own here, so it asks for the recorded roots; that
    // failure is turned into nothing and the default folder is the answer.
    EXPECT_EQ(data_location::launcher_home(), default_launcher());

    // The failure is cached by now and has to be cleared before the case with both variables.
    reset_data_roots_cache();
    root.env().set("VARNETH_LAUNCHER_HOME", (root.path() / "launcher-from-env").string());
    // The file still holds the broken text, so a success here shows that it was not read.
    EXPECT_EQ(data_roots().value(), std::nullopt);
    EXPECT_TRUE(data_roots_overridden());
}

// Two handles in one process stand for two launchers. Both stay open to the end of the test, so
// the exclusive request is refused at once instead of waiting for them.
TEST_F(LocationTest, MigrationLockIsSharedByLaunchersAndRefusesAMove) {
    auto first = open_migration_lock(location_file(), base::LockMode::Shared);
    auto second = open_migration_lock(location_file(), base::LockMode::Shared);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second);
    auto move = open_migration_lock(location_file(), base::LockMode::Exclusive);
    EXPECT_EQ(move.error(), "Cannot lock " + (location_file().parent_path() / "migration.lock").string() +
                                ": lock acquisition failed because the operation would block; close other "
                                "launchers and stop games/builds before retrying");
    // The lock lives in the parent folder of the location file, and the root path has none to
    // offer.
    EXPECT_EQ(open_migration_lock("/", base::LockMode::Shared).error(), "Bootstrap needs a parent folder");
}

}  // namespace
}  // namespace varneth::data_location
