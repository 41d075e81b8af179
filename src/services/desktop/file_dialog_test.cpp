#include "services/desktop/file_dialog.hpp"

#include <gtest/gtest.h>

#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::desktop {
namespace {

namespace fs = std::filesystem;

TEST(FileDialog, TakesTheLastChosenPathAndACloseAsNoChoice) {
    struct Case {
        char const* name;
        bool folder;
        int exit_code;
        std::string printed;
        std::optional<fs::path> chosen;
        std::vector<std::string> args;
    };
    std::vector<std::string> const file_args{"--file-selection", "--title=Import"};
    std::vector<std::string> const folder_args{"--file-selection", "--title=Import", "--directory"};
    Case const cases[] = {
        {"a file", false, 0, "/home/me/pack one.mrpack\n", fs::path("/home/me/pack one.mrpack"), file_args},
        {"a folder", true, 0, "/home/me/instance\n", fs::path("/home/me/instance"), folder_args},
        {"several, the last", false, 0, "/a.zip\n/b.zip\n", fs::path("/b.zip"), file_args},
        {"cancelled", false, 1, "", std::nullopt, file_args},
        {"not absolute", false, 0, "pack.mrpack\n", std::nullopt, file_args},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempRoot root;
        testing::StandInPath stand_ins(root.path() / "bin");
        stand_ins.add_recorder("zenity", c.exit_code, c.printed);
        stand_ins.put_first_on_path(root.env());
        auto chosen = choose_path("Import", c.folder);
        // Cancelling is a success that holds no path, so this passes for the cancelled case too;
        // the next check tells the two apart.
        ASSERT_TRUE(chosen) << chosen.error();
        EXPECT_EQ(*chosen, c.chosen);
        EXPECT_EQ(stand_ins.calls("zenity"), std::vector<std::vector<std::string>>{c.args});
    }
}

TEST(FileDialog, AMissingDialogProgramIsAFailure) {
    testing::TempRoot root;
    // The folder is not created, so the search finds no zenity even on a machine that has it
    // installed.
    root.env().set("PATH", (root.path() / "empty").string());
    auto chosen = choose_path("Import", false);
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error(), "Choosing a file needs zenity: it was not found on PATH");
}

}  // namespace
}  // namespace varneth::desktop
