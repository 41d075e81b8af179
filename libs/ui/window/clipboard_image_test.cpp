/*
 * Exercises copying and pasting with real child processes, shell scripts standing in for the
 * clipboard programs. Each test sets up a `Clipboard`, adds the scripts and variables its case
 * needs, and only then makes the call, since the program is chosen during it. The outcome is read
 * from the returned result and, where the call's path matters, from the files the scripts wrote.
 */
#include "ui/window/clipboard_image.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::ui::window {
namespace {

namespace fs = std::filesystem;
using testing::shell_quote;

// A small PNG-looking payload with bytes a careless pipe or shell would mangle.
std::string const kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\x01\xff\n'\"$", 7) + "IEND";
// Prints the same 19 bytes as `kPng`. The middle run of quotes closes the single-quoted part, adds
// one single quote inside double quotes and opens a new single-quoted part, where the double quote
// and the dollar sign stay literal.
constexpr char const* kPngPrintf = R"(printf '\x89PNG\r\n\x1a\n\x00\x01\xff\n'"'"'"$IEND')";

// Stand-ins on a PATH that holds nothing else, so that a real clipboard program on
// this machine can never answer. Each records its arguments, one call per line, and
// the copying ones keep what they read.
struct Clipboard {
    // Declared before `bin`, whose initialiser needs the root's path.
    testing::TempRoot root;
    testing::StandInPath bin{root.path() / "bin"};

    // Without WAYLAND_DISPLAY the starting point is X11, whatever session the tests run in; a
    // Wayland case sets the variable afterwards.
    Clipboard() {
        root.env().set("PATH", bin.folder().string());
        root.env().unset("WAYLAND_DISPLAY");
    }
    // The recording line comes before `body`, so a script that exits at once still leaves its call
    // behind. "$*" joins the arguments with spaces, which is the form the expectations compare.
    void add(std::string const& name, std::string const& body) {
        bin.add(name, "printf '%s\\n' \"$*\" >> " + shell_quote(calls(name).string()) + "\n" + body);
    }
    fs::path calls(std::string const& name) const { return root.path() / (name + ".calls"); }
    fs::path copied(std::string const& name) const { return root.path() / (name + ".copied"); }
    void add_copier(std::string const& name) { add(name, "/bin/cat > " + shell_quote(copied(name).string())); }
    // A missing file reads as empty text, so a program that was never run compares equal to "".
    std::string read(fs::path const& path) const { return base::read_file_if_exists(path).value().value_or(""); }
};

TEST(ClipboardImage, CopiesThroughTheDesktopsProgram) {
    struct Case {
        char const* name;
        bool wayland;
        std::vector<char const*> programs;
        char const* used;
        char const* args;
    };
    for (Case const& each : std::vector<Case>{
             {"Wayland with wl-copy", true, {"wl-copy", "xclip"}, "wl-copy", "--type image/png\n"},
             {"X11", false, {"wl-copy", "xclip"}, "xclip", "-selection clipboard -t image/png -i\n"},
             {"Wayland without wl-copy takes xclip", true, {"xclip"}, "xclip", "-selection clipboard -t image/png -i\n"},
         }) {
        SCOPED_TRACE(each.name);
        Clipboard clipboard;
        if (each.wayland) clipboard.root.env().set("WAYLAND_DISPLAY", "wayland-0");
        for (char const* program : each.programs) clipboard.add_copier(program);

        auto copied = set_clipboard_image(kPng);
        ASSERT_TRUE(copied) << copied.error();
        EXPECT_EQ(clipboard.read(clipboard.copied(each.used)), kPng);
        EXPECT_EQ(clipboard.read(clipboard.calls(each.used)), each.args);
        // The programs passed over must not have been started at all, not even to be tried first.
        for (char const* program : each.programs) {
            if (std::string_view(program) != each.used) {
                EXPECT_EQ(clipboard.read(clipboard.calls(program)), "");
            }
        }
    }
}

// The payload has no PNG signature: copying hands on the bytes and the type as given, and only
// pasting checks what they start with.
TEST(ClipboardImage, APictureGoesAsItsOwnType) {
    Clipboard clipboard;
    clipboard.add_copier("xclip");
    auto copied = set_clipboard_image("\xff\xd8\xff jpeg", "image/jpeg");
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(clipboard.read(clipboard.copied("xclip")), "\xff\xd8\xff jpeg");
    EXPECT_EQ(clipboard.read(clipboard.calls("xclip")), "-selection clipboard -t image/jpeg -i\n");
}

TEST(ClipboardImage, PastesOnlyAPngOnOffer) {
    struct Case {
        char const* name;
        std::string listing;  // the script answering the listing of types
        // Where nothing may be fetched this is "exit 3": asking for the picture anyway would turn
        // the expected empty result into an error.
        std::string picture;  // the script answering the request for the picture
        // Compared only when `error` is null; a case with an error ends before it.
        std::optional<std::string> expected;
        char const* error;
    };
    for (Case const& each : std::vector<Case>{
             {"a picture among other types", "printf 'text/plain\\nimage/png\\n'", kPngPrintf, kPng, nullptr},
             {"text only", "printf 'text/plain\\nUTF8_STRING\\n'", "exit 3", std::nullopt, nullptr},
             {"an empty clipboard fails the listing", "echo 'Nothing is copied' >&2; exit 1", "exit 3", std::nullopt,
              nullptr},
             {"bytes that are no PNG", "printf 'image/png\\r\\n'", "printf 'GIF89a'", std::nullopt,
              "The clipboard's picture could not be read: it is not a PNG file."},
             {"the owner fails to hand it over", "printf 'image/png\\n'", "exit 4", std::nullopt,
              "The clipboard's picture could not be read: xclip exited with code 4."},
         }) {
        SCOPED_TRACE(each.name);
        Clipboard clipboard;
        // The fourth argument tells the two calls apart: in "-selection clipboard -t TARGETS -o"
        // it is TARGETS, in the fetch it is image/png.
        clipboard.add("xclip", "if [ \"$4\" = TARGETS ]; then " + each.listing + "; else " + each.picture + "; fi");

        auto pasted = clipboard_image();
        if (each.error) {
            ASSERT_FALSE(pasted);
            EXPECT_EQ(pasted.error(), each.error);
            continue;
        }
        ASSERT_TRUE(pasted) << pasted.error();
        EXPECT_EQ(*pasted, each.expected);
    }
}

TEST(ClipboardImage, PastesUnderWaylandWithWlPaste) {
    Clipboard clipboard;
    clipboard.root.env().set("WAYLAND_DISPLAY", "wayland-0");
    clipboard.add("wl-paste", std::string("if [ \"$1\" = --list-types ]; then echo image/png; else ") + kPngPrintf + "; fi");
    // Present so that a wrong choice shows: if xclip were run, its exit code would spoil the paste
    // and its call would be recorded.
    clipboard.add("xclip", "exit 9");

    auto pasted = clipboard_image();
    ASSERT_TRUE(pasted) << pasted.error();
    EXPECT_EQ(*pasted, kPng);
    // Two lines in this order show that the types were listed before the picture was fetched, with
    // one call each.
    EXPECT_EQ(clipboard.read(clipboard.calls("wl-paste")), "--list-types\n--no-newline --type image/png\n");
    EXPECT_EQ(clipboard.read(clipboard.calls("xclip")), "");
}

TEST(ClipboardImage, SaysWhatToInstallWhenNoProgramIsThere) {
    Clipboard clipboard;
    // Even with Wayland announced, xclip is looked for before giving up, so each refusal names
    // both programs.
    clipboard.root.env().set("WAYLAND_DISPLAY", "wayland-0");
    auto copied = set_clipboard_image(kPng);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "Copying a picture needs wl-copy (Wayland) or xclip (X11), and neither is installed.");
    auto pasted = clipboard_image();
    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error(), "Pasting a picture needs wl-paste (Wayland) or xclip (X11), and neither is installed.");
}

TEST(ClipboardImage, AProgramThatFailsWithoutReadingIsReported) {
    // More than a pipe holds, so the write meets a closed pipe rather than a full one.
    Clipboard clipboard;
    clipboard.add("xclip", "exit 1");
    // One mebibyte and 19 bytes, against the 64 KiB a Linux pipe holds by default. The broken pipe
    // has to come back as an error from the write: SIGPIPE's default action would end the test
    // process.
    std::string large = kPng + std::string(1 << 20, 'x');
    auto copied = set_clipboard_image(large);
    ASSERT_FALSE(copied);
    // Both the write and the program fail here, and the exit status is the one reported.
    EXPECT_EQ(copied.error(), "The picture could not be copied: xclip exited with code 1.");
}

}  // namespace
}  // namespace varneth::ui::window
