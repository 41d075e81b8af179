/*
 * Runs the module lists against small source trees written into temporary folders and compares
 * whole declarations or whole error messages. The first test covers a mixed tree and then adds one
 * fault at a time to it; the second gives each case a tree of its own; the third checks which
 * native hook files get a line. Expected paths go through `fs::canonical`, as the output does, so
 * a temporary folder behind a symbolic link still matches.
 */
#include "game_discovery/module_lists.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::game_discovery {
namespace {

namespace fs = std::filesystem;

TEST(GameModuleDiscovery, AreasAndMarkers) {
    testing::TempRoot root;
    root.write("game.rs", "");
    // `native_hooks` is a root name without a marker, so it is skipped and `x.rs` must not appear
    // in the result.
    root.write("game/native_hooks/x.rs", "");
    root.write("game/world/.game-area", "");
    auto chunk = root.write("game/world/chunk.rs", "// game-module-visibility: pub(crate)\n");
    auto tests = root.write("game/world/chunk_tests.rs", "");
    auto gated = root.write("game/world/gpu.rs", "// game-module-cfg: feature = \"gpu\"\n// game-module-name: graphics\n");
    // Takes its name from the folder `terrain`, since the file itself is just `mod.rs`.
    auto nested = root.write("game/world/terrain/mod.rs", "// game-module-cfg: always\n");
    std::vector<std::string> roots{"native_hooks", "host", "creatures"};
    auto canonical = [](fs::path const& p) { return fs::canonical(p).string(); };
    auto lines = discover_game_modules(root.path() / "game", roots);
    ASSERT_TRUE(lines) << lines.error();
    // The order follows the file and folder names, so `graphics` stands where `gpu` sorts. Modules
    // without a visibility marker keep the space before `mod`.
    EXPECT_EQ(*lines, (std::vector<std::string>{
                          "#[path = \"" + canonical(chunk) + "\"]\npub(crate) mod chunk;\n",
                          "#[cfg(test)]\n#[path = \"" + canonical(tests) + "\"]\n mod chunk_tests;\n",
                          "#[cfg(feature = \"gpu\")]\n#[path = \"" + canonical(gated) + "\"]\n mod graphics;\n",
                          "#[path = \"" + canonical(nested) + "\"]\n mod terrain;\n",
                      }));

    struct Case {
        char const* file;
        char const* text;
        std::string error;
    };
    std::vector<Case> const cases = {
        {"game/loose.rs", "", (root.path() / "game/loose.rs").string() + ": put game module roots in an area folder"},
        {"game/stray/x.rs", "", (root.path() / "game/stray").string() + ": missing .game-area marker"},
        {"game/world/bad.rs", "// game-module-visibility: pub(super)\n",
         (root.path() / "game/world/bad.rs").string() + ": invalid game module visibility"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        auto written = root.write(c.file, c.text);
        auto refused = discover_game_modules(root.path() / "game", roots);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.error);
        // The tree is shared by all cases, so each fault must go before the next case, or it could
        // be reported in place of the expected one. The folder goes too if it is now empty:
        // `stray` without a marker would be refused again, while `world` still holds its files.
        fs::remove(written);
        if (fs::is_empty(written.parent_path())) {
            fs::remove(written.parent_path());
        }
    }
    // The second `chunk.rs` is in another area, which shows that names must differ across the
    // whole folder and not just within one area.
    root.write("game/other/.game-area", "");
    root.write("game/other/chunk.rs", "");
    EXPECT_EQ(discover_game_modules(root.path() / "game", roots).error(), "duplicate game module chunk");
    // A folder that cannot be listed is reported with the system's message and its number.
    EXPECT_EQ(discover_game_modules(root.path() / "absent", roots).error(),
              (root.path() / "absent").string() + ": No such file or directory (os error 2)");
}

TEST(GameModuleDiscovery, MarkerEdges) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;  // below the game folder
        std::string outcome;  // the lines joined, or the error with "{game}" for the folder
    };
    std::vector<Case> const cases{
        // A root name holding the marker is an area.
        {{{"host/.game-area", ""}, {"host/draw.rs", "// game-module-visibility: pub\n"}}, "pub mod draw;"},
        {{{"w/.game-area", ""}, {"w/blocks.rs", ""}, {"w/blocks/mod.rs", ""}}, "duplicate game module blocks"},
        {{{"w/.game-area", ""}, {"v/.game-area", ""}, {"w/blocks.rs", ""}, {"v/blocks.rs", ""}},
         "duplicate game module blocks"},
        // Declared names may meet; only the candidates' names must differ.
        {{{"w/.game-area", ""},
          {"w/a.rs", "// game-module-name: same\n"},
          {"w/b.rs", "// game-module-name: same\n"}},
         " mod same;| mod same;"},
        {{{"w/.game-area", ""}, {"w/worldgen_tests.rs", "// game-module-cfg: always\r\n"}}, " mod worldgen_tests;"},
        {{{"w/.game-area", ""}, {"w/a.rs", "// game-module-visibility: pub \n"}},
         "{game}/w/a.rs: invalid game module visibility"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.outcome);
        // A new root for each case, so files of one tree can't turn into duplicates or stray
        // folders in another.
        testing::TempRoot root;
        for (auto const& [file, text] : c.files) {
            root.write("game/" + file, text);
        }
        auto lines = discover_game_modules(root.path() / "game", {"native_hooks", "host", "creatures"});
        std::string outcome;
        if (lines) {
            // The cut is made after the first `]` that ends a line. With a condition in front,
            // that would be the `cfg` line, and the path attribute would stay in the outcome and
            // spoil the match. The `worldgen_tests` case therefore also shows that `always` with a
            // CRLF line end adds no `#[cfg(test)]`.
            for (auto const& line : *lines) {
                // Only the declaration's own line: the path attribute names a temporary folder.
                std::string declaration = line.substr(line.find("]\n") + 2);
                outcome += (outcome.empty() ? "" : "|") + declaration.substr(0, declaration.size() - 1);
            }
        } else {
            outcome = lines.error();
            // Replaces the temporary folder's path, which the table can't know in advance.
            // Messages without a path, such as the duplicate ones, stay as they are.
            if (auto at = outcome.find((root.path() / "game").string()); at != std::string::npos) {
                outcome.replace(at, (root.path() / "game").string().size(), "{game}");
            }
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

TEST(GameModuleDiscovery, NativeHooksLeaveOutTheirSharedFiles) {
    testing::TempRoot root;
    std::string const hooks = "crates/varneth-client/src/game/native_hooks/";
    // Three of the four files must give no line: `fire.rs` is dropped while listing, `shared.rs`
    // and `mod.rs` while the lines are built.
    for (auto const* name : {"fire.rs", "shared.rs", "mod.rs", "a.rs"}) {
        root.write(hooks + name, "");
    }
    auto text = native_hook_module_lines(root.path());
    ASSERT_TRUE(text) << text.error();
    // Unlike the area modules, a native hook has its attribute and its declaration on one line.
    EXPECT_EQ(*text, "#[path = \"" + fs::canonical(root.path() / (hooks + "a.rs")).string() + "\"] mod a;\n");
}

}  // namespace
}  // namespace varneth::game_discovery
