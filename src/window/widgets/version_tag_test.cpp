/*
 * Runs a table of tags through `version_display_name` and compares the exact text. The rows cover
 * repeated and lone "v" characters, a Nightly with and without a suffix, a malformed date and an
 * imported build.
 */
#include "window/widgets/version_tag.hpp"

#include <gtest/gtest.h>

namespace varneth::widgets {
namespace {

TEST(VersionTag, DisplayNames) {
    struct Case {
        char const* tag;
        char const* shown;
    };
    Case const cases[] = {
        {"v1.4.2", "1.4.2"},
        {"vv2", "2"},
        {"1.0", "1.0"},
        {"nightly-2026-10-12", "Nightly"},
        {"nightly-2026-10-12-1a2b3c4", "Nightly \xC2\xB7 1a2b3c4"},
        {"nightly-2026-1x-12", "nightly-2026-1x-12"},  // no date: shown as it is
        {"imported-2026-03-04-ab12", "Imported \xC2\xB7 2026-03-04"},
        {"v", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(version_display_name(c.tag), c.shown);
    }
}

}  // namespace
}  // namespace varneth::widgets
