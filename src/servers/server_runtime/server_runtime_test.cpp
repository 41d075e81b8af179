// Staging the dedicated-server runtime from an installed version's folder.
#include "servers/server_runtime/server_runtime.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::server_runtime {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

// Puts the version name into the server and facts texts, so a later check can tell which source a
// copied file came from. The `.installed`, `Varneth.app` and `.local` entries are there because
// the release copy has to pass over them.
fs::path installed_version(TempRoot& root, std::string const& name) {
    auto folder = root.path() / "versions" / name;
    root.write("versions/" + name + "/varneth-server", "server " + name);
    root.write("versions/" + name + "/assets/readme.txt", "readme");
    root.write("versions/" + name + "/.installed", "");
    root.write("versions/" + name + "/Varneth.app/Contents/x", "mac");
    root.write("versions/" + name + "/.local/varneth-client/26.3/facts.json", "facts " + name);
    return folder;
}

// A file that cannot be read yields a text no check expects, so the comparison fails with a
// readable message.
std::string read(fs::path const& path) {
    return base::read_whole_file(path).value_or("<missing>");
}

// The steps build on one another: each call works on the runtime folder the earlier ones left, so
// their order matters.
TEST(ServerRuntime, FirstStagingThenOnlyGameFiles) {
    TempRoot root;
    auto runtime = root.path() / "server-runtime";
    auto source = installed_version(root, "0.5.0");
    root.write("outside.txt", "private");
    // One link leads out of the source and must be skipped; the other stays inside and must arrive
    // as a plain file.
    fs::create_symlink(root.path() / "outside.txt", source / "leak.txt");
    fs::create_symlink("assets/readme.txt", source / "readme-link.txt");

    auto staged = install_server_programs(runtime, source, "0.5.0", "26.3", source);
    ASSERT_TRUE(staged.has_value()) << staged.error();
    auto release = runtime / "releases" / "0.5.0";
    EXPECT_EQ(read(release / "varneth-server"), "server 0.5.0");
    EXPECT_EQ(read(release / "readme-link.txt"), "readme");
    EXPECT_FALSE(fs::is_symlink(release / "readme-link.txt"));
    // symlink_status looks at the entry itself, so even a dangling link would count as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(release / "leak.txt")));
    EXPECT_FALSE(fs::exists(release / "Varneth.app"));
    EXPECT_EQ(fs::read_symlink(release / ".local" / "varneth-client"), runtime / "game-files" / "varneth-client");
    EXPECT_EQ(fs::read_symlink(runtime / "current"), release);
    // The source's marker is not copied; this one comes from ensure_installed_marker.
    EXPECT_EQ(fs::file_size(release / ".installed"), 0u);
    EXPECT_EQ(read(runtime / "game-files/varneth-client/26.3/facts.json"), "facts 0.5.0");

    // A second staging copies nothing of the release, only the game files.
    root.write("versions/0.5.0/varneth-server", "changed");
    root.write("versions/0.5.0/.local/varneth-client/26.3/facts.json", "new facts");
    ASSERT_TRUE(install_server_programs(runtime, source, "0.5.0", "26.3", source).has_value());
    EXPECT_EQ(read(release / "varneth-server"), "server 0.5.0");
    EXPECT_EQ(read(runtime / "game-files/varneth-client/26.3/facts.json"), "new facts");
    // The side names of 26.3 drop the `.3`, and neither folder may remain after a successful
    // refresh.
    EXPECT_FALSE(fs::exists(runtime / "game-files/varneth-client/26.copying"));
    EXPECT_FALSE(fs::exists(runtime / "game-files/varneth-client/26.old"));

    // Another version leaves `current` and the releases alone.
    auto other = installed_version(root, "0.6.0");
    // The game files are still refreshed from 0.6.0 here, which is why the check further down
    // expects `facts 0.6.0`.
    ASSERT_TRUE(install_server_programs(runtime, other, "0.6.0", "26.3", other).has_value());
    EXPECT_EQ(fs::read_symlink(runtime / "current"), release);
    EXPECT_FALSE(fs::exists(runtime / "releases" / "0.6.0"));

    // Missing game files fail and leave the staged ones in place.
    auto missing = install_server_programs(runtime, other, "0.6.0", "27.1", other);
    // The source has no 27.1 folder, so the copy into staging fails before any rename.
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().starts_with("copying the game files: ")) << missing.error();
    EXPECT_EQ(read(runtime / "game-files/varneth-client/26.3/facts.json"), "facts 0.6.0");

    // The version name is valid in these calls, so it is the game version that check_plain_name
    // refuses, before any path is built from it.
    for (auto name : {"..", ".", "a/b", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(install_server_programs(runtime, other, "0.6.0", name, other).has_value());
    }
}

TEST(ServerRuntime, StagingNames) {
    struct Case {
        std::string_view name, extension, expected;
    };
    // The cases cover several dots, one dot, no dot, and a leading dot, which does not start an
    // extension. The first two show that neighbouring versions get the same side name.
    for (auto const& c : {Case{"1.21.4", "copying", "1.21.copying"}, Case{"1.21.5", "copying", "1.21.copying"},
                          Case{"1.21.4", "old", "1.21.old"}, Case{"26.3", "copying", "26.copying"},
                          Case{"26", "copying", "26.copying"}, Case{".hidden", "old", ".hidden.old"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sibling_name(c.name, c.extension), c.expected);
    }
}

// Takes the marker through four starting states in turn: missing, a file with content, a link, and
// a folder.
TEST(ServerRuntime, InstalledMarkerIsMadeEmptyAndRegular) {
    TempRoot root;
    auto folder = root.path() / "release";
    fs::create_directories(folder);
    ASSERT_TRUE(ensure_installed_marker(folder).has_value());
    EXPECT_EQ(fs::file_size(folder / ".installed"), 0u);
    root.write("release/.installed", "junk");
    ASSERT_TRUE(ensure_installed_marker(folder).has_value());
    EXPECT_EQ(fs::file_size(folder / ".installed"), 0u);
    // The name must be free before create_symlink can use it.
    fs::remove(folder / ".installed");
    auto target = root.write("target.txt", "keep");
    fs::create_symlink(target, folder / ".installed");
    ASSERT_TRUE(ensure_installed_marker(folder).has_value());
    EXPECT_FALSE(fs::is_symlink(folder / ".installed"));
    // The target keeping its text shows that the link was replaced and not written through.
    EXPECT_EQ(read(target), "keep");
    fs::remove(folder / ".installed");
    fs::create_directory(folder / ".installed");
    // A folder is refused, not removed, so the call fails with the full path in its text.
    EXPECT_EQ(ensure_installed_marker(folder).error(), (folder / ".installed").string() + " is not a regular file");
}

}  // namespace
}  // namespace varneth::server_runtime
