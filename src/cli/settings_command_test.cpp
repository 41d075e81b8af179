// The settings' value checks (the settings module's rules, as the command applies them),
// the background picture import and the listing.
#include "cli/runners.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "services/themes/background_picture.hpp"
#include "cli/settings_output.hpp"
#include "services/settings/setting_rules.hpp"
#include "services/settings/settings_file.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::cli {
namespace {

namespace fs = std::filesystem;
using settings::Settings;

fs::path fixture(std::string_view name) {
    return testing::source_folder() / "src/cli/fixtures" / name;
}

std::vector<std::string> folder_names(fs::path const& folder) {
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SettingsCommand, ChecksAndStoresValues) {
    varneth::testing::TempRoot root;
    struct Case {
        std::string key;
        std::string value;
        std::function<bool(Settings const&)> stored;
    } cases[] = {
        {"game-architecture", " AUTO ", [](auto const& s) { return s.game_architecture == settings::GameArchitecture::Auto; }},
        {"game-architecture", "default", [](auto const& s) { return s.game_architecture == settings::GameArchitecture::Auto; }},
        {"minecraft-dir", "/games/mc ", [](auto const& s) { return s.minecraft_dir == fs::path("/games/mc "); }},
        {"minecraft-dir", "default", [](auto const& s) { return !s.minecraft_dir; }},
        {"server-dir", "/srv/game", [](auto const& s) { return s.server_dir == fs::path("/srv/game"); }},
        {"install-new-versions", "off", [](auto const& s) { return s.install_new_versions == false; }},
        {"prune-old-versions", "true", [](auto const& s) { return s.prune_old_versions == true; }},
        {"keep-versions", "3", [](auto const& s) { return s.keep_versions == 3u; }},
        {"keep-versions", "+7", [](auto const& s) { return s.keep_versions == 7u; }},
        {"keep-versions", "default", [](auto const& s) { return !s.keep_versions; }},
        {"opening-animation", "off", [](auto const& s) { return s.skip_opening; }},
        {"opening-animation", "on", [](auto const& s) { return !s.skip_opening; }},
        {"proxy", " http://user:secret@proxy.example:3128 ",
         [](auto const& s) { return s.proxy == "http://user:secret@proxy.example:3128"; }},
        {"proxy", "socks5://127.0.0.1:1080", [](auto const& s) { return s.proxy == "socks5://127.0.0.1:1080"; }},
        {"proxy", "", [](auto const& s) { return !s.proxy; }},
        {"proxy", "default", [](auto const& s) { return !s.proxy; }},
        {"while-playing", "Minimise", [](auto const& s) { return s.while_playing == settings::WhilePlaying::Minimize; }},
        {"while-playing", "off", [](auto const& s) { return s.while_playing == settings::WhilePlaying::Stay; }},
        {"while-playing", " HIDE", [](auto const& s) { return s.while_playing == settings::WhilePlaying::Hide; }},
        {"language", " de ", [](auto const& s) { return s.language == 3; }},
        {"language", "pt_BR.UTF-8", [](auto const& s) { return s.language == 8; }},
        {"language", "pt_PT", [](auto const& s) { return i18n::language_locale_code(s.language) == "pt"; }},
        {"language", "nb_NO", [](auto const& s) { return i18n::language_locale_code(s.language) == "no"; }},
        {"language", "zh_TW", [](auto const& s) { return i18n::language_locale_code(s.language) == "zh"; }},
        {"language", "EN", [](auto const& s) { return s.language == i18n::english; }},
        {"language", "system", [](auto const& s) { return s.language == i18n::follow_system; }},
        {"language", " default", [](auto const& s) { return s.language == i18n::follow_system; }},
        {"accent", "400", [](auto const& s) { return s.accent == themes::Accent{40.0f, std::nullopt}; }},
        {"accent", "-30", [](auto const& s) { return s.accent == themes::Accent{330.0f, std::nullopt}; }},
        {"accent", "#2563EB", [](auto const& s) { return s.accent == themes::Accent{212.0f, std::nullopt}; }},
        {"accent", "Purple", [](auto const& s) { return s.accent == themes::Accent{}; }},
        {"background", " default ", [](auto const& s) { return !s.background; }},
        {"background", "", [](auto const& s) { return !s.background; }},
        {"cache-limit-gib", "+25", [](auto const& s) { return s.cache_limit_gib == 25u; }},
        {"cache-limit-gib", "0", [](auto const& s) { return s.cache_limit_gib == 0u; }},
        {"cache-limit-gib", "default", [](auto const& s) { return !s.cache_limit_gib; }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.key + " = [" + c.value + "]");
        // Start from values every case changes, so a case that stores nothing fails.
        Settings settings;
        settings.game_architecture = settings::GameArchitecture::Arm64;
        settings.minecraft_dir = "old";
        settings.server_dir = "old";
        settings.keep_versions = 9;
        settings.skip_opening = c.value == "on";
        settings.proxy = "http://old:1";
        settings.while_playing = settings::WhilePlaying::Hide;
        if (c.value == " HIDE") {
            settings.while_playing = settings::WhilePlaying::Stay;
        }
        settings.language = 1;
        settings.accent = themes::Accent{1.0f, std::nullopt};
        settings.background = "background-old.png";
        settings.cache_limit_gib = 50;
        auto checked = check_setting_value(settings, c.key, c.value);
        ASSERT_TRUE(checked) << checked.error();
        EXPECT_TRUE(c.stored(settings));
    }
}

TEST(SettingsCommand, RefusesBadValuesWithTheirSentences) {
    varneth::testing::TempRoot root;
    struct Case {
        std::string key;
        std::string value;
        std::string refusal;
    } cases[] = {
        {"desktop-entry", "on", "No setting desktop-entry."},
        {"Language", "fr", "No setting Language."},
        {"selected-version", "v0.2.108", "No setting selected-version."},
        {"game-architecture", "x64", "Manual game architectures are available on Windows ARM only."},
        {"game-architecture", "aarch64", "Manual game architectures are available on Windows ARM only."},
        {"game-architecture", "sparc", "Say auto, x64 or arm64 for the game architecture."},
        {"minecraft-dir", "", "Enter a folder, or default to go back to the usual one."},
        {"server-dir", "  ", "Enter a folder, or default to go back to the usual one."},
        {"minecraft-dir", "games/mc", "Enter the folder as a full path, starting with /: a relative folder would mean another folder for each working directory."},
        {"server-dir", " /srv", "Enter the folder as a full path, starting with /: a relative folder would mean another folder for each working directory."},
        {"install-new-versions", "ON", "ON: say on or off"},
        {"prune-old-versions", "yes", "yes: say on or off"},
        {"opening-animation", " on", " on: say on or off"},
        {"keep-versions", "0", "0: say a number from 1, or default"},
        {"keep-versions", " 3", " 3: say a number from 1, or default"},
        {"keep-versions", "-1", "-1: say a number from 1, or default"},
        {"keep-versions", "+", "+: say a number from 1, or default"},
        {"keep-versions", "18446744073709551616", "18446744073709551616: say a number from 1, or default"},
        {"keep-versions", "Default", "Default: say a number from 1, or default"},
        {"cache-limit-gib", "30", "Enter a cache limit in GiB; 0 disables automatic cleanup."},
        {"cache-limit-gib", "", "Enter a cache limit in GiB; 0 disables automatic cleanup."},
        {"cache-limit-gib", " 25", "Enter a cache limit in GiB; 0 disables automatic cleanup."},
        {"while-playing", "min", "min: say stay, minimize or hide"},
        {"language", "System", "System: say system, en, fr, ru, de, zh, es, uk, pl or pt-br"},
        {"language", " xx ", " xx : say system, en, fr, ru, de, zh, es, uk, pl or pt-br"},
        {"accent", "#12345",
         "#12345: say violet, blue, teal, green, amber, red, pink, a colour like #2563eb or a hue in degrees (0 to 360)"},
        // The refusal of a proxy never repeats the password typed with it.
        {"proxy", "ftp://user:hunter2@host:21",
         "ftp://***@host:21 isn't a proxy address. Write it as http://host:port or socks5://host:port."},
        {"background", "notes.txt", "notes.txt: a PNG, JPEG or WebP picture, please."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.key + " = [" + c.value + "]");
        Settings settings;
        auto checked = check_setting_value(settings, c.key, c.value);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), c.refusal);
        EXPECT_EQ(settings, Settings{});
    }
}

TEST(BackgroundPicture, CopiesByContentAndRemovesEarlierCopies) {
    varneth::testing::TempRoot root;
    auto folder = root.path() / "data";
    auto picture = root.path() / "pictures/Holiday.PNG";
    fs::create_directories(picture.parent_path());
    fs::copy_file(fixture("picture-64x64.png"), picture);

    auto first = themes::import_background_picture(folder, picture);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_TRUE(first->starts_with("background-"));
    EXPECT_TRUE(first->ends_with(".png"));
    EXPECT_EQ(first->size(), std::string("background-").size() + 12 + 4);
    EXPECT_EQ(base::read_whole_file(folder / *first).value(), base::read_whole_file(picture).value());
    root.write("data/unrelated.png", "kept");
    // The same picture again gives the same name and one copy.
    EXPECT_EQ(themes::import_background_picture(folder, picture).value(), *first);
    EXPECT_EQ(folder_names(folder), (std::vector<std::string>{*first, "unrelated.png"}));

    // The kind comes from the bytes: a PNG called .webp is accepted and keeps .webp.
    auto renamed = root.path() / "pictures/other.webp";
    fs::copy_file(fixture("picture-80x64.png"), renamed);
    auto second = themes::import_background_picture(folder, renamed);
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_TRUE(second->ends_with(".webp"));
    EXPECT_EQ(folder_names(folder), (std::vector<std::string>{*second, "unrelated.png"}));

    auto webp = themes::import_background_picture(folder, fixture("header-64x72.webp"));
    ASSERT_TRUE(webp) << webp.error().text;
}

TEST(BackgroundPicture, SettingStoresTheCopyAndDefaultKeepsTheFiles) {
    varneth::testing::TempRoot root;
    Settings settings;
    auto typed = " " + fixture("picture-64x64.png").string() + " ";
    ASSERT_TRUE(check_setting_value(settings, "background", typed));
    ASSERT_TRUE(settings.background);
    EXPECT_TRUE(fs::is_regular_file(root.launcher_home() / *settings.background));
    auto before = folder_names(root.launcher_home());
    ASSERT_TRUE(check_setting_value(settings, "background", "default"));
    EXPECT_FALSE(settings.background);
    EXPECT_EQ(folder_names(root.launcher_home()), before);
}

TEST(BackgroundPicture, RefusesWhatIsNoUsablePicture) {
    varneth::testing::TempRoot root;
    auto folder = root.path() / "data";
    auto small = fixture("picture-63x200.png");
    auto text = root.write("notes.jpg", "not a picture at all");
    auto big = root.path() / "big.png";
    {
        auto file = base::create_new_file(big).value();
        ASSERT_EQ(::ftruncate(file.get(), 41943041), 0);
    }
    auto missing = root.path() / "missing.jpeg";
    using Kind = themes::BackgroundRefusal::Kind;
    struct Case {
        fs::path path;
        std::string refusal;
        Kind kind;
    } cases[] = {
        {small, small.string() + " is 63×200: too small to fill Home.", Kind::TooSmall},
        {text, text.string() + " isn't a picture the launcher can read.", Kind::Unreadable},
        {big, big.string() + " is over 40 MB.", Kind::TooLarge},
        {missing, missing.string() + ": No such file or directory", Kind::Other},
        {root.path() / "picture", (root.path() / "picture").string() + ": a PNG, JPEG or WebP picture, please.", Kind::WrongType},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto imported = themes::import_background_picture(folder, c.path);
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().text, c.refusal);
        EXPECT_EQ(imported.error().kind, c.kind);
    }
    EXPECT_FALSE(fs::exists(folder));
}

TEST(SettingsListing, ShowsEffectiveValuesInOrder) {
    varneth::testing::TempRoot root;
    auto fresh = settings_output(Settings{}, std::nullopt).value();
    EXPECT_EQ(settings_text(fresh),
              "selected_version: null\n"
              "game_architecture: \"auto\"\n"
              "minecraft_dir: null\n"
              "server_dir: " + nlohmann::json((root.launcher_home() / "server").string()).dump() + "\n"
              "install_new_versions: true\n"
              "prune_old_versions: true\n"
              "keep_versions: 2\n"
              "opening_animation: true\n"
              "game_args: \"\"\n"
              "proxy: null\n"
              "desktop_entry: true\n"
              "while_playing: \"stay\"\n"
              "language: \"system\"\n"
              "accent: \"violet\"\n"
              "background: null\n"
              "cache_limit_gib: 25\n"
              "no_ai: false\n");

    root.write("launcher/background-0123456789ab.png", "picture");
    root.write("varneth/varneth-extras.txt", "noAi: true\n");
    Settings set;
    set.keep_versions = 0;
    set.proxy.emplace("http://user:secret@proxy.example:3128");
    set.language = 1;
    set.accent = themes::Accent{200.0f, 0x00AAFF};
    set.background = "background-0123456789ab.png";
    set.minecraft_dir = "/games/minecraft";
    set.server_dir = "/srv/varneth";
    set.cache_limit_gib = 0;
    set.while_playing = settings::WhilePlaying::Minimize;
    auto listing = settings_output(set, "v0.2.108").value();
    EXPECT_EQ(listing["selected_version"], "v0.2.108");
    EXPECT_EQ(listing["keep_versions"], 1);
    EXPECT_EQ(listing["proxy"], "http://***@proxy.example:3128");
    EXPECT_EQ(settings_text(listing).find("secret"), std::string::npos);
    EXPECT_EQ(listing["language"], "fr");
    EXPECT_EQ(listing["accent"], "#00aaff");
    EXPECT_EQ(listing["background"], (root.launcher_home() / "background-0123456789ab.png").string());
    EXPECT_EQ(listing["minecraft_dir"], "/games/minecraft");
    EXPECT_EQ(listing["server_dir"], "/srv/varneth");
    EXPECT_EQ(listing["cache_limit_gib"], 0);
    EXPECT_EQ(listing["while_playing"], "minimize");
    EXPECT_EQ(listing["no_ai"], true);

    // A stored name that would leave the data folder is no picture.
    set.background = "background-/../settings.json";
    EXPECT_EQ(settings_output(set, std::nullopt).value()["background"], nullptr);

    set.minecraft_dir = fs::path("/games/\xff");
    auto refused = settings_output(set, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace varneth::cli
