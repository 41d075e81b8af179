// Which build a native build rests on.
#include "content/native_mods/native_fit.hpp"

#include <gtest/gtest.h>

#include "game/versions/installed_versions.hpp"
#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

// The first row shows that a given version needs only to be installed, not to have a release name;
// the fourth ignores the same version and falls back.
TEST(NativeBuildFor, GivenVersionElseFirstReleaseOrNightly) {
    testing::TempRoot root;
    auto imported = versions::versions_dir() / "imported-2026-03-01-abc1234";
    // The imported build must exist on disk, because its base is read from the record written
    // here.
    ASSERT_TRUE(base::create_folders(imported).has_value());
    ASSERT_TRUE(base::write_file_atomic(imported / "imported.json", R"({"base":"v0.4.0","file":"b.zip"})").has_value());
    // Three names that are no releases stand before "v0.4.0", so a fallback that just took the
    // first entry would fail.
    std::vector<std::string> installed{"native-1234567-000000000000", "v", "vx", "v0.4.0", "nightly-"};
    struct Case {
        std::optional<std::string> version;
        IgnoreGiven ignore;
        std::optional<std::string> result;
    } cases[] = {{"native-1234567-000000000000", IgnoreGiven::No, "native-1234567-000000000000"},
                 {"imported-2026-03-01-abc1234", IgnoreGiven::No, "v0.4.0"},
                 {"v9.9.9", IgnoreGiven::No, "v0.4.0"},
                 {"native-1234567-000000000000", IgnoreGiven::Yes, "v0.4.0"},
                 {std::nullopt, IgnoreGiven::No, "v0.4.0"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.version.value_or("(none)"));
        EXPECT_EQ(native_build_for(c.version, installed, c.ignore), c.result);
    }
    // "nightly-" with nothing after it still counts, while "v" and "vx" lack the digit.
    std::vector<std::string> nightly_only{"v", "vx", "nightly-"};
    EXPECT_EQ(first_release_name(nightly_only), "nightly-");
    EXPECT_EQ(first_release_name(std::vector<std::string>{"developer-x", "native-"}), std::nullopt);
}

}  // namespace
}  // namespace varneth::native_mods
