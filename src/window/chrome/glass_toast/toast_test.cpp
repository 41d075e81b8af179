#include "window/chrome/glass_toast/toast.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "window/chrome/glass_toast/clipboard.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::glass_toast {
namespace {

using namespace std::chrono_literals;

// "two" is posted while "one" still shows, so it replaces it and takes serial 2. Its life counts
// from its own posting: it still shows 5199 ms after `start`, when "one" would have been gone for
// 999 ms.
TEST(Toast, SerialsAndExpiryAtExactly4200Milliseconds) {
    Instant start{std::chrono::hours(5)};
    ASSERT_FALSE(current(start + 1h));  // whatever an earlier test left has long expired
    show("one", start);
    show("two", start + 1s);
    auto second = current(start + 1s + 4199ms);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->message, "two");
    EXPECT_EQ(second->serial, 2u);
    // The end is exclusive: at exactly 4200 ms the toast is gone already.
    EXPECT_FALSE(current(start + 1s + 4200ms));
    // Nothing shows at this point, so the count starts again at 1 instead of going on to 3.
    show("three", start + 10s);
    EXPECT_EQ(current(start + 10s)->serial, 1u);
    // A toast expires only when somebody asks for it, so this late ask also drops "three".
    EXPECT_FALSE(current(start + 1h));
}

TEST(Toast, ShortensTheHomeFolderAsWholeComponents) {
    testing::TempRoot root;
    struct Case {
        char const* home;
        char const* path;
        char const* shown;
    };
    // "/home/anna" begins with the text "/home/ann" but is another folder, so comparing characters
    // would wrongly give "~a/notes". A slash at the end of `HOME` makes no difference, and an
    // empty `HOME` shortens nothing.
    Case const cases[] = {
        {"/home/ann", "/home/anna/notes", "/home/anna/notes"},
        {"/home/ann", "/home/ann/notes", "~/notes"},
        {"/home/ann", "/home/ann", "~"},
        {"/home/ann/", "/home/ann/Games/shot.png", "~/Games/shot.png"},
        {"", "/home/ann/notes", "/home/ann/notes"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case sets its own `HOME`, so the function has to read the variable at each call; a
        // value kept from the first case would fail the last one.
        root.env().set("HOME", c.home);
        EXPECT_EQ(shorten_home_path(c.path), c.shown);
    }
    // Unset is a different state from the empty value in the table, and has to leave the path
    // alone too.
    root.env().unset("HOME");
    EXPECT_EQ(shorten_home_path("/home/ann/notes"), "/home/ann/notes");
}

TEST(Clipboard, ToastShowsTheFirstLineCutAt80Characters) {
    EXPECT_EQ(copied_preview("short"), "short");
    // The ellipsis stands for dropped lines as well, even where the first line is far below 80
    // characters.
    EXPECT_EQ(copied_preview("line one\nline two"), "line one\u2026");
    EXPECT_EQ(copied_preview(std::string(80, 'x')), std::string(80, 'x'));
    // The limit counts the text without its ellipsis: 80 characters pass whole, and 81 become 80
    // plus the mark.
    EXPECT_EQ(copied_preview(std::string(81, 'x')), std::string(80, 'x') + "\u2026");
    // Cut both in length and at the line end, the preview still gets a single ellipsis.
    EXPECT_EQ(copied_preview(std::string(100, 'x') + "\nmore"), std::string(80, 'x') + "\u2026");
}

TEST(Clipboard, CopiesIntoTheWindowAndTheFileOverride) {
    testing::TempRoot root;
    // With neither display named, a desktop copying program has no clipboard to reach, and the
    // recording window is what the test looks at.
    root.env().unset("DISPLAY");
    root.env().unset("WAYLAND_DISPLAY");
    ui::RecordingWindowOps window;
    copy_to_clipboard(window, {std::string("hello")});
    EXPECT_EQ(window.clipboard, "hello");
    EXPECT_EQ(current()->message, "Copied hello");
    // An empty result means the copy went through; the refusal test below gets the reason in the
    // same place.
    EXPECT_FALSE(copy_to_clipboard(window, {ClipboardPicture{"bytes", "image/jpeg"}}));
    EXPECT_EQ(window.clipboard_picture, (std::pair<std::string, std::string>{"bytes", "image/jpeg"}));
    EXPECT_EQ(window.clipboard, "hello");
    EXPECT_EQ(current()->message, "Copied the picture");

    auto file = root.path() / "clip.txt";
    // From here on copies go to the file. The window keeps "hello" and the first picture, so
    // finding them unchanged shows that nothing more reached it.
    root.env().set("VARNETH_LAUNCHER_CLIPBOARD", file.string());
    // Of two texts the file takes only the first, while the toast's preview joins both.
    copy_to_clipboard(window, {std::string("first"), std::string(" second")});
    EXPECT_EQ(base::read_whole_file(file).value(), "first");
    EXPECT_EQ(window.clipboard, "hello");  // the override leaves the clipboard alone
    EXPECT_EQ(current()->message, "Copied first second");
    // The file takes texts only: a picture stores the empty text.
    copy_to_clipboard(window, {ClipboardPicture{"other", "image/png"}});
    EXPECT_EQ(base::read_whole_file(file).value(), "");
    EXPECT_EQ(window.clipboard_picture->first, "bytes");
}

// A picture the clipboard refuses is not announced as copied: the toast says what to
// install where no program can copy one, else that the copy failed (the program's own
// words go to standard error); the caller gets the refusal as it was.
TEST(Clipboard, ARefusedPictureSaysWhy) {
    testing::TempRoot root;
    struct Case {
        std::string refusal;
        std::string toast;
    };
    Case const cases[] = {
        {"Copying a picture needs wl-copy (Wayland) or xclip (X11), and neither is installed.",
         "Copying a picture needs wl-copy (Wayland) or xclip (X11), and neither is installed."},
        {"xclip exited with code 1: Error: Can't open display: :0", "Couldn't copy the picture."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.refusal);
        // A new window for each case keeps `requests` down to what this one copy asked for.
        ui::RecordingWindowOps window;
        window.picture_failure = c.refusal;
        EXPECT_EQ(copy_to_clipboard(window, {ClipboardPicture{"bytes", "image/png"}}), c.refusal);
        EXPECT_EQ(current()->message, c.toast);
        // One request and no more: a refused picture is neither tried again nor replaced by a text
        // copy.
        EXPECT_EQ(window.requests, (std::vector<std::string>{"copy picture"}));
    }
}

TEST(Clipboard, ToolsAreTriedInOrderUnderTheirDisplays) {
    testing::TempRoot root;
    testing::StandInPath tools(root.path() / "bin");
    tools.add_recorder("xclip", 1);
    tools.add("xsel", "cat > \"" + (root.path() / "xsel.txt").string() + "\"\n");
    // The stand-ins first; the system folders after them for the tools the scripts use.
    root.env().set("PATH", tools.folder().string() + ":/usr/bin:/bin");
    root.env().set("WAYLAND_DISPLAY", "wayland-9");  // wl-copy is missing
    root.env().set("DISPLAY", "");  // present, though empty
    copy_with_desktop_tool("copied text");
    ASSERT_EQ(tools.calls("xclip").size(), 1u);
    EXPECT_EQ(tools.calls("xclip")[0], (std::vector<std::string>{"-selection", "clipboard"}));
    EXPECT_EQ(base::read_whole_file(root.path() / "xsel.txt").value(), "copied text");
}

// The type comes from the name alone, in either letter case; no such files are made here.
TEST(Clipboard, AScreenshotIsCopiedAsItsType) {
    struct Case {
        char const* file;
        char const* mime;
    };
    Case const cases[] = {{"shot.PNG", "image/png"}, {"shot.png", "image/png"}, {"shot.jpg", "image/jpeg"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(picture_mime_type(c.file), c.mime);
    }
}

TEST(Clipboard, AToolThatReadsNothingEndsOnlyItsOwnTry) {
    testing::TempRoot root;
    testing::StandInPath tools(root.path() / "bin");
    tools.add("xclip", "exit 0\n");  // closes its input unread: the write meets a broken pipe
    tools.add("xsel", "cat > \"" + (root.path() / "xsel.txt").string() + "\"\n");
    root.env().set("PATH", tools.folder().string() + ":/usr/bin:/bin");
    root.env().unset("WAYLAND_DISPLAY");
    root.env().set("DISPLAY", ":99");
    // 1 << 20 is 1,048,576 bytes. A short text could sit in the pipe's buffer and seem written
    // although nobody read it; this one can't, so the write has to fail.
    std::string text(1 << 20, 'x');  // larger than a pipe holds
    copy_with_desktop_tool(text);
    // `xsel` gets the text from its first byte, not just what `xclip` left over, although `xclip`
    // itself ended with exit code 0.
    EXPECT_EQ(base::read_whole_file(root.path() / "xsel.txt").value(), text);
}

}  // namespace
}  // namespace varneth::glass_toast
