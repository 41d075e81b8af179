/*
 * Runs the size lookups and the section toggles on plain VersionsPage values, with no window or
 * worker thread.
 */
#include "window/home/home_state/home_state.hpp"

#include <gtest/gtest.h>

namespace varneth::home_state {
namespace {

TEST(VersionsPageRules, SizesCountOnlyInstalledTags) {
    VersionsPage page;
    // "gone" is measured but not installed, so its 7 bytes stay out of the total: 400'000 + 100 =
    // 400'100.
    page.version_sizes = {{"a", 400'000}, {"b", 100}, {"gone", 7}};
    std::vector<std::string> const installed = {"a", "b"};
    EXPECT_EQ(installed_total(page, installed), 400'100u);
    EXPECT_EQ(installed_size_of(page, installed, "a"), 400'000u);
    EXPECT_EQ(installed_size_of(page, installed, "gone"), std::nullopt);
    EXPECT_EQ(installed_size_of(page, installed, "c"), std::nullopt);
}

// Before the first click only the newest stands open; that click ends the default: the
// newest closes when it was clicked, else the clicked release alone opens.
TEST(VersionsPageRules, TheFirstWhatsNewClickEndsTheDefault) {
    struct Case {
        char const* name;
        std::optional<std::string> newest;
        char const* clicked;
        std::set<std::string> open;
    };
    Case const cases[] = {
        {"the newest closes", "v2", "v2", {}},
        {"another alone opens", "v2", "v1", {"v1"}},
        {"no list: only the clicked one", std::nullopt, "v1", {"v1"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh page, as the default holds only while the set is absent.
        VersionsPage page;
        EXPECT_TRUE(whats_new_is_open(page, "v2", true));
        toggle_whats_new(page, c.newest, c.clicked);
        // An assert, not an expect: the next line dereferences the optional.
        ASSERT_TRUE(page.whats_new_open);
        EXPECT_EQ(*page.whats_new_open, c.open);
        // The default passed is still true, yet the set now decides: in the first case v2 reads as
        // closed.
        EXPECT_EQ(whats_new_is_open(page, "v2", true), c.open.contains("v2"));
    }
    VersionsPage page;
    toggle_technical_details(page, "v1");
    toggle_patch_notes(page, "v1");
    EXPECT_TRUE(page.technical_open.contains("v1"));
    EXPECT_TRUE(page.patch_notes_open.contains("v1"));
    // These sets start empty with no default, so the first click opened v1 and this second one
    // erases it.
    toggle_technical_details(page, "v1");
    toggle_patch_notes(page, "v1");
    EXPECT_TRUE(page.technical_open.empty());
    EXPECT_TRUE(page.patch_notes_open.empty());
}

}  // namespace
}  // namespace varneth::home_state
