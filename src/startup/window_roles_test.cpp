// The window's libraries load only in the roles that open a window, and the keychain's,
// the archive reader's and the HTTP client's only on their first call: a terminal
// command that fetches nothing maps none of them, and a window library the loader
// cannot take is named in one sentence while the terminal commands go on working.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/process.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth {
namespace {

using testing::TempRoot;

base::CapturedRun run_launcher(std::vector<std::string> args) {
    return base::run_capture({.program = testing::built_program("varneth-launcher"), .args = std::move(args)}).value();
}

// Names that only the window's libraries carry (SDL, EGL, OpenGL ES, FreeType and
// HarfBuzz), those the keychain loads (libsecret and GLib, GObject and GIO under it),
// those the archive reader loads (libarchive and libxml2 under it) and those the HTTP
// client loads (libcurl, and the TLS and Kerberos libraries under it).
constexpr char const* k_late_libraries[] = {"libSDL2",     "libEGL",         "libGLES",    "libGL.",
                                            "libfreetype", "libharfbuzz",    "libsecret",  "libglib-2.0",
                                            "libgobject-2.0", "libgio-2.0", "libarchive", "libxml2",
                                            "libicuuc",       "libspirv-cross", "libmd4c",
                                            "libstb",         "libwebp",        "libcurl",
                                            "libssl",         "libgnutls",      "libkrb5"};

TEST(WindowRoles, TerminalCommandsMapNoWindowKeychainOrArchiveLibrary) {
    TempRoot root;
    // The loader reports every library it maps.
    root.env().set("LD_DEBUG", "libs");
    for (auto const& args : {std::vector<std::string>{"--version"}, std::vector<std::string>{"--help"},
                             std::vector<std::string>{"instance", "list", "--json"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        auto run = run_launcher(args);
        EXPECT_EQ(run.status.code, 0) << run.stderr_text;
        ASSERT_NE(run.stderr_text.find("libc.so.6"), std::string::npos) << "the loader reported nothing";
        for (auto const* library : k_late_libraries) {
            EXPECT_EQ(run.stderr_text.find(library), std::string::npos) << library;
        }
    }
    // The same report shows the window role taking them, even where it cannot open.
    root.env().unset("DISPLAY");
    root.env().unset("WAYLAND_DISPLAY");
    root.env().set("SDL_VIDEODRIVER", "x11");
    auto window = run_launcher({});
    EXPECT_EQ(window.status.code, 1);
    EXPECT_NE(window.stderr_text.find("libSDL2"), std::string::npos);
    EXPECT_NE(window.stderr_text.find("window: The window could not open: "), std::string::npos);
}

// The window's object is written once to the user's cache folder and loaded from there
// by later starts; a file found damaged there is never loaded but written anew.
TEST(WindowRoles, TheWindowObjectIsKeptInTheCacheFolderAndADamagedCopyReplaced) {
    TempRoot root;
    root.env().unset("DISPLAY");
    root.env().unset("WAYLAND_DISPLAY");
    root.env().set("SDL_VIDEODRIVER", "x11");
    auto const folder = root.path() / "home/.cache/varneth-launcher";
    auto start = [] {
        auto window = run_launcher({});
        EXPECT_EQ(window.status.code, 1);
        // The object was loaded: its window is what could not open.
        EXPECT_NE(window.stderr_text.find("window: The window could not open: "), std::string::npos)
            << window.stderr_text;
    };
    auto kept = [&] {
        std::vector<std::filesystem::path> files;
        for (auto const& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
        return files;
    };
    auto inode = [](std::filesystem::path const& path) {
        struct stat status{};
        return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
    };

    start();
    auto files = kept();
    ASSERT_EQ(files.size(), 1u);
    auto const file = files[0];
    EXPECT_TRUE(file.filename().string().starts_with("libvarneth-window-")) << file;
    auto const bytes = base::read_whole_file(file).value();
    auto const written = inode(file);

    start();
    EXPECT_EQ(kept(), files);
    EXPECT_EQ(inode(file), written);

    // One byte changed in the middle of the object's code.
    auto damaged = bytes;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
    std::filesystem::remove(file);
    root.write(file, damaged);
    ::chmod(file.c_str(), 0500);
    // Compared with the damaged copy's number, not the first one's: that number is free
    // once the first copy is removed, and the system may give it to the next file.
    auto const damaged_copy = inode(file);
    start();
    EXPECT_EQ(kept(), files);
    EXPECT_EQ(base::read_whole_file(file).value(), bytes);
    EXPECT_NE(inode(file), damaged_copy);
}

TEST(WindowRoles, AWindowLibraryTheLoaderCannotTakeIsNamed) {
    TempRoot root;
    // An empty file where the loader looks first stands for a broken SDL.
    auto broken = root.write("libraries/libSDL2-2.0.so.0", "");
    root.env().set("LD_LIBRARY_PATH", broken.parent_path().string());
    std::string const sentence = "the launcher window needs " + broken.string() + ": file too short\n";

    auto window = run_launcher({});
    EXPECT_EQ(window.status.code, 1);
    EXPECT_EQ(window.stdout_text, "");
    EXPECT_EQ(window.stderr_text, sentence);

    // The data move goes on without its window (here to the refusal the data roots set
    // by the environment give), and starts the launcher again as asked, which tells the
    // same sentence.
    auto move = run_launcher({"--relocate-data", (root.path() / "moved").string(), "--restart"});
    EXPECT_EQ(move.status.code, 1);
    EXPECT_EQ(move.stderr_text.rfind(
                  sentence + "Data was not relocated: Unset VARNETH_LAUNCHER_HOME and VARNETH_HOME before moving data\n", 0),
              0u)
        << move.stderr_text;

    // A broken HTTP library stops only what fetches, in a sentence that names it.
    auto curl = root.write("libraries/libcurl.so.4", "");
    auto search = run_launcher({"mods", "search", "sodium"});
    EXPECT_EQ(search.status.code, 1);
    EXPECT_NE(search.stderr_text.find("Network access needs " + curl.string() + ": file too short"), std::string::npos)
        << search.stderr_text;

    auto version = run_launcher({"--version"});
    EXPECT_EQ(version.status.code, 0);
    EXPECT_EQ(version.stdout_text, "varneth-launcher 0.2.108\n");
    EXPECT_EQ(version.stderr_text, "");
    auto help = run_launcher({"--help"});
    EXPECT_EQ(help.status.code, 0) << help.stderr_text;
    EXPECT_NE(help.stdout_text.find("varneth-launcher"), std::string::npos);
}

}  // namespace
}  // namespace varneth
