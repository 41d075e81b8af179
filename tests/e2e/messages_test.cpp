// The messages a user meets when something stands in the way, each through the command
// that says it: a world in use, records that don't read, a pack import of a file that
// isn't there or of a path of thousands of characters, a server name past the list's
// limit. Each names what is wrong in the user's words; none is an internal line. And a
// listing writes nothing, so a folder it may not write in draws no warning.
#include <fcntl.h>
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/process.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "support/zip_maker.hpp"
#include "launcher_run.hpp"
#include "level_file.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

TEST(Messages, AWorldInUseIsNamedAsInUse) {
    TempRoot root;
    auto world = root.varneth_home() / "saves" / "castle";
    write_level(world, "Castle", 1000);
    // The game holds its world's session.lock while the world is open.
    int held = ::open((world / "session.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // The refusal names the process that holds it, here this test.
    auto program = base::read_whole_file("/proc/self/comm").value();
    auto holder = fmt::format("process {} ({})", ::getpid(), program.substr(0, program.find('\n')));
    for (auto const* subcommand : {"backup", "copy", "delete"}) {
        SCOPED_TRACE(subcommand);
        auto run = launcher({"worlds", subcommand, "castle"});
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stderr_text, "error: The world Castle is in use by " + holder +
                                       ": it is open in the game, or being backed up, copied or moved to the trash. "
                                       "Try again once that is done.\n");
    }
    ::close(held);
    EXPECT_TRUE(fs::exists(world / "level.dat"));
}

// A record that doesn't read still reads as empty, but the user hears which file is
// why and that it is kept; the file itself is left as it was. One that holds nothing
// (an empty file, a link to a file that is gone) is named alike.
TEST(Messages, ARecordThatDoesNotReadIsNamed) {
    TempRoot root;
    struct Case {
        char const* what;
        fs::path file;
        std::vector<std::string> args;
        std::string answer;
    };
    std::vector<Case> const cases{
        {"accounts", root.launcher_home() / "accounts.json", {"account", "list"},
         "No Microsoft account is signed in. Sign in with `varneth-launcher account sign-in`.\n"},
        {"browser installs", root.varneth_home() / "mod-browser.json", {"mods", "list"},
         "Nothing installed from the browser yet: varneth-launcher mods search <text>\n"},
    };
    struct Standing {
        char const* what;
        // The file's bytes, or where the link that stands in its place points.
        std::string bytes;
        bool link;
        std::string why;
    };
    std::vector<Standing> const standings{
        {"damaged", "{\"damaged", false, ""},
        {"empty", " \n", false, "empty"},
        {"a link to nothing", (root.path() / "gone.json").string(), true, "a link to a missing file"},
    };
    for (auto const& each : cases) {
        for (auto const& standing : standings) {
            SCOPED_TRACE(std::string(each.what) + ", " + standing.what);
            std::error_code ignored;
            fs::remove(each.file, ignored);
            fs::create_directories(each.file.parent_path());
            if (standing.link) {
                fs::create_symlink(standing.bytes, each.file);
            } else {
                root.write(each.file, standing.bytes);
            }
            auto run = launcher(each.args);
            EXPECT_EQ(run.status.code, 0) << run.stderr_text;
            EXPECT_EQ(run.stdout_text, each.answer);
            auto told = "warning: " + each.file.string() + " could not be read (" + standing.why;
            EXPECT_TRUE(run.stderr_text.starts_with(told)) << run.stderr_text;
            EXPECT_NE(run.stderr_text.find("); it stays where it is, and is kept beside itself as " +
                                           each.file.filename().string() + ".damaged-<time> before anything is saved "
                                                                           "over it.\n"),
                      std::string::npos)
                << run.stderr_text;
            EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << run.stderr_text;
            if (standing.link) {
                EXPECT_EQ(fs::read_symlink(each.file), standing.bytes);
            } else {
                EXPECT_EQ(base::read_whole_file(each.file).value(), standing.bytes);
            }
        }
    }
}

// An instances.json that can't be read at all (a folder, a FIFO, a file past any
// record's size) is not passed over: the list still shows the folders, and says why
// their settings are missing.
TEST(Messages, AnInstancesFileThatCantBeReadIsSaidSo) {
    TempRoot root;
    root.write("varneth/instances/kept/options.txt", "");
    auto store = root.launcher_home() / "instances.json";
    struct Case {
        char const* what;
        std::function<void()> make;
        std::string why;
    };
    std::vector<Case> const cases{
        {"a folder", [&] { fs::create_directories(store); }, "Is a directory"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0); }, "not a regular file"},
        {"a file past 16 MiB",
         [&] { root.write(store, "{\"instances\": {}}" + std::string((16u << 20) + 1, ' ')); },
         "larger than 16777216 bytes"},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.what);
        std::error_code ignored;
        fs::remove_all(store, ignored);
        fs::create_directories(store.parent_path());
        each.make();
        auto run = launcher({"instance", "list"});
        EXPECT_EQ(run.status.code, 0) << run.stderr_text;
        EXPECT_NE(run.stdout_text.find("  kept (kept)\n"), std::string::npos) << run.stdout_text;
        EXPECT_EQ(run.stderr_text, "warning: Could not read instance settings: " + store.string() + ": " + each.why +
                                       "; the instances are listed without their settings.\n");
    }
}

// Listing reads: a stale record stays in the file, and a folder the launcher may not
// write in draws no warning.
TEST(Messages, AListingWritesNothing) {
    TempRoot root;
    root.write("varneth/instances/kept/options.txt", "");
    auto const standing = std::string(R"({"instances": {"gone": {"name": "Gone"}, "kept": {}}})");
    auto store = root.write("launcher/instances.json", standing);
    // Root writes into a read-only folder all the same; the file's bytes still tell.
    ::chmod(root.launcher_home().c_str(), 0555);
    for (auto const& args : std::vector<std::vector<std::string>>{{"instance", "list"}, {"worlds", "list"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        auto run = launcher(args);
        EXPECT_EQ(run.status.code, 0) << run.stderr_text;
        EXPECT_EQ(run.stderr_text, "");
        EXPECT_EQ(base::read_whole_file(store).value(), standing);
    }
    ::chmod(root.launcher_home().c_str(), 0755);
}

TEST(Messages, PackImportsSayWhatTheUserNeedsAndNoMore) {
    TempRoot root;
    root.env().set("VARNETH_ENDPOINT_MODRINTH_API", "http://127.0.0.1:1");
    // A file that isn't there is named before anything is announced.
    auto missing = root.path() / "nowhere.mrpack";
    auto absent = launcher({"modpack", "import", missing.string()});
    EXPECT_EQ(absent.status.code, 1);
    EXPECT_EQ(absent.stderr_text, "error: " + missing.string() + ": No such file or directory\n");

    // A path of ten thousand characters is cut short wherever it is echoed.
    std::string path = root.path().string();
    while (path.size() < 10'000) path += "/" + std::string(99, 'd');
    for (auto const& args : std::vector<std::vector<std::string>>{{"modpack", "import", path + "/x.mrpack"},
                                                                  {"instance", "import", path + "/x.mrpack"},
                                                                  {"instance", "import", path + "/x.zip"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        auto run = launcher(args);
        EXPECT_EQ(run.status.code, 1);
        EXPECT_LT(run.stderr_text.size(), 1'000u) << run.stderr_text.size();
        EXPECT_TRUE(run.stderr_text.starts_with("error: ")) << run.stderr_text.substr(0, 300);
    }
}

// A FIFO named as a pack is never waited on: each command that reads a pack the user
// names refuses it at once with a sentence, and makes nothing.
TEST(Messages, AFifoNamedAsAPackIsRefusedAtOnce) {
    TempRoot root;
    root.env().set("VARNETH_ENDPOINT_MOJANG_METADATA", "http://127.0.0.1:1");
    write_level(root.varneth_home() / "saves" / "castle", "Castle", 1000);
    auto const listed = launcher({"instance", "list"}).stdout_text;
    struct Case {
        char const* fifo;
        std::vector<std::string> args;
        std::string refusal;
    };
    for (auto const& each : std::vector<Case>{
             {"pack.mrpack", {"instance", "import"}, "pack.mrpack: not a regular file"},
             {"pack.mrpack", {"instance", "import", "--java"}, "pack.mrpack: not a regular file"},
             {"pack.zip", {"instance", "import"}, "pack.zip: not a regular file"},
             {"pack.mrpack", {"modpack", "import"}, (root.path() / "pack.mrpack").string() + ": not a regular file"},
             {"pack.zip", {"packs", "add"}, "pack.zip: not a regular file"},
             {"pack.zip", {"worlds", "datapack-add", "castle"}, "pack.zip: not a regular file"},
         }) {
        auto fifo = root.path() / each.fifo;
        auto args = each.args;
        args.push_back(fifo.string());
        SCOPED_TRACE(::testing::PrintToString(args));
        std::error_code ignored;
        fs::remove(fifo, ignored);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        auto run = launcher(args);
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stdout_text, "");
        EXPECT_EQ(run.stderr_text, "error: " + each.refusal + "\n");
        EXPECT_EQ(launcher({"instance", "list"}).stdout_text, listed);
    }
}

// A copy that runs out of room says so of the place it was copying to, with the
// system's reason, never of the world, instance or pack it copies, and leaves nothing.
// A limit on the size of the files the launcher may write stands in for a full disk (a
// small file system of its own needs root): the copy's write past it fails with EFBIG,
// as one onto a full disk fails with ENOSPC, through the same code.
TEST(Messages, ACopyOntoAFullDiskNamesTheTarget) {
    TempRoot root;
    auto home = root.varneth_home();
    auto world = home / "saves/castle";
    write_level(world, "Castle", 1000);
    std::string const big(1 << 20, 'r');
    root.write(world / "region/r.0.0.mca", big);
    // Stored, so that a pack is as big as what it holds.
    testing::make_zip_entries(root.path() / "Big.zip", {{"pack.mcmeta", R"({"pack": {}})"}, {"big.bin", big}});
    testing::make_zip_entries(root.path() / "Ores.zip", {{"pack.mcmeta", R"({"pack": {}})"}, {"data/ores/big.bin", big}});
    struct Case {
        std::vector<std::string> args;
        std::string refusal;
        fs::path left_empty;
    };
    for (auto const& each : std::vector<Case>{
             {{"worlds", "copy", "castle"},
              "Could not copy Castle: " + (home / "saves/Castle (1)").string() + ": File too large",
              home / "saves/Castle (1)"},
             {{"instance", "create", "Copy", "--copy", "varneth"},
              "Could not make " + (home / "instances/copy").string() + ": File too large", home / "instances"},
             {{"packs", "add", (root.path() / "Big.zip").string()},
              "Could not copy Big.zip: " + (home / "resourcepacks").string() + ": File too large", home / "resourcepacks"},
             {{"worlds", "datapack-add", "castle", (root.path() / "Ores.zip").string()},
              "Could not copy Ores.zip: " + (world / "datapacks").string() + ": File too large", world / "datapacks"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(each.args));
        std::vector<std::string> args{"-c", "trap '' XFSZ; ulimit -f 256; exec \"$0\" \"$@\"",
                                      testing::built_program("varneth-launcher").string()};
        args.insert(args.end(), each.args.begin(), each.args.end());
        auto run = base::run_capture({.program = "sh", .args = args}).value();
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stderr_text, "error: " + each.refusal + "\n");
        std::error_code none;
        EXPECT_TRUE(fs::is_empty(each.left_empty, none) || none) << each.left_empty;
        EXPECT_EQ(std::distance(fs::directory_iterator(home / "saves"), fs::directory_iterator()), 1);
    }
}

TEST(Messages, AServerNamePastTheListsLimitIsRefusedInWords) {
    TempRoot root;
    auto run = launcher({"multiplayer", "add", "--name", std::string(100'000, 'n'), "a.example"});
    EXPECT_EQ(run.status.code, 1);
    EXPECT_EQ(run.stderr_text,
              "error: A server name has at most 65,535 bytes in the game's server list: the name is too long.\n");
    EXPECT_FALSE(fs::exists(root.varneth_home() / "servers.dat"));
}

}  // namespace
}  // namespace varneth
