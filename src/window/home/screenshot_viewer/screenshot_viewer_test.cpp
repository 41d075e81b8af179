/*
 * Checks the viewer's state functions against real files in a temporary folder, and its drawn
 * overlay in a test window. The Shots fixture writes the files, lists them in the order given and
 * opens the first, so each test starts from an open viewer. Trash and clipboard are pointed into
 * the same temporary folder through environment variables. The tests then call the functions
 * directly and compare the index, status and files left behind.
 */
#include "window/home/screenshot_viewer/screenshot_viewer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/files.hpp"
#include "services/i18n/i18n.hpp"
#include "support/temp_root.hpp"
#include "support/test_frame.hpp"
#include "window/kit/palette/palette.hpp"

namespace varneth::screenshot_viewer {
namespace {

namespace fs = std::filesystem;

struct Shots {
    testing::TempRoot root;
    ScreenshotsState state;

    explicit Shots(std::vector<std::string> const& names) {
        state.folder = root.path() / "home" / "screenshots";
        fs::create_directories(state.folder);
        // Set before a test trashes or copies, so that nothing reaches the trash or clipboard of
        // the person running the tests.
        root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
        root.env().set("VARNETH_LAUNCHER_CLIPBOARD", (root.path() / "clipboard").string());
        for (auto const& name : names) {
            auto path = state.folder / name;
            // Each file's content carries its own name, so a test can tell which file was copied.
            if (!base::write_file_atomic(path, "picture " + name)) throw std::runtime_error("fixture");
            state.screenshots.push_back({path, name, {}});
        }
        state.index = 0;
    }
};

TEST(ScreenshotViewer, TheDateLineReadsTheTimeInTheGame_sNameElseTheFile_s) {
    // One year after the epoch. The expected text is formatted in the local zone, as date_line
    // does it, so the test holds in whatever zone it runs.
    auto modified = std::chrono::system_clock::from_time_t(0) + std::chrono::hours(24 * 365);
    std::tm local{};
    auto seconds = std::chrono::system_clock::to_time_t(modified);
    localtime_r(&seconds, &local);
    char file_time[32] = {};
    std::strftime(file_time, sizeof file_time, "%Y-%m-%d %H:%M:%S", &local);
    struct Case {
        std::string name;
        std::string line;
    };
    // The first two names carry a full time, the second with a number for the same second. The
    // others must fall back to the file's time: no time at all, no seconds, and a letter directly
    // after the seconds.
    for (auto const& [name, line] : std::vector<Case>{{"2024-05-01_12.34.56.png", "2024-05-01 12:34:56"},
                                                      {"2024-05-01_12.34.56_3.png", "2024-05-01 12:34:56"},
                                                      {"holiday.png", file_time},
                                                      {"2024-05-01_12.34.png", file_time},
                                                      {"2024-05-01_12.34.56x.png", file_time}}) {
        EXPECT_EQ(date_line({fs::path("/shots") / name, name, modified}), line) << name;
    }
}

TEST(ScreenshotViewer, StepsStopAtBothEndsAndClearTheQuestion) {
    Shots shots({"c.png", "b.png", "a.png"});
    auto& state = shots.state;
    EXPECT_FALSE(can_step_newer(state));
    // At the newest shot this step does nothing; index 0 must not wrap round.
    step_newer(state);
    EXPECT_EQ(state.index, 0u);
    state.confirm_trash = true;
    state.status = StatusLine{StatusLine::Kind::Error, "x"};
    step_older(state);
    step_older(state);
    // From index 0 the first two steps reach index 2, the last of three shots, and this third one
    // changes nothing.
    step_older(state);
    EXPECT_EQ(state.index, 2u);
    EXPECT_FALSE(can_step_older(state));
    EXPECT_FALSE(state.confirm_trash);
    EXPECT_FALSE(state.status);
    // Right on the last shot (or a stale Older) keeps the trash question it asked.
    state.confirm_trash = true;
    step_older(state);
    EXPECT_EQ(state.index, 2u);
    EXPECT_TRUE(state.confirm_trash);
}

TEST(ScreenshotViewer, TrashingTheLastShotsMovesBackThenCloses) {
    Shots shots({"b.png", "a.png"});
    auto& state = shots.state;
    // The last of two shots is open, so trashing it has to move the index back from 1 to 0.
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

    // A shot gone meanwhile: the trash says why, and the folder is read again.
    state.screenshots = {{state.folder / "gone.png", "gone.png", {}}};
    // The list names a file that was never written, which stands for one deleted after the folder
    // was read.
    state.index = 0;
    state.screenshots_loaded = true;
    trash_shot(state);
    EXPECT_EQ(state.status->kind, StatusLine::Kind::Error);
    EXPECT_FALSE(state.screenshots_loaded);

    // A trash that takes nothing says so in the player's language, the trash's own
    // account beneath.
    struct LanguageGuard {
        // Put back by a destructor because a failed ASSERT leaves the test at once, and the
        // language would otherwise stay French for later tests.
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    i18n::set_language(i18n::language_from_code("fr"));
    // The trash location is made a regular file, so no picture can be moved into it.
    ASSERT_TRUE(base::write_file_atomic(shots.root.path() / "no-trash", "a file, not a folder").has_value());
    shots.root.env().set("VARNETH_LAUNCHER_TRASH", (shots.root.path() / "no-trash").string());
    ASSERT_TRUE(base::write_file_atomic(state.folder / "kept.png", "picture").has_value());
    state.screenshots = {{state.folder / "kept.png", "kept.png", {}}};
    state.index = 0;
    trash_shot(state);
    ASSERT_EQ(state.status->kind, StatusLine::Kind::Error);
    EXPECT_EQ(state.status->text, "Impossible de mettre kept.png à la corbeille.");
    // The details hold the trash's own account, whose wording is left open here; only the file's
    // name must appear in it.
    EXPECT_NE(state.status->details.find("kept.png"), std::string::npos) << state.status->details;
    EXPECT_TRUE(fs::exists(state.folder / "kept.png"));
}

TEST(ScreenshotViewer, CopyAndTrashTouchOnlyTheFolder_sOwnFiles) {
    Shots shots({"shot.PNG"});
    auto& state = shots.state;
    ui::RecordingWindowOps window;
    // The fixture's clipboard variable is removed so that the copy goes to the recording window,
    // where the bytes and type can be checked.
    shots.root.env().unset("VARNETH_LAUNCHER_CLIPBOARD");
    copy_shot(state, window);
    EXPECT_EQ(state.status->text, "Copied to the clipboard.");
    // The extension is in capitals, and the type must still come out as PNG.
    EXPECT_EQ(window.clipboard_picture, (std::pair<std::string, std::string>{"picture shot.PNG", "image/png"}));
    // A clipboard that refuses the picture is no copy.
    window.picture_failure = "Copying a picture needs wl-copy (Wayland) or xclip (X11), and neither is installed.";
    copy_shot(state, window);
    EXPECT_EQ(state.status->kind, StatusLine::Kind::Error);
    EXPECT_EQ(state.status->text, *window.picture_failure);
    window.picture_failure.reset();

    // A link planted in the folder, and an entry naming a file elsewhere.
    auto secret = shots.root.path() / "secret.txt";
    ASSERT_TRUE(base::write_file_atomic(secret, "secret").has_value());
    // The link sits directly in the folder and so passes the folder check; its file type must
    // refuse it.
    fs::create_symlink(secret, state.folder / "link.png");
    state.screenshots = {{state.folder / "link.png", "link.png", {}}, {secret, "secret.txt", {}}};
    // Entry 0 fails on being a link, entry 1 on lying outside the folder though it is a regular
    // file. Together they exercise both halves of the refusal.
    for (std::size_t i : {0u, 1u}) {
        SCOPED_TRACE(i);
        state.index = i;
        state.status.reset();
        copy_shot(state, window);
        EXPECT_EQ(state.status->kind, StatusLine::Kind::Error);
        trash_shot(state);
        EXPECT_EQ(state.status->kind, StatusLine::Kind::Error);
    }
    EXPECT_TRUE(fs::exists(secret));
    EXPECT_TRUE(fs::is_symlink(state.folder / "link.png"));
    // The clipboard still holds the picture from the first copy, so neither refused copy reached
    // it.
    EXPECT_EQ(window.clipboard_picture->first, "picture shot.PNG");
}

TEST(ScreenshotViewer, PictureSidesComeInStepsOf256WithinTheLimit) {
    // 1280 × 2 is exactly ten steps of 256 and stays 2560.
    EXPECT_EQ(picture_side(1280, 2, 8192), 2560u);
    EXPECT_EQ(thumbnail_side(2, 8192), 768u);
    EXPECT_EQ(picture_side(1000, 1, 8192), 1024u);
    // Side and scale of 0 both count as 1, which rounds up to one step.
    EXPECT_EQ(picture_side(0, 0, 8192), 256u);
    // 40000 would round up to 40192, so the limit decides.
    EXPECT_EQ(picture_side(20000, 2, 8192), 8192u);
    // This product overflows a float and the 32-bit range alike; it must end at the limit instead
    // of wrapping.
    EXPECT_EQ(picture_side(3e38f, 3e38f, 0xFFFFFFFF), 0xFFFFFFFFu);
}

// The viewer shows the whole shot, centred in its frame with its shape kept: a
// 854 × 480 picture in a wider frame stands at the frame's full height.
TEST(ScreenshotViewer, ThePictureFitsItsFrameWholeAndCentred) {
    Shots shots({"a.png"});
    auto picture = std::make_shared<ui::ImageData>();
    picture->id = ui::next_image_id();
    picture->width = 854;
    picture->height = 480;
    picture->rgba.assign(std::size_t(854) * 480 * 4, 200);
    auto palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    ui::testing::TestWindow window([&](ui::Window&) {
        return ui::div().id("root").relative().size_full().child(viewer(shots.state, picture, palette, {}, nullptr).value());
    }, {1180, 760});
    auto frame = window.window.find("screenshot-frame");
    ASSERT_TRUE(frame);
    std::optional<ui::Bounds> drawn;
    for (auto const& p : window.draw().primitives) {
        // Compared by data pointer, so another image in the window can't be taken for the shot.
        if (auto const* image = std::get_if<ui::Image>(&p); image && image->data == picture) drawn = image->bounds;
    }
    ASSERT_TRUE(drawn);
    EXPECT_NEAR(drawn->size.width / drawn->size.height, 854.0f / 480.0f, 0.01f);
    auto const& box = frame->bounds;
    EXPECT_LE(drawn->size.width, box.size.width + 0.5f);
    EXPECT_LE(drawn->size.height, box.size.height + 0.5f);
    // One side must fill the frame, or a picture drawn too small would pass the checks above. The
    // tolerance of 5 leaves room for the frame's border of 2 on either side.
    EXPECT_TRUE(std::abs(drawn->size.width - box.size.width) < 5 || std::abs(drawn->size.height - box.size.height) < 5);
    EXPECT_NEAR(drawn->origin.x + drawn->size.width / 2, box.origin.x + box.size.width / 2, 1);
    EXPECT_NEAR(drawn->origin.y + drawn->size.height / 2, box.origin.y + box.size.height / 2, 1);
}

}  // namespace
}  // namespace varneth::screenshot_viewer
