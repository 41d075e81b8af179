/*
 * Tests stepping, copying, trashing and picture sizes of the screenshot viewer. Shots builds a
 * temporary folder of small files with a matching ViewerState, and the tests call the viewer's
 * functions on it and check state and disk.
 */
#include "window/screenshot_viewer/screenshot_viewer.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::screenshot_viewer {
namespace {

namespace fs = std::filesystem;

struct Shots {
    testing::TempRoot root;
    ViewerState state;

    explicit Shots(std::vector<std::string> const& names) {
        state.folder = root.path() / "home" / "screenshots";
        fs::create_directories(state.folder);
        // Trash and clipboard are pointed into the temporary root, so the results can be read back
        // as files and the user's own stay untouched.
        root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
        root.env().set("VARNETH_LAUNCHER_CLIPBOARD", (root.path() / "clipboard").string());
        for (auto const& name : names) {
            auto path = state.folder / name;
            if (!base::write_file_atomic(path, "picture " + name)) throw std::runtime_error("fixture");
            // Entries keep the given order, newest first: index 0 has nothing newer.
            state.screenshots.push_back({path, name, {}});
        }
        state.index = 0;
    }
};

TEST(ScreenshotViewer, StepsStopAtBothEndsAndClearTheQuestion) {
    Shots shots({"c.png", "b.png", "a.png"});
    auto& state = shots.state;
    EXPECT_FALSE(can_step_newer(state));
    step_newer(state);
    EXPECT_EQ(state.index, 0u);
    // Set by hand, to show that stepping drops both an open question and an old status.
    state.confirm_trash = true;
    state.status = StatusLine{StatusLine::Kind::Error, "x"};
    step_older(state);
    step_older(state);
    // One step more than the list allows; the index must stay at 2.
    step_older(state);
    EXPECT_EQ(state.index, 2u);
    EXPECT_FALSE(can_step_older(state));
    EXPECT_FALSE(state.confirm_trash);
    EXPECT_FALSE(state.status);
}

TEST(ScreenshotViewer, TrashingTheLastShotsMovesBackThenCloses) {
    Shots shots({"b.png", "a.png"});
    auto& state = shots.state;
    state.index = 1;
    state.screenshots_loaded = true;
    trash_shot(state);
    EXPECT_TRUE(fs::exists(shots.root.path() / "trash" / "a.png"));
    EXPECT_EQ(state.status->text, "a.png moved to the trash.");
    EXPECT_FALSE(state.screenshots_loaded);
    EXPECT_EQ(state.index, 0u);
    trash_shot(state);
    EXPECT_FALSE(state.index);  // none left: the viewer closes
    EXPECT_TRUE(state.screenshots.empty());
}

TEST(ScreenshotViewer, CopyAndTrashTouchOnlyTheFolder_sOwnFiles) {
    // The capital extension checks that such a file is still taken as a picture.
    Shots shots({"shot.PNG"});
    auto& state = shots.state;
    ui::RecordingWindowOps window;
    copy_shot(state, window);
    EXPECT_EQ(state.status->text, "Copied to the clipboard.");
    EXPECT_EQ(base::read_whole_file(shots.root.path() / "clipboard").value(), "picture shot.PNG");

    // A link planted in the folder, and an entry naming a file elsewhere.
    auto secret = shots.root.path() / "secret.txt";
    ASSERT_TRUE(base::write_file_atomic(secret, "secret").has_value());
    fs::create_symlink(secret, state.folder / "link.png");
    state.screenshots = {{state.folder / "link.png", "link.png", {}}, {secret, "secret.txt", {}}};
    for (std::size_t i : {0u, 1u}) {
        SCOPED_TRACE(i);
        state.index = i;
        // Cleared so the error checked after copying belongs to this round.
        state.status.reset();
        copy_shot(state, window);
        EXPECT_EQ(state.status->kind, StatusLine::Kind::Error);
        trash_shot(state);
        EXPECT_EQ(state.status->kind, StatusLine::Kind::Error);
    }
    EXPECT_TRUE(fs::exists(secret));
    EXPECT_TRUE(fs::is_symlink(state.folder / "link.png"));
    // Still the first copy's content, so neither refused copy wrote to the clipboard.
    EXPECT_EQ(base::read_whole_file(shots.root.path() / "clipboard").value(), "picture shot.PNG");
}

TEST(ScreenshotViewer, PictureSidesComeInStepsOf256WithinTheLimit) {
    EXPECT_EQ(picture_side(1280, 2, 8192), 2560u);
    EXPECT_EQ(thumbnail_side(2, 8192), 768u);
    // 1000 rounds up to 4 steps of 256. Nothing at all still gives one step, and 40000 is cut to
    // the limit.
    EXPECT_EQ(picture_side(1000, 1, 8192), 1024u);
    EXPECT_EQ(picture_side(0, 0, 8192), 256u);
    EXPECT_EQ(picture_side(20000, 2, 8192), 8192u);
    // The product overflows a float to infinity, which must end at the limit, even though that is
    // no multiple of 256.
    EXPECT_EQ(picture_side(3e38f, 3e38f, 0xFFFFFFFF), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace varneth::screenshot_viewer
