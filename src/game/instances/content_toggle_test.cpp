/*
 * Turns a file off and on again in a temporary folder, then checks that moves which can't be done
 * return text naming the path they tried to move. The failing cases rely on what the round trip
 * leaves: a.jar under its plain name, with no ".disabled" file beside it.
 */
#include "game/instances/content_toggle.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::instances {
namespace {

TEST(SetFileEnabled, RenamesBetweenTheTwoNames) {
    testing::TempRoot root;
    auto folder = root.path() / "mods";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(base::write_file_atomic(folder / "a.jar", "x"));

    EXPECT_EQ(set_file_enabled(folder, "a.jar", false), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(folder / "a.jar.disabled"));
    EXPECT_FALSE(std::filesystem::exists(folder / "a.jar"));
    EXPECT_EQ(set_file_enabled(folder, "a.jar", true), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(folder / "a.jar"));

    struct Case {
        char const* name;
        bool enabled;
        // Only the path and the colon are compared, as the rest is the system's own wording.
        std::string starts_with;
    };
    Case const cases[] = {
        {"a.jar", true, (folder / "a.jar.disabled").string() + ": "},  // no ".disabled" file to turn on
        {"missing.jar", false, (folder / "missing.jar").string() + ": "},
        {"../a.jar", false, (folder / "../a.jar").string() + ": "},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto error = set_file_enabled(folder, c.name, c.enabled);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->starts_with(c.starts_with)) << *error;
    }
    // The refused "../a.jar" and the failed moves must leave the real file in place.
    EXPECT_TRUE(std::filesystem::exists(folder / "a.jar"));
}

}  // namespace
}  // namespace varneth::instances
