/*
 * Checks file_uri_path against a table of addresses: escapes, the localhost form, a stray "%", an
 * encoded null byte, a foreign host and another scheme.
 */
#include "ui/window/file_chooser.hpp"

#include <gtest/gtest.h>

namespace varneth::ui::window {
namespace {

TEST(FileChooser, FileAddressesBecomePaths) {
    struct Case {
        char const* uri;
        std::optional<std::filesystem::path> path;
    };
    Case const cases[] = {
        {"file:///home/ada/My%20Builds/game", "/home/ada/My Builds/game"},
        {"file://localhost/tmp/a", "/tmp/a"},
        {"file:///tmp/%E2%9C%93", "/tmp/\u2713"},
        {"file:///tmp/100%", "/tmp/100%"},
        {"file:///tmp/a%00b", std::nullopt},
        {"file://server/share", std::nullopt},
        {"https://example.com/a", std::nullopt},
    };
    for (auto const& c : cases) {
        // Adds the address to a failure's message, as all cases share one expectation.
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(file_uri_path(c.uri), c.path);
    }
}

}  // namespace
}  // namespace varneth::ui::window
