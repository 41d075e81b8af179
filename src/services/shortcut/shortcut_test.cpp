#include "services/shortcut/shortcut.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::shortcut {
namespace {

using testing::TempRoot;

std::string read(fs::path const& path) { return base::read_whole_file(path).value(); }

TEST(Shortcut, FileNamesAndIdentifiers) {
    struct Case {
        std::string name;
        std::string file;
    };
    // In ". ." the dots go after the white space was trimmed, so the space between them remains.
    // C2 85 is one control character in two bytes and gives one "-".
    for (auto const& [name, file] : std::vector<Case>{
             {"Sky Isles", "Sky Isles (Varneth).desktop"},
             {"...", "Instance (Varneth).desktop"},
             {"  ..  ", "Instance (Varneth).desktop"},
             {". .", "  (Varneth).desktop"},
             {"a/b: c?", "a-b- c- (Varneth).desktop"},
             {"tab\there\xC2\x85", "tab-here- (Varneth).desktop"},
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shortcut_file_name(name, Platform::Linux), file);
    }
    EXPECT_EQ(safe_instance_id("my world"), "my-world");
    EXPECT_EQ(safe_instance_id("\xC3\xA9" "1"), "-1");
    EXPECT_EQ(shell_quote("a-b_c./:=1"), "a-b_c./:=1");
    EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
    EXPECT_EQ(shell_quote(""), "''");
}

// A desktop reads an Exec argument by undoing the string escapes, then the quoting; the
// identifier must come back whole, as one argument, with no field code left in it.
TEST(Shortcut, ExecQuotingKeepsEachArgumentWhole) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    // One backslash in the text becomes four in the entry, which the C++ literal has to spell as
    // eight.
    for (auto const& [text, quoted] : std::vector<Case>{
             {"/opt/varneth", "\"/opt/varneth\""},
             {"a b\" --evil", "\"a b\\\\\" --evil\""},
             {"$(rm -rf ~)`x`", "\"\\\\$(rm -rf ~)\\\\`x\\\\`\""},
             {"back\\slash", "\"back\\\\\\\\slash\""},
             {"%f %u", "\"%%f %%u\""},
             {"two\nlines", "\"two\\nlines\""},
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(desktop_exec_quote(text), quoted);
    }
}

TEST(Shortcut, DesktopEntryText) {
    EXPECT_EQ(desktop_entry_text("/opt/v l", "sky", "Sky\nIsles"),
              "[Desktop Entry]\nType=Application\nName=Sky Isles\nComment=Play Sky Isles in Varneth\n"
              "Exec=\"/opt/v l\" play --instance \"sky\"\nTryExec=/opt/v l\nIcon=varneth\nTerminal=false\n"
              "Categories=Game;\nStartupWMClass=varneth\nX-Varneth-Instance=sky\n");
}

TEST(Shortcut, WriteFindRenameAndRefuseForeignFiles) {
    TempRoot root;
    auto desktop = root.path() / "Desktop";
    auto apps = root.path() / "apps";
    std::vector<fs::path> trashed;
    // Removes the file as the real trash would, so later lookups no longer find it, and records
    // the path so the test can tell which files were moved.
    auto trash = [&](fs::path const& path) -> Result<void> {
        trashed.push_back(path);
        fs::remove(path);
        return {};
    };
    auto first = write_instance_shortcut(desktop, apps, "/bin/v", "sky", "Sky", trash).value();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], desktop / "Sky (Varneth).desktop");
    EXPECT_EQ(first[1], apps / "varneth-instance-sky.desktop");
    struct stat info {};
    ASSERT_EQ(::stat(first[0].c_str(), &info), 0);
    // The desktop copy has its mode set outright, so all nine bits can be compared. For the
    // applications copy just the absence of execute bits is checked.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat(first[1].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0111, 0u);
    EXPECT_FALSE(fs::exists(desktop / "Sky (Varneth).varneth-tmp"));

    // Writing again overwrites its own files; a new name trashes the old shortcut.
    EXPECT_TRUE(write_instance_shortcut(desktop, apps, "/bin/v", "sky", "Sky", trash));
    EXPECT_TRUE(trashed.empty());
    auto renamed = write_instance_shortcut(desktop, apps, "/bin/v", "sky", "Sky 2", trash).value();
    // Only the desktop file is trashed: the applications entry is named after the identifier, so
    // the new name overwrites it in place.
    EXPECT_EQ(trashed, std::vector<fs::path>{desktop / "Sky (Varneth).desktop"});
    // The lookup is sorted while the writer returns the desktop file first; they agree here
    // because "Desktop" sorts before "apps".
    EXPECT_EQ(find_instance_shortcuts(desktop, apps, "sky"), renamed);
    EXPECT_TRUE(find_instance_shortcuts(desktop, apps, "sk").empty());

    // CRLF line ends must not hide the identifier from the line comparison.
    ASSERT_TRUE(base::write_file_atomic(desktop / "Other (Varneth).desktop", "[Desktop Entry]\r\nX-Varneth-Instance=other\r\n"));
    EXPECT_EQ(find_instance_shortcuts(desktop, std::nullopt, "other"),
              std::vector<fs::path>{desktop / "Other (Varneth).desktop"});
    ASSERT_TRUE(base::write_file_atomic(desktop / "Mine (Varneth).desktop", "[Desktop Entry]\n"));
    auto foreign = write_instance_shortcut(desktop, std::nullopt, "/bin/v", "sky", "Mine", trash);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error(), "Mine (Varneth).desktop is already on the desktop, and isn't this instance's shortcut.");
    EXPECT_EQ(read(desktop / "Mine (Varneth).desktop"), "[Desktop Entry]\n");

    auto only_desktop = write_instance_shortcut(desktop, std::nullopt, "/bin/v", "lone", "Lone", trash).value();
    EXPECT_EQ(only_desktop, std::vector<fs::path>{desktop / "Lone (Varneth).desktop"});
}

TEST(Shortcut, RecognisesBundlesAndLinks) {
    TempRoot root;
    auto bundle = root.path() / "Sky (Varneth).app";
    // Nothing exists at this path yet, and a missing plist counts as no match, not as an error.
    EXPECT_FALSE(is_instance_shortcut(bundle, "a&b"));
    ASSERT_TRUE(base::create_folders(bundle / "Contents"));
    ASSERT_TRUE(base::write_file_atomic(bundle / "Contents" / "Info.plist",
                                        "<dict>\n\t<key>VarnethInstance</key>\n\t<string>a&amp;b</string>\n</dict>\n"));
    EXPECT_TRUE(is_instance_shortcut(bundle, "a&b"));
    EXPECT_FALSE(is_instance_shortcut(bundle, "a"));
    // The explicit length keeps the zero bytes, at which a plain literal would end. Recognition is
    // a byte search, so a few header bytes and the arguments are enough; an ASCII character
    // becomes UTF-16 by adding a zero byte.
    std::string link("\x4C\0\0\0", 4);
    for (char c : std::string("play --instance \"q\\\"x\"")) link += std::string{c, '\0'};
    ASSERT_TRUE(base::write_file_atomic(root.path() / "Q.lnk", link));
    EXPECT_TRUE(is_instance_shortcut(root.path() / "Q.lnk", "q\"x"));
    EXPECT_FALSE(is_instance_shortcut(root.path() / "Q.lnk", "q"));
}

TEST(Shortcut, InstallAndRemoveThroughTheEnvironment) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_DESKTOP", (root.path() / "desk").string());
    root.env().set("VARNETH_LAUNCHER_DESKTOP_EXEC", "/usr/bin/my launcher");
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    // A folder that doesn't exist keeps `gio` from being found, so this also shows that installing
    // succeeds without the trusted mark.
    root.env().set("PATH", (root.path() / "nothing").string());
    auto made = install_desktop_entry("/ignored", "w", "World").value();
    ASSERT_EQ(made.size(), 2u);
    // The override from the environment wins over the "/ignored" that was passed in.
    EXPECT_NE(read(made[0]).find("Exec=\"/usr/bin/my launcher\" play --instance \"w\"\n"), std::string::npos);
    // Installing returns the desktop file first, while the lookups below return sorted paths.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(instance_shortcuts("w"), made);
    EXPECT_EQ(remove_instance_shortcuts("w").value(), made);
    EXPECT_TRUE(instance_shortcuts("w").empty());
    EXPECT_TRUE(fs::exists(root.path() / "trash" / "World (Varneth).desktop"));
}

}  // namespace
}  // namespace varneth::shortcut
