/*
 * Pins down which texts read_links accepts and which it refuses, and checks that min_launcher
 * comes from parse_links instead. Each case in the table pairs a text with whether it must be
 * readable.
 */
#include "game/releases/link_records.hpp"

#include <gtest/gtest.h>

#include "game/releases/launcher_links.hpp"

#include "support/readable_cases.hpp"

namespace varneth::releases {
namespace {

// The members without their braces, so that a case can add a key or trailing text before closing
// the object.
std::string const k_links = R"("discord": "d", "sponsor": "s", "website": "w", "roadmap": "", "docs": "x",
    "official_server": "play.example", "official_server_previous": [])";

TEST(LinkRecords, Links) {
    auto links = read_links("{" + k_links + "}").value();
    EXPECT_EQ(links.roadmap, "");
    EXPECT_TRUE(links.official_server_previous.empty());
    EXPECT_FALSE(links.min_launcher);
    // Refused are a missing field, a wrong type, an array that is too short or too long, a
    // trailing comma and a second value after the first. The full array form and an unknown key
    // such as "min_launcher" are accepted.
    testing::expect_readable(read_links, {
        {R"({"discord": "d", "sponsor": "s", "website": "w", "docs": "x", "official_server": "o", "official_server_previous": []})", false},
        {R"({"discord": "d", "sponsor": "s", "website": "w", "roadmap": "", "docs": "x", "official_server": "o", "official_server_previous": "p"})", false},
        {R"({"discord": "d", "sponsor": "s", "website": "w", "roadmap": "", "docs": "x", "official_server": "o", "official_server_previous": ["p", 1]})", false},
        {R"(["d", "s", "w", "", "x", "o", ["old"]])", true},
        {R"(["d", "s", "w", "", "x", "o"])", false},
        {R"(["d", "s", "w", "", "x", "o", [], "extra"])", false},
        {R"(["d", "s", "w", "", "x", "o", [],])", false},
        {"{" + k_links + R"(, "min_launcher": "launcher@0.3.0"})", true},
        {"{" + k_links + "} {}", false},
        {R"("d")", false},
    });
    // The same text's minimum launcher, as the fetched links give it.
    EXPECT_EQ(parse_links("{" + k_links + R"(, "min_launcher": "launcher@0.3.0"})").min_launcher, "0.3.0");
    EXPECT_EQ(parse_links(R"({"min_launcher": "0.3.10"})").min_launcher, "0.3.10");
    // A malformed version or one of another type gives no minimum, and the rest of the document is
    // still used.
    EXPECT_FALSE(parse_links(R"({"min_launcher": "launcher@0.3"})").min_launcher);
    EXPECT_FALSE(parse_links(R"({"min_launcher": "launcher@0.3.x"})").min_launcher);
    EXPECT_FALSE(parse_links(R"({"min_launcher": 3})").min_launcher);
}

}  // namespace
}  // namespace varneth::releases
