// The one-line summary of an instance's launch options.
#include "runs/launch/hooks_summary.hpp"

#include <gtest/gtest.h>

namespace varneth::launch {
namespace {

TEST(LaunchHooksSummary, PartsInTheirOrder) {
    struct Case {
        instances::Launch launch;
        std::optional<std::string> line;
    };
    // Blank text counts as absent even when the blanks are not ASCII: a no-break space gives no
    // line, and the ideographic space after `mangohud` is trimmed off.
    for (auto const& c : std::vector<Case>{
             {{}, std::nullopt},
             {{.pre_launch = "   \u00a0"}, std::nullopt},
             {{.wrapper = "  mangohud \u3000"}, "through mangohud"},
             {{.env = {{"A", "1"}}, .gamemode = true, .mangohud = true}, "with GameMode, with MangoHud, with 1 variable"},
             {{.pre_launch = "a.sh", .post_exit = "b.sh", .env = {{"A", "1"}, {"B", "2"}}, .dedicated_gpu = true},
              "runs a.sh first, runs b.sh after, on the dedicated GPU, with 2 variables"},
         }) {
        // The number of pairs picks the noun: one gives `1 variable`, two give `2 variables`.
        EXPECT_EQ(launch_hooks_summary(c.launch), c.line);
    }
}

}  // namespace
}  // namespace varneth::launch
