#include "content/native_mods/native_rules.hpp"

#include <gtest/gtest.h>

#include "services/settings/settings_file.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

TEST(NativeRules, TrustIsRecordedOnceForGood) {
    testing::TempRoot root;
    EXPECT_EQ(require_native_trust(false).error(),
              "Native mods run inside your game with your rights; mixins compile code into the game. Allow native "
              "mods in Settings, Storage, or pass --trust-native-code.");
    auto before = static_cast<std::uint64_t>(std::time(nullptr));
    ASSERT_TRUE(require_native_trust(true));
    auto allowed_at = settings::load_settings().native_mods_allowed_at;
    ASSERT_TRUE(allowed_at);
    EXPECT_GE(*allowed_at, before);
    EXPECT_TRUE(require_native_trust(false));
}

TEST(NativeRules, BuildOutputLines) {
    struct Case {
        char const* piece;
        bool stays;
    } cases[] = {
        {"   Building [=====>   ] 12/40: serde   ", false},
        {"", false},
        {" \t\u3000", false},
        {" Compiling serde", true},
        {"Building", true},
        {"Building[", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.piece);
        EXPECT_EQ(is_build_output_line(c.piece), c.stays);
    }
}

TEST(NativeRules, ProjectSearchFolders) {
    for (auto const* skipped : {".git", "node_modules", "target", "/a/b/.cache"}) {
        SCOPED_TRACE(skipped);
        EXPECT_FALSE(is_project_search_folder(skipped));
    }
    for (auto const* searched : {"Target", "src", "/a/node_modules2", ""}) {
        SCOPED_TRACE(searched);
        EXPECT_TRUE(is_project_search_folder(searched));
    }
}

}  // namespace
}  // namespace varneth::native_mods
