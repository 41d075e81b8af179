// The launcher's menu entry: its files, the stale check and the quoting of odd paths.
#include "services/shortcut/menu_entry.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::shortcut {
namespace {

using testing::TempRoot;

// Eleven files are the two desktop entries plus nine icons.
TEST(MenuEntry, WritesElevenFilesOnceAndRemovesThem) {
    TempRoot root;
    auto data = root.path() / "data";
    auto first = write_menu_files(data, "/opt/varneth/varneth-launcher");
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_TRUE(*first);
    // The same folder and program give the same bytes, so the second call must report that nothing
    // changed.
    EXPECT_FALSE(write_menu_files(data, "/opt/varneth/varneth-launcher").value());
    auto entry = base::read_whole_file(data / "applications/varneth-launcher.desktop").value();
    // Exec is quoted even for a path without odd characters, while TryExec holds it bare.
    EXPECT_NE(entry.find("\nExec=\"/opt/varneth/varneth-launcher\"\nTryExec=/opt/varneth/varneth-launcher\n"),
              std::string::npos)
        << entry;
    EXPECT_EQ(base::read_whole_file(data / "applications/varneth.desktop").value().size(), 205u);
    for (auto label : k_menu_icon_sizes) {
        SCOPED_TRACE(label);
        auto name = label == "scalable" ? "varneth.svg" : "varneth.png";
        auto icon = base::read_whole_file(data / "icons/hicolor" / std::string(label) / "apps" / name).value();
        // PNG data starts with the byte 0x89 and the letters PNG, which tells it from the SVG text
        // without decoding an image.
        EXPECT_TRUE(icon.starts_with(label == "scalable" ? "<svg" : "\x89PNG")) << icon.substr(0, 8);
    }
    ASSERT_TRUE(remove_menu_files(data).has_value());
    EXPECT_FALSE(std::filesystem::exists(data / "applications/varneth-launcher.desktop"));
    // Removing again with nothing left must still succeed.
    EXPECT_TRUE(remove_menu_files(data).has_value());
}

TEST(MenuEntry, OddProgramPathsReadBackAsOneArgument) {
    TempRoot root;
    // Mixes what each layer has to escape: a dollar sign, a field code, quotes, a line break that
    // could start a new key, and a backslash at the end.
    std::string odd = "/opt/my $HOME %u \"x\"\nnext=1\\";
    auto files = launcher_menu_files(root.path(), odd).value();
    auto const& text = files.front().bytes;
    // Two layers of escaping add up. The quoting puts one backslash before the dollar sign and the
    // string escapes double it; the final backslash is doubled twice and ends up as four.
    EXPECT_NE(text.find("Exec=\"/opt/my \\\\$HOME %%u \\\\\"x\\\\\"\\nnext=1\\\\\\\\\"\n"), std::string::npos) << text;
    EXPECT_EQ(menu_entry_program(text), odd);
    // Without TryExec the Exec argument reads back the same.
    auto without_try = text;
    // Cuts the whole TryExec line with its line break, so the reader has to fall back to Exec.
    without_try.erase(without_try.find("TryExec="), without_try.find('\n', without_try.find("TryExec=")) -
                                                         without_try.find("TryExec=") + 1);
    EXPECT_EQ(menu_entry_program(without_try), odd);

    for (auto refused : {"/opt/a\tb", "/opt/a\x1b[31m", "/opt/a\rb"}) {
        SCOPED_TRACE(refused);
        auto plan = launcher_menu_files(root.path(), refused);
        ASSERT_FALSE(plan.has_value());
        EXPECT_NE(plan.error().find("holds a control character"), std::string::npos);
    }
}

TEST(MenuEntry, StaleWhenItsProgramIsGone) {
    TempRoot root;
    auto data = root.path() / "data";
    auto entry = data / "applications/varneth-launcher.desktop";
    // An empty file is enough, since the stale check asks for a regular file and not for its
    // contents.
    auto program = root.write("bin/varneth-launcher", "");
    std::string path_value = (root.path() / "bin").string();
    struct Case {
        std::string text;
        std::optional<std::string> path;
        bool stale;
    };
    // The second case shows that TryExec decides alone: its program is missing, so the entry is
    // stale although the Exec name would be found on the path. A bare name without a path list, a
    // key in another group and an entry without any program are stale as well.
    for (auto const& c : std::vector<Case>{
             {"[Desktop Entry]\nExec=\"" + program.string() + "\"\n", path_value, false},
             {"[Desktop Entry]\nTryExec=" + program.string() + "x\nExec=varneth-launcher\n", path_value, true},
             {"[Desktop Entry]\nExec=varneth-launcher --flag\n", path_value, false},
             {"[Desktop Entry]\nExec=varneth-launcher\n", std::nullopt, true},
             {"[Other]\nExec=varneth-launcher\n", path_value, true},
             {"[Desktop Entry]\nName=Varneth\n", path_value, true},
         }) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(base::create_folders(entry.parent_path()).has_value());
        ASSERT_TRUE(base::write_file_atomic(entry, c.text).has_value());
        EXPECT_EQ(menu_entry_is_stale(data, c.path), c.stale);
    }
    // No entry was ever written under this folder, and a missing entry counts as stale.
    EXPECT_TRUE(menu_entry_is_stale(root.path() / "none", path_value));
}

}  // namespace
}  // namespace varneth::shortcut
