// The screenshots command as a new user meets it: the selected instance's pictures
// listed newest first in text and JSON, one deleted by its name without the extension.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "support/temp_root.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;

void written_at(fs::path const& file, long seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 250'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(ScreenshotsCommand, ListsNewestFirstAndTrashesOne) {
    testing::TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    auto folder = root.varneth_home() / "screenshots";
    EXPECT_EQ(launcher({"screenshots"}).stdout_text, "No screenshots in " + folder.string() + "\n");
    EXPECT_EQ(launcher({"--json", "screenshots", "list"}).stdout_text, "[]\n");

    written_at(root.write(folder / "2024-05-01_12.00.00.png", "12345"), 1'714'564'800);
    written_at(root.write(folder / "b.Jpeg", ""), 1'000);
    root.write(folder / "c.gif", "");
    root.write(folder / "d.txt", "");
    fs::create_directories(folder / "e.png");

    EXPECT_EQ(launcher({"screenshots"}).stdout_text,
              (folder / "2024-05-01_12.00.00.png").string() + "\n" + (folder / "b.Jpeg").string() + "\n");
    auto json = nlohmann::ordered_json::parse(launcher({"--json", "screenshots"}).stdout_text);
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0].dump(), nlohmann::ordered_json({{"name", "2024-05-01_12.00.00.png"},
                                                      {"path", (folder / "2024-05-01_12.00.00.png").string()},
                                                      {"taken_ms", 1'714'564'800'250},
                                                      {"size", 5}})
                                  .dump());

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    };
    for (auto const& each : std::vector<Case>{
             {{"--json", "screenshots", "delete", "2024-05-01_12.00.00"}, 0, "2024-05-01_12.00.00.png is in the trash.\n", ""},
             {{"screenshots", "delete", "c.gif"}, 1, "", "error: No screenshot c.gif in " + folder.string() + "\n"},
             {{"screenshots", "delete", "b.Jpeg"}, 0, "b.Jpeg is in the trash.\n", ""},
             {{"screenshots", "list", "--instance", "Nowhere"}, 1, "",
              "error: No instance Nowhere: varneth-launcher instance list shows them\n"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(each.args));
        auto run = launcher(each.args);
        EXPECT_EQ(run.status.code, each.code);
        EXPECT_EQ(run.stdout_text, each.out);
        EXPECT_EQ(run.stderr_text, each.err);
    }
    EXPECT_TRUE(fs::exists(root.path() / "trash/2024-05-01_12.00.00.png"));
    EXPECT_TRUE(fs::exists(folder / "c.gif"));
}

// A picture whose name is not UTF-8 is listed with the bad bytes replaced, in text and JSON alike.
TEST(ScreenshotsCommand, ANameOfOtherBytesIsListedReplaced) {
    testing::TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    auto folder = root.varneth_home() / "screenshots";
    root.write(folder / "caf\xE9.png", "12");
    auto listed = launcher({"--json", "screenshots", "list"});
    EXPECT_EQ(listed.status.code, 0) << listed.stderr_text;
    auto json = nlohmann::ordered_json::parse(listed.stdout_text);
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["name"], "caf\uFFFD.png");
    EXPECT_EQ(json[0]["path"], folder.string() + "/caf\uFFFD.png");
    EXPECT_EQ(json[0]["size"], 2);
    // Typed as the list shows it, it is found.
    auto deleted = launcher({"screenshots", "delete", "caf\uFFFD.png"});
    EXPECT_EQ(deleted.status.code, 0) << deleted.stderr_text;
    EXPECT_EQ(deleted.stdout_text, "caf\uFFFD.png is in the trash.\n");
}

}  // namespace
}  // namespace varneth
