// The macOS bundle and the Windows shell link of an instance shortcut.
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "base/process.hpp"
#include "services/shortcut/shortcut.hpp"
#include "support/temp_root.hpp"

namespace varneth::shortcut {
namespace {

using testing::TempRoot;

// Stands in for the trash step and fails if it is called, so a write that tries to throw something
// away shows up as an error.
Result<void> no_trash(fs::path const&) {
    return fail("nothing should go to the trash");
}

TEST(ShortcutFormats, AppBundleFiles) {
    // Path, id and name each hold characters that are special somewhere: the apostrophe in the
    // shell, the angle brackets and ampersand in XML, the line break in a script comment.
    auto files = app_bundle_files("/Applications/Varneth it's.app/varneth", "a<b>\"c", "Sky & Sea\nTwo");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].path, "Contents/Info.plist");
    // In the identifier each special character of the id becomes a hyphen, so a<b>"c turns into
    // a-b--c. The exact id is kept in VarnethInstance with XML escapes.
    EXPECT_EQ(files[0].bytes,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n<dict>\n"
              "\t<key>CFBundleExecutable</key>\n\t<string>play</string>\n"
              "\t<key>CFBundleIdentifier</key>\n\t<string>dev.varneth.launcher.instance.a-b--c</string>\n"
              "\t<key>CFBundleName</key>\n\t<string>Sky &amp; Sea\nTwo</string>\n"
              "\t<key>CFBundleIconFile</key>\n\t<string>varneth</string>\n"
              "\t<key>CFBundlePackageType</key>\n\t<string>APPL</string>\n"
              "\t<key>LSUIElement</key>\n\t<true/>\n"
              "\t<key>VarnethInstance</key>\n\t<string>a&lt;b&gt;&quot;c</string>\n"
              "</dict>\n</plist>\n");
    EXPECT_FALSE(files[0].executable);
    EXPECT_EQ(files[1].path, "Contents/MacOS/play");
    // The line break in the name becomes a space, since otherwise "Two" would leave the comment
    // and run as a command. An apostrophe inside single quotes is written by closing the quotes,
    // adding an escaped one and opening them again.
    EXPECT_EQ(files[1].bytes, "#!/bin/sh\n# Plays the Varneth instance Sky & Sea Two.\n"
                              "exec '/Applications/Varneth it'\\''s.app/varneth' play --instance 'a<b>\"c'\n");
    EXPECT_TRUE(files[1].executable);
    auto const& icns = files[2].bytes;
    ASSERT_GT(icns.size(), 8u);
    EXPECT_EQ(icns.substr(0, 4), "icns");
    // Bytes 4 to 7 hold the length of the whole icon file, high byte first, with the 8-byte header
    // included. Each char goes through an unsigned byte first, or values from 0x80 up would spread
    // their sign over the higher bits.
    auto length = (std::uint32_t(std::uint8_t(icns[4])) << 24) | (std::uint32_t(std::uint8_t(icns[5])) << 16) |
                  (std::uint32_t(std::uint8_t(icns[6])) << 8) | std::uint32_t(std::uint8_t(icns[7]));
    EXPECT_EQ(length, icns.size());
}

TEST(ShortcutFormats, BundleAndLinkAreFoundAgain) {
    TempRoot root;
    auto desktop = root.path() / "Desktop";
    auto bundle = write_instance_shortcut(Platform::MacOs, desktop, std::nullopt, "/opt/varneth", "id 1", "Sky", no_trash);
    ASSERT_TRUE(bundle.has_value()) << bundle.error();
    EXPECT_EQ(bundle->front(), desktop / "Sky (Varneth).app");
    EXPECT_TRUE(is_instance_shortcut(bundle->front(), "id 1"));
    // The bundle is still the same file under the same name, so it must be the stored id that
    // decides.
    EXPECT_FALSE(is_instance_shortcut(bundle->front(), "id 2"));

    TempRoot other;
    // The quotes in the id have to survive the quoting of the link's arguments for the link to be
    // recognised again.
    auto link = write_instance_shortcut(Platform::Windows, other.path(), std::nullopt,
                                        "C:\\Games\\Varneth\\varneth-launcher.exe", "id \"1\"", "Sky", no_trash);
    ASSERT_TRUE(link.has_value()) << link.error();
    EXPECT_EQ(link->front(), other.path() / "Sky (Varneth).lnk");
    EXPECT_TRUE(is_instance_shortcut(link->front(), "id \"1\""));
    EXPECT_EQ(find_instance_shortcuts(other.path(), std::nullopt, "id \"1\""), *link);
}

// lnkinfo (liblnk) reads the link as Windows would.
TEST(ShortcutFormats, LinkReadsBackWithLnkinfo) {
    // Depends on a program outside the build, so a machine without it skips the test instead of
    // failing.
    if (!base::find_program("lnkinfo")) {
        GTEST_SKIP() << "lnkinfo is not installed";
    }
    TempRoot root;
    // The letter outside ASCII in the path checks that the link's text encoding is one another
    // reader understands.
    auto file = root.write("Sky (Varneth).lnk",
                           shell_link_bytes("C:\\Games\\Värneth\\varneth-launcher.exe", shell_link_arguments("my id"),
                                            "Play Sky in Varneth"));
    auto run = base::run_capture({.program = "lnkinfo", .args = {file.string()}});
    ASSERT_TRUE(run.has_value()) << run.error();
    // A run that started but ended badly still has a value, so its exit status is checked
    // separately.
    EXPECT_TRUE(run->status.succeeded()) << run->stdout_text << run->stderr_text;
    for (auto wanted : {"Play Sky in Varneth", "C:\\Games\\Värneth", "play --instance \"my id\"",
                        "C:\\Games\\Värneth\\varneth-launcher.exe"}) {
        SCOPED_TRACE(wanted);
        EXPECT_NE(run->stdout_text.find(wanted), std::string::npos) << run->stdout_text;
    }
}

}  // namespace
}  // namespace varneth::shortcut
