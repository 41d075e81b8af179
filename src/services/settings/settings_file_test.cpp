// Loading, reading and saving settings.json.
#include "services/settings/settings_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "base/files.hpp"
#include "game/versions/version_choice.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "support/settings_print.hpp"

namespace varneth::settings {

namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

Settings migrated_defaults() {
    Settings s;
    s.instance_versions_migrated = true;
    return s;
}

std::string file_text(fs::path const& path) {
    return base::read_whole_file(path).value();
}

TEST(SettingsFile, MissingEmptyAndEmptyObjectFiles) {
    TempRoot root;
    EXPECT_EQ(load_settings(), migrated_defaults());
    EXPECT_EQ(read_settings_file().value(), migrated_defaults());

    root.write(settings_path(), "");
    EXPECT_EQ(load_settings(), migrated_defaults());
    auto strict = read_settings_file();
    ASSERT_FALSE(strict);
    EXPECT_TRUE(strict.error().starts_with(settings_path().string() + ": ")) << strict.error();

    root.write(settings_path(), "{}");
    EXPECT_EQ(load_settings(), Settings{});
    EXPECT_EQ(read_settings_file().value(), Settings{});

    // A broken file: defaults for the launcher, not marked as a fresh installation.
    root.write(settings_path(), R"({"selected": 5})");
    EXPECT_EQ(load_settings(), Settings{});
    EXPECT_FALSE(read_settings_file());

    // A dangling link is no missing file for the strict reader.
    fs::remove(settings_path());
    fs::create_symlink(root.path() / "nowhere", settings_path());
    EXPECT_EQ(load_settings(), migrated_defaults());
    EXPECT_FALSE(read_settings_file());
}

TEST(SettingsFile, FollowingMigration) {
    TempRoot root;
    // As the process's start hands it in.
    set_following_migration(&versions::migrate_loaded_following);
    for (auto name : {"nightly-2026-02-01", "nightly-2026-01-01", "v0.2.100"}) {
        root.write(root.launcher_home() / "versions" / name / ".installed", "");
    }
    struct Case {
        std::string json;
        std::optional<std::string> following;
    } cases[] = {
        {R"({"selected": "nightly-2026-02-01"})", "nightly-2026-02-01"},
        {R"({"selected": "nightly-2026-02-01", "following": null})", std::nullopt},
        {R"({"selected": "nightly-2026-01-01"})", std::nullopt},
        {R"({"selected": "v0.2.100"})", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        root.write(settings_path(), c.json);
        EXPECT_EQ(load_settings().following, c.following);
        EXPECT_EQ(read_settings_file().value().following, std::nullopt);
    }
    // The reload looks at the caller's list instead.
    root.write(settings_path(), R"({"selected": "nightly-2026-01-01"})");
    std::vector<std::string> earlier = {"nightly-2026-01-01", "v0.2.100"};
    EXPECT_EQ(reload_settings_following(earlier).following, "nightly-2026-01-01");
}

TEST(SettingsFile, SaveWritesAPrivateFileWhole) {
    TempRoot root;
    Settings s;
    s.selected = "v0.2.100";
    s.proxy = "http://user:secret@proxy:3128";
    ASSERT_TRUE(save_settings(s)) << "into a data folder that does not exist yet";
    EXPECT_EQ(file_text(settings_path()), settings_json(s).value());
    struct stat info {};
    ASSERT_EQ(::stat(settings_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(load_settings(), s);
    EXPECT_EQ(std::distance(fs::directory_iterator(root.launcher_home()), fs::directory_iterator()),
              1);

    // Saves from several threads never mix: the file is always one whole record.
    {
        std::vector<std::jthread> savers;
        for (int index = 0; index < 4; ++index) {
            savers.emplace_back([index] {
                Settings mine;
                mine.partner_seen_secs = static_cast<std::uint64_t>(index);
                for (int round = 0; round < 20; ++round) {
                    EXPECT_TRUE(save_settings(mine));
                }
            });
        }
    }
    EXPECT_TRUE(read_settings_file());
    EXPECT_EQ(std::distance(fs::directory_iterator(root.launcher_home()), fs::directory_iterator()),
              1);
}

TEST(SettingsFile, FailedSaveLeavesTheOldFile) {
    TempRoot root;
    ASSERT_TRUE(save_settings(Settings{}));
    auto before = file_text(settings_path());
    // A folder where the temporary file must go: it can be neither removed nor created.
    auto temp = root.launcher_home() / ("settings." + std::to_string(::getpid()) + ".tmp");
    fs::create_directories(temp / "inside");
    Settings changed;
    changed.welcomed = true;
    auto saved = save_settings(changed);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with(settings_path().string() + ": ")) << saved.error();
    EXPECT_EQ(file_text(settings_path()), before);
    fs::remove_all(temp);

    // Nothing can create the data folder under a file.
    root.env().set("VARNETH_LAUNCHER_HOME", (root.path() / "file/launcher").string());
    root.write("file", "");
    auto blocked = save_settings(changed);
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(
        blocked.error().starts_with((root.path() / "file/launcher/settings.json").string() + ": "))
        << blocked.error();
}

TEST(SettingsFile, AnUnreadableFileIsKeptBeforeTheFirstSaveOverIt) {
    TempRoot root;
    auto bad = settings_path();
    bad += ".bad";
    std::string unreadable =
        R"({"proxy": "http://u:p@proxy:3128", "keep_versions": -1, "welcomed": true})";
    root.write(settings_path(), unreadable);
    auto loaded = load_settings();
    EXPECT_EQ(loaded, Settings{});
    ASSERT_TRUE(save_settings(loaded));
    EXPECT_EQ(file_text(bad), unreadable);
    struct stat info {};
    ASSERT_EQ(::stat(bad.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(read_settings_file().value(), Settings{});

    // Once the file reads again, later saves leave the kept copy alone; an empty file
    // holds nothing worth keeping.
    Settings next;
    next.welcomed = true;
    ASSERT_TRUE(save_settings(next));
    EXPECT_EQ(file_text(bad), unreadable);
    fs::remove(bad);
    root.write(settings_path(), "");
    ASSERT_TRUE(save_settings(next));
    EXPECT_FALSE(fs::exists(bad));
}

TEST(SettingsFile, AnOlderFileLoadsAndSavesInTodaysForm) {
    TempRoot root;
    root.write(root.launcher_home() / "versions/nightly-2026-02-01/.installed", "");
    fs::path fixtures = testing::source_folder() / "src/services/settings/fixtures";
    root.write(settings_path(), file_text(fixtures / "older-settings.json"));
    ASSERT_TRUE(save_settings(load_settings()));
    EXPECT_EQ(file_text(settings_path()), file_text(fixtures / "older-settings.expected.json"));
    auto bad = settings_path();
    bad += ".bad";
    EXPECT_FALSE(fs::exists(bad));
}

TEST(SettingsFile, AllowingNativeModsStampsAndSaves) {
    TempRoot root;
    Settings s;
    auto before = static_cast<std::uint64_t>(::time(nullptr));
    ASSERT_TRUE(allow_native_mods_now(s));
    ASSERT_TRUE(s.native_mods_allowed_at);
    EXPECT_GE(*s.native_mods_allowed_at, before);
    EXPECT_EQ(load_settings().native_mods_allowed_at, s.native_mods_allowed_at);
}

}  // namespace
}  // namespace varneth::settings
