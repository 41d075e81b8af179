// The packs command as a new user meets it: the selected instance's resource and
// shader packs listed in text and JSON, one copied in, switched on and off by its
// title, and moved to the trash, with the rest of the game's options left as they were.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;

TEST(PacksCommand, ListsAddsSwitchesAndTrashes) {
    testing::TempRoot root;
    // Removed packs go to a folder inside the root, where the test can look for them.
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    auto game = root.varneth_home();
    EXPECT_EQ(launcher({"packs"}).stdout_text, "resourcepacks:\n    none\nshaderpacks:\n    none\n");
    EXPECT_EQ(launcher({"--json", "packs", "list"}).stdout_text, "[]\n");

    testing::make_zip(root.path() / "Soft Light.zip", {{"pack.mcmeta", R"({"pack": {"description": "Softer"}})"}});
    fs::create_directories(game / "shaderpacks");
    testing::make_zip(game / "shaderpacks/Classic.zip", {{"shaders/final.fsh", ""}});
    root.write("notes.txt", "");
    // The line endings are mixed on purpose: the later comparison is byte for byte, so a rewrite
    // that evened them out would fail.
    root.write(game / "options.txt", "fov:0.5\r\nresourcePacks:[\"vanilla\"]\nlang:en_us\n");

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    };
    // The trace names the arguments of a failing case. The checks don't stop the loop, so one
    // failure can cause others in later cases.
    auto expect_cases = [&](std::vector<Case> const& cases) {
        for (auto const& each : cases) {
            SCOPED_TRACE(::testing::PrintToString(each.args));
            auto run = launcher(each.args);
            EXPECT_EQ(run.status.code, each.code);
            EXPECT_EQ(run.stdout_text, each.out);
            EXPECT_EQ(run.stderr_text, each.err);
        }
    };
    // The cases run in order on one instance, each building on the last. An added pack starts off,
    // a name is matched whatever its case and answered in the file's own spelling, and Soft
    // Light.zip is still on when it is removed.
    expect_cases({
        {{"packs", "add", (root.path() / "Soft Light.zip").string()}, 0, "Added Soft Light.zip to resourcepacks (off).\n", ""},
        {{"packs", "add", (root.path() / "notes.txt").string()}, 1, "",
         "error: notes.txt is not a pack: packs are .zip or .vshader files.\n"},
        {{"--json", "packs", "on", "soft light.zip"}, 0, "Soft Light.zip is on.\n", ""},
        {{"packs"}, 0, "resourcepacks:\n  on  Soft Light.zip\nshaderpacks:\n  off Classic.zip\n", ""},
        {{"packs", "on", "classic.ZIP", "--kind", "shader"}, 0, "Classic.zip is on.\n", ""},
        {{"packs", "list", "--kind", "shader"}, 0, "shaderpacks:\n  on  Classic.zip\n", ""},
        // Without --kind, a pack only one folder holds is found there.
        {{"packs", "on", "Classic.zip"}, 0, "Classic.zip is on.\n", ""},
        {{"packs", "off", "Classic.zip", "--kind", "resource"}, 1, "",
         "error: No pack Classic.zip in " + (game / "resourcepacks").string() + "\n"},
        {{"packs", "off", "Nowhere.zip"}, 1, "",
         "error: No pack Nowhere.zip in " + (game / "resourcepacks").string() + " or " +
             (game / "shaderpacks").string() + "\n"},
        {{"--json", "packs", "remove", "Soft Light.zip"}, 0, "Soft Light.zip is in the trash.\n", ""},
    });
    // Removing a pack that was on also takes its entry out of the list, which puts the file back
    // to its first bytes. Classic.zip, a shader pack, is on at this point and leaves no mark here.
    EXPECT_EQ(base::read_whole_file(game / "options.txt").value(), "fov:0.5\r\nresourcePacks:[\"vanilla\"]\nlang:en_us\n");
    EXPECT_TRUE(fs::exists(root.path() / "trash/Soft Light.zip"));
    EXPECT_FALSE(fs::exists(root.path() / "notes.txt.zip"));

    // The ordered type keeps keys as they were printed, so comparing the dumps checks their order
    // too. Spacing is lost in parsing and isn't checked.
    auto json = nlohmann::ordered_json::parse(launcher({"--json", "packs", "list", "--kind", "shader"}).stdout_text);
    // The next check reads the first element, so a wrong size has to end the test.
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0].dump(), nlohmann::ordered_json({{"kind", "shader"},
                                                      {"file", "Classic.zip"},
                                                      {"title", "Classic.zip"},
                                                      {"description", "shaders/ format"},
                                                      {"enabled", true},
                                                      {"path", (game / "shaderpacks/Classic.zip").string()}})
                                  .dump());

    // A name both folders hold is refused with the choice to make, and made with --kind.
    testing::make_zip(game / "resourcepacks/Twin.zip", {{"pack.mcmeta", R"({"pack": {"description": "One"}})"}});
    testing::make_zip(game / "shaderpacks/Twin.zip", {{"shaders/final.fsh", ""}});
    // Classic.zip was found without --kind because one folder held it; Twin.zip is in both, so the
    // command won't choose.
    expect_cases({
        {{"packs", "on", "Twin.zip"}, 1, "",
         "error: Both " + (game / "resourcepacks").string() + " and " + (game / "shaderpacks").string() +
             " hold a pack Twin.zip: say which with --kind resource or --kind shader.\n"},
        {{"packs", "on", "Twin.zip", "--kind", "shader"}, 0, "Twin.zip is on.\n", ""},
    });
    // Classic.zip was on until now. The file holds one picked pack, so switching on Twin.zip takes
    // its place.
    EXPECT_EQ(base::read_whole_file(game / "varneth-graphics.txt").value(), "pickedShaderPack:Twin.zip\n");
}

// A change of the packs waits while another launcher changes the instance's content
// (it holds the home's install lock), then goes on once that one is done.
TEST(PacksCommand, AChangeWaitsForAnotherLaunchersChange) {
    testing::TempRoot root;
    auto game = root.varneth_home();
    // A pack can be a plain folder as well as a zip. The command calls it Crisp, while the options
    // list it as file/Crisp.
    root.write(game / "resourcepacks/Crisp/pack.mcmeta", R"({"pack": {"description": "Sharp"}})");
    root.write(game / "options.txt", "resourcePacks:[\"vanilla\",\"file/Crisp\"]\n");
    // The lock file is created if absent. A flock lasts until each copy of its descriptor is
    // closed, so O_CLOEXEC keeps programs started meanwhile from inheriting one and holding the
    // lock past the close below.
    int held = ::open((game / ".mod-browser.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    // LOCK_NB makes a lock already taken fail the test at once instead of hanging it.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // The async policy forces a thread of its own. A deferred call would not start before get(),
    // and the wait below would not report a timeout.
    auto run = std::async(std::launch::async, [] { return launcher({"packs", "off", "Crisp"}); });
    EXPECT_EQ(run.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    // The waiting launcher must not have touched the options before it gets the lock.
    EXPECT_EQ(base::read_whole_file(game / "options.txt").value(), "resourcePacks:[\"vanilla\",\"file/Crisp\"]\n");
    ::close(held);
    // The close has released the lock, so the run can finish. Calling get() before it would wait
    // on a lock this test itself holds.
    auto done = run.get();
    EXPECT_EQ(done.status.code, 0) << done.stderr_text;
    EXPECT_EQ(done.stdout_text, "Crisp is off.\n");
    // Only the entry of Crisp is gone; vanilla keeps its place.
    EXPECT_EQ(base::read_whole_file(game / "options.txt").value(), "resourcePacks:[\"vanilla\"]\n");
}

}  // namespace
}  // namespace varneth
