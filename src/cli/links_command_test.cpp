// The `links` record's JSON form and text lines.
#include "cli/links_command.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/releases/link_records.hpp"

namespace varneth::cli {
namespace {

TEST(LinksCommand, JsonHasEightMembersWithMinLauncherNullWhenAbsent) {
    // The fields not named here keep their defaults, so min_launcher is absent and several links
    // are empty.
    releases::Links links{.discord = "https://chat", .website = "https://web", .official_server_previous = {"old"}};
    auto object = links_json(links);
    std::vector<std::string> keys;
    for (auto const& [key, value] : object.items()) {
        keys.push_back(key);
    }
    // Comparing vectors checks the order of the keys as well as their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"discord", "sponsor", "website", "roadmap", "docs", "official_server",
                                              "official_server_previous", "min_launcher"}));
    EXPECT_TRUE(object.back().is_null());
    links.min_launcher = "0.2.108";
    object = links_json(links);
    // Setting the minimum replaces the null under the same key, so the count stays at eight.
    EXPECT_EQ(object.size(), 8u);
    EXPECT_EQ(object.back(), "0.2.108");
}

TEST(LinksCommand, LinesArePaddedAndEmptyOnesSayNone) {
    releases::Links links{.discord = "https://chat", .website = "https://web", .docs = "https://docs"};
    // Website has 7 letters, so padding to 8 and the fixed space leave two spaces. Documentation
    // has 13, so only the fixed space follows it.
    EXPECT_EQ(links_text(links), "Website  https://web\n"
                                 "Roadmap  (none)\n"
                                 "Documentation https://docs\n"
                                 "Discord  https://chat\n"
                                 "Sponsor  (none)\n");
}

}  // namespace
}  // namespace varneth::cli
