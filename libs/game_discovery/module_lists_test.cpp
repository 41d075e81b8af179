#include "game_discovery/module_lists.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::game_discovery {
namespace {

namespace fs = std::filesystem;

TEST(GameModuleDiscovery, AreasAndMarkers) {
    testing::TempRoot root;
    root.write("game.rs", "");
    root.write("game/native_hooks/x.rs", "");
    root.write("game/world/.game-area", "");
    auto chunk = root.write("game/world/chunk.rs", "// game-module-visibility: pub(crate)\n");
    auto tests = root.write("game/world/chunk_tests.rs", "");
    auto gated = root.write("game/world/gpu.rs", "// game-module-cfg: feature = \"gpu\"\n// game-module-name: graphics\n");
    auto nested = root.write("game/world/terrain/mod.rs", "// game-module-cfg: always\n");
    std::vector<std::string> roots{"native_hooks", "host", "creatures"};
    auto canonical = [](fs::path const& p) { return fs::canonical(p).string(); };
    auto lines = discover_game_modules(root.path() / "game", roots);
    ASSERT_TRUE(lines) << lines.error();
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
        fs::remove(written);
        if (fs::is_empty(written.parent_path())) {
            fs::remove(written.parent_path());
        }
    }
    root.write("game/other/.game-area", "");
    root.write("game/other/chunk.rs", "");
    EXPECT_EQ(discover_game_modules(root.path() / "game", roots).error(), "duplicate game module chunk");
}

}  // namespace
}  // namespace varneth::game_discovery
