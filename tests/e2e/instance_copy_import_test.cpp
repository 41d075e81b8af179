// `instance copy-from` and `instance import` as a user types them: another launcher's
// instance copied into a new Java instance (its links left behind, its folder
// untouched), and files routed by what they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/process.hpp"
#include "support/canned_server.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "support/zip_maker.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

// Runs the built launcher as a child process and judges it from outside, by exit code, printed
// text and the files it leaves. A test first lays out its files in a TempRoot and sets the
// environment, then starts the launcher; the helper takes no root, so a run learns of the
// temporary folders through the environment. Folder trees taken before and after the runs show
// that a copy leaves its source alone and that a refused import changes nothing. Cases in a table
// share one root and run in order, so a later one sees what an earlier one made.
base::CapturedRun launcher(std::vector<std::string> args) {
    return base::run_capture({.program = testing::built_program("varneth-launcher"), .args = std::move(args)}).value();
}

// Every entry under `folder` with what it is: a file's bytes, a link's target.
std::map<std::string, std::string> tree_of(fs::path const& folder) {
    // Keyed by relative path and kept sorted, so two trees compare equal whatever order the disk
    // returns the entries in.
    std::map<std::string, std::string> tree;
    // The iterator doesn't descend into linked folders by default, so a link to a folder is one
    // entry and what lies behind it stays out of the tree.
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        auto relative = fs::relative(entry.path(), folder).string();
        // Asked first because is_regular_file follows links: `again.jar`, a link to `sodium.jar`,
        // would otherwise be noted as a file holding "jar", and a link replaced by a copy of its
        // target would go unnoticed.
        if (entry.is_symlink()) {
            tree[relative] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            tree[relative] = "file " + base::read_whole_file(entry.path()).value();
        } else {
            tree[relative] = "folder";
        }
    }
    return tree;
}

// For output whose line order isn't fixed: "b\na\n" gives {"a", "b"}. Repeated lines are kept, so
// a warning printed twice still fails a comparison; empty text gives no lines.
std::vector<std::string> sorted_lines(std::string const& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a line feed still counts. The next start is then one past the end of
        // the text, which ends the loop.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The tests lean on both versions: `--minecraft latest` must come out as 1.21.4, and the
// ATLauncher and Piped instances play 1.20.1.
constexpr char const* k_mojang_list = R"({"latest":{"release":"1.21.4","snapshot":"1.21.4"},"versions":[
    {"id":"1.21.4","type":"release","url":"u1","sha1":"s1","releaseTime":"2024-12-03T10:12:57+00:00"},
    {"id":"1.20.1","type":"release","url":"u2","sha1":"s2","releaseTime":"2023-06-12T13:25:51+00:00"}]})";

// Mojang's version list, served on the loopback and named to the launcher.
struct MojangList {
    explicit MojangList(TempRoot& root) {
        server.reply("/mc/game/version_manifest_v2.json", k_mojang_list);
        root.env().set("VARNETH_ENDPOINT_MOJANG_METADATA", server.base_url());
    }
    // Serves for as long as the struct lives, so a test keeps its MojangList in a named local
    // until its last launcher run.
    testing::CannedServer server;
};

TEST(InstanceCopyFrom, CopiesAnotherLaunchersInstance) {
    TempRoot root;
    MojangList mojang(root);
    auto prism = root.home() / ".local/share/PrismLauncher";
    root.write(prism / "prismlauncher.cfg", "");
    root.write(prism / "instances/Survival/instance.cfg", "name=Survival\n");
    // The version and loader expected of Survival below come from here. Bare gets no such file,
    // which is why its copy is refused until `--minecraft` names a version.
    root.write(prism / "instances/Survival/mmc-pack.json", R"({"components": [
        {"uid": "net.minecraft", "version": "1.21.4"},
        {"uid": "net.fabricmc.fabric-loader", "version": "0.16.9"}]})");
    auto game = prism / "instances/Survival/.minecraft";
    root.write(game / "options.txt", "fov:0.5\n");
    root.write(game / "mods/sodium.jar", "jar");
    root.write(game / "saves/World/level.dat", "level");
    root.write(root.path() / "outside/secret.txt", "keys");
    // Two kinds of link: this one leads to a folder outside the instance, the next to a file
    // beside it by a relative path. Both must be left behind, so the rule doesn't depend on where
    // a link points.
    fs::create_directory_symlink(root.path() / "outside", game / "shared-configs");
    fs::create_symlink("sodium.jar", game / "mods/again.jar");
    root.write(prism / "instances/Bare/instance.cfg", "name=Bare\n");
    root.write(prism / "instances/Bare/.minecraft/options.txt", "");
    // ATLauncher keeps one called Survival too, and one whose loader Varneth doesn't know.
    auto atlauncher = root.home() / ".local/share/ATLauncher/instances";
    root.write(atlauncher / "Survival/instance.json", R"({"id": "1.20.1", "launcher": {"name": "Survival"}})");
    root.write(atlauncher / "Old/instance.json",
               R"({"id": "1.20.1", "launcher": {"name": "Old", "loaderVersion": {"type": "LiteLoader", "version": "1.20.1-a"}}})");
    // Taken once the whole Prism folder is laid out and before the first run, so that a change
    // made by listing or copying shows up.
    auto before = tree_of(prism);

    auto listed = launcher({"instance", "others", "--folder", prism.string()});
    EXPECT_NE(listed.stdout_text.find("Survival  (Prism Launcher, Minecraft 1.21.4 with fabric 0.16.9)\n"),
              std::string::npos)
        << listed.stdout_text;

    // The folder takes the name in small letters: Survival lives in `survival`.
    auto copy_home = root.varneth_home() / "instances" / "survival";
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // The order matters. The refusals come first and must make nothing, or the copy that succeeds
    // would find its name taken; the case after it needs exactly that copy to be there.
    for (auto const& each : std::vector<Case>{
             {"another letter case", {"survival", "--folder", prism.string()}, 1, "",
              "error: No other launcher has an instance called survival: varneth-launcher instance others\n"},
             {"two launchers", {"Survival"}, 1, "",
              "error: More than one launcher has an instance called Survival: say which with --folder.\n"},
             {"no version recorded", {"Bare", "--folder", prism.string()}, 1, "",
              "error: Prism Launcher doesn't say which Minecraft version Bare plays here: name it with --minecraft.\n"},
             {"one folder", {"Survival", "--folder", prism.string()}, 0,
              "  Survival (survival)  Minecraft 1.21.4 (Java Edition) with Fabric 0.16.9\n    " + copy_home.string() + "\n",
              "warning: " + (game / "mods/again.jar").string() + " is a link: not copied.\nwarning: " +
                  (game / "shared-configs").string() + " is a link: not copied.\n"},
             {"the name is taken", {"Survival", "--folder", prism.string()}, 1, "",
              "error: There is already an instance called Survival. Choose another name. (`--as NAME`)\n"},
             {"a loader Varneth doesn't know", {"Old", "--folder", atlauncher.string()}, 0,
              "liteloader 1.20.1-a isn't installed for it yet: its mods are copied and wait for it.\n  Old (old)  "
              "Minecraft 1.20.1 (Java Edition)\n    " +
                  (root.varneth_home() / "instances/old").string() + "\n",
              ""},
         }) {
        SCOPED_TRACE(each.name);
        std::vector<std::string> args{"instance", "copy-from"};
        args.insert(args.end(), each.args.begin(), each.args.end());
        auto run = launcher(args);
        EXPECT_EQ(run.status.code, each.status);
        EXPECT_EQ(run.stdout_text, each.out);
        // Links are named in the order the folders are read.
        EXPECT_EQ(sorted_lines(run.stderr_text), sorted_lines(each.err));
    }

    EXPECT_EQ(base::read_whole_file(copy_home / "options.txt").value(), "fov:0.5\n");
    EXPECT_EQ(base::read_whole_file(copy_home / "mods/sodium.jar").value(), "jar");
    EXPECT_EQ(base::read_whole_file(copy_home / "saves/World/level.dat").value(), "level");
    // symlink_status looks at the entry itself. Plain exists would follow a link, and a copied
    // link whose target is missing would pass as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(copy_home / "mods/again.jar")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(copy_home / "shared-configs")));
    EXPECT_EQ(tree_of(prism), before);

    // The same source can be copied again once `--as` gives a free name; without it this run would
    // end as the "name is taken" case does.
    auto renamed = launcher({"--json", "instance", "copy-from", "Survival", "--folder", prism.string(), "--as", "Y"});
    ASSERT_EQ(renamed.status.code, 0) << renamed.stderr_text;
    auto json = nlohmann::ordered_json::parse(renamed.stdout_text);
    EXPECT_EQ(json["name"], "Y");
    // ordered_json compares members in order, so `kind` must come before `version`, and an extra
    // member would fail too.
    EXPECT_EQ(json["java"]["loader"], nlohmann::ordered_json::parse(R"({"kind":"fabric","version":"0.16.9"})"));
    auto bare = launcher({"instance", "copy-from", "Bare", "--folder", prism.string(), "--minecraft", "latest"});
    EXPECT_EQ(bare.status.code, 0) << bare.stderr_text;
    auto list = launcher({"instance", "list"}).stdout_text;
    // The two leading spaces belong to the check: a selected instance is listed with "* " before
    // its name, so copying must not have selected this one.
    EXPECT_NE(list.find("  Survival (survival)  Minecraft 1.21.4 (Java Edition) with Fabric 0.16.9\n"), std::string::npos)
        << list;
    EXPECT_NE(list.find("  Bare (bare)  Minecraft 1.21.4 (Java Edition)\n"), std::string::npos) << list;
}

// A copy that fails half-way leaves no instance and no folder behind.
TEST(InstanceCopyFrom, FailedCopyLeavesNothing) {
    TempRoot root;
    MojangList mojang(root);
    auto other = root.path() / "mmc/instances/Piped";
    root.write(other / "instance.cfg", "name=Piped\n");
    root.write(other / "mmc-pack.json", R"({"components": [{"uid": "net.minecraft", "version": "1.20.1"}]})");
    root.write(other / ".minecraft/options.txt", "");
    // Stops the copy at an entry that is neither file nor folder. Opening a FIFO to read waits for
    // a writer, so a copy that tried to read it would hang here. `instance create --copy` differs:
    // it leaves a FIFO out with a warning and goes on.
    ASSERT_EQ(::mkfifo((other / ".minecraft/pipe").c_str(), 0600), 0);
    auto run = launcher({"instance", "copy-from", "Piped", "--folder", (root.path() / "mmc").string()});
    EXPECT_EQ(run.status.code, 1);
    EXPECT_EQ(run.stderr_text, "error: Could not copy " + (other / ".minecraft").string() + ": " +
                                   (other / ".minecraft/pipe").string() + ": not a file or a folder\n");
    // The record and the folder are checked apart, since either could be left without the other.
    EXPECT_EQ(launcher({"instance", "list"}).stdout_text.find("Piped"), std::string::npos);
    EXPECT_FALSE(fs::exists(root.varneth_home() / "instances" / "piped"));
}

TEST(InstanceImport, RoutesByKind) {
    TempRoot root;
    // Inside the root, so that a file moved to the trash would also show in the tree comparison.
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    // Both archives hold a `pack.mcmeta`; what tells them apart is the `data/` folder here and the
    // `assets/` folder in the next.
    testing::make_zip(root.path() / "pack.zip", {{"pack.mcmeta", "{}"}, {"data/x/tags/a.json", "{}"}});
    testing::make_zip(root.path() / "look.zip", {{"pack.mcmeta", "{}"}, {"assets/x/a.png", ""}});
    // The first command makes the launcher's own files; what follows must change nothing.
    ASSERT_EQ(launcher({"instance", "list"}).status.code, 0);
    auto before = tree_of(root.path());
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string err;
    };
    // The same `pack.zip` gets another answer with `--java`, so that flag decides before the
    // file's kind does. Likewise a missing instance is reported ahead of the resource pack's own
    // refusal.
    for (auto const& each : std::vector<Case>{
             {"a data pack", {"pack.zip"},
              "error: pack.zip is a data pack: put it into a world with varneth-launcher worlds datapack-add <world> "
              "<file>\n"},
             {"a data pack with --json", {"pack.zip"},
              "error: pack.zip is a data pack: put it into a world with varneth-launcher worlds datapack-add <world> "
              "<file>\n"},
             {"a Java road, unclassified", {"pack.zip", "--java"},
              "error: Making a Java instance from a file isn't built yet.\n"},
             {"a resource pack into a missing instance", {"look.zip", "--instance", "nowhere"},
              "error: No instance nowhere: varneth-launcher instance list shows them\n"},
             {"a resource pack", {"look.zip"},
              "error: look.zip is a resource pack: importing it from the terminal isn't built yet.\n"},
         }) {
        SCOPED_TRACE(each.name);
        std::vector<std::string> args{"instance", "import"};
        // The case's name switches the flag on, so renaming a case can change what it runs. The
        // flag goes before `instance import`, as a global option.
        if (each.name.ends_with("--json")) args.insert(args.begin(), "--json");
        args.insert(args.end(), each.args.begin(), each.args.end());
        // Run from the root because the cases give bare file names, which the errors repeat as
        // typed; the shared helper sets no working folder.
        auto run = base::run_capture({.program = testing::built_program("varneth-launcher"),
                                      .args = args,
                                      .cwd = root.path()})
                       .value();
        EXPECT_EQ(run.status.code, 1);
        // Holds with `--json` too: a refusal goes to stderr as plain text and leaves no JSON
        // behind.
        EXPECT_EQ(run.stdout_text, "");
        EXPECT_EQ(run.stderr_text, each.err);
        EXPECT_EQ(tree_of(root.path()), before);
    }
}

}  // namespace
}  // namespace varneth
