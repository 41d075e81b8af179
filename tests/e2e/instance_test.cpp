// The `instance` command as a user types it: making, listing, renaming, selecting,
// exporting and deleting instances, and two processes making instances at once.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "support/canned_server.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

using testing::TempRoot;

TEST(InstanceCommand, MakeListRenameSelectExportDelete) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    auto home = root.varneth_home() / "instances" / "my-world";

    auto made = launcher({"instance", "create", " My World "});
    EXPECT_EQ(made.status.code, 0) << made.stderr_text;
    EXPECT_EQ(made.stdout_text, "  My World (my-world)\n    " + home.string() + "\n");

    auto taken = launcher({"instance", "create", "my world"});
    EXPECT_EQ(taken.status.code, 1);
    EXPECT_EQ(taken.stderr_text, "error: There is already an instance called my world. Choose another name.\n");

    auto renamed = launcher({"instance", "rename", "my-world", "Survival"});
    EXPECT_EQ(renamed.stdout_text, "  Survival (my-world)\n    " + home.string() + "\n");

    auto selected = launcher({"--json", "instance", "select", "survival"});
    EXPECT_EQ(selected.stdout_text, R"({
  "id": "my-world",
  "name": "Survival",
  "kind": "own",
  "home": ")" + home.string() + R"(",
  "icon": null,
  "group": null,
  "selected": true,
  "version": null,
  "version_label": null,
  "java": null,
  "played_secs": 0,
  "last_played_ms": null
}
)");
    auto list = launcher({"instance", "list"});
    EXPECT_EQ(list.stdout_text, "  Varneth (varneth)\n    " + root.varneth_home().string() + "\n* Survival (my-world)\n    " +
                                    home.string() + "\n");
    auto json = nlohmann::json::parse(launcher({"instance", "list", "--json"}).stdout_text);
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0]["kind"], "default");
    EXPECT_EQ(json[1]["selected"], true);

    auto empty = launcher({"instance", "export", "Survival", "--format", "zip", "--out",
                           (root.path() / "s.zip").string()});
    EXPECT_EQ(empty.stderr_text, "error: Survival has nothing to share yet: no settings, packs, mods or worlds.\n");
    root.write("varneth/instances/my-world/options.txt", "fov:70\n");
    auto exported = launcher({"instance", "export", "Survival", "--format", "zip", "--out",
                              (root.path() / "s.zip").string()});
    EXPECT_EQ(exported.stdout_text, "Exported Survival to " + (root.path() / "s.zip").string() +
                                        ": 1 files, 0 listed by their Modrinth download.\n");

    auto deleted = launcher({"instance", "delete", "Survival"});
    EXPECT_EQ(deleted.stdout_text, "Survival is in the Trash.\n");
    EXPECT_TRUE(std::filesystem::exists(root.path() / "trash" / "my-world" / "options.txt"));
    EXPECT_EQ(launcher({"instance", "list"}).stdout_text, "* Varneth (varneth)\n    " + root.varneth_home().string() + "\n");
    auto main = launcher({"instance", "delete", "varneth"});
    EXPECT_EQ(main.stderr_text, "error: Varneth is the game's own folder: it can't be deleted.\n");
}

// Deleting an instance starts the storage clean-up; its failure is one line on
// standard error, after the deletion was done.
TEST(InstanceCommand, DeleteRunsTheCleanUp) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    ASSERT_EQ(launcher({"instance", "create", "Doomed"}).status.code, 0);
    auto lock_file = root.write("launcher/native/.build.lock", "");
    auto build = base::FileLock::open_locked(lock_file, base::LockMode::Exclusive);
    ASSERT_TRUE(build);
    auto deleted = launcher({"instance", "delete", "Doomed"});
    EXPECT_EQ(deleted.status.code, 0);
    EXPECT_EQ(deleted.stdout_text, "Doomed is in the Trash.\n");
    EXPECT_EQ(deleted.stderr_text, "A native build or cache cleanup is running. Try again when it finishes.\n");
}

TEST(InstanceCommand, BrokenStoreStillListsFolders) {
    TempRoot root;
    auto store = root.write("launcher/instances.json", "[]");
    root.write("varneth/instances/a/options.txt", "");
    auto list = launcher({"instance", "list"});
    EXPECT_EQ(list.status.code, 0);
    EXPECT_NE(list.stdout_text.find("  a (a)\n"), std::string::npos) << list.stdout_text;
    auto rename = launcher({"instance", "rename", "a", "b"});
    EXPECT_EQ(rename.stderr_text, "error: " + store.string() + ": expected a JSON object\n");
    EXPECT_EQ(base::read_whole_file(store).value(), "[]");
}

TEST(InstanceCommand, MinecraftVersionsAndJavaInstances) {
    TempRoot root;
    testing::CannedServer mojang;
    root.env().set("VARNETH_ENDPOINT_MOJANG_METADATA", mojang.base_url());
    auto offline = launcher({"instance", "create", "J", "--minecraft", "1.21.4"});
    EXPECT_EQ(offline.status.code, 1);
    EXPECT_TRUE(offline.stderr_text.starts_with("error: Mojang's version list could not be fetched: ")) << offline.stderr_text;

    mojang.reply("/mc/game/version_manifest_v2.json", R"({"latest":{"release":"1.8.9","snapshot":"15w14a"},"versions":[
        {"id":"15w14a","type":"snapshot","url":"u1","sha1":"s1","releaseTime":"2015-04-01T09:00:00+00:00"},
        {"id":"1.8.9","type":"release","url":"u2","sha1":"s2","releaseTime":"2015-12-03T09:24:39+00:00"},
        {"id":"b1.7.3","type":"old_beta","url":"u3","sha1":"s3","releaseTime":"short"}]})");
    auto releases = launcher({"instance", "versions"});
    EXPECT_EQ(releases.stdout_text, "1.8.9  2015-12-03  Release\n") << releases.stderr_text;
    EXPECT_EQ(launcher({"instance", "versions", "--snapshots", "--old"}).stdout_text,
              "15w14a  2015-04-01  Snapshot\n1.8.9  2015-12-03  Release\nb1.7.3    OldBeta\n");
    auto made = launcher({"instance", "create", "Old Days", "--minecraft", "1.8.9"});
    EXPECT_EQ(made.status.code, 0) << made.stderr_text;
    auto refused = launcher({"play", "--instance", "Old Days", "--world", "w"});
    EXPECT_EQ(refused.stderr_text, "error: Old Days plays Minecraft: Java Edition: --version, --world, --creative, --join "
                                   "and --account are for Varneth instances.\n");
}

TEST(InstanceCommand, LaunchOptions) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_LINUX_TOOLS", "");
    ASSERT_EQ(launcher({"instance", "create", "X"}).status.code, 0);
    EXPECT_EQ(launcher({"instance", "launch", "X", "--env", "1A=b"}).stderr_text,
              "error: 1A: a variable's name is letters, digits and _, not starting with a digit\n");
    EXPECT_EQ(launcher({"instance", "launch", "X", "--gamemode", "On", "--mangohud", "maybe"}).stderr_text,
              "error: On: say on or off\n");
    auto on = launcher({"instance", "launch", "X", "--gamemode", "on", "--env", "A=1 B=\"x y\""});
    EXPECT_EQ(on.status.code, 0) << on.stderr_text;
    EXPECT_EQ(on.stderr_text, "GameMode (gamemoderun) isn't on this computer: the switch does nothing until it is.\n");
    EXPECT_NE(on.stdout_text.find("  env:        A=1 B=\"x y\"\n"), std::string::npos) << on.stdout_text;
    EXPECT_NE(on.stdout_text.find("  gamemode:   on (not on this computer)\n"), std::string::npos) << on.stdout_text;
    auto shown = launcher({"--json", "instance", "launch", "X"});
    auto json = nlohmann::ordered_json::parse(shown.stdout_text);
    EXPECT_EQ(json["gamemode"], true);
    EXPECT_EQ(json["env"]["B"], "x y");
    EXPECT_EQ(json["found"]["gamemode"], false);
}

TEST(InstanceCommand, NotBuiltYetSaysSo) {
    TempRoot root;
    EXPECT_EQ(launcher({"instance", "import", "x.mrpack"}).stderr_text,
              "error: `varneth-launcher instance import` is not built yet\n");
}

TEST(InstanceCommand, OthersReadsOtherLaunchersFolders) {
    TempRoot root;
    root.write("prism/instances/Fab/instance.cfg", "InstanceType=OneSix\nname=Fabric Fun\n");
    root.write("prism/instances/Fab/mmc-pack.json", R"({"components": [
        {"uid": "net.minecraft", "version": "1.21.4"},
        {"uid": "net.fabricmc.fabric-loader", "version": "0.16.9"}]})");
    root.write("prism/instances/Fab/.minecraft/options.txt", "");
    root.write("prism/instances/Bare/instance.cfg", "name=Bare\n");
    root.write("prism/prismlauncher.cfg", "");
    auto folder = (root.path() / "prism").string();
    auto run = launcher({"instance", "others", "--folder", folder});
    EXPECT_EQ(run.stdout_text, "Bare  (Prism Launcher, Minecraft version not recorded: copy-from --minecraft <version>)\n    " +
                                   folder + "/instances/Bare/.minecraft\n"
                                   "Fabric Fun  (Prism Launcher, Minecraft 1.21.4 with fabric 0.16.9)\n    " +
                                   folder + "/instances/Fab/.minecraft\n");
    auto json = nlohmann::json::parse(launcher({"--json", "instance", "others", "--folder", folder}).stdout_text);
    EXPECT_EQ(json[1]["loader_version"], "0.16.9");
    EXPECT_EQ(json[0]["minecraft"], nullptr);
    auto empty = (root.path() / "empty").string();
    std::filesystem::create_directories(empty);
    EXPECT_TRUE(launcher({"instance", "others", "--folder", empty}).stdout_text.starts_with(
        "No other launcher's instance found in " + empty + ". Name a launcher's own folder"));
    auto file = root.write("file.txt", "").string();
    EXPECT_EQ(launcher({"instance", "others", "--folder", file}).stderr_text, "error: " + file + " isn't a folder.\n");
    auto nothing = launcher({"instance", "others"});
    EXPECT_TRUE(nothing.stdout_text.starts_with("No other launcher's instance found. Looked in:\n    ")) << nothing.stdout_text;
    EXPECT_TRUE(nothing.stdout_text.ends_with("\nKeep yours somewhere else? Name that folder with --folder.\n"));
}

// Two processes making instances at once: both succeed and neither record is lost.
TEST(InstanceCommand, TwoProcessesCreatingAtOnce) {
    TempRoot root;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<base::Child> children;
        for (auto name : {"First", "Second"}) {
            children.push_back(base::spawn({.program = testing::built_program("varneth-launcher"),
                                            .args = {"instance", "create", fmt::format("{} {}", name, round)},
                                            .stdout_ = base::Stdio::Null})
                                   .value());
        }
        for (auto& child : children) {
            EXPECT_TRUE(child.wait().value().succeeded());
        }
    }
    auto store = nlohmann::json::parse(base::read_whole_file(root.launcher_home() / "instances.json").value());
    EXPECT_EQ(store["instances"].size(), 6u) << store.dump();
}

}  // namespace
}  // namespace varneth

namespace varneth {
namespace {

// A shortcut is made on the desktop and in the applications menu, found again by the
// instance's identifier, and moved to the trash on request.
TEST(InstanceCommand, ShortcutMadeAndRemoved) {
    TempRoot root;
    auto desk = root.path() / "desk";
    root.env().set("VARNETH_LAUNCHER_DESKTOP", desk.string());
    root.env().set("VARNETH_LAUNCHER_DESKTOP_EXEC", "/opt/var neth/launcher");
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    root.env().set("XDG_DATA_HOME", (root.path() / "data").string());
    testing::StandInPath stand_ins(root.path() / "bin");
    stand_ins.add_recorder("gio", 1);
    stand_ins.put_first_on_path(root.env());
    ASSERT_EQ(launcher({"instance", "create", "Sky: Isles"}).status.code, 0);
    auto shortcut = desk / "Sky- Isles (Varneth).desktop";
    auto entry = root.path() / "data" / "applications" / "varneth-instance-sky-isles.desktop";

    auto made = launcher({"instance", "shortcut", "sky-isles"});
    EXPECT_EQ(made.stdout_text, "Made: " + shortcut.string() + "\nMade: " + entry.string() + "\n") << made.stderr_text;
    auto text = base::read_whole_file(shortcut).value();
    EXPECT_NE(text.find("\nExec=\"/opt/var neth/launcher\" play --instance \"sky-isles\"\n"), std::string::npos) << text;
    EXPECT_EQ(base::read_whole_file(entry).value(), text);
    using Call = std::vector<std::string>;
    EXPECT_EQ(stand_ins.calls("gio"),
              (std::vector<Call>{Call{"set", "-t", "string", shortcut.string(), "metadata::trusted", "true"}}));

    auto removed = launcher({"--json", "instance", "shortcut", "Sky: Isles", "--remove"});
    EXPECT_EQ(nlohmann::json::parse(removed.stdout_text),
              nlohmann::json::parse(R"({"instance":"sky-isles","paths":[")" + entry.string() + R"(",")" +
                                    shortcut.string() + R"("]})"))
        << removed.stderr_text;
    EXPECT_TRUE(std::filesystem::exists(root.path() / "trash" / "Sky- Isles (Varneth).desktop"));
    EXPECT_EQ(launcher({"instance", "shortcut", "sky-isles", "--remove"}).stdout_text, "Sky: Isles has no shortcut.\n");
}

}  // namespace
}  // namespace varneth
