#include "game/releases/link_records.hpp"

#include <gtest/gtest.h>

#include "support/readable_cases.hpp"

namespace varneth::releases {
namespace {

std::string const k_links = R"("discord": "d", "sponsor": "s", "website": "w", "roadmap": "", "docs": "x",
    "official_server": "play.example", "official_server_previous": [])";

TEST(LinkRecords, Links) {
    auto links = read_links("{" + k_links + "}").value();
    EXPECT_EQ(links.roadmap, "");
    EXPECT_TRUE(links.official_server_previous.empty());
    EXPECT_FALSE(links.min_launcher);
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
    EXPECT_EQ(min_launcher_of("{" + k_links + R"(, "min_launcher": "launcher@0.3.0"})"), "0.3.0");
    EXPECT_EQ(min_launcher_of(R"({"min_launcher": "0.3.10"})"), "0.3.10");
    EXPECT_FALSE(min_launcher_of(R"({"min_launcher": "launcher@0.3"})"));
    EXPECT_FALSE(min_launcher_of(R"({"min_launcher": "launcher@0.3.x"})"));
    EXPECT_FALSE(min_launcher_of(R"({"min_launcher": 3})"));
}

}  // namespace
}  // namespace varneth::releases
