/*
 * Checks which JSON texts give records and which are refused, for the object form as well as the
 * array form. Whole texts are compared by value or only asked whether they can be read; the player
 * readers get single parsed elements and must cope with any type.
 */
#include "servers/hosted_servers/server_records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/readable_cases.hpp"

namespace varneth::hosted_servers {
namespace {

using Json = nlohmann::ordered_json;

TEST(ServerRecords, AnswersAndEntries) {
    EXPECT_EQ(read_applied("{}").value(), Applied{});
    // An empty array is the array form with no field given, so it equals the empty object.
    EXPECT_EQ(read_applied("[]").value(), Applied{});
    EXPECT_EQ(read_applied(R"({"applied": ["a"], "restart": ["b"], "running": true, "x": {"y": [[]]}})").value(),
              (Applied{{"a"}, {"b"}, true}));
    // Leaving a member out is fine, but null in its place is refused for both the flag and the
    // list.
    testing::expect_readable(read_applied, {{R"({"running": null})", false}, {R"({"applied": null})", false}});

    // The array form follows the record's order: name, bytes, modified; a backup
    // whose time the server doesn't know may stop after its size.
    EXPECT_EQ(read_backups(R"([["b", 12, null], ["c", 3, 7], ["d", 5]])").value(),
              (std::vector<Backup>{{"b", std::nullopt, 12}, {"c", 7, 3}, {"d", std::nullopt, 5}}));
    testing::expect_readable(read_backups, {
        {R"([{"name": "b", "bytes": 1, "modified": null}])", true},
        {R"([{"name": "b", "bytes": -1}])", false},
        {R"([{"name": "b", "bytes": 1.5}])", false},
        {R"([{"name": "b"}])", false},
        {R"([{"name": "b", "bytes": 1}, {"name": "c"}])", false},
    });

    // The array stops after `dir`, so the optional `host` has no value.
    EXPECT_EQ(read_server_entries(R"([["s", "/srv"]])").value(),
              (std::vector<ServerEntry>{{"s", "/srv", std::nullopt}}));
    // The first text gives `dir` twice, and the last is a lone record where a list is expected.
    testing::expect_readable(read_server_entries, {
        {R"([{"name": "s", "dir": "/a", "dir": "/b"}])", false},
        {R"([{"name": "s", "dir": "/a", "host": "h"}])", true},
        {R"({"name": "s", "dir": "/a"})", false},
    });
}

TEST(ServerRecords, Players) {
    EXPECT_EQ(listed_player(Json::parse(R"({"name": "Alex"})")), (ListedPlayer{"Alex", ""}));
    EXPECT_EQ(listed_player(Json::parse(R"({"name": "Alex", "uuid": "u"})")), (ListedPlayer{"Alex", "u"}));
    EXPECT_FALSE(listed_player(Json::parse(R"({"name": 1, "uuid": "u"})")));
    EXPECT_FALSE(listed_player(Json::parse(R"("Alex")")));

    EXPECT_EQ(status_player(Json::parse(R"({"name": "A", "ping": 12})")), (StatusPlayer{"A", "", 12}));
    // None of these may turn into a number: a negative, a fraction, digits in quotes and null each
    // leave `ping` without a value, and the player itself is still given.
    for (auto const* ping : {"-1", "12.5", "\"12\"", "null"}) {
        SCOPED_TRACE(ping);
        EXPECT_FALSE(status_player(Json::parse(std::string(R"({"name": "A", "ping": )") + ping + "}")).ping);
    }
    EXPECT_EQ(status_player(Json::parse("3")), StatusPlayer{});
}

}  // namespace
}  // namespace varneth::hosted_servers
