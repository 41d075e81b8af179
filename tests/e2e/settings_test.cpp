// `varneth-launcher settings` as a user runs it: the listing in both forms, setting one
// value, and the refusals that leave `settings.json` as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

std::string quoted(std::string const& text) {
    return nlohmann::json(text).dump();
}

TEST(SettingsCommand, ListsTheEffectiveSettings) {
    TempRoot root;
    auto run = launcher({"settings"});
    EXPECT_EQ(run.status.code, 0) << run.stderr_text;
    EXPECT_EQ(run.stderr_text, "");
    EXPECT_EQ(run.stdout_text, "selected_version: null\n"
                               "game_architecture: \"auto\"\n"
                               "minecraft_dir: null\n"
                               "server_dir: " + quoted((root.launcher_home() / "server").string()) + "\n"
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
    // Listing writes nothing.
    EXPECT_FALSE(std::filesystem::exists(root.launcher_home() / "settings.json"));

    for (auto const& args : {std::vector<std::string>{"--json", "settings"}, {"settings", "--json"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        auto json = launcher(args);
        EXPECT_EQ(json.status.code, 0) << json.stderr_text;
        ASSERT_TRUE(json.stdout_text.ends_with("}\n"));
        auto listing = nlohmann::ordered_json::parse(json.stdout_text);
        std::vector<std::string> keys;
        for (auto const& [key, value] : listing.items()) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"selected_version", "game_architecture", "minecraft_dir",
                                                  "server_dir", "install_new_versions", "prune_old_versions",
                                                  "keep_versions", "opening_animation", "game_args", "proxy",
                                                  "desktop_entry", "while_playing", "language", "accent",
                                                  "background", "cache_limit_gib", "no_ai"}));
        EXPECT_EQ(listing.dump(2) + "\n", json.stdout_text);
    }
}

TEST(SettingsCommand, SetsOneValueAndListsTheResult) {
    TempRoot root;
    auto path = root.launcher_home() / "settings.json";
    auto run = launcher({"settings", "language", "fr"});
    EXPECT_EQ(run.status.code, 0) << run.stderr_text;
    EXPECT_NE(run.stdout_text.find("\nlanguage: \"fr\"\n"), std::string::npos) << run.stdout_text;
    auto saved = nlohmann::json::parse(base::read_whole_file(path).value());
    EXPECT_EQ(saved["language"], "fr");

    // A value that needs the end of options to pass as a word.
    run = launcher({"settings", "accent", "--", "-30"});
    EXPECT_EQ(run.status.code, 0) << run.stderr_text;
    EXPECT_NE(run.stdout_text.find("\naccent: \"330\"\n"), std::string::npos) << run.stdout_text;

    // A chosen colour is kept in lower case, however it was typed.
    run = launcher({"settings", "accent", "#ABCDEF"});
    EXPECT_EQ(run.status.code, 0) << run.stderr_text;
    EXPECT_EQ(nlohmann::json::parse(base::read_whole_file(path).value())["accent"], "#abcdef");

    // The proxy is kept whole in the private file but never shown with its password.
    run = launcher({"settings", "proxy", "http://user:hunter2@proxy.example:3128"});
    EXPECT_EQ(run.status.code, 0) << run.stderr_text;
    EXPECT_NE(run.stdout_text.find("\nproxy: \"http://***@proxy.example:3128\"\n"), std::string::npos);
    EXPECT_EQ(run.stdout_text.find("hunter2"), std::string::npos);
    auto json = launcher({"--json", "settings"});
    EXPECT_EQ(nlohmann::json::parse(json.stdout_text)["proxy"], "http://***@proxy.example:3128");
    EXPECT_EQ(json.stdout_text.find("hunter2"), std::string::npos);
    saved = nlohmann::json::parse(base::read_whole_file(path).value());
    EXPECT_EQ(saved["proxy"], "http://user:hunter2@proxy.example:3128");
    EXPECT_EQ(saved["language"], "fr");
    struct stat metadata {};
    ASSERT_EQ(::stat(path.c_str(), &metadata), 0);
    EXPECT_EQ(metadata.st_mode & 0777, 0600u);
}

TEST(SettingsCommand, SelectedVersionIsTheSelectedInstancesVersion) {
    TempRoot root;
    for (auto const* tag : {"v0.2.107", "v0.2.108", "nightly-2026-12-01"}) {
        root.write(std::string("launcher/versions/") + tag + "/.installed", "");
    }
    // Without a version of its own the instance follows the newest Nightly.
    EXPECT_TRUE(launcher({"settings"}).stdout_text.starts_with("selected_version: \"nightly-2026-12-01\"\n"));

    auto run = launcher({"settings", "selected-version", "v0.2.107"});
    EXPECT_EQ(run.status.code, 0) << run.stderr_text;
    EXPECT_TRUE(run.stdout_text.starts_with("selected_version: \"v0.2.107\"\n")) << run.stdout_text;
    // The version belongs to the instance store; the settings file is not written.
    EXPECT_FALSE(std::filesystem::exists(root.launcher_home() / "settings.json"));

    // A tag that isn't here is refused in the instance store's words, after a line that
    // tells a version to install from a typing slip; neither changes the instance.
    auto instances = base::read_whole_file(root.launcher_home() / "instances.json").value();
    struct Refusal {
        std::string tag;
        std::string err;
    } refusals[] = {
        {"v9.9.9", "warning: v9.9.9 is not installed: `varneth-launcher install v9.9.9` installs it.\n"
                   "error: v9.9.9 is no longer on this computer.\n"},
        {"nightly-2027-01-01",
         "warning: nightly-2027-01-01 is not installed: `varneth-launcher install nightly-2027-01-01` installs it.\n"
         "error: nightly-2027-01-01 is no longer on this computer.\n"},
        {"not-a-tag",
         "warning: not-a-tag is not a version tag: `varneth-launcher versions --installed` lists the installed ones.\n"
         "error: not-a-tag is no longer on this computer.\n"},
        {"0.2.108",
         "warning: 0.2.108 is not a version tag: `varneth-launcher versions --installed` lists the installed ones.\n"
         "error: 0.2.108 is no longer on this computer.\n"},
    };
    for (auto const& refusal : refusals) {
        SCOPED_TRACE(refusal.tag);
        run = launcher({"settings", "selected-version", refusal.tag});
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stderr_text, refusal.err);
        EXPECT_EQ(run.stdout_text, "");
        EXPECT_EQ(base::read_whole_file(root.launcher_home() / "instances.json").value(), instances);
    }
    run = launcher({"settings", "selected-version"});
    EXPECT_EQ(run.stderr_text, "error: settings KEY VALUE: the value is missing\n");

    // A pinned version that is gone shows as none; the listing still succeeds.
    std::filesystem::remove(root.launcher_home() / "versions/v0.2.107/.installed");
    run = launcher({"--json", "settings"});
    EXPECT_EQ(run.status.code, 0) << run.stderr_text;
    EXPECT_EQ(nlohmann::json::parse(run.stdout_text)["selected_version"], nullptr);
}

// A Java instance plays no Varneth version: choosing one for it is refused, not passed over.
TEST(SettingsCommand, SelectedVersionOfAJavaInstanceIsRefused) {
    TempRoot root;
    root.write("launcher/versions/v0.2.108/.installed", "");
    root.write("launcher/instances.json", R"({"instances": {"mc": {"name": "MC", "java": {"minecraft": "1.21"}}}})");
    root.write("varneth/instances/mc/options.txt", "");
    ASSERT_EQ(launcher({"instance", "select", "MC"}).status.code, 0);
    auto instances = base::read_whole_file(root.launcher_home() / "instances.json").value();
    auto run = launcher({"settings", "selected-version", "v0.2.108"});
    EXPECT_EQ(run.status.code, 1);
    EXPECT_EQ(run.stderr_text, "error: MC plays Minecraft: Java Edition: selected-version is for Varneth instances. "
                               "Select one first with `varneth-launcher instance select`.\n");
    EXPECT_EQ(base::read_whole_file(root.launcher_home() / "instances.json").value(), instances);
}

TEST(SettingsCommand, RefusalsLeaveTheFileAsItWas) {
    TempRoot root;
    ASSERT_EQ(launcher({"settings", "keep-versions", "4"}).status.code, 0);
    auto path = root.launcher_home() / "settings.json";
    auto before = base::read_whole_file(path).value();
    std::filesystem::create_directory_symlink("/etc", root.path() / "to-etc");
    // Paths the system can't take: 4,271 bytes, and one name of 300 bytes in a short one.
    std::string long_path = "/srv";
    while (long_path.size() < 4271) long_path += "/" + std::string(std::min<std::size_t>(200, 4270 - long_path.size()), 'a');
    std::string const long_name = "/srv/" + std::string(300, 'b') + "/server";
    auto too_long = "error: " + long_path.substr(0, 60) + "… is too long: the system takes a path of at most 4095 bytes.\n";
    auto name_too_long =
        "error: " + long_name.substr(0, 60) + "… holds a name of 300 bytes: the system takes at most 255 in one name.\n";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"settings", "proxy"}, 1, "error: settings KEY VALUE: the value is missing\n"},
        {{"settings", "keep-versions", "0"}, 1, "error: 0: say a number from 1, or default\n"},
        {{"settings", "language", "System"}, 1,
         "error: System: say system, en, fr, ru, de, zh, es, uk, pl or pt-br\n"},
        {{"settings", "cache-limit-gib", "30"}, 1, "error: Enter a cache limit in GiB; 0 disables automatic cleanup.\n"},
        {{"settings", "game-architecture", "x64"}, 1,
         "error: Manual game architectures are available on Windows ARM only.\n"},
        {{"settings", "proxy", "ftp://user:hunter2@host"}, 1,
         "error: ftp://***@host isn't a proxy address. Write it as http://host:port or socks5://host:port.\n"},
        {{"settings", "background", "/nowhere/picture.png"}, 1,
         "error: /nowhere/picture.png: No such file or directory\n"},
        // The server's game writes into its folder: never one of the system's.
        {{"settings", "server-dir", "/etc"}, 1,
         "error: \"/etc\" is one of the system's folders: choose a folder of your own for the server.\n"},
        {{"settings", "server-dir", "/"}, 1,
         "error: \"/\" is one of the system's folders: choose a folder of your own for the server.\n"},
        {{"settings", "server-dir", "/usr/share/games/"}, 1,
         "error: \"/usr/share/games/\" is one of the system's folders: choose a folder of your own for the server.\n"},
        {{"settings", "server-dir", (root.path() / "to-etc/server").string()}, 1,
         "error: " + base::quoted_text((root.path() / "to-etc/server").string()) +
             " is one of the system's folders: choose a folder of your own for the server.\n"},
        {{"settings", "server-dir", "/var"}, 1,
         "error: \"/var\" is one of the system's folders: choose a folder of your own for the server.\n"},
        {{"settings", "server-dir", "/var/log"}, 1,
         "error: \"/var/log\" is one of the system's folders: choose a folder of your own for the server.\n"},
        {{"settings", "server-dir", "/var/lib/dpkg"}, 1,
         "error: \"/var/lib/dpkg\" is one of the system's folders: choose a folder of your own for the server.\n"},
        {{"settings", "server-dir", long_path}, 1, too_long},
        {{"settings", "minecraft-dir", long_path}, 1, too_long},
        {{"settings", "server-dir", long_name}, 1, name_too_long},
        {{"settings", "minecraft-dir", long_name}, 1, name_too_long},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto run = launcher(c.args);
        EXPECT_EQ(run.status.code, c.code);
        EXPECT_EQ(run.stdout_text, "");
        // The refusal is the one message the user sees.
        EXPECT_EQ(run.stderr_text, c.err);
        EXPECT_EQ(base::read_whole_file(path).value(), before);
    }
}

// A folder in the user's home is theirs wherever the home is, under /var on some
// systems; the rest of /var stays the system's, and a home that is the root or a
// system folder itself makes nothing below it the user's.
TEST(SettingsCommand, AServerFolderInTheHomeIsTakenWhereverTheHomeIs) {
    TempRoot root;
    auto path = root.launcher_home() / "settings.json";
    auto var_home = fs::path("/var/tmp") / root.path().filename() / "home";
    struct Case {
        fs::path home;
        fs::path folder;
        bool taken;
    };
    Case const cases[] = {
        {root.home(), root.home() / "servers", true},
        {var_home, var_home / "servers", true},
        {var_home, var_home / ".." / "servers", false},
        {var_home, "/var/log", false},
        {"/", "/var/log", false},
        {"/var", "/var/log", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.home.string() + " " + c.folder.string());
        root.env().set("HOME", c.home.string());
        auto run = launcher({"settings", "server-dir", c.folder.string()});
        EXPECT_EQ(run.status.code, c.taken ? 0 : 1) << run.stderr_text;
        auto saved = nlohmann::json::parse(base::read_whole_file(path).value_or("{}"));
        if (c.taken) {
            EXPECT_EQ(saved.value("server_dir", ""), c.folder.string());
        } else {
            EXPECT_EQ(run.stderr_text, "error: " + base::quoted_text(c.folder.string()) +
                                           " is one of the system's folders: choose a folder of your own for the server.\n");
            EXPECT_NE(saved.value("server_dir", ""), c.folder.string());
        }
    }
}

// Five commands change five different keys at the same moment, again and again: each
// change is made to the file as it stands under the settings lock, so none is lost.
TEST(SettingsCommand, ConcurrentChangesOfDifferentKeysAllStay) {
    TempRoot root;
    auto path = root.launcher_home() / "settings.json";
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        auto folder = root.path() / ("round-" + std::to_string(round));
        std::vector<std::vector<std::string>> changes = {
            {"settings", "minecraft-dir", (folder / "minecraft").string()},
            {"settings", "server-dir", (folder / "server").string()},
            {"settings", "keep-versions", std::to_string(round % 7 + 1)},
            {"settings", "cache-limit-gib", round % 2 == 0 ? "50" : "100"},
            {"game-args", "--round " + std::to_string(round)},
        };
        std::vector<base::Child> children;
        for (auto const& args : changes) {
            children.push_back(base::spawn({.program = testing::built_program("varneth-launcher"),
                                            .args = args,
                                            .stdin_ = base::Stdio::Null,
                                            .stdout_ = base::Stdio::Null,
                                            .stderr_ = base::Stdio::Null})
                                   .value());
        }
        for (auto& child : children) {
            EXPECT_EQ(child.wait().value().code, 0);
        }
        auto saved = nlohmann::json::parse(base::read_whole_file(path).value());
        EXPECT_EQ(saved.value("minecraft_dir", ""), (folder / "minecraft").string()) << saved.dump();
        EXPECT_EQ(saved.value("server_dir", ""), (folder / "server").string()) << saved.dump();
        EXPECT_EQ(saved.value("keep_versions", 0), round % 7 + 1) << saved.dump();
        EXPECT_EQ(saved.value("cache_limit_gib", 0), round % 2 == 0 ? 50 : 100) << saved.dump();
        EXPECT_EQ(saved.value("game_args", ""), "--round " + std::to_string(round)) << saved.dump();
    }
}

// A settings file that is no regular file is never read to its end nor written over.
TEST(SettingsCommand, AFifoAtTheSettingsFileIsLeftAlone) {
    TempRoot root;
    auto path = root.launcher_home() / "settings.json";
    std::filesystem::create_directories(root.launcher_home());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    for (auto const& args : {std::vector<std::string>{"settings"}, {"settings", "keep-versions", "4"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        auto run = launcher(args);
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stderr_text, "error: " + path.string() + ": not a regular file\n");
    }
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
}  // namespace varneth
