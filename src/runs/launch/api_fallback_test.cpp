// The graphicsApi rewrite that keeps every other byte, and the switch that never
// overrides the player's own choice.
#include "runs/launch/api_fallback.hpp"
#include "runs/launch/graphics_api_record.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::launch {
namespace {

namespace fs = std::filesystem;

// The cases fix the edges of the match: the key is case-sensitive, a leading "# " makes it another
// key, and repeated keys all change. The CRLF case and the ones without a final line feed show
// that line ends are neither converted nor added.
TEST(ApiFallback, RewriteKeepsTheRest) {
    struct Case {
        std::string text;
        std::string result;
    };
    for (auto const& each : std::vector<Case>{
             {"graphicsApi:dx12\r\nvsync:on\n", "graphicsApi:auto\r\nvsync:on\n"},
             {"  graphicsApi  : dx12 # x", "  graphicsApi  :auto"},
             {"graphicsApi:a\ngraphicsApi:b", "graphicsApi:auto\ngraphicsApi:auto"},
             {"GraphicsApi:dx12\n# graphicsApi:dx12\n", "GraphicsApi:dx12\n# graphicsApi:dx12\n"},
             {"vsync:on", "vsync:on"},
             {"", ""}}) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(rewrite_graphics_api(each.text, "auto"), each.result);
    }
}

TEST(ApiFallback, SwitchRespectsThePlayersChoice) {
    testing::TempRoot temp;
    auto failed = temp.path() / "instance";
    auto game = temp.path() / "game";
    struct Case {
        std::string name;
        std::string options;
        // Nothing here means the file isn't created at all, as opposed to being empty.
        std::optional<std::string> graphics;
        bool switched;
        std::string written;
    };
    // In the second case the CRLF turns into LF and the last line gains a line feed, since the
    // switch rebuilds the file line by line. The last case shows that a backend other than
    // "opengl" or "vulkan" is no choice.
    for (auto const& each : std::vector<Case>{
             {"missing file", "", std::nullopt, true, "graphicsApi:opengl\n"},
             {"auto among others", "", "vsync:on\r\ngraphicsApi: auto\nno colon", true,
              "vsync:on\ngraphicsApi:opengl\nno colon\n"},
             {"player picked", "", "graphicsApi:vulkan\n", false, "graphicsApi:vulkan\n"},
             {"backend in options", "preferredGraphicsBackend:\"vulkan\"\n", std::nullopt, false, ""},
             {"other backend value", "preferredGraphicsBackend:default\n", std::nullopt, true, "graphicsApi:opengl\n"}}) {
        SCOPED_TRACE(each.name);
        // The cases share both folders. An "opengl" left by an earlier case would count as the
        // player's choice and block the next switch.
        fs::remove_all(failed);
        fs::remove_all(game);
        temp.write("instance/options.txt", each.options);
        if (each.graphics) {
            temp.write("instance/varneth-graphics.txt", *each.graphics);
        }
        EXPECT_EQ(switch_to_graphics_api(failed, game, "opengl", "v1").value(), each.switched);
        auto written = base::read_file_if_exists(failed / "varneth-graphics.txt").value();
        EXPECT_EQ(written.value_or(""), each.written);
        // The game home has no settings of its own, so its file appears exactly when the failed
        // home was switched; a refusal there must leave this folder alone.
        EXPECT_EQ(fs::exists(game / "varneth-graphics.txt"), each.switched);
    }
}

// A switch to DirectX 12 leaves the record the Home notice asks about, in both folders;
// OpenGL leaves none.
TEST(ApiFallback, ASwitchToDirectX12IsRecordedWithItsBuild) {
    testing::TempRoot temp;
    auto failed = temp.path() / "instance";
    auto game = temp.path() / "game";
    // Neither folder exists yet, so this also relies on the switch creating them.
    ASSERT_TRUE(switch_to_graphics_api(failed, game, "dx12", "v0.4.1").value());
    for (auto const& folder : {failed, game}) {
        SCOPED_TRACE(folder.string());
        auto notice = pending_graphics_api_notice(folder, "windows");
        ASSERT_TRUE(notice);
        ASSERT_TRUE(notice->recorded);
        EXPECT_EQ(notice->recorded->from, "auto");
        EXPECT_EQ(notice->recorded->to, "dx12");
        EXPECT_EQ(notice->recorded->build, "v0.4.1");
    }
    fs::remove_all(temp.path() / "other");
    // Passing one folder as both homes takes the path that skips the second write.
    ASSERT_TRUE(switch_to_graphics_api(temp.path() / "other", temp.path() / "other", "opengl", "v0.4.1").value());
    EXPECT_FALSE(read_graphics_api_state(temp.path() / "other").recorded);
}

}  // namespace
}  // namespace varneth::launch
